// Keyword lookup, phrase search and text search over compiled help files:
// the prefix comparison by collation weights, the binary search with its
// step back to the first match, the nearest-keyword box (shown, cut to its
// region, restored), the phrase search's messages and the text search
// across attribute codes, captions and repeated matches.
#include "tests/viewer/reader_machine.hpp"

#include "format/collation.hpp"
#include "viewer/lookup.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace kiv::test {
namespace {

const std::string lookup_source =
    "*embedded\r\nFirst.\r\n"
    "*PRINT\r\nPrints.\r\n"
    "*printf\r\nFormats.\r\n"
    "*println\r\nEnds the line.\r\n"
    "*query\r\nAsks.\r\n"
    "*zero\r\nLast.\r\n";

class LookupTest : public ReaderMachine {
protected:
    void SetUp() override {
        ReaderMachine::SetUp();
        compile("words", lookup_source);
        use("words.kiv");
        ASSERT_EQ(help_.open("words.kiv"), HelpOpenResult::ok);
    }
    void input(std::string_view text) {
        std::fill(state_.keyword_input.begin(), state_.keyword_input.end(), '\0');
        std::memcpy(state_.keyword_input.data(), text.data(), std::min(text.size(), state_.keyword_input.size() - 1));
    }
    void search_for(std::string_view text) {
        std::fill(state_.search_text.begin(), state_.search_text.end(), '\0');
        std::memcpy(state_.search_text.data(), text.data(), text.size());
        state_.search_length = static_cast<std::uint16_t>(text.size());
    }
};

TEST(KeywordPrefix, CompareAndLengthByWeights) {
    const struct {
        std::string_view key, keyword;
        std::size_t n;
        int compare;
        std::size_t length;
    } cases[] = {
        {"print", "PRINT", 5, 0, 5},    {"print", "printf", 5, 0, 5}, // only n positions count
        {"printf", "PRINT", 6, 1, 5},                                 // the keyword's NUL weighs 0
        {"prin", "println", 4, 0, 4},   {"prx", "print", 3, 1, 2},    {"prx", "query", 3, -1, 0},
        {"print", "-Print", 5, 0, 5},                          // leading non-word characters skipped
        {"define", "#define", 6, 0, 6}, {"++", "++", 2, 0, 2}, // nothing but punctuation: taken whole
        {"%%%", "alpha", 3, -1, 0},     {"a", "", 1, 1, 0},           {"ab", "ab", 5, 0, 2}, // both end together
        {"\x84pfel", "apfel", 5, 0, 5}, // accented letters weigh as their base
        {"zzz", "zero", 3, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keyword_prefix_compare(c.key, c.keyword, c.n), c.compare) << c.key << " / " << c.keyword;
        EXPECT_EQ(keyword_prefix_length(c.key, c.keyword, c.n), c.length) << c.key << " / " << c.keyword;
    }
}

TEST_F(LookupTest, FindsTheFirstKeywordThatBeginsWithTheKey) {
    const struct {
        std::string_view typed;
        std::int32_t found;
    } cases[] = {
        {"print", 1},   {"printf ", 2}, {"#print", 1}, {"Prin", 1}, {"p", 1},
        {"PRINTLN", 3}, {"  query", 4}, {"e", 0},      {"zero", 5},
    };
    state_.quiet = true;
    for (const auto& c : cases) {
        input(c.typed);
        state_.keyword_index = -7;
        EXPECT_TRUE(lookup_keyword(fe_)) << c.typed;
        EXPECT_EQ(state_.keyword_index, c.found) << c.typed;
        EXPECT_TRUE(help_.help_load_keyword(c.found));
    }
}

TEST_F(LookupTest, QuietAndEmptyKeysShowNothing) {
    const auto before = screen_rows();
    state_.keyword_index = 3;
    for (const std::string_view typed : {"", "   "}) {
        input(typed);
        EXPECT_FALSE(lookup_keyword(fe_));
    }
    state_.quiet = true;
    input("prx");
    EXPECT_FALSE(lookup_keyword(fe_));
    EXPECT_EQ(state_.keyword_index, 3);
    EXPECT_EQ(screen_rows(), before);
}

TEST_F(LookupTest, NearestKeywordBox) {
    const struct {
        std::string_view typed;
        pc::KeyPress answer;
        std::string_view nearest; // empty: no offer
        std::int32_t candidate;
        bool found;
    } cases[] = {
        {"prx", pc::key(pc::scan::enter), "println", 3, true}, {"prx", pc::key(pc::scan::esc), "println", 3, false},
        {"zzz", pc::key(pc::scan::enter), "zero", 5, true},    {"aaa", pc::key(pc::scan::f1), "", 0, false},
        {"%%%", pc::key(pc::scan::enter), "", 0, false}, // no word character: the whole text, no offer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        shots_.clear();
        const auto before = screen_rows();
        input(c.typed);
        script({c.answer});
        EXPECT_EQ(lookup_keyword(fe_), c.found);
        EXPECT_EQ(state_.keyword_index, c.candidate);
        ASSERT_EQ(shots_.size(), 1u);
        const auto& box = shots_[0];
        EXPECT_EQ(box[0].substr(0, 56), (" No help for [" + std::string(c.typed) + "]").append(56, ' ').substr(0, 56));
        if (c.nearest.empty()) {
            EXPECT_EQ(box[1].substr(0, 56), std::string(56, ' '));
            EXPECT_EQ(box[2].substr(0, 16), "  Press any key.");
        } else {
            EXPECT_EQ(box[1].substr(0, 14 + c.nearest.size() + 1), " Nearest was [" + std::string(c.nearest) + "]");
            EXPECT_EQ(box[2].substr(0, 56), " Press ENTER to use nearest. Press any other key not to.");
        }
        for (int r = 0; r < 3; ++r) EXPECT_EQ(box[r].substr(56), before[r].substr(56)); // outside the box: untouched
        EXPECT_EQ(screen_rows(), before);                                               // restored
    }
}

TEST_F(LookupTest, ALongKeyStaysInsideTheBox) {
    const auto before = screen_rows();
    const std::string typed = "prx" + std::string(76, 'q');
    input(typed);
    script({pc::key(pc::scan::esc)});
    EXPECT_FALSE(lookup_keyword(fe_));
    ASSERT_EQ(shots_.size(), 1u);
    EXPECT_EQ(shots_[0][0].substr(0, 56), " No help for [" + typed.substr(0, 42));
    EXPECT_EQ(shots_[0][0].substr(56), before[0].substr(56));
    EXPECT_EQ(screen_rows(), before);
}

TEST_F(LookupTest, PhraseSearchFromTheMenuCursor) {
    compile("phrases", "*alpha\r\na\r\n*newline\r\nb\r\n*printline\r\nc\r\n*zebra\r\nd\r\n");
    ASSERT_EQ(help_.open("phrases.kiv"), HelpOpenResult::ok);
    std::strcpy(state_.key_phrase.data(), "LINE");
    state_.menu_cursor = 0;
    ASSERT_TRUE(phrase_search(fe_));
    EXPECT_EQ(state_.keyword_index, 1);
    state_.menu_cursor = 1;
    ASSERT_TRUE(phrase_search(fe_));
    EXPECT_EQ(state_.keyword_index, 2);
    state_.menu_cursor = 2;
    script({pc::key(pc::scan::space)});
    EXPECT_FALSE(phrase_search(fe_));
    ASSERT_EQ(shots_.size(), 1u);
    EXPECT_EQ(shots_[0][0].substr(0, 46), " No help for [LINE] before end. Press any key.");
    EXPECT_EQ(state_.keyword_index, 2);
    // The keyword's leading characters count here; an empty phrase finds nothing.
    std::strcpy(state_.key_phrase.data(), "lph");
    state_.menu_cursor = -1;
    ASSERT_TRUE(phrase_search(fe_));
    EXPECT_EQ(state_.keyword_index, 0);
    state_.key_phrase.fill('\0');
    EXPECT_FALSE(phrase_search(fe_));
}

TEST_F(LookupTest, TextSearchAcrossCodesCaptionsAndAgain) {
    compile("texts",
            "*entry\r\n"
            "?13 PIC.PCX \"A bold caption\"\r\n"
            "plain bo\\2ld\\2 text and BOLD\r\n"
            "nothing here\r\n"
            "\\1\\2bold\\2\\1 again\r\n");
    ASSERT_EQ(help_.open("texts.kiv"), HelpOpenResult::ok);
    ASSERT_TRUE(help_.help_load_keyword(0));
    ASSERT_TRUE(help_.help_read_directory());
    search_for("bold");
    state_.search_again = false;
    const struct {
        std::int32_t line;
        std::uint16_t raw_offset, column;
    } matches[] = {{0, 3, 2}, {1, 6, 6}, {1, 22, 20}, {3, 2, 0}};
    for (const auto& m : matches) {
        ASSERT_TRUE(text_search(fe_)) << m.line;
        EXPECT_TRUE(state_.search_again);
        EXPECT_EQ(state_.match.line, m.line);
        EXPECT_EQ(state_.match.raw_offset, m.raw_offset);
        EXPECT_EQ(state_.match.column, m.column);
        EXPECT_EQ(state_.match.length, 4);
        state_.marked = state_.match; // the viewer marks it; F4 goes on after it
    }
    EXPECT_FALSE(text_search(fe_));
    EXPECT_TRUE(state_.search_again);
    // A new search starts at line 0 again; a text longer than every line finds nothing.
    state_.search_again = false;
    search_for("NOTHING");
    ASSERT_TRUE(text_search(fe_));
    EXPECT_EQ(state_.match.line, 2);
    state_.search_again = false;
    search_for(std::string(41, 'x'));
    EXPECT_FALSE(text_search(fe_));
}

// Lines are skipped undecoded when their stored bytes hold no code of the
// text's rarest character: a character coded by a literal or a two-nibble
// code must be found at every nibble position it can start at.
TEST_F(LookupTest, TextSearchFindsRareCharactersAtEveryNibbleAlignment) {
    // Thirty-three characters more frequent than q, Q, z, j: those four
    // are stored as literals.
    std::string source = "*filler\r\n";
    for (int i = 0; i < 40; ++i) source += "abcdefghiklmnoprstuvwy0123456789 abcdefghiklmnoprstuvwy0123456789\r\n";
    source += "*rare\r\n";
    for (int k = 0; k < 8; ++k) {
        std::string prefix;
        for (int p = 0; p < k; ++p) prefix += p % 3 == 2 ? 'w' : ' '; // one- and two-nibble codes mixed
        source += prefix + "some text\r\n" + prefix + "a Quiz at " + std::to_string(k) + "\r\n";
    }
    compile("rare", source);
    ASSERT_EQ(help_.open("rare.kiv"), HelpOpenResult::ok);
    ASSERT_TRUE(help_.help_load_keyword(1));
    ASSERT_EQ(help_.keyword(), "rare");
    ASSERT_TRUE(help_.help_read_directory());
    search_for("QUIZ");
    state_.search_again = false;
    for (int k = 0; k < 8; ++k) {
        ASSERT_TRUE(text_search(fe_)) << k;
        EXPECT_EQ(state_.match.line, 2 * k + 1);
        EXPECT_EQ(state_.match.column, k + 2);
        state_.marked = state_.match;
    }
    EXPECT_FALSE(text_search(fe_));
}

// Random lines over a skewed alphabet, so that characters of all three
// code classes occur; every search agrees with a plain search of the
// decoded lines.
TEST_F(LookupTest, TextSearchAgreesWithAPlainSearchOfTheDecodedLines) {
    std::mt19937 random(4711);
    const std::string alphabet = "eeeeeeeetttttaaaoooiinnssrrhhlldcumfpgwybvkxjqzEAT.,;:!?0123456789";
    std::vector<std::string> lines;
    std::string source = "*random\r\n";
    for (int i = 0; i < 300; ++i) {
        std::string line = "x"; // a text line never starts with '*' or '!'
        const std::size_t n = random() % 70;
        for (std::size_t c = 0; c < n; ++c) line += alphabet[random() % alphabet.size()];
        lines.push_back(line);
        source += line + "\r\n";
    }
    compile("random", source);
    ASSERT_EQ(help_.open("random.kiv"), HelpOpenResult::ok);
    ASSERT_TRUE(help_.help_load_keyword(0));
    ASSERT_TRUE(help_.help_read_directory());
    ASSERT_EQ(help_.line_count(), lines.size());
    const auto same = [](char a, char b) { return keyword_weight(a) == keyword_weight(b); };
    for (int round = 0; round < 200; ++round) {
        // A piece of some line, or a random text that may be nowhere.
        std::string needle;
        const std::string& from = lines[random() % lines.size()];
        if (round % 4 != 3 && from.size() > 1) {
            const std::size_t at = random() % (from.size() - 1);
            needle = from.substr(at, 1 + random() % std::min<std::size_t>(6, from.size() - at));
        } else {
            for (int c = 0; c < 3; ++c) needle += alphabet[random() % alphabet.size()];
        }
        std::int32_t expected_line = -1;
        std::size_t expected_at = 0;
        for (std::size_t l = 0; l < lines.size() && expected_line < 0; ++l) {
            const auto hit = std::search(lines[l].begin(), lines[l].end(), needle.begin(), needle.end(), same);
            if (hit != lines[l].end()) {
                expected_line = static_cast<std::int32_t>(l);
                expected_at = static_cast<std::size_t>(hit - lines[l].begin());
            }
        }
        search_for(needle);
        state_.search_again = false;
        const bool found = text_search(fe_);
        ASSERT_EQ(found, expected_line >= 0) << needle;
        if (found) {
            EXPECT_EQ(state_.match.line, expected_line) << needle;
            EXPECT_EQ(state_.match.column, expected_at) << needle;
        }
    }
}

// Many small entries, in a file order unlike their keywords', so that the
// reader takes each whole into its text window and the search looks it
// over at once: every search agrees with a plain search of the entry's
// lines, graphics captions among them.
TEST_F(LookupTest, TextSearchInSmallEntriesAgreesWithAPlainSearch) {
    std::mt19937 random(1234);
    const std::string alphabet = "eeeeeeeetttttaaaoooiinnssrrhhlldcumfpgwybvkxjqzEAT.,;:!?0123456789";
    const auto pick = [&](std::size_t most) {
        std::string s;
        for (std::size_t c = 0, n = random() % most; c < n; ++c) s += alphabet[random() % alphabet.size()];
        return s;
    };
    constexpr int entries = 60; // keyword i names entry 13 i mod 60 (37 e mod 60 names entry e)
    std::vector<std::vector<std::string>> texts(entries); // what the search sees of each line
    std::string source;
    for (int e = 0; e < entries; ++e) {
        source += "*k" + std::to_string(100 + e * 37 % entries) + "\r\n";
        const int n = 1 + static_cast<int>(random() % 12);
        for (int l = 0; l < n; ++l) {
            if (e % 5 == 0 && l == n / 2) {
                const std::string caption = "c" + pick(20);
                source += "?13 (10,20) PIC1.PCX \"" + caption + "\"\r\n";
                texts[e].push_back(caption);
            } else {
                const std::string line = "x" + pick(60); // a text line never starts with '*', '!' or '?'
                source += line + "\r\n";
                texts[e].push_back(line);
            }
        }
    }
    compile("small", source);
    ASSERT_EQ(help_.open("small.kiv"), HelpOpenResult::ok);
    const auto same = [](char a, char b) { return keyword_weight(a) == keyword_weight(b); };
    for (std::int32_t i = 0; i < entries; ++i) {
        const std::vector<std::string>& lines = texts[static_cast<std::size_t>(i * 13 % entries)];
        ASSERT_TRUE(help_.help_load_keyword(i));
        ASSERT_TRUE(help_.help_read_directory());
        ASSERT_EQ(help_.line_count(), lines.size());
        for (int round = 0; round < 8; ++round) {
            std::string needle;
            const std::string& from = lines[random() % lines.size()];
            if (round % 4 != 3 && from.size() > 1) {
                const std::size_t at = random() % (from.size() - 1);
                needle = from.substr(at, 1 + random() % std::min<std::size_t>(6, from.size() - at));
            } else {
                needle = "q" + pick(4);
            }
            std::int32_t expected_line = -1;
            std::size_t expected_at = 0;
            for (std::size_t l = 0; l < lines.size() && expected_line < 0; ++l) {
                const auto hit = std::search(lines[l].begin(), lines[l].end(), needle.begin(), needle.end(), same);
                if (hit != lines[l].end()) {
                    expected_line = static_cast<std::int32_t>(l);
                    expected_at = static_cast<std::size_t>(hit - lines[l].begin());
                }
            }
            search_for(needle);
            state_.search_again = false;
            const bool found = text_search(fe_);
            ASSERT_EQ(found, expected_line >= 0) << "keyword " << i << ": " << needle;
            if (found) {
                EXPECT_EQ(state_.match.line, expected_line) << needle;
                EXPECT_EQ(state_.match.column, expected_at) << needle;
            }
        }
    }
}

} // namespace
} // namespace kiv::test
