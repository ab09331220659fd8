// The Main Menu and the ASCII table as the user meets them: Kivtop resident
// over the scripted application, the hot key, every key of the menu
// (upper and lower case, extended keys whose scan codes equal a hot letter),
// the review keys, Alt-X with and without a vector taken over, and both
// halves of the ASCII table.
#include "tests/viewer/menu_scenario.hpp"

#include "pc/video.hpp"

#include <array>

namespace kiv::test {
namespace {

using pc::scan::esc;

class MainMenu : public MenuScenario {};

TEST_F(MainMenu, WindowWithBoldHotLetters) {
    boot_menus();
    const auto before = video_bytes();
    hot_key();
    EXPECT_EQ(cells(0, 1, 11), "Kivtop 1.00");
    EXPECT_EQ(character(0, 0), frame_character);
    EXPECT_EQ(character(0, 14), frame_character);
    EXPECT_EQ(cells(5, 0, 15), std::string(15, static_cast<char>(frame_character)));
    const std::array<std::string, 4> items = {"Menu search", "Screen pick", "ASCII table", "Change file"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cells(1 + i, 2, 11), items[static_cast<std::size_t>(i)]);
        EXPECT_EQ(attribute(1 + i, 2), live().attr_bold) << items[static_cast<std::size_t>(i)];
        EXPECT_EQ(attribute(1 + i, 3), live().attr_normal) << items[static_cast<std::size_t>(i)];
        EXPECT_EQ(character(1 + i, 0), frame_character);
        EXPECT_EQ(character(1 + i, 14), frame_character);
    }
    // Nothing beyond the window's 15 columns and 6 rows changed.
    const auto during = video_bytes();
    for (std::size_t cell = 0; cell < during.size() / 2; ++cell) {
        const std::size_t r = cell / 80, c = cell % 80;
        if (r <= 5 && c <= 14) continue;
        ASSERT_EQ(during[2 * cell], before[2 * cell]) << r << "," << c;
        ASSERT_EQ(during[2 * cell + 1], before[2 * cell + 1]) << r << "," << c;
    }
    press(esc);
    EXPECT_EQ(video_bytes(), before) << "ESC restores the application's screen byte for byte";
    EXPECT_FALSE(shows(main_menu_mark));
}

TEST_F(MainMenu, HotLettersInEitherCase) {
    struct Case {
        const char* keys;
        std::string_view shown;
    };
    const Case cases[] = {
        {"m", keyword_menu_mark}, {"M", keyword_menu_mark}, {"a", ascii_mark}, {"A", ascii_mark},
        {"c", change_file_mark},  {"C", change_file_mark},  {"s", ""},         {"S", ""},
    };
    for (const auto& c : cases) {
        boot_menus();
        hot_key();
        type(c.keys);
        EXPECT_FALSE(shows(main_menu_mark)) << c.keys << ": the menu's window is closed";
        if (!c.shown.empty()) {
            EXPECT_TRUE(shows(c.shown)) << c.keys << "\n" << screen_text();
        }
    }
}

TEST_F(MainMenu, OtherKeysDoNothing) {
    boot_menus();
    hot_key();
    const auto menu = video_bytes();
    // Digits, letters that are no hot letter, F-keys, and the extended keys
    // whose scan codes are the characters M (Right), S (Del), A (F7) and C (F9).
    type("19xz*");
    for (const std::uint8_t scan : {pc::scan::f1, pc::scan::f10, pc::scan::right, pc::scan::del, pc::scan::f7,
                                    pc::scan::f9, pc::scan::home, pc::scan::up}) {
        press(scan);
    }
    EXPECT_EQ(video_bytes(), menu);
    // "-" right after loading: no entry has been viewed.
    type("-");
    type("+");
    EXPECT_EQ(video_bytes(), menu);
    EXPECT_EQ(kivtop().state().quick_return, 0);
}

TEST_F(MainMenu, MinusAndPlusFollowTheReviewList) {
    boot_menus();
    // View application, step on to apply (two review entries), go back.
    hot_key();
    type("m");
    press(pc::scan::enter);
    EXPECT_EQ(cells(0, 1, 13), " application ");
    press(pc::scan::pg_dn, pc::ctrl_key);
    EXPECT_EQ(cells(0, 1, 7), " apply ");
    type("-");
    EXPECT_EQ(cells(0, 1, 13), " application ");
    press(esc);
    EXPECT_EQ(live().review_count, 2);
    EXPECT_EQ(live().review_position, 0);

    // "-" shows the entry at the review index; "+" the next one.
    hot_key();
    type("-");
    EXPECT_TRUE(shows(viewer_mark));
    EXPECT_EQ(cells(0, 1, 13), " application ");
    press(esc);
    hot_key();
    type("+");
    EXPECT_EQ(cells(0, 1, 7), " apply ");
    press(esc);
    EXPECT_EQ(live().review_position, 1);
    // At the newest entry "+" does nothing.
    hot_key();
    const auto menu = video_bytes();
    type("+");
    EXPECT_EQ(video_bytes(), menu);
    press(esc);
}

TEST_F(MainMenu, AltXRemovesTheProgram) {
    boot_menus();
    ASSERT_EQ(machine().resident_psps().size(), 1u);
    hot_key();
    press(pc::alt('x'));
    EXPECT_FALSE(shows(main_menu_mark)) << "the window is closed first";
    EXPECT_EQ(cells(0, 0, 29), " KIV removed. Press any key. ");
    EXPECT_EQ(attribute(0, 1), live().attr_border);
}

// The block is freed inside the pop-up, whose own keyboard hook still
// runs from it: the pop-up must finish, and only then the program go.
TEST_F(MainMenu, AltXThenAnyKeyEndsThePopUp) {
    boot_menus();
    const auto before = video_bytes();
    hot_key();
    press(pc::alt('x'));
    press(pc::scan::space);
    EXPECT_EQ(video_bytes(), before);
    EXPECT_TRUE(machine().faults().empty());
    EXPECT_TRUE(machine().resident_psps().empty()) << "the program's block is gone";
    hot_key();
    EXPECT_FALSE(shows(main_menu_mark));
}

TEST_F(MainMenu, AltXRefusedWhenAVectorWasTakenOver) {
    boot_menus();
    // A later program hooks the timer and chains on.
    const pc::FarPtr earlier = machine().vector(0x08);
    const pc::FarPtr later{0x9000, 0x0010};
    machine().set_handler(later, [earlier](pc::Machine& m, pc::Regs& r) { m.call_interrupt_handler(earlier, r); });
    machine().set_vector(0x08, later);
    hot_key();
    press(pc::alt('x'));
    EXPECT_EQ(cells(0, 0, 33), " KIV not removed. Press any key. ");
    press(pc::scan::space);
    EXPECT_EQ(machine().resident_psps().size(), 1u);
    hot_key();
    EXPECT_TRUE(shows(main_menu_mark)) << "still resident and answering";
    press(esc);
}

class AsciiTable : public MenuScenario {
protected:
    void open_table() {
        boot_menus();
        before_ = video_bytes();
        hot_key();
        type("a");
    }
    // Cells of a row as "text|glyph" pieces are checked by position.
    void expect_code(int r, int column, const std::string& text, std::uint8_t glyph) {
        EXPECT_EQ(cells(r, column, static_cast<int>(text.size())), text) << "row " << r << " column " << column;
        const int g = column + static_cast<int>(text.size());
        EXPECT_EQ(character(r, g), glyph) << "row " << r << " column " << g;
        EXPECT_EQ(attribute(r, g), live().attr_bold) << "row " << r << " column " << g;
        EXPECT_EQ(attribute(r, g - 1), live().attr_normal) << "row " << r << " column " << g - 1;
    }
    std::vector<std::uint8_t> before_;
};

TEST_F(AsciiTable, LowerHalf) {
    open_table();
    expect_code(0, 0, "NUL 000 00 ", 0);
    expect_code(0, 13, "DLE 016 10 ", 16);
    expect_code(0, 26, "032 20 ", ' ');
    expect_code(0, 35, "048 30 ", '0');
    expect_code(0, 71, "112 70 ", 'p');
    expect_code(1, 0, "SOH 001 01 ", 1);
    expect_code(1, 13, "DC1 017 11 ", 17);
    expect_code(8, 0, "BS  008 08 ", 8);
    expect_code(8, 13, "CAN 024 18 ", 24);
    expect_code(10, 0, "LF  010 0A ", 10);
    expect_code(11, 13, "ESC 027 1B ", 27);
    expect_code(15, 0, "SI  015 0F ", 15);
    expect_code(15, 13, "US  031 1F ", 31);
    expect_code(15, 71, "127 7F ", 127);
    // The rule row, and the application's screen below it untouched.
    EXPECT_EQ(cells(16, 26, 28), " SPACE:other half  ESC:quit ");
    EXPECT_EQ(character(16, 0), frame_character);
    EXPECT_EQ(character(16, 79), frame_character);
    EXPECT_EQ(attribute(16, 0), live().attr_border);
    EXPECT_EQ(attribute(16, 30), live().attr_border);
    EXPECT_EQ(cells(17, 0, 16), "Application row ");
}

TEST_F(AsciiTable, UpperHalfAndBack) {
    open_table();
    press(pc::scan::space);
    expect_code(0, 0, "128 80 ", 128);
    expect_code(0, 10, "144 90 ", 144);
    expect_code(0, 70, "240 F0 ", 240);
    expect_code(15, 0, "143 8F ", 143);
    expect_code(15, 70, "255 FF ", 255);
    EXPECT_EQ(cells(0, 8, 2), "  ");
    press(pc::scan::space);
    expect_code(0, 0, "NUL 000 00 ", 0);
    // Other keys, F5 (whose scan code is "?") among them, change nothing.
    const auto table = video_bytes();
    type("x?");
    press(pc::scan::f5);
    press(pc::scan::left);
    EXPECT_EQ(video_bytes(), table);
}

TEST_F(AsciiTable, EscapeLeavesAndBackspaceGoesToTheMainMenu) {
    open_table();
    press(esc);
    EXPECT_EQ(video_bytes(), before_);
    hot_key();
    type("a");
    press(pc::scan::backspace);
    EXPECT_TRUE(shows(main_menu_mark));
    EXPECT_FALSE(shows(ascii_mark));
    EXPECT_EQ(cells(6, 0, 16), "Application row ") << "the table's rows are restored under the menu";
    press(esc);
    EXPECT_EQ(video_bytes(), before_);
}

} // namespace
} // namespace kiv::test
