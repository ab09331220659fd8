// The Keyword Menu: every keyword of the help file in a scrolling window at
// the right of the screen, a selection bar, the keyword and phrase
// searches, and the full-text scan that walks the entries from the cursor
// on until one of them holds the search text.
#include "viewer/keyword_menu.hpp"

#include "viewer/dialogs.hpp"
#include "viewer/help_viewer.hpp"
#include "viewer/lookup.hpp"
#include "viewer/text_scan.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace kiv {
namespace {

constexpr std::string_view footer = "ENTER:pick ESC:quit F1,F2:keyword F3:text";
constexpr std::size_t long_name_shown = 43;

std::size_t text_length(std::span<const char> buffer) {
    return static_cast<std::size_t>(std::find(buffer.begin(), buffer.end(), '\0') - buffer.begin());
}

// The menu on screen: its geometry, and the part of the list it shows.
class Menu {
public:
    explicit Menu(FrontEnd& fe)
        : fe_(fe),
          width_(fe.help.menu_width()),
          rows_(keyword_menu_rows(width_, fe.rows())),
          count_(fe.help.keyword_count()),
          left_(static_cast<std::uint16_t>(78 - width_)) {}

    [[nodiscard]] std::int32_t page() const { return rows_ - 2; }
    [[nodiscard]] std::int32_t last_row_index() const { return top() + page() - 1; }
    [[nodiscard]] std::int32_t top() const { return fe_.state.menu_top; }
    [[nodiscard]] std::int32_t cursor() const { return fe_.state.menu_cursor; }
    [[nodiscard]] std::int32_t count() const { return count_; }

    // The saved position checked against the file as it is now: the file may
    // have been recompiled shorter since the last pop-up.
    void check_position() {
        auto& st = fe_.state;
        st.menu_cursor = std::clamp(st.menu_cursor, 0, count_ - 1);
        st.menu_top = std::clamp(st.menu_top, 0, st.menu_cursor);
        if (st.menu_cursor - st.menu_top > page() - 1) st.menu_top = st.menu_cursor - (page() - 1);
    }

    void open() {
        auto& screen = fe_.screen;
        screen.open_window(0, left_, static_cast<std::uint16_t>(rows_ - 1), 79, fe_.large_save);
        const std::string_view name(fe_.config.help_file.data(), text_length(fe_.config.help_file));
        const std::size_t span = std::size_t{width_} + 2;
        if (name.size() > span) {
            screen.write_text(0, left_, literal_text(name.substr(name.size() - long_name_shown)));
        } else {
            screen.write_text(0, static_cast<std::uint16_t>(left_ + (span - name.size()) / 2), literal_text(name));
        }
        screen.write_text(static_cast<std::uint16_t>(rows_ - 1),
                          static_cast<std::uint16_t>(left_ + 1 + (width_ - 41) / 2), footer);
        draw_rows(0, page());
        bar(true);
    }

    void close() { fe_.screen.close_window(0, left_, static_cast<std::uint16_t>(rows_ - 1), 79, fe_.large_save); }

    // Shows the keywords of list rows first to last - 1 (0 = the window's top
    // row); rows that a scroll has just blanked need no clearing.
    void draw_rows(std::int32_t first, std::int32_t last, bool blank = false) {
        auto& screen = fe_.screen;
        if (!blank && first < last) {
            screen.clear_window(0, fe_.config.attr_normal, static_cast<std::uint8_t>(1 + first),
                                static_cast<std::uint8_t>(left_ + 1), static_cast<std::uint8_t>(last), 78, 0);
        }
        for (std::int32_t r = first; r < last; ++r) {
            const auto row = static_cast<std::uint16_t>(1 + r);
            const std::int32_t i = top() + r;
            // A keyword that cannot be read leaves its row empty.
            if (i < count_ && fe_.help.help_load_keyword(i)) {
                screen.put_text(screen.cell_address(row, static_cast<std::uint16_t>(left_ + 1)),
                                literal_text(fe_.help.keyword()), 0, width_);
            }
        }
    }

    void bar(bool on) {
        const auto row = static_cast<std::uint16_t>(1 + cursor() - top());
        fe_.screen.fill_attribute(fe_.screen.cell_address(row, static_cast<std::uint16_t>(left_ + 1)).plus(1), width_,
                                  on ? fe_.config.attr_selection : fe_.config.attr_normal);
        if (on) set_cursor(fe_, row, static_cast<std::uint16_t>(left_ + 1));
    }

    // Moves the list so that `new_top` is its first row: the rows still in
    // view move with the BIOS scroll, only the new ones are read.
    void scroll_to(std::int32_t new_top) {
        const std::int32_t delta = new_top - top();
        fe_.state.menu_top = new_top;
        if (delta == 0) return;
        if (std::abs(delta) >= page()) {
            draw_rows(0, page());
            return;
        }
        fe_.screen.clear_window(static_cast<std::uint8_t>(std::abs(delta)), fe_.config.attr_normal, 1,
                                static_cast<std::uint8_t>(left_ + 1), static_cast<std::uint8_t>(rows_ - 2), 78,
                                static_cast<std::uint8_t>(delta < 0 ? 1 : 0));
        if (delta > 0) {
            draw_rows(page() - delta, page(), true);
        } else {
            draw_rows(0, -delta, true);
        }
    }

    // Cursor and top together, the bar following.
    void move(std::int32_t new_top, std::int32_t new_cursor) {
        bar(false);
        scroll_to(new_top);
        fe_.state.menu_cursor = new_cursor;
        bar(true);
    }

    // The cursor to a far index, the list moving as little as it can.
    void move_to(std::int32_t i) {
        i = std::clamp(i, 0, count_ - 1);
        std::int32_t t = top();
        if (i > last_row_index()) {
            t = i - last_row_index() < page() ? i - (page() - 1) : i;
        } else if (i < top()) {
            t = i;
        }
        move(t, i);
    }

private:
    FrontEnd& fe_;
    std::uint8_t width_;
    std::uint16_t rows_;
    std::int32_t count_;
    std::uint16_t left_;
};

// The prompts of F1, F2 and F3 take 41 characters.
constexpr std::uint16_t prompt_width = 41;

} // namespace

std::uint16_t keyword_menu_rows(std::uint8_t width, std::uint16_t rows) {
    const std::uint16_t w = std::clamp<std::uint16_t>(width, 41, 76);
    return std::min<std::uint16_t>(static_cast<std::uint16_t>(2000 / (w + 2)), rows);
}

std::uint16_t keyword_menu(FrontEnd& fe, bool scan) {
    if (!help_open(fe)) return screen_code::main_menu;
    auto& st = fe.state;
    auto& help = fe.help;
    auto& screen = fe.screen;
    Menu menu(fe);
    menu.check_position();
    menu.open();
    if (!scan) st.last_scanned_text = 0;

    const auto leave = [&](std::uint16_t code) {
        menu.close();
        return code;
    };
    // The entry under the cursor becomes the current one; false when its
    // records cannot be read.
    const auto enter_cursor = [&]() {
        if (!help.help_load_keyword(menu.cursor())) return false;
        st.reference_row = st.saved_row;
        st.reference_column = st.saved_column;
        st.keyword_index = menu.cursor();
        return true;
    };

    std::optional<TextScan> searching; // built at the scan's first entry, for its text
    // A key waiting is read; true when it is ESC, which ends scan mode.
    const auto escape_pressed = [&]() { return screen.key_waiting() != 0 && screen.read_key().is(key::escape); };
    const auto stop_scan = [&]() {
        scan = false;
        st.last_scanned_text = 0;
        searching.reset();
    };
    for (;;) {
        if (scan) {
            st.search_again = false;
            if (escape_pressed()) {
                stop_scan();
                continue;
            }
            // An entry that cannot be read counts as one without the text.
            bool found = false;
            const bool loaded = help.help_load_keyword(menu.cursor());
            if (loaded && help.entry().text_pointer != st.last_scanned_text) {
                if (!searching) searching.emplace(st, help.tables(), menu.cursor(), menu.count());
                if (searching->sweep_due(menu.cursor())) {
                    bool escaped = false;
                    while (!escaped && searching->sweep_step(help)) escaped = escape_pressed();
                    if (escaped) {
                        stop_scan();
                        continue;
                    }
                }
                found = searching->search_entry(fe);
            }
            if (found && enter_cursor()) {
                menu.close();
                fe.config.graphics_view = 0;
                st.top_line = static_cast<std::int16_t>(std::max(0, st.match.line - 6));
                const int right = st.match.column + st.search_length;
                st.left_column = static_cast<std::int16_t>(right >= 77 ? right - 76 : 0);
                review_push(fe);
                return screen_code::viewer_marked;
            }
            if (menu.cursor() >= menu.count() - 1) {
                stop_scan();
                st.search_again = false;
                screen.tty_putc(0x07);
                continue;
            }
            if (loaded) st.last_scanned_text = help.entry().text_pointer;
            const std::int32_t next = menu.cursor() + 1;
            menu.move(next > menu.last_row_index() ? menu.top() + 1 : menu.top(), next);
            continue;
        }

        const Key k = screen.read_key();
        if (k.is(key::escape)) {
            help.close();
            return leave(screen_code::leave);
        }
        if (k.is(key::backspace)) {
            help.close();
            return leave(screen_code::main_menu);
        }
        if (k.is(key::enter)) {
            // A damaged entry is not opened.
            if (!enter_cursor()) {
                screen.tty_putc(0x07);
                continue;
            }
            enter_entry(fe);
            return leave(screen_code::viewer);
        }
        if (k.is('+')) {
            if (fe.config.review_position + 1 < fe.config.review_count) {
                ++fe.config.review_position;
                if (review_restore(fe)) return leave(screen_code::viewer);
                --fe.config.review_position;
            }
            continue;
        }
        if (k.is('-')) {
            if (st.quick_return != 0 && review_restore(fe)) return leave(screen_code::viewer);
            continue;
        }
        if (!k.extended()) continue;
        switch (k.scan) {
        case key::up:
            if (menu.cursor() > 0)
                menu.move(menu.cursor() == menu.top() ? menu.top() - 1 : menu.top(), menu.cursor() - 1);
            break;
        case key::down:
            if (menu.cursor() < menu.count() - 1) {
                menu.move(menu.cursor() == menu.last_row_index() ? menu.top() + 1 : menu.top(), menu.cursor() + 1);
            }
            break;
        case key::page_up:
            if (menu.top() > 0) {
                const std::int32_t d = std::min(menu.top(), menu.page());
                menu.move(menu.top() - d, menu.cursor() - d);
            }
            break;
        case key::page_down: {
            const std::int32_t below = menu.count() - 1 - menu.last_row_index();
            if (below > 0) {
                const std::int32_t d = std::min(menu.page(), below);
                menu.move(menu.top() + d, menu.cursor() + d);
            }
            break;
        }
        case key::home: menu.move(0, 0); break;
        case key::end: menu.move(std::max(0, menu.count() - menu.page()), menu.count() - 1); break;
        case key::f1:
            std::fill(st.keyword_input.begin(), st.keyword_input.end(), '\0');
            if (prompt_box(fe, fe.small_save, "Enter keyword to search for",
                           std::span<char>(st.keyword_input.data(), prompt_width + 1), prompt_width) == 1 &&
                lookup_keyword(fe)) {
                menu.move_to(st.keyword_index);
            }
            break;
        case key::f2:
            if (prompt_box(fe, fe.small_save, "Enter key phrase to search for", st.key_phrase, prompt_width) == 1) {
                st.menu_cursor = menu.cursor();
                if (phrase_search(fe)) menu.move_to(st.keyword_index);
            }
            break;
        case key::f3:
            if (prompt_box(fe, fe.small_save, "Enter text to search for", st.search_text, prompt_width) == 1) {
                st.search_length = static_cast<std::uint16_t>(text_length(st.search_text));
                scan = st.search_length > 0;
            }
            break;
        default: break;
        }
    }
}

} // namespace kiv
