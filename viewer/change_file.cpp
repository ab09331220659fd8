// Change file (screen 5): the help files of a directory listed in the order
// DOS finds them, one picked to become the current help file, a file's
// title shown, another directory and the alternate graphics directory set.
// Names chosen come from the table of listed names, never from the screen.
#include "viewer/main_menu.hpp"

#include "viewer/dialogs.hpp"
#include "viewer/help_viewer.hpp"
#include "viewer/screen_cells.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace kiv {
namespace {

// Runs the file list as a loop of drawing and key handling. show() opens the window and fills the
// name table from the directory prefix; keys() moves the highlight or acts on the chosen name, and
// returns 0 when the window has been closed and must be drawn again. The prefix starts from the
// current help file, and F1 replaces it without touching that file until Enter is pressed. The
// window and the prompts share large_save, so the window is closed before a prompt opens.
constexpr std::uint16_t last_row = 24, last_column = 79;
constexpr std::uint16_t first_name_row = 2;
constexpr std::uint16_t names_per_row = 5;
constexpr std::uint16_t name_field = 13;
// The fifth name starts at column 4 * 15 + 2 = 62 and its field ends at 74, inside the frame.
constexpr std::uint16_t name_spacing = 15;
constexpr std::uint16_t max_listed = (last_row - first_name_row + 1) * names_per_row; // 115
constexpr std::uint16_t value_column = 16;
// Row 0 and row 1 show a name from column 16 up to the frame.
constexpr std::size_t value_room = last_column - value_column;
constexpr std::string_view key_help = " ENTER:select ?:see title ESC:quit F1:new directory F2:alt graphics directory ";
constexpr std::uint16_t directory_width = 54;
constexpr std::string_view not_a_directory = " not found or not a directory.";
// message_line writes from column 1 and adds " Press any key.".
constexpr std::size_t message_room = 80 - 1 - std::string_view(" Press any key.").size();

// A text of at most N - 1 characters, built from parts; a part that does
// not fit leaves it unchanged and reports it.
template <std::size_t N>
class Text {
public:
    [[nodiscard]] bool append(std::string_view part) {
        // size_ never exceeds N - 1, so the subtraction cannot wrap, and one place stays free for
        // the 0.
        if (part.size() > N - 1 - size_) return false;
        std::copy(part.begin(), part.end(), chars_.begin() + static_cast<std::ptrdiff_t>(size_));
        size_ += part.size();
        chars_[size_] = '\0';
        return true;
    }
    [[nodiscard]] std::string_view view() const { return {chars_.data(), size_}; }

private:
    std::array<char, N> chars_{};
    std::size_t size_ = 0;
};

// Without a 0 the whole span is the text, so a full array is never read past its end.
[[nodiscard]] std::string_view until_nul(std::span<const char> chars) {
    const auto end = std::find(chars.begin(), chars.end(), '\0');
    return {chars.data(), static_cast<std::size_t>(end - chars.begin())};
}

// Cuts the text to leave a final 0 and clears the rest, so no tail of a longer old name remains.
// The destination must not be empty, nor may the text lie inside it, as it is cleared first.
void set_name(std::span<char> destination, std::string_view text) {
    std::fill(destination.begin(), destination.end(), '\0');
    std::copy_n(text.begin(), std::min(text.size(), destination.size() - 1), destination.begin());
}

// Keeps the separator: "C:\\HELP\\X.KIV" gives "C:\\HELP\\", "C:X.KIV" gives "C:" and "X.KIV"
// gives nothing, which means the current directory.
[[nodiscard]] std::string_view directory_prefix(std::string_view name) {
    const std::size_t last = name.find_last_of("\\/:");
    return last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1);
}

struct NamePlace {
    std::uint16_t row = 0, column = 0;
};

// The name with 1-based index s.
[[nodiscard]] NamePlace place_of(std::uint16_t s) {
    // Index 7 gives row 6 / 5 + 2 = 3 and column 6 % 5 * 15 + 2 = 17: the second name of the
    // second row. Index 0 is not valid.
    return NamePlace{static_cast<std::uint16_t>((s - 1) / names_per_row + first_name_row),
                     static_cast<std::uint16_t>((s - 1) % names_per_row * name_spacing + 2)};
}

class ChangeFile {
public:
    explicit ChangeFile(FrontEnd& fe) : fe_(fe) {
        set_name(prefix_, directory_prefix(until_nul(fe_.config.help_file)));
    }

    [[nodiscard]] std::uint16_t run() {
        for (;;) {
            show();
            const std::uint16_t result = keys();
            if (result != 0) return result;
        }
    }

private:
    [[nodiscard]] std::string_view prefix() const { return until_nul(prefix_); }

    void show() {
        fe_.screen.open_window(0, 0, last_row, last_column, fe_.large_save);
        set_cursor(fe_, 0, last_column);
        fe_.screen.write_text(0, 1, " Current File: ");
        write_value(0, until_nul(fe_.config.help_file));
        fe_.screen.write_text(last_row, 1, key_help);
        // An address plus 1 is the attribute byte of a cell; this colours columns 1 to 78 of row 1
        // and leaves the frame alone.
        fe_.screen.fill_attribute(fe_.screen.cell_address(1, 1).plus(1), last_column - 1, fe_.config.attr_border);
        fe_.screen.write_text(1, 5, "Directory:");
        // Room for a prefix of config_name_size - 1 characters, the five of "*.KIV" and the 0.
        Text<config_name_size + 5> pattern;
        static_cast<void>(pattern.append(prefix()) && pattern.append("*.KIV"));
        write_value(1, pattern.view());
        list(pattern.view());
    }

    // Cut so as to stop short of the frame.
    void write_value(std::uint16_t row, std::string_view text) {
        text = text.substr(0, std::min(text.size(), value_room));
        for (std::size_t i = 0; i < text.size(); ++i) {
            const pc::FarPtr at = fe_.screen.cell_address(row, static_cast<std::uint16_t>(value_column + i));
            // Where snow is set, each write to video memory waits for the retrace.
            if (fe_.screen.context().snow != 0) fe_.screen.wait_retrace();
            // Only the character byte is written, so the colours already on the row stay.
            fe_.machine.memory().write8(at, static_cast<std::uint8_t>(text[i]));
        }
    }

    // Rebuilds the table and puts the highlight back on the first name. The listing stops when DOS
    // finds no more or the table is full; further files are then not shown.
    void list(std::string_view pattern) {
        count_ = 0;
        selected_ = 1;
        DosName name{};
        for (std::uint8_t r = fe_.screen.find_first(name, pattern); r == 0 && count_ < max_listed;
             r = fe_.screen.find_next(name)) {
            // The count is raised first, so it is also the 1-based index that place_of expects.
            names_[count_++] = name;
            const NamePlace at = place_of(count_);
            // A name on the last row covers the key help under its whole field.
            const std::string_view text = until_nul(name);
            for (std::uint16_t i = 0; i < name_field; ++i) {
                const char c = i < text.size() ? text[i] : ' ';
                write_cell(fe_, at.row, static_cast<std::uint16_t>(at.column + i), static_cast<std::uint8_t>(c),
                           fe_.config.attr_normal);
            }
        }
        if (count_ > 0) highlight(selected_, fe_.config.attr_selection);
    }

    // Changes only the attributes over the whole name field, so the name need not be written
    // again.
    void highlight(std::uint16_t s, std::uint8_t attribute) {
        const NamePlace at = place_of(s);
        fe_.screen.fill_attribute(fe_.screen.cell_address(at.row, at.column).plus(1), name_field, attribute);
    }

    // The old highlight must go before selected_ changes, as selected_ is the only record of where
    // it is. The caller checks that s is from 1 to count_.
    void move_to(std::uint16_t s) {
        highlight(selected_, fe_.config.attr_normal);
        selected_ = s;
        highlight(selected_, fe_.config.attr_selection);
    }

    void close() { fe_.screen.close_window(0, 0, last_row, last_column, fe_.large_save); }

    // The directory prefix and the highlighted name as a help file name;
    // false when there is no name or the result would not fit.
    [[nodiscard]] bool chosen_name(ConfigName& name) const {
        // With an empty list selected_ is still 1 but names nothing, so this test must come before
        // the table is used.
        if (count_ == 0) return false;
        Text<config_name_size> text;
        if (!text.append(prefix()) || !text.append(until_nul(names_[selected_ - 1u]))) return false;
        set_name(name, text.view());
        return true;
    }

    // 0: the window stays; redraw it. Else the screen code to return.
    [[nodiscard]] std::uint16_t keys() {
        for (;;) {
            const Key k = fe_.screen.read_key();
            if (k.extended()) {
                switch (k.scan) {
                case key::left:
                    if (selected_ > 1) move_to(static_cast<std::uint16_t>(selected_ - 1));
                    break;
                case key::right:
                    if (selected_ < count_) move_to(static_cast<std::uint16_t>(selected_ + 1));
                    break;
                case key::up:
                    if (selected_ > names_per_row) move_to(static_cast<std::uint16_t>(selected_ - names_per_row));
                    break;
                case key::down:
                    // Down needs a name directly below: with 12 names, 7 moves to 12 but 8 stays,
                    // as 13 is past the end.
                    if (selected_ + names_per_row <= count_)
                        move_to(static_cast<std::uint16_t>(selected_ + names_per_row));
                    break;
                case key::f1:
                    // Closed first because the prompt is given the same large_save. Returning 0
                    // makes run() open the window again and list the directory afresh, even if the
                    // prompt was abandoned.
                    close();
                    new_directory();
                    return 0;
                case key::f2:
                    close();
                    graphics_directory();
                    return 0;
                default: break;
                }
                continue;
            }
            switch (k.character) {
            case key::enter: {
                // This break leaves the switch, not the loop: with no names Enter does nothing.
                if (count_ == 0) break;
                ConfigName name{};
                if (!chosen_name(name)) {
                    beep(fe_);
                    break;
                }
                // The menu position and review values are cleared along with the change of name,
                // so that none of them carry over from the previous file.
                fe_.config.help_file = name;
                fe_.state.menu_top = 0;
                fe_.state.menu_cursor = 0;
                fe_.config.review_position = 0;
                fe_.config.review_count = 0;
                fe_.state.quick_return = 0;
                close();
                return screen_code::keyword_menu;
            }
            case '?': show_title(); break;
            case key::backspace: close(); return screen_code::main_menu;
            case key::escape: close(); return screen_code::leave;
            default: break;
            }
        }
    }

    void show_title() {
        if (count_ == 0) return;
        ConfigName candidate{};
        if (!chosen_name(candidate)) {
            beep(fe_);
            return;
        }
        // help_open takes no name, so the candidate is put into the configuration for the call and
        // the real name is restored afterwards, whether or not the file opened.
        const ConfigName remembered = fe_.config.help_file;
        fe_.config.help_file = candidate;
        if (help_open(fe_)) {
            // Sized for the longest case: the name field, ": ", the title area, two blanks and the
            // 0.
            Text<name_field + 2 + title_area_size + 3> text;
            const std::string_view title = until_nul(std::span<const char>(fe_.help.title().data(), title_area_size));
            static_cast<void>(text.append(until_nul(names_[selected_ - 1u])) && text.append(": ") &&
                              text.append(title) && text.append("  "));
            // Below the name, or above it when the name is on the last row.
            const NamePlace at = place_of(selected_);
            message_line(fe_, text.view(), static_cast<std::uint16_t>(at.row == last_row ? at.row - 1 : at.row + 1));
            // Needed only when the open succeeded; it comes after the message, whose title was
            // read from the open file.
            fe_.help.close();
        }
        fe_.config.help_file = remembered;
    }

    void new_directory() {
        std::array<char, directory_width + 1> input{};
        if (prompt_box(fe_, fe_.large_save, "Enter new directory", input, directory_width) == 1) {
            // The result is not needed: a refused directory has had its message and leaves prefix_
            // as it was, so the old list returns.
            static_cast<void>(check_directory(fe_, until_nul(input), prefix_));
        }
    }

    void graphics_directory() {
        std::array<char, directory_width + 1> input{};
        // Offers the present directory for editing, cut to the width of the prompt.
        set_name(input, until_nul(fe_.config.graphics_dir));
        if (prompt_box(fe_, fe_.large_save, "Enter alternate graphics directory", input, directory_width) != 1) return;
        // An empty answer removes the alternate directory. It is handled here because
        // check_directory leaves the destination alone for empty input.
        if (until_nul(input).empty()) {
            fe_.config.graphics_dir.fill('\0');
        } else {
            static_cast<void>(check_directory(fe_, until_nul(input), fe_.config.graphics_dir));
        }
    }

    FrontEnd& fe_;
    ConfigName prefix_{};
    std::array<DosName, max_listed> names_{};
    std::uint16_t count_ = 0;
    std::uint16_t selected_ = 1; // 1-based
};

} // namespace

std::uint16_t change_file(FrontEnd& fe) {
    ChangeFile screen(fe);
    return screen.run();
}

// Tests a typed directory and stores it with its final separator. Returns 0 only for empty input;
// 1 covers both a stored directory and one refused with a message, so callers cannot tell these
// apart by the result. The destination changes only on success.
std::uint16_t check_directory(FrontEnd& fe, std::string_view input, std::span<char> destination) {
    input = until_nul(std::span<const char>(input.data(), input.size()));
    if (input.empty()) return 0;
    // The directory ends with the separator its own name uses, so that names
    // joined to it read "/tmp/pic/x.KIV" or "C:\\PIC\\X.KIV", never a mixture.
    const std::size_t last_separator = input.find_last_of("\\/");
    // Taken before the trailing separator is removed, or "/" alone would lose its style. Input
    // with no separator, such as "C:", gets a backslash.
    const char separator = last_separator != std::string_view::npos ? input[last_separator] : '\\';
    // The separator is added back when storing, so "C:\\PIC" and "C:\\PIC\\" are stored alike.
    if (input.back() == '\\' || input.back() == '/') input.remove_suffix(1);
    const bool drive = input.size() == 2 && input[1] == ':' &&
                       ((input[0] >= 'A' && input[0] <= 'Z') || (input[0] >= 'a' && input[0] <= 'z'));
    // Empty here means the input was a lone separator, the root. The root and a bare drive such as
    // "C:" are accepted without asking is_directory.
    const bool accepted = input.empty() || drive || fe.screen.is_directory(input) == 1;
    // The 2 are the separator and the final 0.
    if (accepted && input.size() + 2 <= destination.size()) {
        std::fill(destination.begin(), destination.end(), '\0');
        std::copy(input.begin(), input.end(), destination.begin());
        destination[input.size()] = separator;
        return 1;
    }
    // The input is cut so that the message's own words stay on the row.
    Text<message_room + 1> text;
    // message_room is 80 - 1 - 15 = 64 and the fixed words take 30, so at most 34 characters of
    // the input are shown.
    static_cast<void>(text.append(input.substr(0, std::min(input.size(), message_room - not_a_directory.size()))) &&
                      text.append(not_a_directory));
    message_line(fe, text.view(), 0);
    return 1;
}

} // namespace kiv
