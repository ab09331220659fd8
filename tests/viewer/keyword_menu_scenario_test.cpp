// The Keyword Menu as the user meets it: Kivtop resident over the scripted
// application, the hot key opening the menu first, its window for narrow
// and wide files, picking an entry, the searches of F1, F2 and F3 with the
// nearest-keyword box, and the screen given back byte for byte.
#include "tests/viewer/kivtop_scenario.hpp"

#include "pc/video.hpp"
#include "resident/services.hpp"

#include <cstring>

namespace kiv::test {
namespace {

using namespace pc::scan;

const std::string words_source =
    "*embedded\r\nFirst entry.\r\n"
    "*newline\r\nSays newline.\r\n"
    "*PRINT\r\nPrints a value.\r\n"
    "*printf\r\nFormats a value.\r\n"
    "*printline\r\nPrints a line.\r\n"
    "*println\r\nEnds the line.\r\n"
    "*query\r\nAsks.\r\n"
    "*zero\r\nThe last entry, with a needle in it.\r\n";

class KeywordMenuScenario : public KivtopScenario {
protected:
    void boot_words(const std::string& options = "") {
        compile("words", words_source, options);
        ConfigBlock c = config_for("words");
        c.initial_screen = 1; // the Keyword Menu first
        boot(c);
    }
    [[nodiscard]] std::string cells(int r, int c, int n) const {
        return row(r).substr(static_cast<std::size_t>(c), static_cast<std::size_t>(n));
    }
    // The keyword row the selection bar is on (-1: none).
    [[nodiscard]] int bar_row(int column) {
        for (int r = 1; r < 24; ++r) {
            if (attribute(r, column) == kivtop().config().attr_selection) return r;
        }
        return -1;
    }
};

TEST_F(KeywordMenuScenario, OpensFirstAndGivesTheScreenBack) {
    boot_words();
    const auto before = video_bytes();
    hot_key();
    EXPECT_EQ(cells(24, 37, 43).substr(1, 41), "ENTER:pick ESC:quit F1,F2:keyword F3:text");
    EXPECT_EQ(cells(0, 37 + (43 - 9) / 2, 9), "words.KIV");
    EXPECT_EQ(cells(1, 38, 8), "embedded");
    EXPECT_EQ(cells(8, 38, 4), "zero");
    EXPECT_EQ(character(5, 37), frame_character);
    EXPECT_EQ(character(5, 79), frame_character);
    EXPECT_EQ(bar_row(40), 1);
    const auto open = video_bytes();
    for (std::size_t cell = 0; cell < open.size() / 2; ++cell) {
        if (cell % 80 >= 37) continue;
        ASSERT_EQ(open[2 * cell], before[2 * cell]) << cell;
        ASSERT_EQ(open[2 * cell + 1], before[2 * cell + 1]) << cell;
    }
    press(esc);
    EXPECT_EQ(video_bytes(), before);
}

TEST_F(KeywordMenuScenario, WideFileWindow) {
    boot_words("/W60");
    hot_key();
    EXPECT_EQ(character(3, 18), frame_character);
    EXPECT_EQ(cells(3, 19, 5), "PRINT");
    EXPECT_EQ(cells(24, 19 + (60 - 41) / 2, 41), "ENTER:pick ESC:quit F1,F2:keyword F3:text");
    EXPECT_EQ(bar_row(70), 1);
    press(esc);
}

TEST_F(KeywordMenuScenario, EnterOpensTheEntryAndBackspaceComesBack) {
    boot_words();
    hot_key();
    press(down);
    press(down);
    EXPECT_EQ(bar_row(40), 3);
    press(enter);
    EXPECT_NE(screen_text().find(" PRINT "), std::string::npos) << screen_text();
    EXPECT_NE(screen_text().find("Prints a value."), std::string::npos);
    press(backspace); // the viewer's BKSP: the Keyword Menu again, on the same keyword
    EXPECT_EQ(bar_row(40), 3);
    press(esc);
    EXPECT_EQ(kivtop().state().menu_cursor, 2);
}

TEST_F(KeywordMenuScenario, KeywordLookupWithTheNearestOffer) {
    boot_words();
    hot_key();
    // "prin" finds the first keyword that begins with it.
    press(f1);
    type("prin");
    press(enter);
    EXPECT_EQ(bar_row(40), 3);
    const struct {
        const char* typed;
        const char* row1; // the offer, or blanks
        const char* row2;
        int bar; // after ENTER in the box
    } cases[] = {
        // Nothing begins with zzz: zero is offered, and taken.
        {"zzz", " Nearest was [zero]", " Press ENTER to use nearest. Press any other key not to.", 8},
        // No word character and no keyword shares one: no offer, nothing moves.
        {"%%%", "                   ", "  Press any key.", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        press(f1);
        type(c.typed);
        press(enter);
        EXPECT_EQ(cells(0, 0, 18), std::string(" No help for [") + c.typed + "]");
        EXPECT_EQ(cells(1, 0, static_cast<int>(std::strlen(c.row1))), c.row1);
        EXPECT_EQ(cells(2, 0, static_cast<int>(std::strlen(c.row2))), c.row2);
        press(enter);
        EXPECT_EQ(bar_row(40), c.bar);
        EXPECT_EQ(cells(0, 37 + (43 - 9) / 2, 9), "words.KIV") << "the box's region is back";
    }
    press(esc);
}

TEST_F(KeywordMenuScenario, PhraseSearchAndFullTextScan) {
    boot_words();
    hot_key();
    press(f2);
    type("LINE");
    press(enter);
    EXPECT_EQ(bar_row(40), 2); // newline
    press(f2);
    press(enter);              // the phrase is offered again
    EXPECT_EQ(bar_row(40), 5); // printline
    press(f2);
    press(enter);
    EXPECT_NE(row(0).find("No help for [LINE] before end. Press any key."), std::string::npos) << row(0);
    press(space);
    // F3: the scan runs on from the cursor to the entry with the text and
    // opens it with the match marked.
    press(f3);
    type("needle");
    press(enter, 0, 8);
    EXPECT_NE(screen_text().find(" zero "), std::string::npos) << screen_text();
    const std::size_t at = row(1).find("needle");
    ASSERT_NE(at, std::string::npos) << row(1);
    for (std::size_t c = at; c < at + 6; ++c) EXPECT_NE(attribute(1, static_cast<int>(c)) & 0x80, 0) << c;
    EXPECT_EQ(attribute(1, static_cast<int>(at) - 1) & 0x80, 0);
    press(esc);
}

} // namespace
} // namespace kiv::test
