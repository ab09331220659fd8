// Taking text from the screen inside the viewer: S picks a word anywhere on
// the screen and looks it up; F1 marks a block of the entry's text rows and
// hands it to the keystroke injection, which types it once the pop-up ends.
#include "viewer/dialogs.hpp"
#include "viewer/lookup.hpp"
#include "viewer/screen_select.hpp"
#include "viewer/view_run.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace kiv {
namespace {

// Two key handlers sit on top of screen_select: one looks up the text taken from the screen, the
// other copies a block of text rows to fe.paste_buffer and starts the paste. Each describes its
// field in a SelectArea and answers with a ViewStep; before answering end it sets run.code, which
// tells how the run finished.
constexpr std::uint16_t pick_width = 41;

// The paste help of the rule row: each arrow behind the writer's escape.
std::string paste_help() {
    const char e = static_cast<char>(text_code::escape);
    std::string t = " ";
    for (const char arrow : {'\x1B', '\x1A', '\x18', '\x19'}) {
        t += e;
        t += arrow;
        t += ',';
    }
    t += "^";
    t += e;
    t += '\x1B';
    t += ",^";
    t += e;
    t += '\x1A';
    t += ",HOME,END:move cursor   ESC:quit paste ";
    return t;
}

} // namespace

ViewStep pick_on_screen(ViewRun& run) {
    FrontEnd& fe = run.fe;
    ResidentState& st = fe.state;
    const std::uint16_t ref_row = st.reference_row, ref_column = st.reference_column;
    const std::int32_t old_index = st.keyword_index;
    SelectArea area;
    area.top = 0;
    area.left = 0;
    area.bottom = static_cast<std::uint16_t>(fe.rows() - 1);
    area.right = 79;
    area.start_row = static_cast<std::uint16_t>(run.window.top + run.window.height / 2);
    area.start_column = 2;
    area.width_limit = pick_width;
    area.height_limit = 1;
    area.pick = true;
    area.graphics_first = run.first_row();
    area.graphics_last = run.last_row();
    std::uint16_t graphics_row = 0;
    const std::uint16_t result = screen_select(fe, area, st.keyword_input, graphics_row);
    st.reference_row = ref_row;
    st.reference_column = ref_column;

    if (result == select_result::taken) {
        review_save(fe);
        if (lookup_keyword(fe)) {
            if (st.keyword_index != st.menu_cursor) {
                st.menu_cursor = st.keyword_index;
                st.menu_top = st.keyword_index > 0 ? st.keyword_index - 1 : 0;
            }
            enter_entry(fe);
        } else {
            st.keyword_index = old_index;
            if (!fe.help.help_load_keyword(old_index)) {
                run.code = screen_code::leave;
                return ViewStep::end;
            }
        }
        return ViewStep::redraw;
    }
    if (result == select_result::graphics && graphics_row >= run.first_row() && graphics_row <= run.last_row()) {
        const std::int32_t line = st.top_line + (graphics_row - run.first_row());
        const std::int32_t k = fe.help.help_find_marker_forward(line - 1, graphics_marker);
        if (k < 0) return ViewStep::stay;
        st.top_line = static_cast<std::int16_t>(k);
        fe.config.graphics_view = 1;
        st.pan_x = -1;
        return ViewStep::redraw;
    }
    return ViewStep::stay;
}

ViewStep paste_block(ViewRun& run) {
    FrontEnd& fe = run.fe;
    ScreenServices& s = fe.screen;
    const auto rule = static_cast<std::uint16_t>(run.window.top + run.window.height - 2);
    const auto bottom = static_cast<std::uint16_t>(rule + 1);
    s.draw_frame(s.cell_address(rule, 0), 80, 1, 0);
    s.put_text(s.cell_address(rule, 14), paste_help(), 0, 66);
    s.draw_frame(s.cell_address(bottom, 0), 80, 1, 0);
    s.put_text(s.cell_address(bottom, 30), " ENTER:start block ", 0, 50);

    SelectArea area;
    area.top = run.first_row();
    area.left = 2;
    area.bottom = run.last_row();
    area.right = 77;
    area.start_row = static_cast<std::uint16_t>(run.window.top + run.window.height / 2 - 1);
    area.start_column = 2;
    area.width_limit = 76;
    area.height_limit = run.text_rows();
    area.pick = false;
    std::array<char, paste_buffer_size> block{};
    std::uint16_t graphics_row = 0;
    if (screen_select(fe, area, block, graphics_row) == select_result::taken) {
        block.back() = '\0';
        const std::size_t n = ::strnlen(block.data(), block.size());
        s.copy_to_far(static_cast<std::uint16_t>(n + 1), reinterpret_cast<const std::uint8_t*>(block.data()),
                      fe.paste_buffer);
        fe.kernel.paste_start(fe.paste_buffer);
        run.code = screen_code::leave;
        return ViewStep::end;
    }
    draw_key_help(run);
    return ViewStep::stay;
}

} // namespace kiv
