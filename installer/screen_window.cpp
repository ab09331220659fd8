// Windows of the installer's screen kit: the cells under a window go to the
// save area when it opens and come back when it closes; text goes straight
// into video memory in the window's attribute. Keys come through the
// resident keyboard service, extended keys turned negative.
#include "installer/screen_kit.hpp"

#include "pc/memory.hpp"

#include <algorithm>

namespace kiv {
namespace {

// The front 128 bytes of the save area go to the video services and window cells are saved after
// them, so an area of 128 bytes or less leaves no room to open a window.
constexpr std::uint16_t scratch_size = 128;

struct FrameGlyphs {
    std::uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
};
constexpr FrameGlyphs single_glyphs{0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
constexpr FrameGlyphs double_glyphs{0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};

} // namespace

ScreenKit::ScreenKit(pc::Machine& machine, pc::FarPtr save_area, std::uint16_t save_size)
    : machine_(machine),
      services_(machine, own_config_, save_area),
      save_area_(save_area.plus(scratch_size)),
      save_size_(static_cast<std::uint16_t>(save_size > scratch_size ? save_size - scratch_size : 0)) {
    services_.capture_context();
}

pc::FarPtr ScreenKit::cell(std::uint16_t row, std::uint16_t column) const {
    return services_.cell_address(row, column);
}

// Save space is handed out as a stack: each window takes the next free bytes and remembers its
// start in saved_at. Windows must therefore be closed in the reverse order of opening.
bool ScreenKit::open(Window& window) {
    if (window.open || window.rows == 0 || window.columns == 0) return false;
    if (window.row + window.rows > 25 || window.column + window.columns > 80) return false;
    services_.capture_context();
    // Two bytes a cell, character and attribute: a 10 by 40 window takes 800 bytes, a full screen
    // 4000.
    const auto bytes = static_cast<std::uint16_t>(window.rows * window.columns * 2);
    // Refused before the save area or the screen changes, so a failed open leaves the window
    // closed and needs no close.
    if (bytes > save_size_ - save_used_) return false;
    window.saved_at = save_used_;
    save_used_ = static_cast<std::uint16_t>(save_used_ + bytes);
    const auto bottom = static_cast<std::uint16_t>(window.row + window.rows - 1);
    const auto right = static_cast<std::uint16_t>(window.column + window.columns - 1);
    // Direction 0 copies screen to save area, and close passes 1 for the way back. This has to
    // come before the blanking below, or blanks would be saved.
    services_.copy_region(0, window.row, window.column, bottom, right, save_area_.plus(window.saved_at));
    auto& memory = machine_.memory();
    for (std::uint8_t r = 0; r < window.rows; ++r) {
        for (std::uint8_t c = 0; c < window.columns; ++c) {
            memory.write16(cell(window.row + r, window.column + c),
                           static_cast<std::uint16_t>(window.attribute << 8 | ' '));
        }
    }
    window.open = true;
    if (window.frame != Frame::none) draw_frame(window);
    return true;
}

void ScreenKit::close(Window& window) {
    if (!window.open) return;
    const auto bottom = static_cast<std::uint16_t>(window.row + window.rows - 1);
    const auto right = static_cast<std::uint16_t>(window.column + window.columns - 1);
    services_.copy_region(1, window.row, window.column, bottom, right, save_area_.plus(window.saved_at));
    // Frees this window's bytes and whatever was saved above them; the minimum keeps the mark from
    // ever moving up.
    save_used_ = std::min(save_used_, window.saved_at);
    window.open = false;
}

void ScreenKit::draw_frame(const Window& w) {
    const FrameGlyphs& g = w.frame == Frame::double_line ? double_glyphs : single_glyphs;
    auto& memory = machine_.memory();
    const auto put_glyph = [&](int r, int c, std::uint8_t glyph) {
        memory.write16(cell(static_cast<std::uint16_t>(w.row + r), static_cast<std::uint16_t>(w.column + c)),
                       static_cast<std::uint16_t>(w.attribute << 8 | glyph));
    };
    const int last_row = w.rows - 1, last_column = w.columns - 1;
    // The edges skip the corners, which are written last. In a one-row window top and bottom
    // coincide, so the bottom corners are what remains.
    for (int c = 1; c < last_column; ++c) {
        put_glyph(0, c, g.horizontal);
        put_glyph(last_row, c, g.horizontal);
    }
    for (int r = 1; r < last_row; ++r) {
        put_glyph(r, 0, g.vertical);
        put_glyph(r, last_column, g.vertical);
    }
    put_glyph(0, 0, g.top_left);
    put_glyph(0, last_column, g.top_right);
    put_glyph(last_row, 0, g.bottom_left);
    put_glyph(last_row, last_column, g.bottom_right);
}

void ScreenKit::put(const Window& window, std::uint8_t row, std::uint8_t column, std::string_view text) {
    put(window, row, column, text, window.attribute);
}

// Row and column count from the window's own corner, frame included, so text at row 0 or column 0
// overwrites the frame.
void ScreenKit::put(const Window& window, std::uint8_t row, std::uint8_t column, std::string_view text,
                    std::uint8_t attribute) {
    if (!window.open || row >= window.rows || column >= window.columns) return;
    // Text that would run past the window's right edge is cut there.
    const std::size_t room = window.columns - column;
    auto& memory = machine_.memory();
    for (std::size_t i = 0; i < text.size() && i < room; ++i) {
        // The cast to unsigned keeps a character of 0x80 or above from sign-extending into the
        // attribute byte.
        memory.write16(cell(window.row + row, static_cast<std::uint16_t>(window.column + column + i)),
                       static_cast<std::uint16_t>(attribute << 8 | static_cast<std::uint8_t>(text[i])));
    }
}

void ScreenKit::set_attribute(const Window& window, std::uint8_t row, std::uint8_t column, std::uint8_t count,
                              std::uint8_t attribute) {
    if (!window.open || row >= window.rows || column >= window.columns) return;
    const int n = std::min<int>(count, window.columns - column);
    auto& memory = machine_.memory();
    for (int i = 0; i < n; ++i) {
        // The attribute is the second byte of a cell, so writing at offset 1 recolours the text
        // without changing it.
        memory.write8(cell(window.row + row, static_cast<std::uint16_t>(window.column + column + i)).plus(1),
                      attribute);
    }
}

void ScreenKit::put_screen(std::uint8_t row, std::uint8_t column, std::string_view text, std::uint8_t attribute) {
    const Window screen{0, 0, 25, 80, attribute, Frame::none, 0, true};
    put(screen, row, column, text);
}

void ScreenKit::describe(std::string_view text) {
    const Window line{description_row, 0, 1, 80, 0x1F, Frame::none, 0, true};
    // Cut or padded to exactly 80 characters, so a short description wipes out a longer one before
    // it.
    std::string padded(text.substr(0, 80));
    padded.resize(80, ' ');
    put(line, 0, 0, padded);
}

void ScreenKit::cursor(std::uint8_t row, std::uint8_t column) {
    pc::Regs r;
    r.ax = 0x0200;
    r.bx = 0;
    // Row in the high byte, column in the low: row 5, column 10 gives 0x050A. These are screen
    // coordinates, not window ones.
    r.dx = static_cast<std::uint16_t>(row << 8 | column);
    machine_.interrupt(0x10, r);
}

int ScreenKit::read_key() {
    const std::uint8_t first = services_.get_key();
    if (first != 0) return first;
    // A zero first byte announces an extended key whose code comes with a second call: 0 then 72
    // (Up) returns -72, which cannot clash with a plain character.
    return -static_cast<int>(services_.get_key());
}

bool ScreenKit::key_ready() {
    return services_.key_waiting() != 0;
}

} // namespace kiv
