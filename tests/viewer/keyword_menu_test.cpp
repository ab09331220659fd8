// The Keyword Menu on the machine, its keys scripted on the virtual clock:
// window geometry for narrow and wide files on 25 and 43 rows, cursor and
// list movement at the ends of the list, the saved position checked against
// a shorter file, keyword and phrase search, and the full-text scan.
#include "tests/viewer/reader_machine.hpp"

#include "viewer/keyword_menu.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace kiv::test {
namespace {

using pc::key;
using Bytes = std::vector<std::uint8_t>;
namespace scan = pc::scan;

std::string numbered_source(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(100 + i);
        s += "*key" + n + "\r\nText of entry " + n + ".\r\n";
    }
    return s;
}

std::vector<pc::KeyPress> typed(std::string_view text) {
    std::vector<pc::KeyPress> keys;
    for (const char c : text) keys.push_back(*pc::key_for_char(c));
    return keys;
}
std::vector<pc::KeyPress> operator+(std::vector<pc::KeyPress> a, const std::vector<pc::KeyPress>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<pc::KeyPress> times(int n, pc::KeyPress k) {
    return std::vector<pc::KeyPress>(static_cast<std::size_t>(n), k);
}

class KeywordMenuTest : public ReaderMachine {
protected:
    // Runs the menu with these keys; its screen code.
    std::uint16_t run(const std::vector<pc::KeyPress>& keys, bool scan_mode = false) {
        shots_.clear();
        script(keys);
        return keyword_menu(fe_, scan_mode);
    }
    // Puts a key word into the BIOS buffer, as if typed before the menu ran.
    void stuff_key(std::uint16_t word) {
        pc::Regs r;
        r.ax = 0x0500;
        r.cx = word;
        machine_.interrupt(0x16, r);
    }
    void set_rows_50() {
        pc::Regs r;
        r.ax = 0x1112; // 8 x 8 font: 50 rows on the VGA
        machine_.interrupt(0x10, r);
        screen_.capture_context();
    }
};

TEST_F(KeywordMenuTest, GeometryForNarrowAndWideFilesOn25And50Rows) {
    compile("narrow", numbered_source(60));
    compile("wide", numbered_source(60), "/W60");
    const struct {
        const char* file;
        bool tall;
        std::uint16_t width, rows;
    } cases[] = {{"narrow.kiv", false, 41, 25},
                 {"wide.kiv", false, 60, 25},
                 {"wide.kiv", true, 60, 32},
                 {"narrow.kiv", true, 41, 46}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.tall ? " on 50 rows" : " on 25 rows"));
        if (c.tall) set_rows_50();
        ASSERT_EQ(fe_.rows(), c.tall ? 50 : 25);
        EXPECT_EQ(keyword_menu_rows(static_cast<std::uint8_t>(c.width), fe_.rows()), c.rows);
        use(c.file);
        state_.menu_top = state_.menu_cursor = 0;
        const auto before = screen_rows();
        EXPECT_EQ(run({key(scan::esc)}), screen_code::leave);
        ASSERT_EQ(shots_.size(), 1u);
        const auto& s = shots_[0];
        const std::size_t left = 78 - c.width;
        const std::string name = c.file;
        const std::size_t title_at = left + (c.width + 2 - name.size()) / 2;
        EXPECT_EQ(s[0].substr(title_at, name.size()), name);
        EXPECT_EQ(s[0][left], '\xB1');
        EXPECT_EQ(s[0][79], '\xB1');
        const std::string footer = "ENTER:pick ESC:quit F1,F2:keyword F3:text";
        EXPECT_EQ(s[c.rows - 1].substr(79 - c.width + (c.width - 41) / 2, footer.size()), footer);
        for (std::uint16_t r = 1; r + 1 < c.rows; ++r) {
            const std::string keyword = "key" + std::to_string(100 + r - 1);
            EXPECT_EQ(s[r].substr(left), "\xB1" + keyword + std::string(c.width - keyword.size(), ' ') + "\xB1") << r;
            EXPECT_EQ(s[r].substr(0, left), before[r].substr(0, left)) << r;
        }
        for (std::size_t r = c.rows; r < s.size(); ++r) EXPECT_EQ(s[r], before[r]) << r;
        EXPECT_EQ(screen_rows(), before);
        EXPECT_FALSE(help_.is_open());
    }
}

TEST_F(KeywordMenuTest, ALongFileNameShowsItsLast43Characters) {
    compile("menu", numbered_source(3));
    const std::string dirs = "DIRECTORY_ONE\\DIRECTORY_TWO\\DIRECTORY_THREE\\";
    std::filesystem::create_directories(file("DIRECTORY_ONE/DIRECTORY_TWO/DIRECTORY_THREE"));
    std::filesystem::rename(file("menu.KIV"), file("DIRECTORY_ONE/DIRECTORY_TWO/DIRECTORY_THREE/MENU_OF_HELP.KIV"));
    const std::string name = dirs + "MENU_OF_HELP.KIV";
    ASSERT_EQ(name.size(), 60u);
    use(name);
    EXPECT_EQ(run({key(scan::esc)}), screen_code::leave);
    ASSERT_EQ(shots_.size(), 1u);
    EXPECT_EQ(shots_[0][0].substr(37), name.substr(name.size() - 43));
    EXPECT_EQ(shots_[0][1].substr(38, 6), "key100");
}

TEST_F(KeywordMenuTest, CursorAndListMovement) {
    compile("menu", numbered_source(60));
    compile("short", numbered_source(6));
    const struct {
        const char* file;
        std::vector<pc::KeyPress> keys;
        std::int32_t cursor, top;
    } cases[] = {
        {"menu.kiv", {key(scan::up)}, 0, 0}, // Up at the first keyword does nothing
        {"menu.kiv", times(3, key(scan::down)), 3, 0},
        {"menu.kiv", times(23, key(scan::down)), 23, 1}, // past the last row: one row scrolled
        {"menu.kiv", times(23, key(scan::down)) + times(23, key(scan::up)), 0, 0},
        {"menu.kiv", {key(scan::end)}, 59, 37},
        {"menu.kiv", {key(scan::end), key(scan::down)}, 59, 37},
        {"menu.kiv", {key(scan::end), key(scan::up)}, 58, 37},
        {"menu.kiv", {key(scan::end), key(scan::home)}, 0, 0},
        {"menu.kiv", {key(scan::pg_dn)}, 23, 23},
        {"menu.kiv", {key(scan::pg_dn), key(scan::pg_dn)}, 37, 37}, // only 14 left below
        {"menu.kiv", {key(scan::pg_dn), key(scan::pg_dn), key(scan::pg_dn)}, 37, 37},
        {"menu.kiv", {key(scan::down), key(scan::pg_dn), key(scan::pg_up)}, 1, 0},
        {"menu.kiv", {key(scan::pg_up)}, 0, 0},
        {"short.kiv", {key(scan::end)}, 5, 0}, // a file shorter than the menu keeps top at 0
        {"short.kiv", times(9, key(scan::down)), 5, 0},
        {"short.kiv", {key(scan::pg_dn)}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " with " << c.keys.size() << " keys, last scan "
                                        << int(c.keys.back().scan));
        use(c.file);
        state_.menu_top = state_.menu_cursor = 0;
        const auto before = screen_rows();
        EXPECT_EQ(run(c.keys + std::vector<pc::KeyPress>{key(scan::esc)}), screen_code::leave);
        EXPECT_EQ(screen_rows(), before);
        EXPECT_EQ(state_.menu_cursor, c.cursor);
        EXPECT_EQ(state_.menu_top, c.top);
        // The last screen shows the list from top, the bar on the cursor's row.
        const auto& s = shots_.back();
        const std::string first = "key" + std::to_string(100 + c.top);
        EXPECT_EQ(s[1].substr(38, first.size()), first);
        const int bar_row = 1 + c.cursor - c.top;
        const std::string under = "key" + std::to_string(100 + c.cursor);
        EXPECT_EQ(s[static_cast<std::size_t>(bar_row)].substr(38, under.size()), under);
    }
}

TEST_F(KeywordMenuTest, SelectionBarAndSavedPositionCheckedAgainstTheFile) {
    compile("short", numbered_source(6));
    use("short.kiv");
    // Saved from a longer file of the same name.
    state_.menu_cursor = 500;
    state_.menu_top = 490;
    script({key(scan::down), key(scan::esc)});
    shots_.clear();
    std::vector<std::uint8_t> bar;
    machine_.virtual_clock()->at_tick(machine_.ticks() + 1, [&](pc::Machine& m) {
        for (int r = 1; r <= 6; ++r) bar.push_back(m.video().attribute_at(r, 40));
    });
    EXPECT_EQ(keyword_menu(fe_, false), screen_code::leave);
    // The last keyword, on the first row (the list may show blank rows
    // below, as after a far jump); Down then does nothing.
    EXPECT_EQ(state_.menu_cursor, 5);
    EXPECT_EQ(state_.menu_top, 5);
    ASSERT_EQ(bar.size(), 6u);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(bar[r], r == 0 ? config_.attr_selection : config_.attr_normal) << r;
    // A top far above the cursor comes down to show the cursor on the last row.
    compile("menu", numbered_source(60));
    use("menu.kiv");
    state_.menu_cursor = 50;
    state_.menu_top = 2;
    EXPECT_EQ(run({key(scan::esc)}), screen_code::leave);
    EXPECT_EQ(state_.menu_top, 28);
    use("short.kiv");
    // Negative values too.
    state_.menu_cursor = -3;
    state_.menu_top = -9;
    EXPECT_EQ(run({key(scan::esc)}), screen_code::leave);
    EXPECT_EQ(state_.menu_cursor, 0);
    EXPECT_EQ(state_.menu_top, 0);
}

TEST_F(KeywordMenuTest, EnterBackspaceAndAMissingFile) {
    compile("menu", numbered_source(60));
    use("menu.kiv");
    state_.saved_row = 7;
    state_.saved_column = 9;
    EXPECT_EQ(run({key(scan::down), key(scan::down), key(scan::enter)}), screen_code::viewer);
    EXPECT_EQ(state_.keyword_index, 2);
    EXPECT_EQ(help_.keyword(), "key102");
    EXPECT_EQ(state_.reference_row, 7);
    EXPECT_EQ(state_.reference_column, 9);
    EXPECT_EQ(config_.review_count, 1);
    EXPECT_EQ(run({key(scan::backspace)}), screen_code::main_menu);
    EXPECT_FALSE(help_.is_open());
    // The menu cannot open: the reader's message, then the Main Menu.
    use("absent.kiv");
    EXPECT_EQ(run({key(scan::space)}), screen_code::main_menu);
    ASSERT_EQ(shots_.size(), 1u);
    EXPECT_EQ(shots_[0][0].substr(0, 35), " Cannot open [absent.kiv] Press any");
}

TEST_F(KeywordMenuTest, KeywordAndPhraseSearch) {
    compile("words",
            "*embedded\r\na\r\n*newline\r\nb\r\n*PRINT\r\nc\r\n*printf\r\nd\r\n*printline\r\ne\r\n*println\r\nf\r\n*"
            "zero\r\ng\r\n");
    use("words.kiv");
    const auto f1 = std::vector<pc::KeyPress>{key(scan::f1)};
    const auto f2 = std::vector<pc::KeyPress>{key(scan::f2)};
    const auto enter = std::vector<pc::KeyPress>{key(scan::enter)};
    const auto esc = std::vector<pc::KeyPress>{key(scan::esc)};
    const struct {
        std::vector<pc::KeyPress> keys;
        std::int32_t cursor;
    } cases[] = {
        {f1 + typed("prin") + enter + esc, 2}, // the first keyword beginning with the key
        {f1 + typed("printf ") + enter + esc, 3},
        {f1 + typed("zzz") + enter + enter + esc, 6}, // the nearest offered and taken
        {f1 + typed("zzz") + enter + esc + esc, 0},   // ... and refused
        {f1 + typed("print") + esc + esc, 0},         // ESC at the prompt
        {f2 + typed("LINE") + enter + esc, 1},
        {f2 + typed("LINE") + enter + f2 + enter + esc, 4}, // the phrase is kept for the next search
        {f2 + typed("LINE") + enter + f2 + enter + f2 + enter + typed(" ") + esc, 4}, // "] before end."
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys.size() << " keys");
        state_.menu_top = state_.menu_cursor = 0;
        state_.key_phrase.fill('\0');
        EXPECT_EQ(run(c.keys), screen_code::leave);
        EXPECT_EQ(state_.menu_cursor, c.cursor);
    }
    bool before_end = false;
    for (const auto& s : shots_)
        before_end = before_end || s[0].find("No help for [LINE] before end.") != std::string::npos;
    EXPECT_TRUE(before_end);
}

TEST_F(KeywordMenuTest, ADamagedKeywordShowsAnEmptyRowAndDoesNotOpen) {
    compile("menu", numbered_source(10));
    Bytes b = read_bytes(file("menu.KIV"));
    // Keyword record 2 claims 200 bytes.
    const std::size_t record = b[38 + 24] | b[38 + 25] << 8 | b[38 + 26] << 16 | std::size_t{b[38 + 27]} << 24;
    b[record] = 200;
    write_bytes(file("menu.KIV"), b);
    use("menu.kiv");
    state_.menu_top = state_.menu_cursor = 0;
    EXPECT_EQ(run({key(scan::down), key(scan::down), key(scan::enter), key(scan::down), key(scan::enter)}),
              screen_code::viewer);
    EXPECT_EQ(state_.keyword_index, 3);
    ASSERT_EQ(shots_.size(), 5u);
    EXPECT_EQ(shots_[0][2].substr(38, 6), "key101");
    EXPECT_EQ(shots_[0][3].substr(38, 41), std::string(41, ' '));
    EXPECT_EQ(shots_[0][4].substr(38, 6), "key103");
}

class ScanTest : public KeywordMenuTest {
protected:
    void SetUp() override {
        KeywordMenuTest::SetUp();
        // Synonyms alpha1 and alpha2 share a text holding the needle; the
        // needle stands again in far (line 9, column 72) and nowhere else.
        std::string source = "*alpha1\r\n*alpha2\r\nThe needle is here.\r\n*beta\r\nNothing.\r\n*far\r\n";
        for (int i = 0; i < 9; ++i) source += "Line " + std::to_string(i) + "\r\n";
        source += std::string(72, '.') + "a needle\r\n*zulu\r\nEnd.\r\n";
        compile("scan", source);
        use("scan.kiv");
        std::strcpy(state_.search_text.data(), "needle");
        state_.search_length = 6;
    }
};

TEST_F(ScanTest, F3ScansOnToTheEntryWithTheTextAndOpensItMarked) {
    state_.menu_top = 0;
    state_.menu_cursor = 2; // beta
    state_.search_text.fill('\0');
    EXPECT_EQ(
        run(std::vector<pc::KeyPress>{key(scan::f3)} + typed("NEEDLE") + std::vector<pc::KeyPress>{key(scan::enter)}),
        screen_code::viewer_marked);
    EXPECT_EQ(state_.menu_cursor, 3);
    EXPECT_EQ(state_.keyword_index, 3);
    EXPECT_EQ(help_.keyword(), "far");
    EXPECT_EQ(state_.match.line, 9);
    EXPECT_EQ(state_.match.column, 74);
    EXPECT_EQ(state_.top_line, 3);
    EXPECT_EQ(state_.left_column, 74 + 6 - 76);
    EXPECT_TRUE(state_.search_again);
    EXPECT_EQ(config_.review_count, 1);
    EXPECT_EQ(config_.graphics_view, 0);
}

TEST_F(ScanTest, AContinuedScanSkipsTheTextJustSearched) {
    // Screen 7 from the viewer of alpha1: the cursor on alpha2, which shares
    // alpha1's text, so that text is not searched again.
    ASSERT_EQ(help_.open("scan.kiv"), HelpOpenResult::ok);
    ASSERT_TRUE(help_.help_load_keyword(0));
    state_.last_scanned_text = help_.entry().text_pointer;
    help_.close();
    state_.menu_top = 0;
    state_.menu_cursor = 1;
    EXPECT_EQ(run({}, true), screen_code::viewer_marked);
    EXPECT_EQ(state_.keyword_index, 3);
    EXPECT_EQ(state_.match.line, 9);
    // Without that, alpha2's own text is searched and holds the needle.
    state_.last_scanned_text = 0;
    state_.menu_cursor = 1;
    EXPECT_EQ(run({}, true), screen_code::viewer_marked);
    EXPECT_EQ(state_.keyword_index, 1);
    EXPECT_EQ(state_.top_line, 0);
    EXPECT_EQ(state_.left_column, 0);
}

TEST_F(ScanTest, EscStopsTheScanOtherKeysAreLost) {
    state_.menu_top = 0;
    state_.menu_cursor = 2;
    state_.last_scanned_text = 77;
    stuff_key(0x011B); // ESC, waiting when the scan starts
    EXPECT_EQ(run({key(scan::down), key(scan::esc)}, true), screen_code::leave);
    EXPECT_EQ(state_.menu_cursor, 3); // stopped at once; Down then moved the cursor
    EXPECT_EQ(state_.last_scanned_text, 0u);

    // Another key does not stop it; the scan runs to the last keyword and
    // beeps, and the key is gone.
    std::strcpy(state_.search_text.data(), "absent");
    state_.search_length = 6;
    state_.menu_cursor = 0;
    stuff_key(0x2D78); // x
    EXPECT_EQ(run({key(scan::esc)}, true), screen_code::leave);
    EXPECT_EQ(state_.menu_cursor, 4);
    EXPECT_FALSE(state_.search_again);
    EXPECT_EQ(state_.last_scanned_text, 0u);
    pc::Regs r;
    r.ax = 0x0100;
    machine_.interrupt(0x16, r);
    EXPECT_TRUE(r.zf) << "the x was swallowed";
}

} // namespace
} // namespace kiv::test
