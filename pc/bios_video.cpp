// INT 10h: mode, cursor, pages, scrolling, characters (in text and drawn
// with the console font in graphics modes), pixels, the teletype, the CGA
// palette, EGA palette registers, VGA DAC and the character generator.
#include "pc/bios.hpp"

#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/pit.hpp"
#include "pc/video.hpp"

namespace kiv::pc {

namespace {

FarPtr bda_at(std::uint16_t offset) {
    return FarPtr{bios_segment, offset};
}

// The character box of BIOS text in a graphics mode.
int glyph_height(const ModeInfo& info) {
    return info.char_height;
}

} // namespace

void Bios::set_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    machine_.memory().write16(bda_at(static_cast<std::uint16_t>(bda::cursor_positions + (page & 7) * 2)),
                              static_cast<std::uint16_t>((row << 8) | column));
}

void Bios::draw_glyph(int column, int row, std::uint8_t ch, std::uint8_t colour) {
    Video& v = machine_.video();
    // Hercules graphics is a state of the card and not a value of mode(), so its layout is looked
    // up under 14h.
    const ModeInfo* info = mode_info(v.hercules_graphics() ? 0x14 : v.mode());
    if (info == nullptr || info->text) return;
    const int h = glyph_height(*info);
    const Font& f = v.font(h);
    // With bit 7 set, only the glyph's own pixels are XORed, so drawing the same character twice
    // restores the background. Without it the whole cell is painted, the gaps in colour 0.
    const bool xor_mode = (colour & 0x80) != 0;
    const auto fg = static_cast<std::uint8_t>(colour & 0x7F);
    for (int y = 0; y < h; ++y) {
        // When the font has no rows, each character but the space appears as a solid block.
        const std::uint8_t bits = f.rows.empty() ? (ch == ' ' ? 0 : 0xFF) : f.row(ch, y);
        for (int x = 0; x < 8; ++x) {
            const bool on = (bits & (0x80 >> x)) != 0;
            if (xor_mode) {
                if (on) v.put_pixel(column * 8 + x, row * h + y, fg, true);
            } else {
                v.put_pixel(column * 8 + x, row * h + y, on ? fg : 0);
            }
        }
    }
}

void Bios::write_char(std::uint8_t ch, std::uint8_t attr, std::uint8_t page, std::uint16_t count, bool with_attr) {
    Video& v = machine_.video();
    Memory& mem = machine_.memory();
    const std::uint16_t pos = mem.read16(bda_at(static_cast<std::uint16_t>(bda::cursor_positions + (page & 7) * 2)));
    int row = pos >> 8, col = pos & 0xFF;
    const int cols = v.columns();
    if (!v.text_mode()) {
        for (std::uint16_t i = 0; i < count && row < v.rows(); ++i) {
            draw_glyph(col, row, ch, attr);
            if (++col >= cols) {
                col = 0;
                ++row;
            }
        }
        return;
    }
    const std::uint16_t regen = mem.read16(bda_at(bda::regen_length));
    const std::uint32_t base = (std::uint32_t{v.text_segment()} << 4) + std::uint32_t{page & 7u} * regen;
    std::uint32_t off = static_cast<std::uint32_t>((row * cols + col) * 2);
    for (std::uint16_t i = 0; i < count && off < 0x8000; ++i, off += 2) {
        mem.write8(base + off, ch);
        if (with_attr) mem.write8(base + off + 1, attr);
    }
}

void Bios::scroll(bool up, Regs& regs) {
    Video& v = machine_.video();
    Memory& mem = machine_.memory();
    const int cols = v.columns(), rows_n = v.rows();
    int top = regs.ch(), left = regs.cl(), bottom = regs.dh(), right = regs.dl();
    if (bottom >= rows_n) bottom = rows_n - 1;
    if (right >= cols) right = cols - 1;
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    int lines = regs.al();
    if (lines == 0 || lines > height) lines = height;
    const std::uint8_t fill = regs.bh();
    if (v.text_mode()) {
        const std::uint32_t base = (std::uint32_t{v.text_segment()} << 4) + mem.read16(bda_at(bda::page_start));
        auto cell = [&](int r, int c) { return base + static_cast<std::uint32_t>((r * cols + c) * 2); };
        const auto width = static_cast<std::size_t>(right - left + 1) * 2;
        if (up) {
            for (int r = top; r + lines <= bottom; ++r) mem.copy(cell(r + lines, left), cell(r, left), width);
            for (int r = bottom - lines + 1; r <= bottom; ++r)
                for (int c = left; c <= right; ++c)
                    mem.write16(cell(r, c), static_cast<std::uint16_t>((fill << 8) | 0x20));
        } else {
            for (int r = bottom; r - lines >= top; --r) mem.copy(cell(r - lines, left), cell(r, left), width);
            for (int r = top; r < top + lines; ++r)
                for (int c = left; c <= right; ++c)
                    mem.write16(cell(r, c), static_cast<std::uint16_t>((fill << 8) | 0x20));
        }
        return;
    }
    // Graphics: character rows of pixels, moved pixel by pixel through the mode's addressing.
    const ModeInfo* info = mode_info(v.hercules_graphics() ? 0x14 : v.mode());
    const int h = glyph_height(*info);
    const int x0 = left * 8, x1 = (right + 1) * 8 - 1;
    const int y0 = top * h, y1 = (bottom + 1) * h - 1, dy = lines * h;
    if (up) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) v.put_pixel(x, y, y + dy <= y1 ? v.pixel(x, y + dy) : fill);
    } else {
        for (int y = y1; y >= y0; --y)
            for (int x = x0; x <= x1; ++x) v.put_pixel(x, y, y - dy >= y0 ? v.pixel(x, y - dy) : fill);
    }
}

void Bios::teletype(std::uint8_t ch, std::uint8_t page, std::uint8_t colour) {
    Video& v = machine_.video();
    Memory& mem = machine_.memory();
    (void)page;
    const std::uint8_t active = mem.read8(bda_at(bda::active_page));
    const FarPtr pos_p = bda_at(static_cast<std::uint16_t>(bda::cursor_positions + (active & 7) * 2));
    const std::uint16_t pos = mem.read16(pos_p);
    int row = pos >> 8, col = pos & 0xFF;
    const int cols = v.columns(), rows_n = v.rows();
    switch (ch) {
    case 0x07: { // bell: a short tone on the speaker
        const std::uint16_t divisor = 1193182 / 896;
        machine_.out(0x43, 0xB6);
        machine_.out(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
        machine_.out(0x42, static_cast<std::uint8_t>(divisor >> 8));
        const std::uint8_t b = machine_.in(0x61);
        machine_.out(0x61, static_cast<std::uint8_t>(b | 3));
        machine_.spend(clocks_per_tick / 2);
        machine_.out(0x61, b);
        return;
    }
    case 0x08: // backspace
        if (col > 0) --col;
        break;
    case 0x0D: col = 0; break; // carriage return
    case 0x0A: ++row; break;   // line feed
    default:
        write_char(ch, colour, active, 1, false);
        if (!v.text_mode()) {
            // write_char drew it already in the colour.
        }
        if (++col >= cols) {
            col = 0;
            ++row;
        }
        break;
    }
    if (row >= rows_n) {
        // Scroll the page up one line; text keeps the attribute at the cursor.
        std::uint8_t fill = 0;
        if (v.text_mode()) {
            const std::uint32_t base = (std::uint32_t{v.text_segment()} << 4) + mem.read16(bda_at(bda::page_start));
            fill =
                mem.read8(base + static_cast<std::uint32_t>(((rows_n - 1) * cols + std::min(col, cols - 1)) * 2 + 1));
        }
        Regs s;
        s.ax = 0x0601;
        s.set_bh(fill);
        s.cx = 0;
        s.set_dh(static_cast<std::uint8_t>(rows_n - 1));
        s.set_dl(static_cast<std::uint8_t>(cols - 1));
        scroll(true, s);
        row = rows_n - 1;
    }
    mem.write16(pos_p, static_cast<std::uint16_t>((row << 8) | col));
}

void Bios::palette_functions(Regs& regs) {
    Video& v = machine_.video();
    Memory& mem = machine_.memory();
    const Adaptor a = machine_.config().adaptor;
    const bool ega_or_vga = a == Adaptor::ega || a == Adaptor::vga;
    const bool vga = a == Adaptor::vga;
    if (!ega_or_vga) return;
    switch (regs.al()) {
    case 0x00: v.set_palette(regs.bl() & 0x0F, regs.bh()); return; // set one palette register
    case 0x01: v.set_palette(16, regs.bh()); return;               // set the border (overscan) colour
    case 0x02:                                                     // set all palette registers and the border
        for (int i = 0; i < 17; ++i)
            v.set_palette(i, mem.read8(FarPtr{regs.es, static_cast<std::uint16_t>(regs.dx + i)}));
        return;
    case 0x03: v.set_blink(regs.bl() != 0); return; // blink or intensity
    case 0x07:                                      // get one palette register
        if (vga) regs.set_bh(v.palette(regs.bl() & 0x1F));
        return;
    case 0x08: // get the border colour
        if (vga) regs.set_bh(v.palette(16));
        return;
    case 0x09: // get all palette registers and the border
        if (vga)
            for (int i = 0; i < 17; ++i)
                mem.write8(FarPtr{regs.es, static_cast<std::uint16_t>(regs.dx + i)}, v.palette(i));
        return;
    case 0x10: // set one DAC register
        if (vga) v.set_dac(regs.bx & 0xFF, Rgb{regs.dh(), regs.ch(), regs.cl()});
        return;
    case 0x12: // set a block of DAC registers
        if (vga) {
            FarPtr p{regs.es, regs.dx};
            for (int i = 0; i < regs.cx && regs.bx + i < 256; ++i, p = p.plus(3))
                v.set_dac(regs.bx + i, Rgb{mem.read8(p), mem.read8(p.plus(1)), mem.read8(p.plus(2))});
        }
        return;
    case 0x15: // get one DAC register
        if (vga) {
            const Rgb c = v.dac(regs.bx & 0xFF);
            regs.set_dh(c.r);
            regs.set_ch(c.g);
            regs.set_cl(c.b);
        }
        return;
    case 0x17: // get a block of DAC registers
        if (vga) {
            FarPtr p{regs.es, regs.dx};
            for (int i = 0; i < regs.cx && regs.bx + i < 256; ++i, p = p.plus(3)) {
                const Rgb c = v.dac(regs.bx + i);
                mem.write8(p, c.r);
                mem.write8(p.plus(1), c.g);
                mem.write8(p.plus(2), c.b);
            }
        }
        return;
    default: return;
    }
}

void Bios::font_functions(Regs& regs) {
    Video& v = machine_.video();
    Memory& mem = machine_.memory();
    switch (regs.al()) {
    case 0x02: // load the 8 x 8 font (12h: and set the rows it gives)
    case 0x12: (void)v.load_8x8_font(); return;
    case 0x01: // load the 8 x 14 font (11h: and set the rows it gives)
    case 0x11:
    case 0x04: // load the 8 x 16 font (14h: and set the rows it gives)
    case 0x14: {
        // The 14- or 16-line font: as many rows as the scan lines hold (350
        // on the EGA, which has no 16-line font; 400 on the VGA, so 14
        // lines give 28 rows), the page length by the same rule as 8 x 8.
        const std::uint8_t mode = v.mode();
        const bool vga = machine_.config().adaptor == Adaptor::vga;
        const int h = (regs.al() & 0x0F) == 0x01 ? 14 : 16;
        if ((mode != 2 && mode != 3) || (h == 16 && !vga)) return;
        const int rows = (vga ? v.text_scan_lines() : 350) / h;
        v.set_font_height(h);
        mem.write8(bda_at(bda::rows), static_cast<std::uint8_t>(rows - 1));
        mem.write16(bda_at(bda::char_height), static_cast<std::uint16_t>(h));
        mem.write16(bda_at(bda::regen_length),
                    rows > 25 ? static_cast<std::uint16_t>((rows + 1) * v.columns() * 2) : std::uint16_t{0x1000});
        return;
    }
    case 0x30: // get font information
        regs.cx = mem.read16(bda_at(bda::char_height));
        regs.set_dl(mem.read8(bda_at(bda::rows)));
        return;
    default: return;
    }
}

void Bios::int10(Regs& regs) {
    Video& v = machine_.video();
    Memory& mem = machine_.memory();
    switch (regs.ah()) {
    case 0x00: (void)v.set_mode(regs.al()); return; // set video mode
    case 0x01: {                                    // set cursor shape
        mem.write16(bda_at(bda::cursor_shape), regs.cx);
        machine_.out(static_cast<std::uint16_t>(mem.read16(bda_at(bda::crtc_port))), 0x0A);
        machine_.out(static_cast<std::uint16_t>(mem.read16(bda_at(bda::crtc_port)) + 1), regs.ch());
        machine_.out(static_cast<std::uint16_t>(mem.read16(bda_at(bda::crtc_port))), 0x0B);
        machine_.out(static_cast<std::uint16_t>(mem.read16(bda_at(bda::crtc_port)) + 1), regs.cl());
        return;
    }
    case 0x02: set_cursor(regs.bh(), regs.dh(), regs.dl()); return; // set cursor position
    case 0x03:                                                      // get cursor position and shape
        regs.dx = mem.read16(bda_at(static_cast<std::uint16_t>(bda::cursor_positions + (regs.bh() & 7) * 2)));
        regs.cx = mem.read16(bda_at(bda::cursor_shape));
        return;
    case 0x05: { // select active page
        const std::uint8_t page = regs.al() & 7;
        mem.write8(bda_at(bda::active_page), page);
        const std::uint16_t start = static_cast<std::uint16_t>(page * mem.read16(bda_at(bda::regen_length)));
        mem.write16(bda_at(bda::page_start), start);
        return;
    }
    case 0x06: scroll(true, regs); return;  // scroll window up
    case 0x07: scroll(false, regs); return; // scroll window down
    case 0x08: {                            // read character and attribute at the cursor
        if (!v.text_mode()) {
            regs.ax = 0;
            return;
        }
        const std::uint16_t pos =
            mem.read16(bda_at(static_cast<std::uint16_t>(bda::cursor_positions + (regs.bh() & 7) * 2)));
        const std::uint16_t regen = mem.read16(bda_at(bda::regen_length));
        const std::uint32_t at = (std::uint32_t{v.text_segment()} << 4) + std::uint32_t{regs.bh() & 7u} * regen +
                                 static_cast<std::uint32_t>(((pos >> 8) * v.columns() + (pos & 0xFF)) * 2);
        regs.ax = mem.read16(at);
        return;
    }
    case 0x09: write_char(regs.al(), regs.bl(), regs.bh(), regs.cx, true); return;  // write character and attribute
    case 0x0A: write_char(regs.al(), regs.bl(), regs.bh(), regs.cx, false); return; // write character only
    case 0x0B: {                                                                    // set CGA colour palette
        std::uint8_t cs = mem.read8(bda_at(bda::cga_palette));
        if (regs.bh() == 0) cs = static_cast<std::uint8_t>((cs & 0xE0) | (regs.bl() & 0x1F));
        else cs = static_cast<std::uint8_t>((cs & 0xDF) | ((regs.bl() & 1) ? 0x20 : 0));
        mem.write8(bda_at(bda::cga_palette), cs);
        machine_.out(0x3D9, cs);
        return;
    }
    case 0x0C: // write pixel
        // Bit 7 of the colour XORs, except in the 256-colour mode where it is colour.
        if (v.mode() == 0x13) v.put_pixel(regs.cx, regs.dx, regs.al());
        else v.put_pixel(regs.cx, regs.dx, static_cast<std::uint8_t>(regs.al() & 0x7F), (regs.al() & 0x80) != 0);
        return;
    case 0x0D: regs.set_al(v.pixel(regs.cx, regs.dx)); return;    // read pixel
    case 0x0E: teletype(regs.al(), regs.bh(), regs.bl()); return; // write character as a teletype
    case 0x0F:                                                    // get video mode
        regs.set_al(v.mode());
        regs.set_ah(static_cast<std::uint8_t>(v.columns()));
        regs.set_bh(mem.read8(bda_at(bda::active_page)));
        return;
    case 0x10: palette_functions(regs); return; // EGA/VGA palette registers and DAC
    case 0x11:                                  // EGA/VGA character generator
        if (machine_.config().adaptor == Adaptor::ega || machine_.config().adaptor == Adaptor::vga)
            font_functions(regs);
        return;
    case 0x12: // EGA/VGA alternate select: 10h information, 30h scan lines
        if (regs.bl() == 0x10 &&
            (machine_.config().adaptor == Adaptor::ega || machine_.config().adaptor == Adaptor::vga)) {
            regs.set_bh(v.mode() == 7 ? 1 : 0);
            regs.set_bl(3); // 256 KiB
            regs.cx = 0x0009;
        } else if (regs.bl() == 0x30 && machine_.config().adaptor == Adaptor::vga && regs.al() <= 2) {
            // Scan lines for the text modes set from now on.
            static constexpr int lines[] = {200, 350, 400};
            v.set_text_scan_lines(lines[regs.al()]);
            regs.set_al(0x12);
        }
        return;
    case 0x1A: // VGA display combination
        if (regs.al() == 0 && machine_.config().adaptor == Adaptor::vga) {
            regs.set_al(0x1A);
            regs.bx = 0x0008;
        }
        return;
    default: return;
    }
}

} // namespace kiv::pc
