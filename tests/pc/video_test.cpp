// The display adaptors: which modes each has, text pages and the rows rule
// of 43/50-line screens, every graphics mode's addressing (interleave,
// planes, linear, banks) written and read back, palettes and the DAC,
// BIOS text in graphics modes, and PNG snapshots.
#include "pc/video.hpp"
#include "pc/layout.hpp"
#include "pc/machine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace kiv::pc {
namespace {

// Runs emulated display adaptors through INT 10h, their ports and direct writes to video memory,
// and checks the result by a different route where it can: a pixel set by the BIOS is looked up as
// a byte in memory, and a byte poked into memory is read back as a pixel. The tests build a
// machine for one adaptor, set a mode first, since the mode decides how addresses map to pixels,
// and then draw. Screens are also compared as RGB snapshots and PNG files. The last tests load
// console fonts, both damaged ones and those installed on the system.
Machine make(Adaptor a) {
    MachineConfig c;
    c.adaptor = a;
    return Machine(c);
}

// AX carries the function in AH and its argument in AL. ES is not a parameter, so calls that pass
// a buffer in ES:DX fill a Regs by hand instead.
Regs bios10(Machine& m, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    m.interrupt(0x10, r);
    return r;
}

std::uint8_t get_mode(Machine& m) {
    return bios10(m, 0x0F00).al();
}

// The rows rule: 25 in mode 7, else regeneration length / (2 * columns), less one above 25.
int rows_by_rule(Machine& m) {
    // Works from the BIOS data area alone, so it can disagree with video().rows() if a mode or
    // font change forgets to update those fields. The column count must be nonzero.
    const std::uint8_t mode = m.memory().read8(FarPtr{bios_segment, bda::video_mode});
    if (mode == 7) return 25;
    const int regen = m.memory().read16(FarPtr{bios_segment, bda::regen_length});
    const int cols = m.memory().read16(FarPtr{bios_segment, bda::columns});
    // With 80 columns a row takes 160 bytes. A 50-row screen must therefore have a length of 8160
    // to 8319 bytes, giving 51 and then 50; quotients of 25 and 26 both come out as 25.
    const int q = regen / (2 * cols);
    return q > 25 ? q - 1 : q;
}

TEST(Adaptors, ModeTableRefusesWhatTheAdaptorLacks) {
    struct Row {
        Adaptor adaptor;
        std::vector<std::uint8_t> has, lacks;
    };
    // Hercules has mode 7 alone here, because its graphics screen is reached through ports and not
    // through a BIOS mode number.
    const Row rows[] = {
        {Adaptor::mda, {7}, {2, 3, 4, 6, 0x0D, 0x10, 0x12, 0x13}},
        {Adaptor::hercules, {7}, {3, 4, 0x10, 0x13}},
        {Adaptor::cga, {2, 3, 4, 5, 6}, {7, 0x0D, 0x0E, 0x10, 0x12, 0x13}},
        {Adaptor::ega, {2, 3, 4, 5, 6, 0x0D, 0x0E, 0x10}, {0x11, 0x12, 0x13}},
        {Adaptor::vga, {2, 3, 4, 5, 6, 7, 0x0D, 0x0E, 0x10, 0x11, 0x12, 0x13}, {0x14, 0x20, 0x6A}},
    };
    for (const Row& row : rows) {
        Machine m = make(row.adaptor);
        for (std::uint8_t mode : row.has) {
            (void)bios10(m, mode);
            EXPECT_EQ(get_mode(m), mode) << "adaptor " << int(row.adaptor) << " mode " << int(mode);
        }
        // The last accepted mode must survive the whole list of refusals, so it is read once,
        // before the first of them.
        const std::uint8_t before = get_mode(m);
        for (std::uint8_t mode : row.lacks) {
            (void)bios10(m, mode);
            EXPECT_EQ(get_mode(m), before) << "adaptor " << int(row.adaptor) << " refused mode " << int(mode);
        }
    }
}

TEST(TextModes, RowsOf43And50LineScreens) {
    for (auto [adaptor, rows] : {std::pair{Adaptor::ega, 43}, std::pair{Adaptor::vga, 50}}) {
        Machine m = make(adaptor);
        (void)bios10(m, 0x0003);
        EXPECT_EQ(rows_by_rule(m), 25);
        (void)bios10(m, 0x1112, 0x0000);
        EXPECT_EQ(rows_by_rule(m), rows);
        EXPECT_EQ(m.video().rows(), rows);
        // The BIOS stores the number of the last row, not the count: 42 or 49.
        EXPECT_EQ(m.memory().read8(FarPtr{bios_segment, bda::rows}), rows - 1);
        EXPECT_EQ(bios10(m, 0x1130).cx, 8);
        // The last row is really there: teletype reaches it before scrolling.
        for (int i = 0; i < rows + 1; ++i) {
            (void)bios10(m, 0x0E00 | static_cast<std::uint8_t>('0' + i % 10));
            (void)bios10(m, 0x0E0D);
            (void)bios10(m, 0x0E0A);
        }
        EXPECT_EQ(m.video().screen_rows().size(), static_cast<std::size_t>(rows));
        // One line more than the screen holds is printed, each followed by a line feed, so the
        // screen scrolls twice. The last line, with digit rows % 10, ends on the second row from
        // the bottom: '3' for 43 rows, '0' for 50.
        EXPECT_EQ(m.video().row_text(rows - 2)[0], static_cast<char>('0' + rows % 10));
        (void)bios10(m, 0x0003);
        EXPECT_EQ(rows_by_rule(m), 25) << "setting the mode again gives 25";
    }
    // Back from 8 x 8 to the taller fonts: the rows the scan lines hold.
    struct FontCase {
        Adaptor adaptor;
        std::uint16_t ax;
        int rows;
    };
    // 1111h loads the 14-line font and 1114h the 16-line one. The EGA has 350 lines, 350 / 14 =
    // 25, and ignores 1114h, so the 43 rows of 8 x 8 remain. The VGA has 400: 400 / 16 = 25 and
    // 400 / 14 = 28, rounded down.
    for (const FontCase& f : {FontCase{Adaptor::ega, 0x1111, 25}, FontCase{Adaptor::ega, 0x1114, 43},
                              FontCase{Adaptor::vga, 0x1114, 25}, FontCase{Adaptor::vga, 0x1111, 28}}) {
        Machine m = make(f.adaptor);
        (void)bios10(m, 0x0003);
        (void)bios10(m, 0x1112);
        (void)bios10(m, f.ax);
        EXPECT_EQ(rows_by_rule(m), f.rows) << "adaptor " << int(f.adaptor) << " AX " << std::hex << f.ax;
        EXPECT_EQ(m.video().rows(), f.rows);
    }
    Machine cga = make(Adaptor::cga);
    (void)bios10(cga, 0x1112);
    EXPECT_EQ(rows_by_rule(cga), 25) << "no character generator on the CGA";
    Machine mda = make(Adaptor::mda);
    EXPECT_EQ(rows_by_rule(mda), 25);
    EXPECT_EQ(mda.video().text_segment(), mono_segment);
}

// The VGA's scan-line choice (INT 10h 12h BL = 30h) holds from the next
// mode set on: 350 lines give 43 rows of 8 x 8 and a 14-line font, 400 the 50 rows again.
TEST(TextModes, VgaScanLinesChooseTheRows) {
    Machine m = make(Adaptor::vga);
    // AL = 12h in the answer means that the function exists. The choice has no effect on the font
    // until the mode is set below.
    EXPECT_EQ(bios10(m, 0x1201, 0x0030).al(), 0x12);
    (void)bios10(m, 0x0003);
    EXPECT_EQ(m.video().font_height(), 14);
    (void)bios10(m, 0x1112);
    // 350 / 8 is 43.75, and a partial row does not count.
    EXPECT_EQ(rows_by_rule(m), 43);
    EXPECT_EQ(m.video().rows(), 43);
    (void)bios10(m, 0x1202, 0x0030);
    (void)bios10(m, 0x0003);
    EXPECT_EQ(m.video().font_height(), 16);
    (void)bios10(m, 0x1112);
    EXPECT_EQ(rows_by_rule(m), 50);
    Machine ega = make(Adaptor::ega);
    // AL comes back as it was passed in, which is how a caller tells that the function is missing.
    EXPECT_EQ(bios10(ega, 0x1202, 0x0030).al(), 0x02) << "the EGA BIOS lacks the function";
}

TEST(TextModes, PagesCursorScrollAndCharacters) {
    Machine m = make(Adaptor::vga);
    (void)bios10(m, 0x0200, 0x0100, 0, 0x0203); // page 1, row 2, column 3
    (void)bios10(m, 0x0941, 0x011E, 3);         // three 'A' in yellow on blue
    // BH named page 1 while page 0 was on display, and char_at looks at the displayed page. The
    // same cells are read again after the page switch.
    EXPECT_EQ(m.video().char_at(2, 3), ' ') << "page 0 untouched";
    (void)bios10(m, 0x0501);
    EXPECT_EQ(m.memory().read16(FarPtr{bios_segment, bda::page_start}), 0x1000);
    EXPECT_EQ(m.video().row_text(2).substr(3, 4), "AAA ");
    (void)bios10(m, 0x0200, 0x0100, 0, 0x0206);
    (void)bios10(m, 0x09C9, 0x0107, 1); // a double box corner
    // The length counts UTF-8 bytes: three for the letters and three for the corner, which is one
    // character on the screen.
    EXPECT_EQ(m.video().row_utf8(2).substr(3, 6), "AAA\u2554");
    (void)bios10(m, 0x0200, 0x0100, 0, 0x0203);
    EXPECT_EQ(m.video().attribute_at(2, 5), 0x1E);
    Regs r = bios10(m, 0x0800, 0x0100);
    // Function 08h returns the attribute in AH and the character in AL.
    EXPECT_EQ(r.ax, 0x1E41);
    r = bios10(m, 0x0300, 0x0100);
    // Function 09h writes without moving the cursor, so it is still where function 02h put it.
    EXPECT_EQ(r.dx, 0x0203);
    (void)bios10(m, 0x0500);
    // Scroll a window up by one: row 1 moves to row 0 inside it, a blank row below.
    (void)bios10(m, 0x0200, 0, 0, 0x0100);
    (void)bios10(m, 0x0A58, 0, 1); // 'X' at row 1
    (void)bios10(m, 0x0601, 0x7000, 0x0000, 0x024F);
    EXPECT_EQ(m.video().char_at(0, 0), 'X');
    // The window covers rows 0 to 2, and BH = 70h is the attribute given to the row that the
    // scroll leaves blank.
    EXPECT_EQ(m.video().attribute_at(2, 0), 0x70);
    (void)bios10(m, 0x0701, 0x0700, 0x0000, 0x024F);
    EXPECT_EQ(m.video().char_at(1, 0), 'X');
    (void)bios10(m, 0x0600, 0x0700, 0x0000, 0x184F);
    // A count of zero clears the window, here the whole screen. The text of a blank row is empty,
    // so 25 line ends remain.
    EXPECT_EQ(m.video().screen_text(), std::string(25, '\n'));
}

TEST(Graphics, CgaInterleave) {
    Machine m = make(Adaptor::cga);
    (void)bios10(m, 0x0004);
    (void)bios10(m, 0x0C03, 0, 5, 1); // colour 3 at (5, 1): odd line, second bank
    // Four pixels share a byte, leftmost in the top bits. Pixel 5 is the second one in byte 1, so
    // colour 3 lands in bits 5 and 4: 30h. Odd lines start 2000h above the even ones.
    EXPECT_EQ(m.memory().read8(0xB8000 + 0x2000 + 1), 0x30);
    EXPECT_EQ(bios10(m, 0x0D00, 0, 5, 1).al(), 3);
    m.memory().write8(0xB8000 + 80 * 3, 0x40); // line 6, pixel 0 = colour 1
    EXPECT_EQ(m.video().pixel(0, 6), 1);
    (void)bios10(m, 0x0005);
    (void)bios10(m, 0x0C02, 0, 319, 198); // even line, first bank, last byte, low bits
    EXPECT_EQ(m.memory().read8(0xB8000 + 99 * 80 + 79), 0x02);
    EXPECT_EQ(m.video().pixel(319, 198), 2);
    (void)bios10(m, 0x0006);
    (void)bios10(m, 0x0C01, 0, 639, 199);
    // Mode 6 has eight pixels to a byte: 639 / 8 = 79 with remainder 7, which is bit 0.
    EXPECT_EQ(m.memory().read8(0xB8000 + 0x2000 + 99 * 80 + 79), 0x01);
}

TEST(Graphics, PlanesBehindMapMaskAndReadMapSelect) {
    for (std::uint8_t mode : {std::uint8_t{0x0D}, std::uint8_t{0x0E}, std::uint8_t{0x0F}, std::uint8_t{0x10},
                              std::uint8_t{0x11}, std::uint8_t{0x12}}) {
        Machine m = make(Adaptor::vga);
        (void)bios10(m, mode);
        const ModeInfo* info = mode_info(mode);
        // The last line shows that the full height can be addressed, and byte 1 of it holds pixels
        // 8 to 15. In mode 12h the offset is 479 * 80 + 1 = 38321.
        const int y = info->height - 1;
        const std::uint32_t off = static_cast<std::uint32_t>(y * info->bytes_per_line + 1);
        // Write a different byte into each plane.
        for (int p = 0; p < 4; ++p) {
            // Sequencer register 2, the map mask, lets writes through to the planes whose bits are
            // set. All four bytes go to the same address, so a mask that was ignored would leave
            // 44h in every plane.
            m.out(0x3C4, 2);
            m.out(0x3C5, static_cast<std::uint8_t>(1 << p));
            m.memory().write8(0xA0000 + off, static_cast<std::uint8_t>(0x11 * (p + 1)));
        }
        // Index 2 is still selected, so this opens all four planes again; the check of
        // sequencer(2) at the end expects that value.
        m.out(0x3C5, 0x0F);
        for (int p = 0; p < 4; ++p) {
            // Reads return one plane at a time, chosen by graphics register 4 and independent of
            // the map mask.
            m.out(0x3CE, 4);
            m.out(0x3CF, static_cast<std::uint8_t>(p));
            EXPECT_EQ(m.memory().read8(0xA0000 + off), 0x11 * (p + 1)) << "mode " << int(mode) << " plane " << p;
            EXPECT_EQ(m.video().plane(p)[off], 0x11 * (p + 1));
        }
        // Pixel 8 + 7 of that line: bit 0 of each plane byte: 1,0,1,0 from 11h 22h 33h 44h.
        EXPECT_EQ(m.video().pixel(15, y), 0b0101);
        (void)bios10(m, 0x0C0A, 0, 3, 0);
        EXPECT_EQ(bios10(m, 0x0D00, 0, 3, 0).al(), 0x0A);
        // Registers kept for those who restore them.
        m.out(0x3CE, 3);
        m.out(0x3CF, 0x00);
        m.out(0x3CE, 8);
        m.out(0x3CF, 0xFF);
        EXPECT_EQ(m.video().graphics(3), 0x00);
        EXPECT_EQ(m.video().graphics(8), 0xFF);
        EXPECT_EQ(m.video().sequencer(2), 0x0F);
    }
}

TEST(Graphics, BitMaskAndLatches) {
    Machine m = make(Adaptor::ega);
    (void)bios10(m, 0x0010);
    m.memory().write8(0xA0000, 0xFF); // all planes (map mask 0Fh)
    m.out(0x3CE, 8);
    m.out(0x3CF, 0x0F);
    (void)m.memory().read8(0xA0000); // load the latches
    // Bits under the mask come from the processor and the rest from the latches: (00h & 0Fh) |
    // (FFh & F0h) = F0h. The read before this write is essential, as it fills the latches with the
    // FFh stored earlier.
    m.memory().write8(0xA0000, 0x00);
    EXPECT_EQ(m.video().plane(2)[0], 0xF0) << "bits outside the mask come from the latches";
}

TEST(Graphics, Mode13Linear) {
    Machine m = make(Adaptor::vga);
    (void)bios10(m, 0x0013);
    (void)bios10(m, 0x0CC8, 0, 319, 199);
    // One byte per pixel at y * 320 + x; this is offset 63999, the last on the screen.
    EXPECT_EQ(m.memory().read8(0xA0000 + 199 * 320 + 319), 0xC8);
    m.memory().write8(0xA0000 + 10 * 320 + 20, 0x42);
    EXPECT_EQ(bios10(m, 0x0D00, 0, 20, 10).al(), 0x42);
}

TEST(Graphics, HerculesBanks) {
    Machine m = make(Adaptor::hercules);
    // Port 3BFh must permit graphics before the mode port can switch to it. Bit 1 of 3B8h selects
    // graphics; the picture is turned on with bit 3 (0Ah) once the CRT controller is programmed.
    m.out(0x3BF, 0x03);
    m.out(0x3B8, 0x02);
    // These values give the size checked below: register 1 is 45 characters of 16 pixels, 720
    // across, and registers 6 and 9 give 87 rows of 4 lines, 348 down.
    const std::uint8_t crtc[] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
    for (std::uint8_t i = 0; i < 12; ++i) {
        m.out(0x3B4, i);
        m.out(0x3B5, crtc[i]);
    }
    m.out(0x3B8, 0x0A);
    ASSERT_TRUE(m.video().hercules_graphics());
    EXPECT_EQ(m.video().crtc(1), 0x2D);
    // Line 7: bank 3, line 1 of the bank.
    m.memory().write8(0xB0000 + 3 * 0x2000 + 90 + 2, 0x80);
    EXPECT_EQ(m.video().pixel(16, 7), 1);
    EXPECT_EQ(m.video().pixel(17, 7), 0);
    const Image img = m.video().snapshot();
    EXPECT_EQ(img.width, 720);
    EXPECT_EQ(img.height, 348);
    EXPECT_NE(img.at(16, 7), (Rgb{0, 0, 0}));
}

TEST(Palettes, EgaRegistersVgaDacAndCgaColourSelect) {
    Machine m = make(Adaptor::vga);
    (void)bios10(m, 0x0012);
    (void)bios10(m, 0x1000, 0x3F01); // register 1 = 3Fh
    EXPECT_EQ(bios10(m, 0x1007, 0x0001).bh(), 0x3F);
    // Seventeen bytes: sixteen palette registers and the border colour. Register 5 receives 5 +
    // 20h = 25h, which the DAC part below relies on.
    for (std::uint16_t i = 0; i < 17; ++i) m.memory().write8(FarPtr{0x9000, i}, static_cast<std::uint8_t>(i + 0x20));
    Regs r;
    r.ax = 0x1002;
    r.es = 0x9000;
    r.dx = 0;
    m.interrupt(0x10, r);
    EXPECT_EQ(m.video().palette(5), 0x25);
    // DAC block set and read back.
    for (std::uint16_t i = 0; i < 6; ++i)
        m.memory().write8(FarPtr{0x9000, static_cast<std::uint16_t>(0x100 + i)}, static_cast<std::uint8_t>(10 + i));
    r = Regs{};
    r.ax = 0x1012;
    r.bx = 0x25;
    r.cx = 2;
    r.es = 0x9000;
    r.dx = 0x100;
    m.interrupt(0x10, r);
    // BX is the first entry and CX the number of entries, three bytes apiece: 25h gets 10, 11, 12
    // and 26h gets 13, 14, 15.
    EXPECT_EQ(m.video().dac(0x26), (Rgb{13, 14, 15}));
    r = Regs{};
    r.ax = 0x1017;
    r.bx = 0x25;
    r.cx = 2;
    r.es = 0x9000;
    r.dx = 0x200;
    m.interrupt(0x10, r);
    // The block is read back to a different offset, 200h, so bytes left from the write cannot pass
    // for the answer. The sixth byte is the blue of entry 26h.
    EXPECT_EQ(m.memory().read8(FarPtr{0x9000, 0x205}), 15);
    // Colour 5 now shows DAC entry 25h.
    (void)bios10(m, 0x0C05, 0, 0, 0);
    // Two lookups are at work: colour 5 to palette value 25h, then that DAC entry. Its 6-bit
    // levels are stretched to 8 bits, giving 40, 44, 48.
    EXPECT_EQ(m.video().snapshot().at(0, 0), (Rgb{10 * 255 / 63, 11 * 255 / 63, 12 * 255 / 63}));

    Machine ega = make(Adaptor::ega);
    (void)bios10(ega, 0x0010);
    (void)bios10(ega, 0x1000, 0x3F01);
    EXPECT_EQ(ega.video().palette(1), 0x3F);
    (void)bios10(ega, 0x1010, 0x0001, 0x0000, 0x3F00);
    // The VGA machine changed DAC entries 25h and 26h and no others, so its entry 1 still has the
    // default colour to compare with.
    EXPECT_EQ(ega.video().dac(1), m.video().dac(1)) << "no DAC on the EGA: ignored";

    Machine cga = make(Adaptor::cga);
    (void)bios10(cga, 0x0004);
    (void)bios10(cga, 0x0B00, 0x0001); // background blue
    (void)bios10(cga, 0x0B00, 0x0100); // palette 0
    // The mask keeps the background colour in the low four bits and the palette choice in bit 5.
    // 01h is blue with palette 0.
    EXPECT_EQ(cga.memory().read8(FarPtr{bios_segment, bda::cga_palette}) & 0x2F, 0x01);
    EXPECT_EQ(cga.video().snapshot().at(0, 0), (Rgb{0, 0, 0xAA}));
}

TEST(Graphics, BiosTextInGraphicsModes) {
    Machine m = make(Adaptor::vga);
    if (m.video().font(8).rows.empty()) GTEST_SKIP() << "console fonts not installed";
    (void)bios10(m, 0x0012);
    (void)bios10(m, 0x0E48, 0x000F); // 'H' in white
    // Counts lit pixels in the first 8 x 16 cell instead of comparing a shape, so the test does
    // not depend on one particular font.
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) lit += m.video().pixel(x, y) == 0x0F;
    EXPECT_GT(lit, 10);
    EXPECT_EQ(bios10(m, 0x0300).dx, 0x0001) << "cursor moved on";
}

TEST(Graphics, TeletypeScrollsAGraphicsScreen) {
    Machine m = make(Adaptor::ega);
    (void)bios10(m, 0x000E); // 640 x 200: 25 rows of 8 lines
    (void)bios10(m, 0x0200, 0, 0, 0x1800);
    (void)bios10(m, 0x0C0C, 0, 5, 199); // a pixel on the last character row
    (void)bios10(m, 0x0E0A, 0x000F);    // line feed on the last row scrolls
    // The cursor was on row 24 (18h), so the line feed shifts the picture by 8 lines: 199 - 8 =
    // 191.
    EXPECT_EQ(m.video().pixel(5, 191), 0x0C) << "moved up one character row";
    EXPECT_EQ(m.video().pixel(5, 199), 0);
    EXPECT_EQ(bios10(m, 0x0300).dh(), 24);
}

// Gives its test a directory of its own, with a random suffix so that parallel runs do not share
// files. TearDown removes it even after a failed ASSERT in the test body.
class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kiv_pc_png_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Width and height from the PNG's header chunk.
    static std::pair<std::uint32_t, std::uint32_t> png_size(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        // Starts zeroed, so a missing or short file fails the signature check and yields defined
        // sizes. The header puts width at byte 16 and height at byte 20, after the 8-byte
        // signature and the chunk's length and type.
        unsigned char b[24] = {};
        in.read(reinterpret_cast<char*>(b), 24);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 1), 3), "PNG");
        auto be = [&](int at) {
            // Big-endian. The top byte is widened to unsigned first, because shifting a promoted
            // int by 24 could run into its sign bit.
            return (std::uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
        };
        return {be(16), be(20)};
    }
    std::filesystem::path dir_;
};

TEST_F(Snapshot, TextAndGraphicsScreensAsPng) {
    Machine m = make(Adaptor::vga);
    for (char c : std::string("Hello")) (void)bios10(m, static_cast<std::uint16_t>(0x0E00 | c), 0x0007);
    std::string error;
    ASSERT_TRUE(m.video().save_png(dir_ / "text.png", &error)) << error;
    // 80 columns of 8 pixels by 25 rows of 16 lines.
    EXPECT_EQ(png_size(dir_ / "text.png"), (std::pair<std::uint32_t, std::uint32_t>{640, 400}));
    const Image text = m.video().snapshot();
    if (!m.video().font(16).rows.empty()) {
        int lit = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) lit += text.at(x, y) == Rgb{0xAA, 0xAA, 0xAA};
        EXPECT_GT(lit, 10) << "the 'H' is drawn";
    }
    EXPECT_EQ(text.at(100, 100), (Rgb{0, 0, 0}));
    // Attribute bit 7 blinks by default; with blinking off it brightens the background.
    (void)bios10(m, 0x0200, 0, 0, 0x0500);
    (void)bios10(m, 0x0920, 0x00F0, 1);
    // The cell is a space with attribute F0h, so only background shows. While bit 7 means
    // blinking, the background is colour 7; afterwards it is colour 15.
    EXPECT_EQ(m.video().snapshot().at(2, 5 * 16 + 2), (Rgb{0xAA, 0xAA, 0xAA}));
    (void)bios10(m, 0x1003, 0x0000);
    EXPECT_EQ(m.video().snapshot().at(2, 5 * 16 + 2), (Rgb{0xFF, 0xFF, 0xFF}));

    (void)bios10(m, 0x0013);
    // The colour must be cut to eight bits: at x = 256 an extra bit would turn AH from 0Ch into
    // 0Dh, which reads a pixel. Colours therefore start over at 0 from there.
    for (int x = 0; x < 320; ++x)
        (void)bios10(m, static_cast<std::uint16_t>(0x0C00 | (x & 0xFF)), 0, static_cast<std::uint16_t>(x), 50);
    ASSERT_TRUE(m.video().save_png(dir_ / "graphics.png", &error)) << error;
    EXPECT_EQ(png_size(dir_ / "graphics.png"), (std::pair<std::uint32_t, std::uint32_t>{320, 200}));
    EXPECT_EQ(m.video().snapshot().at(4, 50), (Rgb{0xAA, 0, 0})) << "colour 4 is red";
    // Saving does not create missing directories; it reports failure through its result.
    EXPECT_FALSE(m.video().save_png(dir_ / "no" / "such" / "dir.png", &error));
}

} // namespace
} // namespace kiv::pc

namespace kiv::pc {
namespace {

TEST(Fonts, MissingOrDamagedFontFilesGiveSolidCells) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kiv_pc_fonts_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    // A PSF header that promises more glyphs than the file holds, and plain garbage.
    {
        // The header announces 16 bytes per glyph and at least 256 glyphs, 4096 bytes, but five
        // follow it. Both streams are temporaries, closed at the end of their statements, so the
        // files are complete before they are loaded.
        std::ofstream(dir / "Uni2-VGA16.psf.gz", std::ios::binary) << std::string("\x36\x04\x02\x10short", 9);
        std::ofstream(dir / "Uni1-VGA16.psf.gz", std::ios::binary) << std::string(300, '\xFF');
    }
    std::string error;
    EXPECT_TRUE(load_console_font(dir, 16, &error).rows.empty());
    EXPECT_FALSE(error.empty());
    MachineConfig c;
    c.font_dir = dir;
    Machine m(c);
    (void)bios10(m, 0x0E41, 0x0007);
    const Image img = m.video().snapshot();
    // Pixel (3, 3) is in the cell of the printed 'A' and (11, 3) in the next, which is still
    // blank. Text thus stays visible without a usable font.
    EXPECT_EQ(img.at(3, 3), (Rgb{0xAA, 0xAA, 0xAA})) << "a character shows as a filled cell";
    EXPECT_EQ(img.at(11, 3), (Rgb{0, 0, 0}));
    fs::remove_all(dir);
}

TEST(Fonts, SystemConsoleFontsCoverCodePage437) {
    for (int h : {8, 14, 16}) {
        std::string error;
        const Font f = load_console_font("/usr/share/consolefonts", h, &error);
        // Skipping leaves the whole test, so a font missing at one height also drops the heights
        // after it.
        if (f.rows.empty()) GTEST_SKIP() << error;
        auto lit = [&f, h](std::uint8_t ch) {
            int n = 0;
            for (int y = 0; y < h; ++y) n += __builtin_popcount(f.row(ch, y));
            return n;
        };
        EXPECT_GT(lit('A'), 5);
        EXPECT_GT(lit(0xB1), 20) << "the shaded block of window frames";
        EXPECT_GT(lit(0xC9), 3) << "double box corner";
        auto same_glyph = [&f, h](std::uint8_t a, std::uint8_t b) {
            for (int y = 0; y < h; ++y)
                if (f.row(a, y) != f.row(b, y)) return false;
            return true;
        };
        // C9h and DAh are the double and single corner, CDh and C4h the double and single
        // horizontal line. A font that substitutes one for the other would pass the pixel counts
        // above.
        EXPECT_FALSE(same_glyph(0xC9, 0xDA)) << "window frames keep their double lines";
        EXPECT_FALSE(same_glyph(0xCD, 0xC4));
        EXPECT_EQ(lit(' '), 0);
        // Every character has a glyph of its own, the hollow box of a
        // missing one never shows: the fonts are combined to cover the gaps.
        for (int ch = 1; ch < 0xFF; ++ch) {
            if (ch == ' ') continue;
            bool hollow_box = true;
            for (int y = 0; y < h; ++y) {
                const std::uint8_t box = (y == 1 || y == h - 2) ? 0x7E : (y > 1 && y < h - 2) ? 0x42 : 0x00;
                hollow_box = hollow_box && f.row(static_cast<std::uint8_t>(ch), y) == box;
            }
            EXPECT_FALSE(hollow_box) << "height " << h << ", character " << ch;
        }
    }
}

} // namespace
} // namespace kiv::pc
