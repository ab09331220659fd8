// Screen pick and paste in the pop-up: the Main Menu's pick over the
// application's screen (a word, the 41-character limit, a block, the
// nearest-keyword offer, a hidden cursor, ESC leaving every attribute in
// colour and monochrome), and blocks of an entry pasted into applications
// that read with INT 16h and with DOS console input, by stuffing the
// keyboard buffer and by intercepting reads, and a hot key stopping a paste.
#include "tests/viewer/menu_scenario.hpp"

#include "pc/pit.hpp"
#include "pc/video.hpp"

#include <algorithm>

namespace kiv::test {
namespace {

using pc::scan::enter;
using pc::scan::esc;
using pc::scan::right;

// The application's rows read "Application row N " and then letters.
std::string app_letters(int row, int from_column, int count) {
    std::string s;
    for (int c = from_column; c < from_column + count; ++c) s += static_cast<char>('a' + (row + c) % 26);
    return s;
}

class ScreenPick : public MenuScenario {
protected:
    void pick_from(AppScreen screen, pc::Adaptor adaptor = pc::Adaptor::vga) {
        boot_menus(screen, adaptor);
        before_ = video_bytes();
        hot_key();
        type("s");
    }
    std::vector<std::uint8_t> before_;
};

TEST_F(ScreenPick, WordUnderTheCursorShowsItsEntry) {
    struct Case {
        const char* what;
        AppScreen screen;
        pc::Adaptor adaptor;
        int frame_row;       // the viewer window's top frame
        std::string keyword; // shown in it
        std::uint16_t word_row, word_column;
    };
    constexpr auto vga = pc::Adaptor::vga, ega = pc::Adaptor::ega;
    const Case cases[] = {
        {"the word under the cursor", AppScreen{3, 25, 24, 0}, vga, 0, " application ", 24, 0},
        {"a hidden cursor starts on the last row", AppScreen{3, 25, 25, 0}, vga, 0, " application ", 24, 0},
        // "row" begins the keyword "rowing"; the window opens below its row.
        {"a prefix of a keyword", AppScreen{3, 25, 5, 13}, vga, 6, " rowing ", 5, 12},
        {"a 43-row screen's low row", AppScreen{3, 43, 40, 0}, ega, 0, " application ", 40, 0},
        {"a hidden cursor on 43 rows", AppScreen{3, 43, 43, 0}, ega, 0, " application ", 42, 0},
        {"a 50-row screen", AppScreen{3, 50, 49, 5}, vga, 0, " application ", 49, 0},
    };
    for (const auto& c : cases) {
        pick_from(c.screen, c.adaptor);
        press(pc::scan::tab);
        EXPECT_TRUE(shows(viewer_mark)) << c.what << "\n" << screen_text();
        EXPECT_EQ(cells(c.frame_row, 1, static_cast<int>(c.keyword.size())), c.keyword) << c.what;
        EXPECT_EQ(kivtop().state().reference_row, c.word_row) << c.what;
        EXPECT_EQ(kivtop().state().reference_column, c.word_column) << c.what;
        EXPECT_EQ(cells(c.word_row, 0, 16), "Application row ") << c.what << ": the window keeps the word in view";
        press(esc);
        EXPECT_EQ(video_bytes(), before_) << c.what;
    }
}

TEST_F(ScreenPick, LongWordGivesFortyOneLettersAndNoOffer) {
    // Row 3's letters run from column 18 to the end: 62 of them.
    pick_from(AppScreen{3, 25, 3, 40});
    press(pc::scan::tab);
    const std::string word = app_letters(3, 18, 41);
    EXPECT_EQ(cells(0, 1, 55), "No help for [" + word + "]");
    EXPECT_NE(row(2).find(" Press any key."), std::string::npos) << "no keyword shares a first letter with it";
    press(enter);
    EXPECT_FALSE(shows(viewer_mark));
    EXPECT_EQ(video_bytes(), before_) << "not found: the pop-up is left";
    EXPECT_EQ(std::string(kivtop().state().keyword_input.data()), word);
}

TEST_F(ScreenPick, BlockWithTheNearestKeywordOffered) {
    pick_from(AppScreen{});
    // "Application r" is no keyword; "application" is nearest.
    press(enter);
    for (int i = 0; i < 12; ++i) press(right, 0, 1);
    press(enter);
    EXPECT_EQ(cells(0, 1, 27), "No help for [Application r]");
    EXPECT_EQ(cells(1, 1, 25), "Nearest was [application]");
    press(enter);
    EXPECT_EQ(cells(0, 1, 13), " application ") << screen_text();
    press(esc);
    EXPECT_EQ(video_bytes(), before_);
}

TEST_F(ScreenPick, PickKeysThatLeaveOrGoBack) {
    // BKSP: the Main Menu again; ESC: out; G and TAB on a blank do nothing.
    pick_from(AppScreen{3, 25, 24, 11});
    const std::size_t beeps = machine().timer().tones().size();
    press(pc::scan::tab);
    EXPECT_EQ(machine().timer().tones().size(), beeps + 1) << "TAB on the blank beeps";
    type("gG");
    EXPECT_FALSE(shows(viewer_mark));
    press(pc::scan::backspace);
    EXPECT_TRUE(shows(main_menu_mark));
    type("s");
    press(esc);
    EXPECT_EQ(video_bytes(), before_);
}

TEST_F(ScreenPick, EscapeAfterABlockLeavesEveryAttribute) {
    for (const std::uint8_t mode : {std::uint8_t{3}, std::uint8_t{7}}) {
        pick_from(AppScreen{mode, 25, 10, 30});
        press(enter);
        for (int i = 0; i < 6; ++i) press(right, 0, 1);
        press(pc::scan::left);
        press(pc::scan::end);
        press(pc::scan::home);
        press(pc::scan::right, pc::ctrl_key);
        press(esc);
        EXPECT_EQ(video_bytes(), before_) << "mode " << int{mode};
        EXPECT_FALSE(shows(main_menu_mark));
    }
}

// The viewer's own pick (S) starts on the window's middle row, column 2:
// over a cursor on row 24 that is row 12, where line 11 stands.
const std::string viewer_pick_source =
    "*pickhere\n"
    "line 0\nline 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline 10\n"
    "beta is here\n"
    "*beta\n"
    "The beta entry.\n";

class ViewerPick : public MenuScenario {
protected:
    void view_pickhere() {
        compile("pick", viewer_pick_source);
        ConfigBlock c = config_for("pick");
        c.initial_screen = 1;
        boot(c);
        hot_key();
        press(pc::scan::down);
        press(enter);
        ASSERT_EQ(cells(0, 1, 10), " pickhere ") << screen_text();
    }
};

TEST_F(ViewerPick, WordInTheEntryShowsItsEntry) {
    view_pickhere();
    type("s");
    press(pc::scan::tab);
    EXPECT_EQ(cells(0, 1, 6), " beta ") << screen_text();
    EXPECT_EQ(kivtop().state().reference_row, 24) << "the window stays where it was";
    press(esc);
}

TEST_F(ViewerPick, KeysThatChangeNothing) {
    view_pickhere();
    const auto viewer = video_bytes();
    // G on the top frame, the bottom frame and the rule is ignored and the
    // pick goes on; BKSP ends it with the viewer as it was.
    type("s");
    for (int i = 0; i < 12; ++i) press(pc::scan::up, 0, 1);
    type("g");
    press(pc::scan::up); // wraps to row 24, below the window
    press(pc::scan::up); // the bottom frame
    type("G");
    press(pc::scan::up); // the rule
    type("g");
    EXPECT_NE(attribute(22, 2), live().attr_border) << "still picking: the cell on the rule is highlighted";
    press(pc::scan::backspace);
    EXPECT_EQ(video_bytes(), viewer);
    // G on a text row ends the pick; an entry without pictures stays as it is.
    type("s");
    type("G");
    EXPECT_EQ(video_bytes(), viewer);
    EXPECT_EQ(cells(0, 1, 10), " pickhere ");
    type("s");
    press(enter);
    press(right);
    press(esc);
    EXPECT_EQ(video_bytes(), viewer);
    EXPECT_EQ(cells(0, 1, 10), " pickhere ");
    press(esc);
}

// An entry whose lines 10 to 13 are the block the paste takes; the viewer
// over a cursor on row 24 shows line k on row k + 1 and starts the paste
// cell on row 11 (line 10), column 2.
const std::string paste_source =
    "*paste\n"
    "line 0\nline 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\n"
    "ab\n"
    "cd\n"
    "e\n"
    "t\\x09b\n";

// Key words: scan code and character.
constexpr std::uint16_t kw(std::uint8_t scan, char c) {
    return static_cast<std::uint16_t>(scan << 8 | static_cast<std::uint8_t>(c));
}
constexpr std::uint16_t space = kw(0x39, ' '), cr = 0x1C0D, tab = 0x0F09;
const std::vector<std::uint16_t> block_with_cr = {
    kw(0x1E, 'a'), kw(0x30, 'b'), space, space, cr, kw(0x2E, 'c'), kw(0x20, 'd'), space,         space, cr,
    kw(0x12, 'e'), space,         space, space, cr, kw(0x14, 't'), tab,           kw(0x30, 'b'), space};
const std::vector<std::uint16_t> block_joined = {kw(0x1E, 'a'), kw(0x30, 'b'), space,         kw(0x2E, 'c'),
                                                 kw(0x20, 'd'), space,         kw(0x12, 'e'), space,
                                                 kw(0x14, 't'), tab,           kw(0x30, 'b')};

class Paste : public MenuScenario {
protected:
    ConfigBlock paste_config(std::uint8_t method, std::uint16_t speed) {
        compile("paste", paste_source);
        ConfigBlock c = config_for("paste");
        c.initial_screen = 1; // straight to the Keyword Menu
        c.paste_method = method;
        c.paste_speed = speed;
        return c;
    }
    // From the paste cell: a block of four columns and four rows.
    void mark_four_rows() {
        press(enter);
        for (int i = 0; i < 3; ++i) press(right);
        for (int i = 0; i < 3; ++i) press(pc::scan::down);
    }
    // Marks lines 10-13, four columns, and takes them with `taking`.
    void paste_block(pc::KeyPress taking) {
        hot_key();
        press(enter); // the entry
        ASSERT_EQ(cells(0, 1, 7), " paste ") << screen_text();
        press(pc::scan::f1);
        mark_four_rows();
        EXPECT_NE(row(23).find(" ENTER:paste with CR  ^ENTER:paste without CR "), std::string::npos) << row(23);
        press(taking, 2);
        EXPECT_FALSE(shows(viewer_mark)) << "the paste ends the pop-up";
    }
};

TEST_F(Paste, TabIsInTheEntry) {
    boot(paste_config(0, 20));
    hot_key();
    press(enter);
    EXPECT_EQ(character(14, 3), 0x09) << "kivcomp keeps the tab as a character of the line\n" << screen_text();
}

TEST_F(Paste, BothMethodsIntoAnApplicationReadingTheBios) {
    struct Case {
        std::uint8_t method;
        bool with_cr;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{0, false}, Case{1, false}}) {
        boot(paste_config(c.method, 20));
        const auto before = video_bytes();
        paste_block(c.with_cr ? pc::key(enter) : pc::key(enter, pc::ctrl_key));
        EXPECT_EQ(video_bytes(), before) << "the screen is the application's again";
        advance(20);
        EXPECT_EQ(app().keys, c.with_cr ? block_with_cr : block_joined) << "method " << int{c.method};
    }
}

TEST_F(Paste, BothMethodsIntoAnApplicationReadingThroughDos) {
    for (const std::uint8_t method : {std::uint8_t{0}, std::uint8_t{1}}) {
        config_ = paste_config(method, 20);
        power_on();
        kivtop_ = std::make_shared<Kivtop>(config_);
        ASSERT_EQ(load(kivtop_), 0);
        auto logger = std::make_shared<pc::test::KeyLoggerApp>(pc::test::ReadKeys::dos_read);
        sc_->start(logger, {}, 4);
        // The viewer's window is placed by the application's cursor; find the
        // entry's line "ab" wherever it is and start the block there.
        hot_key();
        press(enter);
        ASSERT_NE(screen_text().find(" paste "), std::string::npos) << screen_text();
        int ab_row = -1;
        for (int r = 0; r < 25; ++r) {
            if (cells(r, 2, 3) == "ab ") ab_row = r;
        }
        ASSERT_GE(ab_row, 0) << screen_text();
        int top = -1, rule = -1;
        for (int r = 0; r < 25; ++r) {
            if (cells(r, 1, 7) == " paste ") top = r;
            if (row(r).find(" S:screen pick") != std::string::npos) rule = r;
        }
        ASSERT_GE(top, 0);
        ASSERT_GT(rule, top);
        const int start_row = top + (rule - top + 2) / 2 - 1;
        press(pc::scan::f1);
        for (int r = start_row; r < ab_row; ++r) press(pc::scan::down, 0, 1);
        for (int r = start_row; r > ab_row; --r) press(pc::scan::up, 0, 1);
        mark_four_rows();
        press(enter);
        advance(20);
        // DOS hands over the characters.
        std::vector<std::uint16_t> expected;
        for (const std::uint16_t w : block_with_cr) expected.push_back(w & 0xFF);
        EXPECT_EQ(logger->keys, expected) << "method " << int{method};
    }
}

TEST_F(Paste, SpeedOneIsOneCharacterATick) {
    boot(paste_config(0, 1));
    paste_block(pc::key(enter));
    const std::size_t at_start = app().keys.size();
    advance(5);
    const std::size_t later = app().keys.size();
    EXPECT_GE(later - at_start, 4u);
    EXPECT_LE(later - at_start, 6u);
    advance(30);
    EXPECT_EQ(app().keys, block_with_cr);
}

TEST_F(Paste, HotKeyStopsAPaste) {
    for (const std::uint8_t method : {std::uint8_t{0}, std::uint8_t{1}}) {
        boot(paste_config(method, 1));
        paste_block(pc::key(enter));
        advance(4);
        hot_key();
        EXPECT_TRUE(shows(keyword_menu_mark)) << screen_text();
        press(esc);
        const std::size_t got = app().keys.size();
        EXPECT_LT(got, block_with_cr.size()) << "method " << int{method};
        advance(40);
        EXPECT_EQ(app().keys.size(), got) << "nothing more arrives, method " << int{method};
        EXPECT_TRUE(std::equal(app().keys.begin(), app().keys.end(), block_with_cr.begin()))
            << "what arrived is the start of the text";
    }
}

} // namespace
} // namespace kiv::test
