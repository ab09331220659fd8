// The screen and keyboard services on a simulated PC: the text writer's
// colour-code runs, highlighting in colour and monochrome, windows that put
// the screen back byte for byte, keys with extended codes, the snow wait,
// and the graphics-memory helpers.
#include "resident/services.hpp"

#include "pc/bios.hpp"
#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/video.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace kiv {
namespace {

// Runs the screen, keyboard, graphics and directory services on a simulated PC and checks them by
// reading back video memory, BIOS data and return values. For most tests start() builds a machine
// for one adaptor and mode, puts the services on it and captures the screen context, so it comes
// before any use of either. The text tests then prepare rows with fill_row, call a service and
// compare characters and attributes through row_chars and row_attrs. The directory test builds its
// own machine instead, over a temporary host directory.
constexpr pc::FarPtr scratch{0x5000, 0x0000};
// Lies 100h bytes above scratch, which leaves 256 bytes for the scratch area before the two would
// meet.
constexpr pc::FarPtr save_area{0x5000, 0x0100};

class Services : public ::testing::Test {
protected:
    Services() : config_(as_built_kivtop()) {}

    // May be called again within a test; each call replaces both the machine and the services, so
    // nothing written to the earlier screen remains.
    void start(pc::Adaptor adaptor = pc::Adaptor::vga, std::uint8_t mode = 3) {
        pc::MachineConfig mc;
        mc.adaptor = adaptor;
        mc.initial_mode = mode;
        machine_ = std::make_unique<pc::Machine>(mc);
        services_ = std::make_unique<ScreenServices>(*machine_, config_, scratch);
        // Cell addresses depend on the captured mode and page, so this has to follow the creation
        // of the machine.
        services_->capture_context();
    }

    // Every cell of the first row: character and attribute.
    std::string row_chars(int row, int n) {
        std::string s;
        for (int c = 0; c < n; ++c) s += static_cast<char>(machine_->video().char_at(row, c));
        return s;
    }
    std::vector<std::uint8_t> row_attrs(int row, int n) {
        std::vector<std::uint8_t> a;
        for (int c = 0; c < n; ++c) a.push_back(machine_->video().attribute_at(row, c));
        return a;
    }
    // The dots make cells that a service left alone distinguishable from cells it blanked or
    // wrote.
    void fill_row(int row, std::uint8_t attribute) {
        for (std::uint16_t c = 0; c < 80; ++c) {
            const auto at = services_->cell_address(static_cast<std::uint16_t>(row), c);
            machine_->memory().write8(at, '.');
            // In text memory each cell is a character byte followed by its attribute byte.
            machine_->memory().write8(at.plus(1), attribute);
        }
    }

    ConfigBlock config_;
    std::unique_ptr<pc::Machine> machine_;
    // Declared after machine_, so it is destroyed before the machine it was built on.
    std::unique_ptr<ScreenServices> services_;
};

TEST_F(Services, CellAddressFollowsModeColumnsAndPage) {
    start();
    EXPECT_EQ(services_->cell_address(0, 0), (pc::FarPtr{0xB800, 0}));
    // Row 2, column 5 is cell 165, at byte offset 330.
    EXPECT_EQ(services_->cell_address(2, 5), (pc::FarPtr{0xB800, (2 * 80 + 5) * 2}));
    // The page start is picked up by capture_context, not by each address calculation, so the
    // second capture is needed before the new offset shows: 1000h + 160 = 10A0h for row 1.
    machine_->memory().write16(pc::FarPtr{pc::bios_segment, pc::bda::page_start}, 0x1000);
    services_->capture_context();
    EXPECT_EQ(services_->cell_address(1, 0), (pc::FarPtr{0xB800, 0x1000 + 160}));
    start(pc::Adaptor::mda, 7);
    EXPECT_EQ(services_->context().text_segment, 0xB000);
}

// A style code opens a run, and the same code closes it if that style is the current one; any
// other code nests a further run. In the case with 19h, 13h and 19h, the second 19h arrives while
// 13h is current, so it opens a third level instead of closing the first, and 'c' is italic again.
TEST_F(Services, TextWriterColourRuns) {
    start();
    const std::uint8_t bold = config_.attr_bold, under = config_.attr_underline, italic = config_.attr_italic;
    const std::uint8_t base = 0x07;
    struct Case {
        const char* what;
        std::string text;
        // Counts visible characters only: with a skip of 2, the text 02h a b 02h c d starts at
        // 'c', and the run closed on the way no longer colours it.
        std::uint16_t skip;
        std::uint16_t limit;
        std::string chars; // the first cells after writing
        std::vector<std::uint8_t> attrs;
    };
    // The literals are split after a code because a hex escape takes all hex digits that follow:
    // "\x02b" would be the single character 2Bh. Texts with a 0 inside are given an explicit
    // length, since the string would otherwise end there before the writer saw it.
    const Case cases[] = {
        {"plain text leaves attributes", "ab", 0, 80, "ab..", {base, base, base, base}},
        {"closed run",
         "a\x02"
         "b\x02"
         "c",
         0,
         80,
         "abc.",
         {base, bold, base, base}},
        {"unclosed run lasts to the end",
         "a\x02"
         "bc",
         0,
         80,
         "abc.",
         {base, bold, bold, base}},
        {"nested runs return to the outer",
         "\x13"
         "a\x02"
         "b\x02"
         "c\x13"
         "d",
         0,
         80,
         "abcd",
         {under, bold, under, base}},
        {"only the current style closes: an outer code nests again",
         "\x19"
         "a\x13"
         "b\x19"
         "c",
         0,
         80,
         "abc.",
         {italic, under, italic, base}},
        {"escape shows a code as a character",
         "\x1B\x02"
         "a",
         0,
         80,
         "\x02"
         "a..",
         {base, base, base, base}},
        {"skip scrolls and codes still count",
         "\x02"
         "ab\x02"
         "cd",
         2,
         80,
         "cd..",
         {base, base, base, base}},
        {"skip inside a run keeps its style",
         "\x02"
         "abcd",
         2,
         80,
         "cd..",
         {bold, bold, base, base}},
        {"skip past the end writes nothing",
         "a\x02"
         "b",
         5,
         80,
         "....",
         {base, base, base, base}},
        {"limit stops writing", "abcdef", 0, 3, "abc.", {base, base, base, base}},
        {"a 0 ends the text", std::string("ab\0cd", 5), 0, 80, "ab..", {base, base, base, base}},
        {"a 0 ends the text also after an escape", std::string("a\x1B\0b", 4), 0, 80, "a...", {base, base, base, base}},
        {"border and caption colours",
         "\x18"
         "a\x18\x17"
         "b",
         0,
         80,
         "ab..",
         {config_.attr_border, config_.attr_caption, base, base}},
    };
    for (const auto& c : cases) {
        // Refilled for each case, so that the four compared cells hold nothing from the case
        // before.
        fill_row(0, base);
        services_->put_text(services_->cell_address(0, 0), c.text, c.skip, c.limit);
        EXPECT_EQ(row_chars(0, 4), c.chars) << c.what;
        EXPECT_EQ(row_attrs(0, 4), c.attrs) << c.what;
    }
}

TEST_F(Services, WriteViewLineSkipsTheViewersLeftColumn) {
    start();
    fill_row(3, 0x07);
    services_->set_view_left_column(3);
    // Writing starts at column 1 with the fourth character, '3'; column 0 keeps its dot.
    services_->write_view_line(3, 1, "0123456789");
    EXPECT_EQ(row_chars(3, 6), ".34567");
    fill_row(4, 0x07);
    // 'x' lands in column 78 and 'y' in 79; the next cell in memory is column 0 of row 5.
    services_->write_text(4, 78, "xyz");
    EXPECT_EQ(machine_->video().char_at(4, 79), 'y');
    EXPECT_EQ(machine_->video().char_at(5, 0), 'z') << "write_text runs on into the next row";
}

TEST_F(Services, HighlightInColourAndMonochrome) {
    start();
    fill_row(0, 0x1E);
    // The address points at an attribute byte, and a stride of 2 bytes steps to the attribute of
    // the next cell.
    services_->invert_cells(services_->cell_address(0, 2).plus(1), 3, 2);
    // 1Eh becomes 69h: the background colour 1 and the foreground colour 6 change places, while
    // the foreground's intensity bit 8 stays where it was, giving 6 and 1 + 8 = 9.
    EXPECT_EQ(row_attrs(0, 6), (std::vector<std::uint8_t>{0x1E, 0x1E, 0x69, 0x69, 0x69, 0x1E}));
    // Vertical bar: stride of a row.
    fill_row(1, 0x07);
    fill_row(2, 0x07);
    services_->invert_cells(services_->cell_address(1, 4).plus(1), 2, 160);
    EXPECT_EQ(machine_->video().attribute_at(1, 4), 0x70);
    EXPECT_EQ(machine_->video().attribute_at(2, 4), 0x70);
    // The neighbouring column proves that the stride of 160 went down the screen and not along the
    // row.
    EXPECT_EQ(machine_->video().attribute_at(1, 5), 0x07);

    start(pc::Adaptor::mda, 7);
    // On monochrome the two styles turn the same cycle in opposite directions: style 0 takes 01h
    // to 07h, 07h to 70h and 70h to 01h, and style 1 goes back. The invisible attribute 00h stays
    // as it is, and the intensity bit of 0Fh survives, giving 78h or 09h.
    for (const int style_number : {0, 1}) {
        const auto style = static_cast<std::uint8_t>(style_number);
        const std::uint8_t in[] = {0x01, 0x70, 0x00, 0x07, 0x0F};
        const std::uint8_t expect0[] = {0x07, 0x01, 0x00, 0x70, 0x78};
        const std::uint8_t expect1[] = {0x70, 0x07, 0x00, 0x01, 0x09};
        for (std::uint16_t i = 0; i < 5; ++i) {
            const auto at = services_->cell_address(0, i).plus(1);
            // Written afresh for each style, because the previous pass changed these cells.
            machine_->memory().write8(at, in[i]);
        }
        services_->invert_cells(services_->cell_address(0, 0).plus(1), 5, 2, style);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(machine_->video().attribute_at(0, i), style == 0 ? expect0[i] : expect1[i])
                << "style " << int{style} << " cell " << i;
        }
    }
}

TEST_F(Services, FillAttributeKeepsCharacters) {
    start();
    fill_row(0, 0x07);
    services_->fill_attribute(services_->cell_address(0, 1).plus(1), 2, 0x4F);
    EXPECT_EQ(row_attrs(0, 4), (std::vector<std::uint8_t>{0x07, 0x4F, 0x4F, 0x07}));
    EXPECT_EQ(row_chars(0, 4), "....");
}

TEST_F(Services, WindowSaveAndRestoreLeaveTheScreenByteIdentical) {
    start();
    auto& mem = machine_->memory();
    const std::uint32_t screen = pc::FarPtr{0xB800, 0}.linear();
    // 4000 bytes are 80 x 25 cells of two bytes. Because 37 is odd, the pattern runs through all
    // 256 byte values before it repeats, so a cell put back from a neighbouring place would not
    // match.
    for (std::uint32_t i = 0; i < 4000; ++i) mem.write8(screen + i, static_cast<std::uint8_t>(i * 37 + 11));
    std::vector<std::uint8_t> before(4000);
    mem.read_block(screen, before);

    // Both corners belong to the window: rows 5 to 12 and columns 10 to 50 are 8 x 41 cells, 656
    // bytes of character and attribute.
    services_->open_window(5, 10, 12, 50, save_area);
    // Inside: cleared to Normal text, framed with the border attribute.
    EXPECT_EQ(machine_->video().char_at(5, 10), frame_character);
    EXPECT_EQ(machine_->video().attribute_at(5, 10), config_.attr_border);
    EXPECT_EQ(machine_->video().char_at(12, 50), frame_character);
    EXPECT_EQ(machine_->video().char_at(8, 10), frame_character);
    EXPECT_EQ(machine_->video().char_at(8, 50), frame_character);
    EXPECT_EQ(machine_->video().char_at(8, 20), ' ');
    EXPECT_EQ(machine_->video().attribute_at(8, 20), config_.attr_normal);
    EXPECT_EQ(machine_->video().char_at(8, 51), before[(8 * 80 + 51) * 2]) << "outside untouched";
    // Changes cells inside the window once more, so closing must bring back the saved contents
    // whatever was drawn since.
    services_->write_text(7, 12, "Help \x02window");

    // Takes the same rectangle and save area as the opening call; the saved cells can only return
    // to their places if both agree.
    services_->close_window(5, 10, 12, 50, save_area);
    std::vector<std::uint8_t> after(4000);
    mem.read_block(screen, after);
    EXPECT_EQ(after, before);
}

TEST_F(Services, ClearWindowScrollsOrBlanks) {
    start();
    for (int r = 0; r < 4; ++r) {
        fill_row(r, 0x07);
        // Gives each row its own digit in column 0, so the checks can tell which row moved where.
        machine_->memory().write8(services_->cell_address(static_cast<std::uint16_t>(r), 0),
                                  static_cast<std::uint8_t>('0' + r));
    }
    // A last argument of 0 scrolls up: row 1 moves to row 0, and the freed bottom row takes the
    // new attribute.
    services_->clear_window(1, 0x1F, 0, 0, 3, 79, 0);
    EXPECT_EQ(machine_->video().char_at(0, 0), '1');
    EXPECT_EQ(machine_->video().char_at(3, 0), ' ');
    EXPECT_EQ(machine_->video().attribute_at(3, 0), 0x1F);
    // A last argument of 1 scrolls down, so the '1' returns from row 0 to row 1 and the top row is
    // blanked.
    services_->clear_window(1, 0x2F, 0, 0, 3, 79, 1);
    EXPECT_EQ(machine_->video().char_at(1, 0), '1');
    EXPECT_EQ(machine_->video().attribute_at(0, 0), 0x2F);
    services_->clear_window(9, 0x3F, 0, 0, 3, 79, 0);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(machine_->video().char_at(r, 0), ' ') << "lines >= height blanks all";
}

// get_key hands out one byte per call. A key without a character gives 0 first and its scan code
// on the next call, so F1 (3B00h) reads as 0 and then 3Bh. Ctrl-Break and Ctrl-C are kept apart as
// 3 and 1, each in a single result.
TEST_F(Services, GetKeyReportsExtendedKeysInTwoResults) {
    start();
    struct Case {
        const char* what;
        std::uint16_t key_word;
        std::vector<std::uint8_t> results;
    };
    const Case cases[] = {
        {"F1", 0x3B00, {0x00, 0x3B}},    {"Ctrl-Break", 0x0000, {0x03}},  {"Ctrl-C", 0x2E03, {0x01}},
        {"ordinary key", 0x1E61, {'a'}}, {"Alt-X", 0x2D00, {0x00, 0x2D}},
    };
    for (const auto& c : cases) {
        // Puts the word straight into the BIOS buffer, with no key press involved.
        ASSERT_TRUE(machine_->bios().buffer_put(c.key_word));
        EXPECT_EQ(services_->key_waiting(), 0xFF) << c.what;
        std::vector<std::uint8_t> got;
        // Calls get_key exactly as often as results are expected; the two checks after the
        // comparison then show that nothing is left over.
        for (std::size_t i = 0; i < c.results.size(); ++i) got.push_back(services_->get_key());
        EXPECT_EQ(got, c.results) << c.what;
        EXPECT_EQ(services_->key_peek(), 0) << c.what;
        EXPECT_EQ(services_->key_waiting(), 0) << c.what;
    }
    // A pending scan code counts as a waiting key.
    ASSERT_TRUE(machine_->bios().buffer_put(0x3C00));
    EXPECT_EQ(services_->get_key(), 0);
    // key_peek gives 0 here just as it does with no key at all, so key_waiting is the call that
    // reveals the second half.
    EXPECT_EQ(services_->key_peek(), 0);
    EXPECT_EQ(services_->key_waiting(), 0xFF);
    EXPECT_EQ(services_->get_key(), 0x3C);
}

TEST_F(Services, SnowWaitsOnlyInColourModes) {
    struct Case {
        const char* what;
        pc::Adaptor adaptor;
        std::uint8_t mode;
        std::uint8_t snow;
        bool waits;
    };
    const Case cases[] = {
        {"colour, snow flag set", pc::Adaptor::cga, 3, 1, true},
        {"colour, snow flag clear", pc::Adaptor::cga, 3, 0, false},
        {"monochrome ignores the flag", pc::Adaptor::mda, 7, 1, false},
    };
    for (const auto& c : cases) {
        // Set before start() so that the services are created with the flag already in place.
        config_.snow = c.snow;
        start(c.adaptor, c.mode);
        // This is virtual time. The cases without a wait expect a difference of exactly 0, so
        // ordinary memory writes must not advance the clock.
        const auto before = machine_->now();
        services_->write_text(0, 0, "snow test line");
        services_->fill_attribute(services_->cell_address(1, 0).plus(1), 10, 0x1F);
        const auto spent = machine_->now() - before;
        EXPECT_EQ(spent > 0, c.waits) << c.what << " (" << spent << " clocks)";
    }
    config_.snow = 0;
}

TEST_F(Services, CopyToFarAndCopyCells) {
    start();
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    services_->copy_to_far(5, bytes, pc::FarPtr{0x6000, 0x10});
    // The fifth byte lands at 10h + 4 = 14h.
    EXPECT_EQ(machine_->memory().read8(pc::FarPtr{0x6000, 0x14}), 5);
    // Two rows of two words with gaps.
    services_->copy_cells(pc::FarPtr{0x6000, 0x10}, pc::FarPtr{0x6000, 0x100}, 1, 2, 2, 6);
    // Words are stored low byte first, so the bytes 1 and 2 read as 0201h.
    EXPECT_EQ(machine_->memory().read16(pc::FarPtr{0x6000, 0x100}), 0x0201);
    // The second row begins at 14h in the source and 108h in the destination: after one word the
    // gaps are 2 and 6 bytes, giving steps of 4 and 8. The byte after the 5 was never written and
    // reads as 0.
    EXPECT_EQ(machine_->memory().read16(pc::FarPtr{0x6000, 0x108}), 0x0005);
}

// put_graphics_row takes the offset by reference and moves it on to the next scan line. The
// machine stays in text mode for all these calls, so the layout has to follow from the arguments.
TEST_F(Services, GraphicsRowsInEachLayout) {
    start();
    const std::vector<std::uint8_t> data{0x11, 0x22, 0x33};
    // CGA: two banks of 2000h, row bytes 80.
    std::uint16_t offset = 0;
    services_->put_graphics_row(1, offset, 80, data, 3);
    // The line after row 0 is in the second bank at the same position.
    EXPECT_EQ(offset, 0x2000);
    services_->put_graphics_row(1, offset, 80, data, 3);
    // From the second bank the offset returns to the first, one row of 80 bytes further on.
    EXPECT_EQ(offset, 80);
    EXPECT_EQ(machine_->memory().read8(pc::FarPtr{0xB800, 0x2001}), 0x22);
    // Hercules: four banks, 90 bytes.
    offset = 0x6000;
    services_->put_graphics_row(1, offset, 90, data, 3);
    // 6000h is the last of the four banks, so the next line is back in the first bank, 90 bytes
    // on.
    EXPECT_EQ(offset, 90);
    EXPECT_EQ(machine_->memory().read8(pc::FarPtr{0xB000, 0x6002}), 0x33);
    // Mode 13h: linear 320.
    offset = 640;
    services_->put_graphics_row(1, offset, 320, data, 3);
    // No banks here, just 640 + 320.
    EXPECT_EQ(offset, 960);
}

TEST_F(Services, MoveGraphicsRectHandlesOverlap) {
    start(pc::Adaptor::vga, 3);
    auto& mem = machine_->memory();
    // Only the mode byte in the BIOS data area changes; no mode switch takes place, and the test
    // works on the memory bytes directly.
    mem.write8(pc::FarPtr{pc::bios_segment, pc::bda::video_mode}, 0x13);
    for (std::uint16_t i = 0; i < 10; ++i) mem.write8(pc::FarPtr{0xA000, i}, static_cast<std::uint8_t>(i + 1));
    // One row, overlapping, moved right by 2: needs the backward copy.
    services_->move_graphics_rect(0xA000, 320, 1, 0, 0, 6, 1, 2, 0);
    std::vector<int> got;
    for (std::uint16_t i = 0; i < 8; ++i) got.push_back(mem.read8(pc::FarPtr{0xA000, i}));
    // Bytes 1 to 6 moved from offset 0 to offset 2. A forward copy would read bytes it had already
    // overwritten and give 1, 2, 1, 2, 1, 2, 1, 2.
    EXPECT_EQ(got, (std::vector<int>{1, 2, 1, 2, 3, 4, 5, 6}));
    // Moved left by 1: forward copy.
    services_->move_graphics_rect(0xA000, 320, 1, 1, 0, 4, 1, 0, 0);
    got.clear();
    for (std::uint16_t i = 0; i < 5; ++i) got.push_back(mem.read8(pc::FarPtr{0xA000, i}));
    // The four bytes 2, 1, 2, 3 moved down to offset 0, and the last 3 is the old byte at offset
    // 4. Copying backward here would have filled all five places with 3.
    EXPECT_EQ(got, (std::vector<int>{2, 1, 2, 3, 3}));
    // Interleaved CGA: row 1 lies in the second bank.
    mem.write8(pc::FarPtr{pc::bios_segment, pc::bda::video_mode}, 0x06);
    mem.write8(pc::FarPtr{0xB800, 0x0000}, 0xAB);
    services_->move_graphics_rect(0xB800, 80, 1, 0, 0, 1, 1, 0, 1);
    EXPECT_EQ(mem.read8(pc::FarPtr{0xB800, 0x2000}), 0xAB);
}

TEST_F(Services, PlanarRowsAndMovesGoThroughEachPlane) {
    // Mode 12h: four planes of 80 bytes a line; plane k carries bit k of the colour.
    start(pc::Adaptor::vga, 0x12);
    // The planes' rows follow one another in the buffer, so plane k starts at byte k * 80.
    std::vector<std::uint8_t> data(4 * 80, 0);
    data[0] = 0x80;      // plane 0 byte 0
    data[80 + 1] = 0x80; // plane 1 byte 1
    std::uint16_t off = 0;
    services_->put_graphics_row(4, off, 80, data, 80);
    // The offset moves on by one line of 80 bytes, not by the 320 bytes of data that four planes
    // take.
    EXPECT_EQ(off, 80);
    // Bit 80h is the leftmost pixel of a byte. Set in byte 0 of plane 0 it gives pixel 0 colour 1;
    // set in byte 1 of plane 1 it gives pixel 8 colour 2.
    EXPECT_EQ(machine_->video().pixel(0, 0), 1);
    EXPECT_EQ(machine_->video().pixel(8, 0), 2);
    services_->move_graphics_rect(0xA000, 80, 4, 0, 0, 2, 1, 10, 5);
    EXPECT_EQ(machine_->video().pixel(80, 5), 1);
    EXPECT_EQ(machine_->video().pixel(88, 5), 2);
    EXPECT_EQ(machine_->video().pixel(0, 0), 1);
}

TEST_F(Services, HerculesGraphicsOn) {
    start(pc::Adaptor::hercules, 7);
    // A leftover byte in video memory, which switching to graphics has to clear.
    machine_->memory().write8(pc::FarPtr{0xB000, 0x100}, 0x55);
    services_->hercules_graphics_on();
    EXPECT_EQ(machine_->memory().read8(pc::FarPtr{0xB000, 0x100}), 0);
    EXPECT_EQ(machine_->memory().read8(pc::FarPtr{pc::bios_segment, pc::bda::video_mode}), 6);
}

TEST_F(Services, TeletypeWritesAtTheCursor) {
    start();
    pc::Regs r;
    // AH 02h sets the cursor, with the row in DH and the column in DL.
    r.ax = 0x0200;
    r.dx = 0x0A05; // row 10, column 5
    machine_->interrupt(0x10, r);
    for (const char c : std::string("Hi")) services_->tty_putc(static_cast<std::uint8_t>(c));
    EXPECT_EQ(machine_->video().char_at(10, 5), 'H');
    EXPECT_EQ(machine_->video().char_at(10, 6), 'i');
}

TEST_F(Services, DirectorySearchesThroughTheDta) {
    namespace fs = std::filesystem;
    // The process id keeps test runs that share a temporary directory apart.
    const fs::path root = fs::temp_directory_path() / ("kiv_services_" + std::to_string(::getpid()));
    fs::create_directories(root / "Pics");
    std::ofstream(root / "Manual.kiv") << "x";
    std::ofstream(root / "other.KIV") << "y";
    std::ofstream(root / "notes.txt") << "z";
    pc::MachineConfig mc;
    mc.root = root;
    mc.cwd = root;
    machine_ = std::make_unique<pc::Machine>(mc);
    services_ = std::make_unique<ScreenServices>(*machine_, config_, scratch);

    DosName name{};
    std::vector<std::string> found;
    // find_next continues the search that find_first began, so no other search may come between
    // them; a result other than 0 ends the loop.
    for (auto r = services_->find_first(name, "*.KIV"); r == 0; r = services_->find_next(name)) {
        found.emplace_back(name.data());
    }
    // The order of the hits is that of the directory, which the host does not fix.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Manual.kiv", "other.KIV"}));
    EXPECT_EQ(services_->find_first(name, "*.PCX"), 1);
    EXPECT_EQ(services_->is_directory("PICS"), 1);
    // An existing file answers 0 just like a missing name.
    EXPECT_EQ(services_->is_directory("MANUAL.KIV"), 0);
    EXPECT_EQ(services_->is_directory("MISSING"), 0);

    // A name too long for the buffer handed to DOS is refused, not cut down
    // to a front part that happens to exist: here a 127-character directory.
    std::string deep = "DDDDDDDD";
    // 8 characters, 13 times 9 more and the final 2 make 8 + 117 + 2 = 127.
    for (int i = 0; i < 13; ++i) deep += "\\DDDDDDDD";
    deep += "\\E";
    ASSERT_EQ(deep.size(), 127u);
    std::string host = deep;
    std::replace(host.begin(), host.end(), '\\', '/');
    fs::create_directories(root / host);
    const std::string parent = deep.substr(0, deep.size() - 2);
    std::ofstream(root / host / ".." / "DEEP.KIV") << "d";
    EXPECT_EQ(services_->is_directory(deep), 1);
    // 131 characters: cut down to 127 the name would be the existing directory, and the answer
    // would wrongly be 1.
    EXPECT_EQ(services_->is_directory(deep + "XTRA"), 0);
    // The parent has 125 characters, so with the two for the pattern the name just fits.
    EXPECT_EQ(services_->find_first(name, parent + "\\*"), 0);
    // 132 characters: cut to 127 the pattern would end in a bare asterisk and find the entries
    // that the call above finds.
    EXPECT_EQ(services_->find_first(name, parent + "\\*.NONE"), 1);
    fs::remove_all(root);
}

} // namespace
} // namespace kiv
