// The utilities on help files made by the real compiler: synonyms,
// embedded keywords, notes lines with and without text, graphics lines, a
// restricted '!' file, a 60-character keyword under /W60, and compiled
// files cut short at several points.
#include "tests/tools/tool_fixture.hpp"

#include "format/help_reader.hpp"

namespace kiv::test {
namespace {

// Keywords sort as: another, embedded, print, printf, zeta.
const std::string source =
    "! a comment line\n"
    "*printf\n"
    "*print\n"
    "Formatted output.\n"
    "]my first note\n"
    "]\n"
    "?13 (100,40) LOGO.PCX \"The logo\"\n"
    "?4 A.PCX 6 B.PCX\n"
    "Second text line.\n"
    "%embedded\n"
    "]note under the embedded keyword\n"
    "After the embedded keyword.\n"
    "*zeta\n"
    "No notes here.\n"
    "?13 ONLY.PCX\n"
    "*another\n"
    "]x\n";

std::string padded(const std::string& k) {
    return k + std::string(k.size() < 41 ? 41 - k.size() : 0, ' ') + "\n";
}

class CompiledFiles : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        if (!fs::exists(fs::path(KIV_BIN_DIR) / "kivcomp")) {
            GTEST_SKIP() << "kivcomp is not built";
        }
    }
    // Compiles name.src in the test directory, detached from any terminal
    // so the compiler's console output stays out of the test log.
    void compile(const std::string& name, const std::string& text, const std::string& options = "") {
        write_text(dir_ / (name + ".src"), text);
        const std::string line = "cd '" + dir_.string() + "' && setsid -w '" + std::string(KIV_BIN_DIR) + "/kivcomp' " +
                                 name + " " + options + " </dev/null >/dev/null 2>&1";
        ASSERT_EQ(run_command(line).status, 0) << "kivcomp " << name << " " << options;
        ASSERT_TRUE(fs::exists(dir_ / (name + ".KIV")));
    }
};

TEST_F(CompiledFiles, ListsKeywordsInCollationOrder) {
    compile("help", source);
    const auto r = run("kivlist", "help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "       5\n" + padded("another") + padded("embedded") + padded("print") + padded("printf") +
                         padded("zeta"));
}

TEST_F(CompiledFiles, ListsNotesUnderOwnersAndSynonyms) {
    compile("help", source);
    const auto r = run("kivnotes", "help");
    EXPECT_EQ(r.status, 0);
    // print and printf share the block; the embedded keyword's note is
    // listed under them; graphics lines never appear; zeta has no notes.
    const std::string block = "]my first note\n]\n]note under the embedded keyword\n";
    EXPECT_EQ(r.out, "*another\n]x\n*print\n" + block + "*printf\n" + block);
    EXPECT_EQ(r.err, "");
}

TEST_F(CompiledFiles, RestrictedFile) {
    compile("plain", "*one\nText ?13 not graphics\n]not a note either\n*two\nMore.\n", "/H");
    EXPECT_EQ(read_bytes(dir_ / "plain.KIV")[0], '!');
    auto r = run("kivlist", "plain");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "       2\n" + padded("one") + padded("two"));
    r = run("kivnotes", "plain");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "PLAIN.KIV is not an appropriate .KIV file\n");
    r = run("kivtitle", "plain", "Restricted\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(run("kivtitle", "plain", "\n").out.find("  Current title:[Restricted]\n") != std::string::npos, true);
}

TEST_F(CompiledFiles, SixtyCharacterKeywordWithW60) {
    // The long keyword sorts last, so the title lies behind its record.
    const std::string long_keyword = "zz" + std::string(58, 'y');
    compile("wide", "*alpha\nText.\n*" + long_keyword + "\n]note\n", "/W60");
    auto r = run("kivlist", "wide");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "       2\n" + padded("alpha") + long_keyword + "\n");
    r = run("kivnotes", "wide");
    EXPECT_EQ(r.out, "*" + long_keyword + "\n]note\n");
    r = run("kivtitle", "wide", "Wide keywords\n");
    EXPECT_EQ(r.status, 0);
    HelpReader reader;
    ASSERT_EQ(reader.open(dir_ / "wide.KIV"), FormatError::none);
    TitleBlock title;
    ASSERT_EQ(reader.read_title_block(title), FormatError::none);
    EXPECT_EQ(title.title_text(), "Wide keywords");
    EXPECT_EQ(title.max_keyword_length, 60); // the byte behind the title area is untouched
}

TEST_F(CompiledFiles, TitleReadsBackEverywhere) {
    compile("help", source);
    const auto list = run("kivlist", "help");
    const auto notes = run("kivnotes", "help");
    auto r = run("kivtitle", "help", "The manual\n");
    EXPECT_NE(r.out.find("  Current title:[]\n"), std::string::npos);
    EXPECT_EQ(run("kivlist", "help").out, list.out);
    EXPECT_EQ(run("kivnotes", "help").out, notes.out);
    r = run("kivtitle", "", "help\nSecond\n");
    EXPECT_NE(r.out.find("  Current title:[The manual]\n"), std::string::npos) << r.out;
}

TEST_F(CompiledFiles, TruncatedFilesThroughEveryCommand) {
    compile("help", source);
    const Bytes sound = read_bytes(dir_ / "help.KIV");
    HelpReader reader;
    ASSERT_EQ(reader.open(dir_ / "help.KIV"), FormatError::none);
    std::uint64_t title = 0;
    ASSERT_EQ(reader.find_title_offset(title), FormatError::none);
    reader.close();
    const std::size_t strings = 38 + 12 * 5;
    const std::size_t cuts[] = {3,
                                37,
                                50,
                                strings,
                                strings + 5,
                                static_cast<std::size_t>(title) - 1,
                                static_cast<std::size_t>(title) + 10,
                                static_cast<std::size_t>(title) + 60,
                                sound.size() - 1};
    for (const std::size_t size : cuts) {
        const Bytes cut(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(size));
        write_bytes(dir_ / "cut.KIV", cut);
        // The lister reads nothing behind the keyword records.
        const auto list = run("kivlist", "cut");
        if (size < title) {
            EXPECT_NE(list.status, 0) << size;
            EXPECT_EQ(list.out, "") << size;
            EXPECT_NE(list.err.find("cut.KIV"), std::string::npos) << size << ": " << list.err;
        } else {
            EXPECT_EQ(list.status, 0) << size;
        }
        // The notes lister reads every block, the last one at the very end.
        const auto notes = run("kivnotes", "cut");
        EXPECT_NE(notes.status, 0) << size;
        EXPECT_EQ(notes.out, "") << size;
        EXPECT_NE(notes.err.find("CUT.KIV"), std::string::npos) << size << ": " << notes.err;
        // The title setter needs everything up to the title block.
        const auto titled = run("kivtitle", "cut", "New\n");
        if (size < title + title_block_size) {
            EXPECT_NE(titled.status, 0) << size;
            EXPECT_NE(titled.err.find("cut.KIV"), std::string::npos) << size << ": " << titled.err;
            EXPECT_EQ(read_bytes(dir_ / "cut.KIV"), cut) << size;
        } else {
            EXPECT_EQ(titled.status, 0) << size;
        }
    }
}

} // namespace
} // namespace kiv::test
