// Graphics line parsing. The states follow the line from left to right:
// a mode number, an optional position in parentheses, a file name, then
// either another mode and picture or a caption in double quotes. An error
// drops the whole line; a warning keeps what was read so far.
#include <cctype>
#include <cstdint>
#include <string>

#include "compiler/source_line.hpp"
#include "compiler/special_lines.hpp"

namespace kiv {

namespace {

// Parses one graphics line by feeding its characters, then a closing end_of_line value, to a
// switch on State. A picture is built in two steps: start_picture appends an entry once its mode
// is accepted, and end_name completes that entry with the name and position. A digit behind a name
// leads back to in_mode for another picture, while a double quote opens the caption, after which
// no picture can follow. The whole parse lives in the locals of one call. The caller learns of a
// dropped line from the empty optional, and the first pass then counts no line for it.
enum class State {
    expect_mode,   // before a mode number: blanks
    in_mode,       // in the mode number
    after_mode,    // behind a mode: a position or a file name
    expect_x,      // behind "(": the x coordinate
    in_name,       // in a file name
    in_x,          // in the x coordinate
    expect_y,      // behind x and its blank or comma: the y coordinate
    in_y,          // in the y coordinate
    expect_close,  // behind y and a blank: ")"
    expect_name,   // behind ")": the file name
    after_name,    // behind a name: another mode, a caption, or the end
    in_caption,    // inside the caption's double quotes
    after_caption, // behind the caption
    ignoring,      // after a warning that drops the rest of the line
};

// Lies outside 0 to 255, so no byte of the line can be mistaken for it and the states can treat
// the end as one more character.
constexpr int end_of_line = -1;

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
// The range test comes first because std::isalnum is defined only for unsigned char values and
// EOF; it also keeps bytes from 0x80 up out in any locale. Digits count, so behind a mode "5.PIC"
// is a name, whereas behind a name a 5 starts the next mode.
bool is_name_start(int c) {
    return c >= 0 && c < 0x80 && std::isalnum(c) != 0;
}

bool supported_mode(std::uint32_t mode) {
    switch (mode) {
    case 4:
    case 5:
    case 6:
    case 13:
    case 14:
    case 16:
    case 18:
    case 19:
    case 20: return true;
    default: return false;
    }
}

} // namespace

// With null `diagnostics` the parse gives the same result in silence. Messages quote `delivered`,
// the line as it came in, not the filtered copy.
std::optional<GraphicsLine> parse_graphics_line(std::string_view delivered, Diagnostics* diagnostics) {
    std::string line;
    bool removed = false;
    // Filtering comes before the trimming so that blanks standing in front of a trailing toggle go
    // too.
    for (char c : delivered) {
        if (is_toggle_or_escape(static_cast<std::uint8_t>(c))) removed = true;
        else line += c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    auto warn = [&](std::string_view message) {
        if (diagnostics) diagnostics->report(true, Level::warning, message, delivered);
    };
    auto fail = [&](std::string_view message) -> std::optional<GraphicsLine> {
        if (diagnostics) diagnostics->report(true, Level::error, message, delivered);
        return std::nullopt;
    };
    if (removed) warn("Attribute toggle in graphics line ignored\n");

    GraphicsLine result;
    std::uint32_t mode = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::string name;
    bool caption_cut = false;
    State state = State::expect_mode;

    // Clearing x and y gives a picture without parentheses the position 0,0 rather than that of
    // the picture before it. The narrowing of the mode loses nothing, because supported_mode has
    // already turned away everything above 20.
    auto start_picture = [&]() {
        GraphicsPicture picture;
        picture.video_mode = static_cast<std::uint8_t>(mode);
        result.pictures.push_back(picture);
        x = y = 0;
    };
    // back() needs an entry to exist: both ways into in_name lead through in_mode, which has
    // called start_picture by then.
    auto end_name = [&]() {
        GraphicsPicture& picture = result.pictures.back();
        picture.set_name(name);
        picture.x = x;
        picture.y = y;
        name.clear();
    };
    // The characters a caption may hold in total; each picture on the line takes
    // graphics_picture_size away from it. The result is steady while a caption is read, since the
    // pictures are complete by then.
    auto caption_room = [&]() {
        return max_stored_line - graphics_head_size - 1 - graphics_picture_size * result.pictures.size();
    };

    // Starts at 1 to step over the line's first character and runs one past the last, so that the
    // state at hand sees end_of_line and can close a name or fail.
    for (std::size_t i = 1; i <= line.size(); ++i) {
        const int c = i < line.size() ? static_cast<std::uint8_t>(line[i]) : end_of_line;
        switch (state) {
        case State::expect_mode:
            if (is_digit(c)) {
                mode = static_cast<std::uint32_t>(c - '0');
                state = State::in_mode;
            } else if (c != ' ') {
                return fail("Expected mode number in graphics line\n");
            }
            break;
        case State::in_mode:
            if (is_digit(c)) {
                // Further digits are dropped once the number has four, which keeps it from
                // wrapping round to a supported mode: 4294967300 would become 4 in 32 bits, but
                // here it stops at 4294 and is refused.
                if (mode < 1000) mode = mode * 10 + static_cast<std::uint32_t>(c - '0');
            } else if (c == ' ' || c == '(') {
                if (!supported_mode(mode)) return fail("Only graphics modes 4,5,6,13,14,16,18,19 and 20 supported\n");
                start_picture();
                state = c == ' ' ? State::after_mode : State::expect_x;
            } else if (c == end_of_line) {
                return fail("Unexpected end-of-line in graphics line\n");
            } else {
                return fail("Bad mode number\n");
            }
            break;
        case State::after_mode:
            if (c == '(') {
                state = State::expect_x;
            } else if (is_name_start(c)) {
                name = static_cast<char>(c);
                state = State::in_name;
            } else if (c != ' ') {
                return fail("Expected filename or position in graphics line\n");
            }
            break;
        case State::expect_x:
            if (is_digit(c)) {
                x = static_cast<std::uint16_t>(c - '0');
                state = State::in_x;
            } else if (c == end_of_line) {
                return fail("Unexpected end-of-line in graphics line\n");
            } else if (c != ' ') {
                return fail("Expected position coordinate\n");
            }
            break;
        case State::in_x:
            if (is_digit(c)) x = static_cast<std::uint16_t>(x * 10 + (c - '0'));
            else if (c == ' ' || c == ',') state = State::expect_y;
            else if (c == end_of_line) return fail("Unexpected end-of-line in graphics line\n");
            else return fail("Bad x-coordinate\n");
            break;
        case State::expect_y:
            if (is_digit(c)) {
                y = static_cast<std::uint16_t>(c - '0');
                state = State::in_y;
            } else if (c != ' ' && c != ',') {
                return fail("Expected position coordinate\n");
            }
            break;
        case State::in_y:
            if (is_digit(c)) y = static_cast<std::uint16_t>(y * 10 + (c - '0'));
            else if (c == ' ') state = State::expect_close;
            else if (c == ')') state = State::expect_name;
            else if (c == end_of_line) return fail("Unexpected end-of-line in graphics line\n");
            else return fail("Bad y-coordinate\n");
            break;
        case State::expect_close:
            if (c == ')') state = State::expect_name;
            else if (c != ' ') return fail("Expected close parenthesis after position coordinates\n");
            break;
        case State::expect_name:
            if (is_name_start(c)) {
                name = static_cast<char>(c);
                state = State::in_name;
            } else if (c != ' ') {
                return fail("Expected filename in graphics line\n");
            }
            break;
        case State::in_name:
            if (c == end_of_line || c == ' ') {
                end_name();
                state = State::after_name;
            } else if (c == '"') {
                // A quote ends the name without a blank before it, so the name must be stored here
                // before the caption starts.
                end_name();
                state = State::in_caption;
            } else if (name.size() >= picture_name_size - 1) {
                // Tested only when one more character arrives, so a name of exactly
                // picture_name_size - 1 characters passes if a blank, a quote or the end follows.
                return fail("Filename longer than 12 characters\n");
            } else {
                name += static_cast<char>(c);
            }
            break;
        case State::after_name:
            if (c == '"') {
                state = State::in_caption;
            } else if (is_digit(c)) {
                // Tested before the new mode is read, so the pictures already held are kept; the
                // ignoring state then swallows the rest, a caption included.
                if (result.pictures.size() >= max_pictures) {
                    warn("Graphics line truncated - too many files specified\n");
                    state = State::ignoring;
                } else {
                    mode = static_cast<std::uint32_t>(c - '0');
                    state = State::in_mode;
                }
            }
            break;
        case State::in_caption:
            if (c == '"') {
                state = State::after_caption;
            } else if (c == end_of_line) {
                return fail("Unexpected end-of-line in graphics line\n");
            } else if (result.caption.size() < caption_room()) {
                result.caption += static_cast<char>(c);
            } else if (!caption_cut) {
                // The flag limits the warning to one per line. Reading goes on past the cut
                // because the closing quote must still be found, or the whole line fails.
                caption_cut = true;
                warn("Graphics caption truncated\n");
            }
            break;
        case State::after_caption:
            if (c != ' ' && c != end_of_line) {
                warn("Text after caption ignored\n");
                state = State::ignoring;
            }
            break;
        case State::ignoring: break;
        }
    }
    // The loop itself fails any line that ends inside an unfinished part, so the default is
    // reached only when nothing was left after the filtering and the loop never ran.
    switch (state) {
    case State::in_name:
    case State::after_name:
    case State::after_caption:
    case State::ignoring: return result;
    default: return fail("Unexpected end-of-line in graphics line\n");
    }
}

} // namespace kiv
