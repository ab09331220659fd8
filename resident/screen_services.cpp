// Windows and text on the text screen: cell addresses, region saves, BIOS
// scrolls, frames, the colour-code text writer, attributes and highlights,
// and the retrace wait that keeps colour adaptors free of snow.
#include "resident/services.hpp"

#include "pc/layout.hpp"
#include "resident/highlight.hpp"

namespace kiv {
namespace {

// Status register of the colour adaptors; bit 0 is set while the beam is in retrace, when video
// memory can be used without snow.
constexpr std::uint16_t status_port = 0x3DA;
// A status port that never changes would hang the wait; real adaptors
// toggle far sooner than this.
constexpr std::uint32_t retrace_poll_limit = 200000;

// The code is kept beside the attribute so that put_text can tell whether a code byte repeats the
// style in force, which ends it, or names another, which nests inside it.
struct Style {
    std::uint8_t code = 0; // 0: none, the cell's attribute is left alone
    std::uint8_t attribute = 0;
    friend bool operator==(Style, Style) = default;
};

} // namespace

ScreenServices::ScreenServices(pc::Machine& machine, const ConfigBlock& config, pc::FarPtr scratch)
    : machine_(machine), config_(config), scratch_(scratch) {}

// Addresses, row clipping and the snow test all rest on this snapshot, so it has to be taken
// before anything is drawn. A later change of video mode, page or snow setting goes unnoticed
// until the next capture.
void ScreenServices::capture_context() {
    const auto& mem = machine_.memory();
    ctx_.video_mode = mem.read8(pc::FarPtr{pc::bios_segment, pc::bda::video_mode});
    ctx_.columns = mem.read16(pc::FarPtr{pc::bios_segment, pc::bda::columns});
    ctx_.page_start = mem.read16(pc::FarPtr{pc::bios_segment, pc::bda::page_start});
    const bool mono = ctx_.video_mode == 7;
    ctx_.text_segment = mono ? pc::mono_segment : pc::colour_segment;
    ctx_.snow = mono ? 0 : config_.snow;
    ctx_.active_page = mem.read8(pc::FarPtr{pc::bios_segment, pc::bda::active_page});
    // 43- and 50-line screens report one row more than they show in the
    // regeneration length; a 25-line screen's quotient is exact.
    std::uint16_t rows = 25;
    // At 80 columns a row takes 160 bytes: a length of 4096 gives 25 rows, while 8256 gives 51,
    // which becomes 50. Zero columns would divide by zero, and a length shorter than one row gives
    // 0; both end up as 25.
    if (!mono && ctx_.columns != 0) {
        const std::uint16_t regen = mem.read16(pc::FarPtr{pc::bios_segment, pc::bda::regen_length});
        rows = static_cast<std::uint16_t>(regen / (2u * ctx_.columns));
        if (rows > 25) --rows;
        if (rows == 0) rows = 25;
    }
    ctx_.rows = rows;
}

// A cell is two bytes, the character and then its attribute. At 80 columns, row 4, column 25 lies
// (4 * 80 + 25) * 2 = 690 bytes past the page start. Row and column are taken as given, so callers
// keep them on the screen.
pc::FarPtr ScreenServices::cell_address(std::uint16_t row, std::uint16_t column) const {
    return pc::FarPtr{ctx_.text_segment,
                      static_cast<std::uint16_t>(ctx_.page_start + (row * ctx_.columns + column) * 2)};
}

// A retrace already under way may be nearly over, so the first loop waits for it to end and the
// second for the next one to begin. Interrupts are off in the second loop so that no handler can
// run between polls and make it miss the start; they come back on only if they were on before.
void ScreenServices::wait_retrace() {
    std::uint32_t guard = 0;
    while ((machine_.in(status_port)&1) != 0 && ++guard < retrace_poll_limit) {}
    const bool was_enabled = machine_.interrupts_enabled();
    machine_.cli();
    // Each loop gets its own poll limit; on reaching it the wait simply ends and the caller's
    // access goes ahead.
    guard = 0;
    while ((machine_.in(status_port)&1) == 0 && ++guard < retrace_poll_limit) {}
    if (was_enabled) machine_.sti();
}

std::uint8_t ScreenServices::video_read8(pc::FarPtr at) {
    if (ctx_.snow != 0) wait_retrace();
    return machine_.memory().read8(at);
}

void ScreenServices::video_write8(pc::FarPtr at, std::uint8_t value) {
    if (ctx_.snow != 0) wait_retrace();
    machine_.memory().write8(at, value);
}

// Whole words move, so characters and attributes travel together. Both skips are in bytes.
// Addresses rise, so if the areas overlap the destination must lie below the source.
void ScreenServices::copy_cells(pc::FarPtr source, pc::FarPtr destination, std::uint16_t words_per_row,
                                std::uint16_t rows, std::uint16_t source_skip, std::uint16_t destination_skip) {
    auto& mem = machine_.memory();
    for (std::uint16_t row = 0; row < rows; ++row) {
        for (std::uint16_t w = 0; w < words_per_row; ++w) {
            // Under the snow flag one word per retrace; otherwise the row at once.
            if (ctx_.snow != 0) wait_retrace();
            mem.write16(destination, mem.read16(source));
            source = source.plus(2);
            destination = destination.plus(2);
        }
        source = source.plus(source_skip);
        destination = destination.plus(destination_skip);
    }
}

void ScreenServices::copy_region(std::uint8_t direction, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                                 std::uint16_t right, pc::FarPtr buffer) {
    // The bounds are inclusive. An inverted rectangle has to be turned away here, because its
    // width or height would wrap to a huge unsigned count.
    if (bottom < top || right < left) return;
    const auto width = static_cast<std::uint16_t>(right - left + 1);
    const auto height = static_cast<std::uint16_t>(bottom - top + 1);
    // The buffer is packed without gaps; only the screen side skips. A window over columns 25 to
    // 55 of 80 is 31 wide, so 49 cells or 98 bytes lie between its rows.
    const auto screen_gap = static_cast<std::uint16_t>((ctx_.columns - width) * 2);
    const pc::FarPtr screen = cell_address(top, left);
    if (direction == 0) {
        copy_cells(screen, buffer, width, height, screen_gap, 0);
    } else {
        copy_cells(buffer, screen, width, height, 0, screen_gap);
    }
}

void ScreenServices::clear_window(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                                  std::uint8_t bottom, std::uint8_t right, std::uint8_t downwards) {
    pc::Regs r;
    const int height = bottom - top + 1;
    // For the BIOS scroll a line count of 0 blanks the whole window, so a count that reaches the
    // window's height is passed as 0.
    r.ax = static_cast<std::uint16_t>(((downwards != 0 ? 0x07 : 0x06) << 8) | (lines >= height ? 0 : lines));
    r.set_bh(attribute);
    r.cx = static_cast<std::uint16_t>((top << 8) | left);
    r.dx = static_cast<std::uint16_t>((bottom << 8) | right);
    machine_.interrupt(0x10, r);
}

// The first and last rows are filled across, the others get only their two edge cells, and the
// interior is left as it was. With the right gap the stride is one screen row: 31 * 2 + 98 = 160
// bytes.
void ScreenServices::draw_frame(pc::FarPtr first_cell, std::uint16_t width, std::uint16_t height,
                                std::uint16_t row_gap) {
    if (width == 0 || height == 0) return;
    const std::uint8_t attribute = config_.attr_border;
    const auto put = [&](pc::FarPtr cell) {
        video_write8(cell, frame_character);
        video_write8(cell.plus(1), attribute);
    };
    const auto row_stride = static_cast<std::uint32_t>(width * 2 + row_gap);
    pc::FarPtr row = first_cell;
    for (std::uint16_t y = 0; y < height; ++y) {
        if (y == 0 || y + 1 == height) {
            for (std::uint16_t x = 0; x < width; ++x) put(row.plus(2u * x));
        } else {
            put(row);
            put(row.plus(2u * (width - 1)));
        }
        row = row.plus(row_stride);
    }
}

void ScreenServices::open_window(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                                 pc::FarPtr save_buffer) {
    // The save must come before the clearing, or the buffer would hold the blank window. The
    // caller keeps the buffer intact until close_window gets it with the same bounds.
    copy_region(0, top, left, bottom, right, save_buffer);
    const auto height = static_cast<std::uint8_t>(bottom - top + 1);
    clear_window(height, config_.attr_normal, static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(left),
                 static_cast<std::uint8_t>(bottom), static_cast<std::uint8_t>(right), 0);
    const auto width = static_cast<std::uint16_t>(right - left + 1);
    draw_frame(cell_address(top, left), width, height, static_cast<std::uint16_t>((ctx_.columns - width) * 2));
}

// No record of open windows is kept here, so overlapping windows must be closed in the reverse of
// the order they were opened.
void ScreenServices::close_window(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                                  pc::FarPtr save_buffer) {
    copy_region(1, top, left, bottom, right, save_buffer);
}

// A configured attribute may itself be 0, so the result cannot show whether the byte was a style
// code; put_text compares the code for that.
std::uint8_t ScreenServices::slot_attribute(std::uint8_t code) const {
    switch (code) {
    case text_code::bold: return config_.attr_bold;
    case text_code::underline: return config_.attr_underline;
    case text_code::italic: return config_.attr_italic;
    case text_code::border: return config_.attr_border;
    case text_code::caption: return config_.attr_caption;
    default: return 0;
    }
}

// A style code switches its style on, and the same code switches it off and brings back the one
// before. Bold, a, underline, b, underline, c, bold shows a in bold, b underlined and c in bold
// again. Skip and limit count characters written to cells, not code bytes.
void ScreenServices::put_text(pc::FarPtr cell, std::string_view text, std::uint16_t skip, std::uint16_t limit) {
    // Earlier styles wait on a stack; each push needs a code byte of the
    // text, so the stack never holds more than the text is long. Pushes past
    // its depth keep the current style but are still undone in order.
    constexpr std::size_t depth = 64;
    std::array<Style, depth> stack{};
    std::size_t stacked = 0;
    std::size_t overflow = 0;
    Style current{};
    std::uint16_t written = 0;

    for (std::size_t i = 0; i < text.size() && written < limit; ++i) {
        auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte == text_code::end) break;
        const std::uint8_t attribute = slot_attribute(byte);
        if (byte == text_code::bold || byte == text_code::underline || byte == text_code::italic ||
            byte == text_code::border || byte == text_code::caption) {
            const Style style{byte, attribute};
            if (style == current) {
                if (overflow > 0) {
                    --overflow;
                } else {
                    current = stacked > 0 ? stack[--stacked] : Style{};
                }
            } else if (stacked < depth) {
                // The first push saves the empty style, so closing the outermost style goes back
                // to leaving attributes alone.
                stack[stacked++] = current;
                current = style;
            } else {
                ++overflow;
            }
            continue;
        }
        if (byte == text_code::escape) {
            // The escape shows the next code as a character, but never the end
            // mark: past it lies whatever follows the text in memory.
            if (++i >= text.size() || text[i] == '\0') break;
            // The style test is already behind, so an escaped 0x02 is written as a character
            // instead of switching bold.
            byte = static_cast<std::uint8_t>(text[i]);
        }
        // Skipping comes after the style handling, so a style opened left of the visible part
        // still applies: with a skip of 3, a bold abcdef shows def in bold.
        if (skip > 0) {
            --skip;
            continue;
        }
        video_write8(cell, byte);
        if (current.code != 0) video_write8(cell.plus(1), current.attribute);
        cell = cell.plus(2);
        ++written;
    }
}

// The limit of 80 counts from the given column, not to the row's end; longer text would run on
// into the next row.
void ScreenServices::write_text(std::uint16_t row, std::uint16_t column, std::string_view text) {
    put_text(cell_address(row, column), text, 0, 80);
}

// Cells past the end of a short line are not blanked, so what an earlier, longer line left there
// stays until the caller clears it.
void ScreenServices::write_view_line(std::uint16_t row, std::uint16_t column, std::string_view text) {
    put_text(cell_address(row, column), text, view_left_column_, 76);
}

// The pointer is to an attribute byte, one past the cell address; steps of two leave the
// characters untouched.
void ScreenServices::fill_attribute(pc::FarPtr attribute_byte, std::uint16_t count, std::uint8_t attribute) {
    for (std::uint16_t i = 0; i < count; ++i) video_write8(attribute_byte.plus(2u * i), attribute);
}

void ScreenServices::mark_cells(std::uint16_t row, std::uint16_t column, std::uint16_t count, bool set) {
    if (row >= ctx_.rows || column >= ctx_.columns) return;
    // The check above keeps this subtraction positive. From column 78 of 80, a count of 5 is cut
    // to 2.
    if (count > ctx_.columns - column) count = static_cast<std::uint16_t>(ctx_.columns - column);
    const pc::FarPtr first = cell_address(row, column).plus(1);
    for (std::uint16_t i = 0; i < count; ++i) {
        const pc::FarPtr at = first.plus(2u * i);
        const std::uint8_t attribute = video_read8(at);
        video_write8(at, static_cast<std::uint8_t>(set ? attribute | 0x80 : attribute & 0x7F));
    }
}

// The kiv:: is needed: inside the class the plain name finds this member, not the free function.
std::uint8_t ScreenServices::invert_attribute(std::uint8_t attribute, std::uint8_t mono_style) const {
    return kiv::invert_attribute(attribute, mono_style, ctx_.video_mode == 7);
}

// The stride is in bytes: 2 goes along a row, twice the column count goes down a column. It is
// widened before multiplying because two large 16-bit values would overflow an int.
void ScreenServices::invert_cells(pc::FarPtr attribute_byte, std::uint16_t count, std::uint16_t stride,
                                  std::uint8_t mono_style) {
    for (std::uint16_t i = 0; i < count; ++i) {
        const pc::FarPtr at = attribute_byte.plus(std::uint32_t{stride} * i);
        video_write8(at, invert_attribute(video_read8(at), mono_style));
    }
}

// BIOS teletype output writes at the cursor and moves it on, and acts on carriage return, line
// feed, backspace and bell instead of showing them. BX selects page 0 and foreground colour 1,
// which counts only in graphics modes.
void ScreenServices::tty_putc(std::uint8_t character) {
    pc::Regs r;
    r.ax = static_cast<std::uint16_t>(0x0E00 | character);
    r.bx = 0x0001;
    machine_.interrupt(0x10, r);
}

// The source must hold count bytes. The bytes are written without the retrace wait that
// video_write8 makes under the snow flag.
void ScreenServices::copy_to_far(std::uint16_t count, const std::uint8_t* source, pc::FarPtr destination) {
    auto& mem = machine_.memory();
    for (std::uint16_t i = 0; i < count; ++i) mem.write8(destination.plus(i), source[i]);
}

} // namespace kiv
