// The viewer's window on the simulated screen: where it opens for the
// application's cursor row (25 and 43 rows, zoom), how far it scrolls
// vertically and sideways, the colours of the attribute codes, and the
// application's screen coming back byte for byte.
#include "tests/viewer/viewer_test_base.hpp"

#include "viewer/help_viewer.hpp"

namespace kiv::test {
namespace {

// One expected placement: the screen's row count, the cursor row counted from 0 and the zoom state
// go in, the window's first row and height come out.
struct PlaceCase {
    std::uint16_t rows, cursor;
    bool zoom;
    std::uint16_t top, height;
};

// The window takes the larger free side of the cursor row, and a tie goes below. Of 25 rows with
// the cursor on 12, both sides have 12 rows, so it opens at 13; with the cursor on 13, the 13 rows
// above beat the 11 below.
TEST(PlaceWindow, FollowsTheReferenceRow) {
    // Height stops at 25. A window above starts at row 0, one below ends on the last row: 43 rows
    // with the cursor on 5 leave 37 below, so the top is 43 - 25 = 18. Cursor 30 on a 25-row
    // screen lies past the end and still gives the full 25 rows from row 0.
    const PlaceCase cases[] = {
        {25, 12, false, 13, 12}, {25, 13, false, 0, 13},  {25, 24, false, 0, 24},  {25, 24, true, 0, 25},
        {25, 0, false, 1, 24},   {25, 0, true, 0, 25},    {25, 12, true, 0, 25},   {25, 30, false, 0, 25},
        {43, 5, false, 18, 25},  {43, 17, false, 18, 25}, {43, 18, false, 19, 24}, {43, 22, false, 0, 22},
        {43, 30, false, 0, 25},  {28, 2, false, 3, 25},   {50, 24, false, 25, 25}, {50, 26, false, 0, 25},
    };
    for (const PlaceCase& c : cases) {
        const ViewWindow w = place_window(c.rows, c.cursor, c.zoom);
        EXPECT_EQ(w.top, c.top) << c.rows << " rows, cursor " << c.cursor << (c.zoom ? " zoomed" : "");
        EXPECT_EQ(w.height, c.height) << c.rows << " rows, cursor " << c.cursor << (c.zoom ? " zoomed" : "");
    }
}

// Nothing is booted here, because the tests need different screens, adaptors and colours; each
// compiles its help file first and then boots.
class ViewerWindow : public ViewerTest {};

TEST_F(ViewerWindow, OpensAwayFromTheCursorAndZooms) {
    compile("help", numbered_entry("alpha", 40));
    AppScreen screen;
    screen.cursor_row = 12;
    boot(config_for("help"), screen);
    // Taken before the window opens, so the last check proves that leaving after two zooms still
    // restores the application's screen.
    const auto before = video_bytes();
    view("alpha");
    EXPECT_EQ(window_top("alpha"), 13);
    EXPECT_EQ(window_bottom(), 24);
    EXPECT_EQ(text_at(14), "line 0");
    EXPECT_EQ(text_at(22), "line 8"); // 9 text rows
    EXPECT_NE(row(23).find(" S:screen pick G:graphics N:notes Z:zoom ^PgUp:prev ^PgDn:next -,+:review "),
              std::string::npos);
    EXPECT_EQ(row(24).substr(0, 80),
              "\xB1 Arrow keys:scroll   F1:paste  F3:search F4:search again  ESC:exit  BKSP:menu \xB1");
    // The cursor's own row, directly above the window, stays uncovered.
    EXPECT_EQ(row(12).substr(0, 18), "Application row 12");

    press(pc::key_for_char('z').value());
    EXPECT_EQ(window_top("alpha"), 0);
    EXPECT_EQ(window_bottom(), 24);
    EXPECT_EQ(text_at(22), "line 21");
    press(pc::key_for_char('Z').value());
    EXPECT_EQ(window_top("alpha"), 13);
    // Zooming back must repaint the application's rows 0 to 12 while the viewer is still running.
    EXPECT_EQ(row(0).substr(0, 17), "Application row 0");

    EXPECT_EQ(leave(), 0);
    EXPECT_EQ(video_bytes(), before);
}

TEST_F(ViewerWindow, ZoomIsIgnoredWhenTheWindowIsFull) {
    compile("help", numbered_entry("alpha", 40));
    pc::MachineConfig ega;
    ega.adaptor = pc::Adaptor::ega;
    AppScreen screen;
    screen.rows = 43;
    screen.cursor_row = 5;
    boot(config_for("help"), screen, ega);
    ASSERT_EQ(rows().size(), 43u);
    const auto before = video_bytes();
    view("alpha");
    // Below cursor row 5 there is room for the full 25 rows, 18 to 42, so zooming has nothing to
    // add and the window must not jump to row 0.
    EXPECT_EQ(window_top("alpha"), 18);
    EXPECT_EQ(window_bottom(), 42);
    press(pc::key_for_char('z').value());
    EXPECT_EQ(window_top("alpha"), 18);
    EXPECT_EQ(leave(), 0);
    EXPECT_EQ(video_bytes(), before);
}

// 28 and 50 rows on the VGA: the regeneration length gives the row count.
TEST_F(ViewerWindow, TallerScreens) {
    compile("help", numbered_entry("alpha", 40));
    const struct {
        std::uint16_t rows, cursor;
        int top, bottom;
    } cases[] = {{28, 2, 3, 27}, {28, 20, 0, 19}, {50, 24, 25, 49}, {50, 30, 0, 24}};
    // Every pass boots again with its own screen size, while the help file compiled above serves
    // them all. With 28 rows and the cursor on 20, the 20 rows above beat the 7 below, hence rows
    // 0 to 19.
    for (const auto& c : cases) {
        AppScreen screen;
        screen.rows = c.rows;
        screen.cursor_row = c.cursor;
        boot(config_for("help"), screen);
        ASSERT_EQ(rows().size(), c.rows);
        const auto before = video_bytes();
        view("alpha");
        EXPECT_EQ(window_top("alpha"), c.top) << c.rows << " rows, cursor " << c.cursor;
        EXPECT_EQ(window_bottom(), c.bottom) << c.rows << " rows, cursor " << c.cursor;
        EXPECT_EQ(leave(), 0);
        EXPECT_EQ(video_bytes(), before);
    }
}

TEST_F(ViewerWindow, ScrollsWithinTheEntry) {
    // 30 lines in 21 text rows (the cursor on row 24 gives rows 0 to 23).
    compile("help", numbered_entry("alpha", 30));
    boot(config_for("help"));
    view("alpha");
    ASSERT_EQ(window_top("alpha"), 0);
    // Row 0 is the frame and rows 22 and 23 the key help, which leaves 1 to 21 for text.
    const int first = 1, last = 21;
    EXPECT_EQ(text_at(last), "line 20");
    press(pc::scan::up); // at the top: nothing
    EXPECT_EQ(text_at(first), "line 0");
    press(pc::scan::pg_dn);
    EXPECT_EQ(text_at(first), "line 9");
    EXPECT_EQ(text_at(last), "line 29");
    press(pc::scan::pg_dn); // the last line is on the bottom row already
    EXPECT_EQ(text_at(first), "line 9");
    for (int i = 0; i < 25; ++i) press(pc::scan::down, 0, 1);
    EXPECT_EQ(text_at(first), "line 29");
    EXPECT_EQ(text_at(first + 1), "");
    press(pc::scan::down);
    EXPECT_EQ(text_at(first), "line 29");
    press(pc::scan::up);
    EXPECT_EQ(text_at(first), "line 28");
    EXPECT_EQ(text_at(first + 1), "line 29");
    press(pc::scan::home);
    EXPECT_EQ(text_at(first), "line 0");
    // End obeys the paging limit, not the limit of the Down key.
    press(pc::scan::end);
    EXPECT_EQ(text_at(last), "line 29");
    EXPECT_EQ(text_at(first), "line 9");
    press(pc::scan::pg_up);
    EXPECT_EQ(text_at(first), "line 0");
    EXPECT_EQ(leave(), 0);
}

TEST_F(ViewerWindow, LeftOffsetRunsFromZeroTo180) {
    // 26 groups of nine columns make 234, so text is left to show even at offset 180. Every group
    // has its own letter and ends in a bar, so a view that is one column off fails the comparison.
    std::string longline;
    for (int i = 0; i < 26; ++i) longline += std::string(8, static_cast<char>('a' + i)) + "|";
    compile("help", "*alpha\n" + longline + "\n");
    boot(config_for("help"));
    view("alpha");
    ASSERT_EQ(window_top("alpha"), 0);
    const auto shown = [&] { return text_at(1); };
    EXPECT_EQ(shown(), longline.substr(0, 76));
    press(pc::scan::left);
    EXPECT_EQ(shown(), longline.substr(0, 76));
    // Right moves by 5 columns, with Ctrl by 76, the width of the text: 0, 5, 81, 157.
    press(pc::scan::right);
    EXPECT_EQ(shown(), longline.substr(5, 76));
    press(pc::key(pc::scan::right, pc::ctrl_key));
    EXPECT_EQ(shown(), longline.substr(81, 76));
    press(pc::key(pc::scan::right, pc::ctrl_key));
    EXPECT_EQ(shown(), longline.substr(157, 76));
    // The fifth step would reach 182 and is cut to 180.
    for (int i = 0; i < 5; ++i) press(pc::scan::right, 0, 1); // 177, then 180
    EXPECT_EQ(shown(), longline.substr(180, 76));
    press(pc::scan::right);
    EXPECT_EQ(shown(), longline.substr(180, 76));
    // Steps count from the clamped offset: 175, then 99, then 23, and the last Ctrl step stops at
    // 0.
    press(pc::scan::left);
    EXPECT_EQ(shown(), longline.substr(175, 76));
    press(pc::key(pc::scan::left, pc::ctrl_key));
    EXPECT_EQ(shown(), longline.substr(99, 76));
    press(pc::key(pc::scan::left, pc::ctrl_key));
    press(pc::key(pc::scan::left, pc::ctrl_key));
    EXPECT_EQ(shown(), longline.substr(0, 76));
    EXPECT_EQ(leave(), 0);
}

TEST_F(ViewerWindow, AttributesShowInTheirColours) {
    // bold one, underline two, bold three; an escaped 02h; italic and border.
    compile("help", "*alpha\n\\2one\\1two\\1three\\2\n\\x02x\n\\3it\\3 \\4bo\\4\n?13 PIC.PCX \"Seen here\"\n");
    ConfigBlock config = config_for("help");
    // All six colours differ, so a mixed-up attribute cannot pass unnoticed.
    config.attr_normal = 0x1F;
    config.attr_bold = 0x2B;
    config.attr_underline = 0x3C;
    config.attr_italic = 0x4D;
    config.attr_border = 0x5E;
    config.attr_caption = 0x6A;
    boot(config);
    view("alpha");
    ASSERT_EQ(window_top("alpha"), 0);
    EXPECT_EQ(text_at(1), "onetwothree");
    // Underline opened inside bold replaces its colour, and closing it brings bold back. The
    // twelfth value is the blank after the text, normal again.
    const std::uint8_t want[] = {0x2B, 0x2B, 0x2B, 0x3C, 0x3C, 0x3C, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x1F};
    for (int c = 0; c < 12; ++c) EXPECT_EQ(attribute(1, 2 + c), want[c]) << "column " << c;
    EXPECT_EQ(character(2, 2), 0x02);
    EXPECT_EQ(attribute(2, 2), 0x1F);
    // The first cell holds the 02h checked above, so the comparison starts behind it.
    EXPECT_EQ(text_at(2).substr(1), "x");
    EXPECT_EQ(attribute(3, 2), 0x4D);
    // The blank between the two marked words belongs to neither and stays normal.
    EXPECT_EQ(attribute(3, 4), 0x1F);
    EXPECT_EQ(attribute(3, 5), 0x5E);
    // A graphics line shows its caption in the caption colour.
    EXPECT_EQ(text_at(4), "Seen here");
    EXPECT_EQ(attribute(4, 2), 0x6A);
    // The caption's nine characters fill columns 2 to 10; its colour must end there.
    EXPECT_EQ(attribute(4, 10), 0x6A);
    EXPECT_EQ(attribute(4, 11), 0x1F);
    EXPECT_EQ(attribute(1, 1), 0x1F); // cleared text row
    EXPECT_EQ(attribute(0, 0), 0x5E); // frame
    EXPECT_EQ(attribute(1, 0), 0x5E);
    EXPECT_EQ(leave(), 0);
}

} // namespace
} // namespace kiv::test
