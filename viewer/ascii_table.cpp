// The ASCII table (screen 3): the 256 codes in two halves of 128 over the
// top 16 rows, each with its decimal and hexadecimal value and its glyph
// written straight into video memory, the control codes with their names.
#include "viewer/main_menu.hpp"

#include "viewer/screen_cells.hpp"

#include <array>
#include <cstdio>
#include <string_view>

namespace kiv {
namespace {

// Shows the character codes one half at a time and lets the space key swap the halves. ascii_table
// saves the rows it covers, draws the rule with the key help, then loops on keys, calling
// draw_half for each swap. The rule lies below the table rows, so a redraw leaves it alone. Both
// ways out put the saved rows back first.
constexpr std::uint16_t table_rows = 16;
constexpr std::uint16_t rule_row = 16;
constexpr std::string_view rule_help = " SPACE:other half  ESC:quit ";
// Centres the 28 characters of the help: (80 - 28) / 2 = 26.
constexpr std::uint16_t rule_help_column = 26;

// Codes 0, 16, 1, 17, ... 15, 31: the order in which the rows need them.
constexpr std::string_view control_names =
    "NULDLESOHDC1STXDC2ETXDC3EOTDC4ENQNAKACKSYNBELETBBS CANHT EM LF SUBVT ESCFF FS CR GS SO RS SI US ";

[[nodiscard]] std::string_view control_name(std::uint8_t code) {
    // Code 17 gives slot 2 * 1 + 1 = 3, and the three characters from 9 are "DC1". Valid only for
    // codes below 32.
    const std::size_t slot = code < 16 ? 2u * code : 2u * (code - 16u) + 1;
    return control_names.substr(slot * 3, 3);
}

void draw_half(FrontEnd& fe, bool upper) {
    fe.screen.clear_window(table_rows, fe.config.attr_normal, 0, 0, table_rows - 1, 79, 0);
    const std::uint8_t base = upper ? 128 : 0;
    for (std::uint16_t row = 0; row < table_rows; ++row) {
        std::uint16_t column = 0;
        for (std::uint16_t k = 0; k < 8; ++k) {
            // Codes run down the columns: row 1 of column group 4 is 1 + 16 * 4 = 65, "A".
            const auto code = static_cast<std::uint8_t>(base + row + 16 * k);
            const bool named = !upper && k < 2;
            if (named) {
                fe.screen.write_text(row, column, control_name(code));
                column = static_cast<std::uint16_t>(column + 4);
            }
            std::array<char, 8> number{};
            std::snprintf(number.data(), number.size(), "%03u %02X", unsigned{code}, unsigned{code});
            fe.screen.write_text(row, column, number.data());
            write_cell(fe, row, static_cast<std::uint16_t>(column + 7), code, fe.config.attr_bold);
            // Both layouts fill 80 columns: eight groups of 10 in the upper half; in the lower,
            // two of 4 + 9 with names and six of 9.
            column = static_cast<std::uint16_t>(column + (upper ? 10 : 9));
        }
    }
}

} // namespace

std::uint16_t ascii_table(FrontEnd& fe) {
    // First argument 0 saves the rows into large_save; the calls with 1 below restore them.
    fe.screen.copy_region(0, 0, 0, rule_row, 79, fe.large_save);
    fe.screen.clear_window(rule_row + 1, fe.config.attr_normal, 0, 0, rule_row, 79, 0);
    for (std::uint16_t c = 0; c < 80; ++c) write_cell(fe, rule_row, c, frame_character, fe.config.attr_border);
    fe.screen.write_text(rule_row, rule_help_column, rule_help);
    set_cursor(fe, 0, 79);

    bool upper = false;
    draw_half(fe, upper);
    for (;;) {
        const Key k = fe.screen.read_key();
        if (k.extended()) continue;
        switch (k.character) {
        case key::escape: fe.screen.copy_region(1, 0, 0, rule_row, 79, fe.large_save); return screen_code::leave;
        case key::backspace: fe.screen.copy_region(1, 0, 0, rule_row, 79, fe.large_save); return screen_code::main_menu;
        case ' ':
            upper = !upper;
            draw_half(fe, upper);
            break;
        default: break;
        }
    }
}

} // namespace kiv
