// Mode setting, registers and memory addressing of the display adaptor.
#include "pc/video.hpp"

#include "pc/cp437.hpp"
#include "pc/layout.hpp"
#include "pc/machine.hpp"

#include <algorithm>

namespace kiv::pc {

namespace {

// The 64 colours of the EGA (rgbRGB bits) as 6-bit DAC components.
Rgb ega_colour6(std::uint8_t v) {
    // The primary bit adds 42 and the secondary 21, so both together give the DAC's maximum of 63.
    // 14h has bits 2 and 4 set: red 42, green 21, blue 0, which is brown.
    auto c = [v](int primary, int secondary) {
        return static_cast<std::uint8_t>(((v >> primary) & 1) * 42 + ((v >> secondary) & 1) * 21);
    };
    return Rgb{c(2, 5), c(1, 4), c(0, 3)};
}

// Default palette register of colour index i (brown's green is the
// secondary one, index 6 = 14h).
std::uint8_t default_palette(int i) {
    static constexpr std::uint8_t k[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                           0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    return k[i];
}

// A count of 0 shifts by 0 both ways and yields v | v = v; 01h rotated by 1 becomes 80h.
std::uint8_t rotate_right(std::uint8_t v, int n) {
    n &= 7;
    return static_cast<std::uint8_t>((v >> n) | (v << ((8 - n) & 7)));
}

} // namespace

// Sets up registers and colours only; the BIOS variables and display memory stay untouched until
// set_mode.
Video::Video(Machine& machine) : machine_(machine) {
    for (int i = 0; i < 64; ++i) dac_[static_cast<std::size_t>(i)] = ega_colour6(static_cast<std::uint8_t>(i));
    for (int i = 64; i < 256; ++i) {
        // Entries 64 to 255 form a grey ramp: 64 gives 0 and 255 gives 191 * 63 / 191 = 63.
        const auto g = static_cast<std::uint8_t>((i - 64) * 63 / 191);
        dac_[static_cast<std::size_t>(i)] = Rgb{g, g, g};
    }
    for (int i = 0; i < 16; ++i) attr_[static_cast<std::size_t>(i)] = default_palette(i);
    seq_[2] = 0x0F;
    gc_[8] = 0xFF;
}

Adaptor Video::adaptor() const {
    return machine_.config().adaptor;
}

// Reads the BIOS variable, which a program can overwrite; what is displayed follows current_mode_
// through shown_mode() instead.
std::uint8_t Video::mode() const {
    return machine_.memory().read8(FarPtr{bios_segment, bda::video_mode});
}

// Graphics needs both the mode register's bit 1 and the enabling bit 0 of the configuration
// register. set_mode clears the former but leaves herc_config_ alone, so after a mode set one
// write to port 3B8h can bring graphics back.
bool Video::hercules_graphics() const {
    return adaptor() == Adaptor::hercules && (herc_mode_ & 0x02) != 0 && (herc_config_ & 0x01) != 0;
}

const ModeInfo* Video::shown_mode() const {
    // 14h is the table entry for Hercules graphics. It is reached through the card's registers
    // alone, since set_mode refuses that number.
    if (hercules_graphics()) return mode_info(0x14);
    return mode_info(current_mode_);
}

bool Video::text_mode() const {
    const ModeInfo* info = shown_mode();
    return info == nullptr || info->text;
}

int Video::columns() const {
    const int c = machine_.memory().read16(FarPtr{bios_segment, bda::columns});
    // char_at uses this as the line stride, so a zero or huge value in the BIOS variable must not
    // get through: 0 becomes 80 and 200 becomes 132.
    return c <= 0 ? 80 : std::min(c, 132);
}

int Video::rows() const {
    if (adaptor() == Adaptor::ega || adaptor() == Adaptor::vga) {
        // The BIOS variable holds the row count less one, so 24 means 25 rows. For the other
        // adaptors set_mode stores 0 there, hence the fixed 25 below.
        const int r = machine_.memory().read8(FarPtr{bios_segment, bda::rows}) + 1;
        return std::clamp(r, 1, 60);
    }
    return 25;
}

std::uint16_t Video::text_segment() const {
    return current_mode_ == 7 ? mono_segment : colour_segment;
}

void Video::reset_palettes(const ModeInfo& info) {
    for (int i = 0; i < 16; ++i) attr_[static_cast<std::size_t>(i)] = default_palette(i);
    attr_[16] = 0; // overscan
    if (info.mode == 7 || info.mode == 0x0F) {
        // Monochrome modes know three levels: index 0 is off, 1 to 7 get 08h, and 8 to 15, with
        // the intensity bit set, get 18h.
        for (int i = 0; i < 16; ++i) attr_[static_cast<std::size_t>(i)] = (i & 8) ? 0x18 : (i ? 0x08 : 0);
    }
    if (adaptor() == Adaptor::vga) {
        for (int i = 0; i < 64; ++i) dac_[static_cast<std::size_t>(i)] = ega_colour6(static_cast<std::uint8_t>(i));
        if (info.mode == 0x13) {
            // Mode 13h gets the palette's colours directly in the first 16 DAC entries, so entry 6
            // is brown (42, 21, 0) instead of ega_colour6(6), which is (42, 42, 0).
            for (int i = 0; i < 16; ++i) dac_[static_cast<std::size_t>(i)] = ega_colour6(default_palette(i));
        }
    }
    colour_select_ = info.mode == 6 ? 0x3F : 0x30;
}

void Video::clear_memory(const ModeInfo& info) {
    Memory& mem = machine_.memory();
    if (info.text) {
        const std::uint32_t base = std::uint32_t{info.segment} << 4;
        // Text memory is filled with character and attribute pairs: a space in light grey on
        // black. Zero bytes would leave attribute 0, black on black, and later characters written
        // without an attribute would be invisible.
        for (std::uint32_t i = 0; i < 0x8000; i += 2) {
            *mem.raw(base + i) = 0x20;
            *mem.raw(base + i + 1) = 0x07;
        }
    } else if (info.planes == 4) {
        // Planar pixels live in planes_, outside the machine's ordinary memory, so they are
        // cleared here directly, whatever the write registers hold.
        for (auto& p : planes_) p.fill(0);
    } else {
        std::fill_n(mem.raw(std::uint32_t{info.segment} << 4), 0x10000, std::uint8_t{0});
    }
}

bool Video::set_mode(std::uint8_t requested) {
    // Bit 7 of the request asks to keep display memory: 83h sets mode 3 without clearing the
    // screen.
    const bool keep = (requested & 0x80) != 0;
    const auto mode = static_cast<std::uint8_t>(requested & 0x7F);
    const ModeInfo* info = mode_info(mode);
    // Every refusal happens before the first change, so a failed call leaves the old mode fully in
    // place.
    if (info == nullptr || mode == 0x14 || !supports(mode)) return false;
    Memory& mem = machine_.memory();

    current_mode_ = mode;
    herc_mode_ = mode == 7 ? 0x28 : 0;
    planar_active_ = info->planes == 4;
    // The window must follow the mode: with four planes, accesses go through planar_read and
    // planar_write; in other modes null detaches them.
    mem.set_planar_window(planar_active_ ? this : nullptr);
    // These defaults make a planar write store its byte unchanged in all four planes and a read
    // return plane 0. Settings left by an earlier program would otherwise distort the first
    // drawing in the new mode.
    seq_[2] = 0x0F;
    gc_[0] = gc_[1] = gc_[3] = gc_[4] = gc_[5] = 0;
    gc_[7] = 0x0F;
    gc_[8] = 0xFF;
    const int vga_text_font = text_scan_lines_ == 400 ? 16 : (text_scan_lines_ == 350 ? 14 : 8);
    font_height_ =
        info->text
            ? (mode == 7 ? 14 : (adaptor() == Adaptor::vga ? vga_text_font : (adaptor() == Adaptor::ega ? 14 : 8)))
            : info->char_height;
    // Must come before colour_select_ is copied to the BIOS variable below, because this call
    // gives it the value for the new mode.
    reset_palettes(*info);
    blink_ = true;
    if (!keep) clear_memory(*info);

    const FarPtr b{bios_segment, 0};
    mem.write8(b.plus(bda::video_mode), mode);
    // A text mode's width is in characters, a graphics mode's in pixels, so 640 pixels are 80
    // columns of 8.
    const int cols = info->text ? info->width : info->width / 8;
    mem.write16(b.plus(bda::columns), static_cast<std::uint16_t>(cols));
    std::uint16_t regen = 0;
    if (info->text) regen = info->width == 40 ? 0x0800 : 0x1000;
    else if (info->planes == 4)
        regen = static_cast<std::uint16_t>(std::min(0xFFFF, info->bytes_per_line * info->height));
    else regen = mode == 0x13 ? 0xFA00 : 0x4000;
    mem.write16(b.plus(bda::regen_length), regen);
    mem.write16(b.plus(bda::page_start), 0);
    for (int p = 0; p < 8; ++p) mem.write16(b.plus(bda::cursor_positions + p * 2), 0);
    mem.write16(b.plus(bda::cursor_shape), mode == 7 ? 0x0B0C : 0x0607);
    mem.write8(b.plus(bda::active_page), 0);
    mem.write16(b.plus(bda::crtc_port), mode == 7 ? 0x3B4 : 0x3D4);
    static constexpr std::uint8_t mode_control[] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
    mem.write8(b.plus(bda::mode_control), mode < 8 ? mode_control[mode] : 0x29);
    mem.write8(b.plus(bda::cga_palette), colour_select_);
    if (adaptor() == Adaptor::ega || adaptor() == Adaptor::vga) {
        // Graphics modes also get a text row count, from the character height: 480 lines of 16
        // give 30 rows, stored as 29.
        const int text_rows = info->text ? 25 : info->height / info->char_height;
        mem.write8(b.plus(bda::rows), static_cast<std::uint8_t>(text_rows - 1));
        mem.write16(b.plus(bda::char_height),
                    static_cast<std::uint16_t>(info->text ? font_height_ : info->char_height));
        mem.write8(b.plus(bda::ega_info), 0x60);
        mem.write8(b.plus(bda::ega_switches), 0x09);
    } else {
        mem.write8(b.plus(bda::rows), 0);
        mem.write8(b.plus(bda::ega_info), 0);
    }
    // The cursor registers repeat the shape stored in the BIOS variable, and the zero start
    // address matches page_start. Change both places together, or port reads and BIOS data will
    // disagree.
    crtc_[0x0A] = mode == 7 ? 0x0B : 0x06;
    crtc_[0x0B] = mode == 7 ? 0x0C : 0x07;
    crtc_[0x0C] = crtc_[0x0D] = 0;
    return true;
}

// Works only in the colour text modes of EGA and VGA, and refuses before changing anything. The
// characters on screen stay as they are; rows() sees the new count through the BIOS variable, and
// the next set_mode restores the normal font.
bool Video::load_8x8_font() {
    if (adaptor() != Adaptor::ega && adaptor() != Adaptor::vga) return false;
    const ModeInfo* info = mode_info(current_mode_);
    if (info == nullptr || !info->text || current_mode_ == 7) return false;
    // 350 scan lines give 43 rows (always on the EGA), 400 on the VGA give 50.
    const int text_rows = adaptor() == Adaptor::ega ? 43 : text_scan_lines_ / 8;
    font_height_ = 8;
    Memory& mem = machine_.memory();
    const FarPtr b{bios_segment, 0};
    mem.write8(b.plus(bda::rows), static_cast<std::uint8_t>(text_rows - 1));
    mem.write16(b.plus(bda::char_height), 8);
    // The BIOS counts one row more than the screen shows in the page length.
    mem.write16(b.plus(bda::regen_length), static_cast<std::uint16_t>((text_rows + 1) * info->width * 2));
    // Without cursor emulation switched off the BIOS sets a cursor for the new font.
    if (!(mem.read8(b.plus(bda::ega_info)) & 0x01)) mem.write16(b.plus(bda::cursor_shape), 0x0607);
    return true;
}

// --- Text read-back ------------------------------------------------------------

std::uint8_t Video::char_at(int row, int column) const {
    const Memory& mem = machine_.memory();
    const std::uint16_t start = mem.read16(FarPtr{bios_segment, bda::page_start});
    // Each cell takes two bytes, the character first. With page_start 1000h and 80 columns, row 1,
    // column 2 is at 1000h + 82 * 2 = 10A4h. The offset wraps within 32 KB, and neither row nor
    // column is checked against the screen size.
    const auto off = static_cast<std::uint32_t>(start + (row * columns() + column) * 2);
    return mem.read8((std::uint32_t{text_segment()} << 4) + (off & 0x7FFF));
}

std::uint8_t Video::attribute_at(int row, int column) const {
    const Memory& mem = machine_.memory();
    const std::uint16_t start = mem.read16(FarPtr{bios_segment, bda::page_start});
    const auto off = static_cast<std::uint32_t>(start + (row * columns() + column) * 2 + 1);
    return mem.read8((std::uint32_t{text_segment()} << 4) + (off & 0x7FFF));
}

std::string Video::row_text(int row) const {
    std::string s;
    const int cols = columns();
    s.reserve(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c) {
        const std::uint8_t ch = char_at(row, c);
        // Character 0 looks blank on screen, so it becomes a space, which lets screen_text trim
        // it. Other bytes stay in code page 437; row_utf8 is the converting form.
        s.push_back(ch == 0 ? ' ' : static_cast<char>(ch));
    }
    return s;
}

std::string Video::row_utf8(int row) const {
    std::string s;
    for (int c = 0; c < columns(); ++c) s += cp437_to_utf8(char_at(row, c));
    return s;
}

std::vector<std::string> Video::screen_rows() const {
    std::vector<std::string> out;
    const int n = rows();
    for (int r = 0; r < n; ++r) out.push_back(row_text(r));
    return out;
}

std::string Video::screen_text() const {
    std::string out;
    for (auto& row : screen_rows()) {
        const auto end = row.find_last_not_of(' ');
        // Trailing blanks are dropped, and a row of nothing but blanks yields an empty line, so
        // the line count still equals rows().
        out.append(row, 0, end == std::string::npos ? 0 : end + 1);
        out.push_back('\n');
    }
    return out;
}

// --- Graphics addressing -------------------------------------------------------

std::uint8_t Video::pixel(int x, int y) const {
    // shown_mode() is used here so that Hercules graphics can be read while the BIOS mode is still
    // a text mode.
    const ModeInfo* info = shown_mode();
    if (info == nullptr || info->text || x < 0 || y < 0 || x >= info->width || y >= info->height) return 0;
    const Memory& mem = machine_.memory();
    const auto ux = static_cast<std::uint32_t>(x);
    const auto uy = static_cast<std::uint32_t>(y);
    if (info->planes == 4) {
        // The leftmost pixel is the top bit: with 80 bytes a line, x = 10, y = 1 is bit 5 of byte
        // 81, and plane p supplies bit p of the colour.
        const std::uint32_t off = uy * static_cast<std::uint32_t>(info->bytes_per_line) + ux / 8;
        const int bit = 7 - (x & 7);
        std::uint8_t c = 0;
        for (int p = 0; p < 4; ++p)
            c = static_cast<std::uint8_t>(c | (((planes_[static_cast<std::size_t>(p)][off] >> bit) & 1) << p));
        return c;
    }
    if (info->mode == 0x13) return mem.read8(0xA0000 + uy * 320 + ux);
    if (info->mode == 0x14) {
        const std::uint32_t base = (herc_mode_ & 0x80) ? 0xB8000 : 0xB0000;
        // Lines are interleaved over four banks of 2000h bytes, 90 bytes a line: y = 5 is the
        // second line of bank 1, at 2000h + 90. Bit 7 of the mode register selects the page at
        // B8000h.
        const std::uint32_t off = 0x2000 * (uy & 3) + 90 * (uy >> 2) + ux / 8;
        return static_cast<std::uint8_t>((mem.read8(base + off) >> (7 - (x & 7))) & 1);
    }
    // Even lines lie in the first 2000h bytes and odd ones in the second: y = 3 starts at 2000h +
    // 80.
    const std::uint32_t off = 0x2000 * (uy & 1) + 80 * (uy >> 1);
    if (info->bits_per_pixel == 2) {
        const std::uint8_t b = mem.read8(0xB8000 + off + ux / 4);
        return static_cast<std::uint8_t>((b >> ((3 - (x & 3)) * 2)) & 3);
    }
    return static_cast<std::uint8_t>((mem.read8(0xB8000 + off + ux / 8) >> (7 - (x & 7))) & 1);
}

void Video::put_pixel(int x, int y, std::uint8_t colour, bool xor_mode) {
    const ModeInfo* info = shown_mode();
    if (info == nullptr || info->text || x < 0 || y < 0 || x >= info->width || y >= info->height) return;
    Memory& mem = machine_.memory();
    const auto ux = static_cast<std::uint32_t>(x);
    const auto uy = static_cast<std::uint32_t>(y);
    // `bits` must lie within `mask`, or neighbouring pixels in the byte would change. Drawing the
    // same colour twice with XOR restores the old contents.
    auto set_bits = [xor_mode](std::uint8_t old, std::uint8_t mask, std::uint8_t bits) {
        return xor_mode ? static_cast<std::uint8_t>(old ^ bits) : static_cast<std::uint8_t>((old & ~mask) | bits);
    };
    if (info->planes == 4) {
        const std::uint32_t off = uy * static_cast<std::uint32_t>(info->bytes_per_line) + ux / 8;
        const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
        // Writes the planes directly, past the latches, map mask and bit mask, so a program's
        // register settings neither affect the pixel nor get disturbed. Colour 5 sets the bit in
        // planes 0 and 2 and clears it in 1 and 3.
        for (int p = 0; p < 4; ++p) {
            auto& byte = planes_[static_cast<std::size_t>(p)][off];
            byte = set_bits(byte, mask, ((colour >> p) & 1) ? mask : std::uint8_t{0});
        }
        return;
    }
    std::uint32_t addr;
    int bits;
    if (info->mode == 0x13) {
        addr = 0xA0000 + uy * 320 + ux;
        mem.write8(addr, xor_mode ? static_cast<std::uint8_t>(mem.read8(addr) ^ colour) : colour);
        return;
    }
    if (info->mode == 0x14) {
        addr = ((herc_mode_ & 0x80) ? 0xB8000 : 0xB0000) + 0x2000 * (uy & 3) + 90 * (uy >> 2) + ux / 8;
        bits = 1;
    } else {
        bits = info->bits_per_pixel;
        addr = 0xB8000 + 0x2000 * (uy & 1) + 80 * (uy >> 1) + ux * static_cast<std::uint32_t>(bits) / 8;
    }
    const int per_byte = 8 / bits;
    // With 2 bits per pixel, x = 5 is the second of four pixels in its byte: shift (4 - 1 - 1) * 2
    // = 4, mask 30h, and colour 2 becomes 20h.
    const int shift = (per_byte - 1 - (x % per_byte)) * bits;
    const auto mask = static_cast<std::uint8_t>(((1 << bits) - 1) << shift);
    const auto value = static_cast<std::uint8_t>(((colour & ((1 << bits) - 1)) << shift));
    mem.write8(addr, set_bits(mem.read8(addr), mask, value));
}

// --- The planar window -----------------------------------------------------------

std::uint8_t Video::planar_read(std::uint32_t offset) {
    offset &= 0xFFFF;
    // Every read loads all four latches, whichever read mode is set, and planar_write combines
    // with them. A read therefore has a side effect and must not be skipped even when its result
    // is unused.
    for (std::size_t p = 0; p < 4; ++p) latch_[p] = planes_[p][offset];
    if (gc_[5] & 0x08) {
        // Read mode 1: bits where every plane matches the colour compare.
        std::uint8_t result = 0xFF;
        for (std::size_t p = 0; p < 4; ++p) {
            // A plane whose bit is clear in register 7 takes no part in the comparison; with none
            // selected the result stays FFh.
            if (!((gc_[7] >> p) & 1)) continue;
            const std::uint8_t want = ((gc_[2] >> p) & 1) ? 0xFF : 0x00;
            result = static_cast<std::uint8_t>(result & ~(latch_[p] ^ want));
        }
        return result;
    }
    return latch_[gc_[4] & 3];
}

void Video::planar_write(std::uint32_t offset, std::uint8_t value) {
    offset &= 0xFFFF;
    const int write_mode = gc_[5] & 3;
    const std::uint8_t mask = gc_[8];
    const int function = (gc_[3] >> 3) & 3;
    const std::uint8_t rotated = rotate_right(value, gc_[3] & 7);
    for (std::size_t p = 0; p < 4; ++p) {
        // The map mask protects planes: one whose bit is clear keeps its byte in every write mode.
        if (!((seq_[2] >> p) & 1)) continue;
        std::uint8_t v;
        // Write mode 1 copies the latches and ignores the processor's byte, the function and the
        // bit mask, so one read and one write move eight pixels in all enabled planes.
        if (write_mode == 1) {
            planes_[p][offset] = latch_[p];
            continue;
        }
        if (write_mode == 2) {
            // In write mode 2 the low four bits are a colour, spread over the whole byte: value 5
            // gives FFh for planes 0 and 2, 00h for 1 and 3.
            v = ((value >> p) & 1) ? 0xFF : 0x00;
        } else if ((gc_[1] >> p) & 1) {
            v = ((gc_[0] >> p) & 1) ? 0xFF : 0x00; // set/reset
        } else {
            v = rotated;
        }
        switch (function) {
        case 1: v = static_cast<std::uint8_t>(v & latch_[p]); break;
        case 2: v = static_cast<std::uint8_t>(v | latch_[p]); break;
        case 3: v = static_cast<std::uint8_t>(v ^ latch_[p]); break;
        default: break;
        }
        // Bits outside the mask come from the latches, not from the plane's present byte, so a
        // program must read the address first to preserve its neighbours. Mask 80h, v = FFh and
        // latch 01h give 81h.
        planes_[p][offset] = static_cast<std::uint8_t>((v & mask) | (latch_[p] & ~mask));
    }
}

// --- Ports ------------------------------------------------------------------------

bool Video::is_video_port(std::uint16_t port) {
    return (port >= 0x3B0 && port <= 0x3BF) || (port >= 0x3C0 && port <= 0x3CF) || (port >= 0x3D0 && port <= 0x3DF);
}

std::uint8_t Video::in(std::uint16_t port) {
    switch (port) {
    case 0x3BA:
    case 0x3DA: {
        // Reading the status makes the next write to 3C0h an index again; programs rely on this to
        // get the alternating port into a known state.
        attr_flip_ = false;
        // Scan lines of 76 timer clocks (about 63.6 us), the last 12 in
        // horizontal retrace; 262 lines a frame, the last 22 in vertical retrace.
        const std::uint64_t t = machine_.now();
        // The beam position is derived from the machine's time alone, so a loop waiting for
        // retrace ends only if that time moves on. A frame is 262 * 76 = 19912 clocks, about 60 a
        // second.
        const std::uint64_t line = t / 76;
        const bool hretrace = (t % 76) >= 64;
        const bool vretrace = (line % 262) >= 240;
        std::uint8_t v = 0;
        if (hretrace || vretrace) v |= 0x01;
        if (vretrace) v |= 0x08;
        // The monochrome status replaces the value built above: bit 7 is clear during vertical
        // retrace and set otherwise, and bit 0 reports horizontal retrace only.
        if (port == 0x3BA) v = static_cast<std::uint8_t>(vretrace ? 0x00 : 0x80) | (hretrace ? 0x01 : 0);
        return v;
    }
    case 0x3C5: return seq_[seq_index_ & 7];
    case 0x3C4: return seq_index_;
    case 0x3CE: return gc_index_;
    case 0x3CF: return gc_[gc_index_ & 15];
    case 0x3C1: return attr_[attr_index_ & 31];
    case 0x3C9: {
        const Rgb c = dac_[dac_read_];
        const std::uint8_t v = dac_phase_ == 0 ? c.r : dac_phase_ == 1 ? c.g : c.b;
        // The entry advances after red, green and blue, so a program can read successive entries
        // without setting the index again. Reads and writes share dac_phase_; setting either index
        // restarts it at red.
        if (++dac_phase_ == 3) {
            dac_phase_ = 0;
            ++dac_read_;
        }
        return v;
    }
    case 0x3B5:
    case 0x3D5: return crtc_[crtc_index_ & 31];
    case 0x3D9: return colour_select_;
    default: return 0xFF;
    }
}

void Video::out(std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case 0x3C4: seq_index_ = value; return;
    case 0x3C5: seq_[seq_index_ & 7] = value; return;
    case 0x3CE: gc_index_ = value; return;
    case 0x3CF: gc_[gc_index_ & 15] = value; return;
    case 0x3C0:
        // One port takes index and data in turn, with attr_flip_ remembering which is next.
        if (!attr_flip_) attr_index_ = value;
        else attr_[attr_index_ & 31] = value;
        attr_flip_ = !attr_flip_;
        return;
    case 0x3C7:
        dac_read_ = value;
        dac_phase_ = 0;
        return;
    case 0x3C8:
        dac_write_ = value;
        dac_phase_ = 0;
        return;
    case 0x3C9: {
        Rgb& c = dac_[dac_write_];
        // Components have 6 bits. Each is stored at once, so an entry holds a mix of old and new
        // colour until its third byte arrives.
        const auto v = static_cast<std::uint8_t>(value & 0x3F);
        if (dac_phase_ == 0) c.r = v;
        else if (dac_phase_ == 1) c.g = v;
        else c.b = v;
        if (++dac_phase_ == 3) {
            dac_phase_ = 0;
            ++dac_write_;
        }
        return;
    }
    case 0x3B4:
    case 0x3D4: crtc_index_ = value; return;
    case 0x3B5:
    case 0x3D5: crtc_[crtc_index_ & 31] = value; return;
    case 0x3B8: herc_mode_ = value; return;
    case 0x3BF: herc_config_ = value; return;
    case 0x3D9: colour_select_ = value; return;
    default: return;
    }
}

void Video::set_dac(int index, Rgb value) {
    // The index wraps at 256 and components keep their low 6 bits without scaling, so callers must
    // pass 0 to 63: a component of 64 would become 0.
    dac_[static_cast<std::size_t>(index & 255)] =
        Rgb{static_cast<std::uint8_t>(value.r & 0x3F), static_cast<std::uint8_t>(value.g & 0x3F),
            static_cast<std::uint8_t>(value.b & 0x3F)};
}

} // namespace kiv::pc
