// The Main Menu (screen 2): a small window in the top-left corner that leads
// to the Keyword Menu, the screen pick, the ASCII table and Change file,
// steps back and forth through the review list and removes the program.
#include "viewer/main_menu.hpp"

#include "viewer/dialogs.hpp"
#include "viewer/help_viewer.hpp"
#include "viewer/lookup.hpp"
#include "viewer/screen_cells.hpp"
#include "viewer/screen_select.hpp"

#include <array>
#include <string_view>

namespace kiv {
namespace {

constexpr std::uint16_t menu_bottom = 5, menu_right = 14;
constexpr std::uint16_t item_column = 2;
// Each item's hot letter is a bold run of its own.
constexpr std::array<std::string_view, 4> menu_items = {
    "\x02"
    "M"
    "\x02"
    "enu search",
    "\x02"
    "S"
    "\x02"
    "creen pick",
    "\x02"
    "A"
    "\x02"
    "SCII table",
    "\x02"
    "C"
    "\x02"
    "hange file",
};

void open_menu(FrontEnd& fe) {
    fe.screen.open_window(0, 0, menu_bottom, menu_right, fe.large_save);
    fe.screen.write_text(0, 1, "Kivtop 1.00");
    for (std::size_t i = 0; i < menu_items.size(); ++i) {
        fe.screen.write_text(static_cast<std::uint16_t>(1 + i), item_column, menu_items[i]);
    }
}

void close_menu(FrontEnd& fe) {
    fe.screen.close_window(0, 0, menu_bottom, menu_right, fe.large_save);
}

// The entry at the review index, for "-" and "+". The help file is closed
// again when the entry cannot be shown.
[[nodiscard]] bool restore_review_entry(FrontEnd& fe) {
    if (!help_open(fe)) return false;
    if (review_restore(fe)) return true;
    fe.help.close();
    return false;
}

// The word or block picked over the application's screen, looked up with
// the offer of the nearest keyword.
[[nodiscard]] std::uint16_t pick_from_screen(FrontEnd& fe) {
    const ScreenContext& ctx = fe.screen.context();
    set_cursor(fe, fe.state.saved_row, fe.state.saved_column);
    SelectArea area;
    area.top = 0;
    area.left = 0;
    area.bottom = static_cast<std::uint16_t>(ctx.rows - 1);
    area.right = static_cast<std::uint16_t>(ctx.columns - 1);
    area.start_row = fe.state.saved_row;
    area.start_column = fe.state.saved_column;
    area.width_limit = 41;
    area.height_limit = 1;
    area.pick = true;
    std::uint16_t graphics_row = 0;
    switch (screen_select(fe, area, fe.state.keyword_input, graphics_row)) {
    case select_result::taken: break;
    case select_result::backspace: return screen_code::main_menu;
    default: return screen_code::leave;
    }
    if (!help_open(fe)) return screen_code::leave;
    if (!lookup_keyword(fe)) {
        fe.help.close();
        return screen_code::leave;
    }
    const std::int32_t found = fe.state.keyword_index;
    if (found != fe.state.menu_cursor) {
        fe.state.menu_cursor = found;
        fe.state.menu_top = found > 0 ? found - 1 : 0;
    }
    enter_entry(fe);
    return screen_code::viewer;
}

} // namespace

std::uint16_t main_menu(FrontEnd& fe) {
    open_menu(fe);
    for (;;) {
        const Key k = fe.screen.read_key();
        if (k.extended()) {
            if (k.scan != key::alt_x) continue;
            close_menu(fe);
            const bool removed = fe.kernel.unload_resident() == 0;
            message_line(fe, removed ? "KIV removed." : "KIV not removed.", 0);
            return screen_code::leave;
        }
        switch (k.character) {
        case key::escape: close_menu(fe); return screen_code::leave;
        case '-':
            if (fe.state.quick_return == 0 || !restore_review_entry(fe)) break;
            close_menu(fe);
            return screen_code::viewer;
        case '+':
            if (fe.config.review_position + 1 >= fe.config.review_count) break;
            ++fe.config.review_position;
            if (!restore_review_entry(fe)) {
                --fe.config.review_position;
                break;
            }
            close_menu(fe);
            return screen_code::viewer;
        case 'M':
        case 'm': close_menu(fe); return screen_code::keyword_menu;
        case 'S':
        case 's': close_menu(fe); return pick_from_screen(fe);
        case 'A':
        case 'a': close_menu(fe); return screen_code::ascii_table;
        case 'C':
        case 'c': close_menu(fe); return screen_code::change_file;
        default: break;
        }
    }
}

} // namespace kiv
