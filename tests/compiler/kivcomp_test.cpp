// The real kivcomp command on small sources: the command line and its edge
// cases, the files a run leaves behind, and what the help file holds
// (checked through the format library's reader).
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "format/collation.hpp"
#include "format/help_reader.hpp"
#include "tests/compiler/help_dump.hpp"

namespace kiv {
namespace {

using test::Scratch;
using Files = std::vector<std::string>;

// A missing file reads as an empty string, so a comparison with expected bytes fails without an
// exception.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream s;
    s << file.rdbuf();
    return s.str();
}

// Source lines joined with CR LF, as a DOS editor writes them.
std::string crlf(const std::vector<std::string>& lines) {
    // The last line gets its CR LF too, and an empty list gives an empty source.
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

const std::string banner = "\r\nKIVCOMP V3.02 - Help File Compiler\r\n";

// The banner and the usage text belong to the console channel, so standard output has to stay
// empty even though the run fails.
TEST(KivcompCommand, NoArgumentsPrintsBannerAndUsage) {
    Scratch s;
    const auto run = s.kivcomp({});
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.console.starts_with(banner + "\r\nUsage:\r\n       KIVCOMP <filename> [<options>]"));
    EXPECT_TRUE(contains(run.console,
                         "\r\n         /Wnn - set maximum keyword length to nn"
                         "\r\n                nn is a number between 41 and 76"
                         "\r\nAn output file named <filename>.KIV will be created"));
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(s.files(), Files{});
}

TEST(KivcompCommand, OptionProblems) {
    struct Row {
        std::vector<std::string> args;
        std::string out;
        // Whether the usage text follows on the console. Only the unrecognized options ask for it.
        bool usage;
    };
    const std::string w_message = "\nPROBLEM: /w option must specify a keyword size between 41 and 76\n";
    const std::string h_message = "\nPROBLEM: Keyword length (/w) must be 41 for KIVDOC compatibility (/h)\n";
    // 40 and 77 lie just outside the range 41 to 76. The last two rows fix which of two problems
    // is told: the one that comes first on the command line. The clash of /H with /W50 is found in
    // either order.
    const std::vector<Row> rows = {
        {{"HELP", "/w40"}, w_message, false},
        {{"HELP", "/W77"}, w_message, false},
        {{"HELP", "/Wabc"}, w_message, false},
        {{"HELP", "/W-50"}, w_message, false},
        {{"HELP", "/H", "/W50"}, h_message, false},
        {{"HELP", "/W50", "/H"}, h_message, false},
        {{"HELP", "-A"}, "\nPROBLEM: Unrecognized option: -A\n", true},
        {{"HELP", "/X"}, "\nPROBLEM: Unrecognized option: /X\n", true},
        {{"HELP", "/"}, "\nPROBLEM: Unrecognized option: /\n", true},
        {{"HELP", "/A", "/Q", "/W10"}, "\nPROBLEM: Unrecognized option: /Q\n", true},
        {{"HELP", "/W10", "/Q"}, w_message, false},
    };
    for (const Row& r : rows) {
        Scratch s;
        // The source itself would compile, so the options are the only reason for the run to fail.
        // The file list at the end shows that no output was begun.
        s.write("help.src", crlf({"*k", "text"}));
        const auto run = s.kivcomp(r.args);
        EXPECT_EQ(run.out, r.out) << r.args[1];
        EXPECT_EQ(contains(run.console, "\r\nUsage:"), r.usage) << r.args[1];
        EXPECT_TRUE(contains(run.console, "\a")) << r.args[1];
        EXPECT_NE(run.status, 0) << r.args[1];
        EXPECT_EQ(s.files(), Files{"help.src"}) << r.args[1];
    }
}

TEST(KivcompCommand, FormatOptionsLastOneWins) {
    struct Row {
        std::vector<std::string> args;
        std::string expecting;
        bool compiles;
    };
    // The character after the S picks the version: /s6 is read as V4.0 and /s5x as V5.0, the rest
    // being ignored. With /S and /a, or /S and /P5, the later option decides. Plain text still
    // compiles under /p, but /P5 demands a document prefix.
    const std::vector<Row> rows = {
        {{"help"}, "\nExpecting plain ASCII format input\n", true},
        {{"help", "/S", "/a"}, "\nExpecting plain ASCII format input\n", true},
        {{"help", "/s"}, "\nExpecting WORDSTARtm V4.0 format input\n", true},
        {{"help", "/s6"}, "\nExpecting WORDSTARtm V4.0 format input\n", true},
        {{"help", "/s5x"}, "\nExpecting WORDSTARtm V5.0 format input\n", true},
        {{"help", "/S", "/P5"}, "\nExpecting WORDPERFECTtm V5.0 format input\n", false},
        {{"help", "/p"}, "\nExpecting WORDPERFECTtm V4.2 format input\n", true},
    };
    for (const Row& r : rows) {
        Scratch s;
        s.write("help.src", crlf({"*k", "text"}));
        const auto run = s.kivcomp(r.args);
        EXPECT_TRUE(run.out.starts_with(r.expecting)) << r.args.back() << ": " << run.out;
        EXPECT_EQ(run.status == 0, r.compiles) << r.args.back();
        if (r.compiles) {
            // The output name is the argument as typed plus ".KIV" in upper case.
            EXPECT_EQ(s.files(), (Files{"help.KIV", "help.src"}));
        } else {
            // A plain text source has no WordPerfect 5.0 prefix.
            EXPECT_TRUE(contains(run.out, "PROBLEM: Input file is not a WORDPERFECTtm V5.0 document\n")) << run.out;
            EXPECT_EQ(s.files(), Files{"help.src"});
        }
    }
}

TEST(KivcompCommand, MissingSourceAndNoKeywordsLeaveNothingNew) {
    {
        Scratch s;
        const auto run = s.kivcomp({"HELP"});
        // The message adds .SRC to the name as typed, and nothing is created.
        EXPECT_EQ(run.out, "\nPROBLEM: Could not find input file HELP.SRC\n");
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(s.files(), Files{});
    }
    // One source has text and a comment but no keyword, the other is empty. Both must end in the
    // same fatal error.
    for (const std::string& source : {crlf({"just text", "!a comment"}), std::string()}) {
        Scratch s;
        s.write("help.src", source);
        s.write("help.kiv", "an older help file");
        // TMP is relative to the work folder, where kivcomp runs, so a temporary left behind would
        // show up in this folder.
        std::filesystem::create_directory(s.work() / "tmp");
        const auto run = s.kivcomp({"help"}, "", "TMP=tmp");
        EXPECT_TRUE(contains(run.out, "\nFATAL ERROR: No keywords found\n")) << run.out;
        EXPECT_NE(run.status, 0);
        // The earlier help file stays as it was, and no temporary is left.
        EXPECT_EQ(s.files(), (Files{"help.kiv", "help.src", "tmp"}));
        EXPECT_EQ(read_file(s.work() / "help.kiv"), "an older help file");
        EXPECT_TRUE(std::filesystem::is_empty(s.work() / "tmp"));
    }
}

// HELP has to find help.src and also take over the existing help.kiv. A case-sensitive file system
// would otherwise end up with a third file, HELP.KIV, beside the old one.
TEST(KivcompCommand, NamesResolveWithoutCase) {
    Scratch s;
    s.write("help.src", crlf({"*k", "text"}));
    s.write("help.kiv", "old");
    const auto run = s.kivcomp({"HELP"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(s.files(), (Files{"help.kiv", "help.src"}));
    // The dump reads back as a help file, which proves that the three bytes "old" were replaced.
    EXPECT_TRUE(contains(test::dump_help_file(s.work() / "help.kiv"), "[k] block 0 lines 1"));
    EXPECT_TRUE(contains(run.console, "\r\nKIVCOMP complete for file HELP"));
    EXPECT_TRUE(contains(run.out, "\nMaximum number of keywords = 100000\n"));
}

TEST(KivcompCommand, MixedSourceGolden) {
    Scratch s;
    // Each directive appears at least once. Two keyword lines in a row, as *Print and *PRINT or
    // *Alpha and :Beta pic, share one block, while *Delta straight after &Gamma still gets its
    // own. Comment lines and the rejected ?7 line do not count as lines of a block.
    s.write("help.src", crlf({
                            "Leading text",
                            "!comment",
                            "more leading text",
                            "*Print",
                            "*PRINT",
                            "The \\2print\\2 command.",
                            "%print embedded",
                            "Second \\1line",
                            "]Notes here",
                            "?13 (100,40) LOGO.PIC \"The logo\"",
                            "?7 BAD.PIC",
                            "!a comment",
                            "*Alpha",
                            ":Beta pic",
                            "alpha line\\1",
                            "&Gamma",
                            "*Delta",
                        }));
    const auto run = s.kivcomp({"help"});
    EXPECT_EQ(run.status, 0);
    // The mode 7 error names "print embedded", the latest keyword before the line, although the
    // line belongs to the block begun by *Print. It costs only that line: the run goes on and the
    // status stays 0.
    EXPECT_EQ(run.out,
              "\nExpecting plain ASCII format input\n"
              "\nMaximum number of keywords = 100000\n"
              "\nWARNING: Text precedes first keyword\n"
              "\nERROR after keyword print embedded\n"
              "-->Only graphics modes 4,5,6,13,14,16,18,19 and 20 supported\n?7 BAD.PIC\n"
              "\nWARNING: Possible duplicate:[Print][PRINT]\n");
    // Entries are in index order but blocks are numbered in source order, so Alpha is listed first
    // with block 1. "print embedded" starts at 1 because one text line of its block precedes it.
    // The two entries with no text still own blocks, with 0 lines.
    EXPECT_EQ(test::dump_help_file(s.work() / "help.KIV"),
              "variant 0 keywords 7 max_keyword_length 0\n"
              "[Alpha] block 1 lines 1 start 0\n"
              "[Beta pic] block 1 lines 1 graphics start 0\n"
              "[Delta] block 3 lines 0 start 0\n"
              "[Gamma] block 2 lines 0 graphics start 0\n"
              "[Print] block 0 lines 4 start 0\n"
              "[PRINT] block 0 lines 4 start 0\n"
              "[print embedded] block 0 lines 4 start 1\n"
              "block 0\n"
              "  | The <B>print<B> command.\n"
              "  | Second <U>line\n"
              "  ] Notes here\n"
              "  ? 13:LOGO.PIC(100,40) \"The logo\"\n"
              "block 1\n"
              "  | <U>alpha line\n"
              "block 2\n"
              "block 3\n");
    // The bells of the diagnostics come in between.
    EXPECT_TRUE(run.console.starts_with(banner + "\a\rKeyword:Print\r\rKeyword:PRINT\r")) << run.console;
    // 79 spaces between two CRs wipe the progress line, so that the next message does not run into
    // the remains of a longer keyword.
    EXPECT_TRUE(contains(run.console, "\r" + std::string(79, ' ') + "\r\nWriting output file for 7 keywords\r\n"));
    EXPECT_TRUE(contains(run.console,
                         "\r 0\r 3\r 5\r 6\rInstalling text pointers\r\nSorting keywords"
                         "\r\nWriting keywords\a\r\nKIVCOMP complete for file help"))
        << run.console;
}

TEST(KivcompCommand, CompatibilityModeAndKeywordLength) {
    // Under /h only the star line is a directive here. The other four lines, which would otherwise
    // be a graphics line, a note and two keywords, must come through as plain text of the single
    // keyword.
    const std::string source = crlf({"*k", "?13 A.PIC", "]notes", "&not a keyword", ":nor this"});
    {
        Scratch s;
        s.write("help.src", source);
        ASSERT_EQ(s.kivcomp({"help", "/h"}).status, 0);
        EXPECT_EQ(test::dump_help_file(s.work() / "help.KIV"),
                  "variant ! keywords 1 max_keyword_length 0\n"
                  "[k] block 0 lines 4 start 0\n"
                  "block 0\n  | ?13 A.PIC\n  | ]notes\n  | &not a keyword\n  | :nor this\n");
    }
    {
        Scratch s;
        // 80 characters against a limit of 76: the warning shows the whole keyword, the index
        // keeps the first 76. 76 is also the largest value /W accepts, and it is recorded in the
        // title block, which holds 0 without the option.
        s.write("help.src", crlf({"*" + std::string(80, 'w'), "x"}));
        const auto run = s.kivcomp({"help", "/W76"});
        ASSERT_EQ(run.status, 0);
        EXPECT_TRUE(contains(run.out, "WARNING: Keyword longer than 76 chars:" + std::string(80, 'w')));
        EXPECT_EQ(test::dump_help_file(s.work() / "help.KIV"),
                  "variant 0 keywords 1 max_keyword_length 76\n"
                  "[" +
                      std::string(76, 'w') + "] block 0 lines 1 start 0\nblock 0\n  | x\n");
    }
}

TEST(KivcompCommand, TheTwelveHundredLineRules) {
    std::vector<std::string> lines = {"*big"};
    for (int i = 0; i < 1250; ++i) {
        lines.push_back("line " + std::to_string(i));
        if (i == 2) lines.push_back("%early");
        if (i == 1210) lines.push_back("%too late");
    }
    lines.push_back("*after");
    lines.push_back("after text");
    Scratch s;
    s.write("help.src", crlf(lines));
    const auto run = s.kivcomp({"help"});
    ASSERT_EQ(run.status, 0);
    const std::string once = "\nWARNING after keyword early\n-->More than 1200 lines of help - text truncated\n";
    EXPECT_TRUE(contains(run.out, once));
    // Equal first and last positions mean a single occurrence: 50 lines are dropped, but the
    // warning is given once per block.
    EXPECT_EQ(run.out.find(once), run.out.rfind(once));
    EXPECT_TRUE(contains(
        run.out, "\nWARNING after keyword early\n-->Embedded keyword in text beyond 1200 line limit: %too late\n"));

    HelpReader reader;
    ASSERT_EQ(reader.open(s.work() / "help.KIV"), FormatError::none);
    // big, early and after. The keyword past the limit gets a warning and no index entry.
    ASSERT_EQ(reader.keyword_count(), 3);
    std::vector<std::string> keywords;
    for (std::int32_t i = 0; i < 3; ++i) {
        KeywordEntry e;
        ASSERT_EQ(reader.read_entry(i, e), FormatError::none);
        std::string k;
        ASSERT_EQ(reader.read_keyword(e, k), FormatError::none);
        keywords.push_back(k);
        TextBlock block;
        ASSERT_EQ(reader.open_block(e, block), FormatError::none);
        HelpLine last;
        if (k == "after") {
            EXPECT_EQ(e.line_count(), 1);
            ASSERT_EQ(reader.read_line(block, 0, last), FormatError::none);
            EXPECT_EQ(last.text, "after text");
            continue;
        }
        // big and early share the block, and both report its full 1200 lines. The count of an
        // embedded keyword is not reduced by its start line.
        EXPECT_EQ(e.line_count(), 1200) << k;
        EXPECT_EQ(e.start_line, k == "early" ? 3 : 0);
        ASSERT_EQ(block.line_count(), 1200u);
        ASSERT_EQ(reader.read_line(block, 1199, last), FormatError::none);
        EXPECT_EQ(last.text, "line 1199");
    }
    // The index order is that of the collation, not of the source, where "after" came last.
    EXPECT_EQ(keywords, (std::vector<std::string>{"after", "big", "early"}));
}

// Compiles keywords in the given order; each entry's text names its keyword.
void check_sorted(const std::vector<std::string>& order) {
    // The function returns void because the ASSERT macros leave it with a plain return. After such
    // a failure the caller still goes on to its next order.
    std::vector<std::string> lines;
    for (const auto& k : order) {
        lines.push_back("*" + k);
        lines.push_back("text of " + k);
    }
    Scratch s;
    s.write("help.src", crlf(lines));
    const auto run = s.kivcomp({"help"});
    ASSERT_EQ(run.status, 0) << run.out;
    HelpReader reader;
    ASSERT_EQ(reader.open(s.work() / "help.KIV"), FormatError::none);
    ASSERT_EQ(reader.keyword_count(), static_cast<std::int32_t>(order.size()));
    std::string previous;
    std::vector<std::string> seen;
    for (std::int32_t i = 0; i < reader.keyword_count(); ++i) {
        KeywordEntry e;
        ASSERT_EQ(reader.read_entry(i, e), FormatError::none);
        std::string k;
        ASSERT_EQ(reader.read_keyword(e, k), FormatError::none);
        if (i > 0) {
            // Equal is allowed, since two different keywords may collate the same.
            EXPECT_LE(compare_keywords(previous, k), 0) << previous << " before " << k;
        }
        TextBlock block;
        ASSERT_EQ(reader.open_block(e, block), FormatError::none);
        HelpLine line;
        ASSERT_EQ(reader.read_line(block, 0, line), FormatError::none);
        // The text names its keyword, so an entry sorted into place with the text pointer of
        // another one is caught here.
        EXPECT_EQ(line.text, "text of " + k);
        previous = k;
        seen.push_back(k);
    }
    // Both lists are sorted by bytes only to compare their contents. This finds a keyword that was
    // lost, doubled or altered, which the order check above would let pass.
    std::vector<std::string> expected = order;
    std::sort(expected.begin(), expected.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
}

TEST(KivcompCommand, SortsAnyOrder) {
    std::vector<std::string> keywords;
    for (int i = 0; i < 700; ++i) {
        char name[32];
        // 37 and 1000 have no common factor, so the 700 names are all different. They are
        // scattered as well: i = 28 gives 1036, hence key00036.
        std::snprintf(name, sizeof name, "key%05d", i * 37 % 1000);
        keywords.push_back(name);
    }
    std::sort(keywords.begin(), keywords.end());
    check_sorted(keywords);
    std::reverse(keywords.begin(), keywords.end());
    check_sorted(keywords);
    // The fixed seed repeats the same shuffle from run to run, so a failure can be reproduced.
    std::mt19937 random(12345);
    std::shuffle(keywords.begin(), keywords.end(), random);
    check_sorted(keywords);
    // Two keywords in the wrong order and a single one are the smallest inputs for a sort.
    check_sorted({"b", "a"});
    check_sorted({"only"});
    // Collation, not byte order: case, leading punctuation, digits first.
    check_sorted({"zeta", "#define", "Alpha", "++", "9lives", "beta", "-Gamma", "\x98xx", "yy"});
}

TEST(KivcompCommand, CompressionTruncationWarning) {
    // 200 characters that each need a four-nibble code: 31 distinct
    // characters fill the tables, the 200 others are literals.
    std::string common;
    // Five of each letter in both copies of the line make the letters far more frequent than any
    // of the high characters, which occur at most twice each.
    for (char c = 'a'; c <= 'z'; ++c) common += std::string(5, c);
    common += "ABCDE";
    std::string literals;
    // The values run from 0x80 to 0xE3 and then start again, 100 different ones in all.
    for (int i = 0; i < 200; ++i) literals += static_cast<char>(0x80 + i % 100);
    Scratch s;
    s.write("help.src", crlf({"*k", common, common, literals + "zzz"}));
    const auto run = s.kivcomp({"help"});
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(contains(run.out, "\nWARNING: Compression truncation of following line in keyword [k]\n")) << run.out;
    HelpReader reader;
    ASSERT_EQ(reader.open(s.work() / "help.KIV"), FormatError::none);
    KeywordEntry e;
    ASSERT_EQ(reader.read_entry(0, e), FormatError::none);
    TextBlock block;
    ASSERT_EQ(reader.open_block(e, block), FormatError::none);
    ASSERT_EQ(block.line_count(), 3u);
    HelpLine line;
    ASSERT_EQ(reader.read_line(block, 2, line), FormatError::none);
    // 200 literals of four nibbles need 400 bytes, but a stored line ends at 255. Those 255 bytes
    // are 510 nibbles, room for 127 whole codes, which is why just the first 127 characters are
    // compared.
    EXPECT_EQ(line.raw.size(), 255u);
    EXPECT_EQ(line.text.substr(0, 127), literals.substr(0, 127));
}

TEST(KivcompCommand, DiskFullIsFatalAndLeavesNothingNew) {
    // A file size limit of 16 KB: many keywords fill the temporary file
    // first, few keywords with much text fill the help file.
    struct Row {
        int entries;
        int lines_per_entry;
        std::string message;
    };
    // 60 lines an entry stay well below the 1200 line limit, so no truncation gets in the way of
    // the write error.
    for (const Row& r : std::vector<Row>{{400, 2, "-->Write failure on temporary file\n"},
                                         {20, 60, "FATAL ERROR: Write error on output file\n"}}) {
        std::vector<std::string> lines;
        for (int i = 0; i < r.entries; ++i) {
            lines.push_back("*entry " + std::to_string(i));
            for (int j = 0; j < r.lines_per_entry; ++j)
                lines.push_back("Some text of entry " + std::to_string(i) + " line " + std::to_string(j));
        }
        // The failure is tried with and without an earlier help file. With one, its upper-case
        // name must be matched by the argument "help", and its content must survive.
        for (const bool earlier : {false, true}) {
            Scratch s;
            s.write("help.src", crlf(lines));
            if (earlier) s.write("HELP.KIV", "the help file of an earlier run");
            std::filesystem::create_directory(s.work() / "tmp");
            // The limit is set in the shell that starts kivcomp and is inherited. A write past it
            // also raises SIGXFSZ, which by default ends the process, so the expected message
            // appears only if kivcomp outlives the signal and sees the write fail.
            const auto run = s.kivcomp({"help"}, "ulimit -f 16;", "TMP=tmp");
            EXPECT_NE(run.status, 0);
            EXPECT_TRUE(contains(run.out, r.message)) << run.out;
            EXPECT_FALSE(contains(run.console, "KIVCOMP complete"));
            // Written in byte order, as files() sorts: upper case comes first.
            const Files left = earlier ? Files{"HELP.KIV", "help.src", "tmp"} : Files{"help.src", "tmp"};
            EXPECT_EQ(s.files(), left);
            if (earlier) {
                EXPECT_EQ(read_file(s.work() / "HELP.KIV"), "the help file of an earlier run");
            }
            EXPECT_TRUE(std::filesystem::is_empty(s.work() / "tmp"));
        }
    }
}

TEST(KivcompCommand, AReaderOfTheMessagesGoneFinishesTheFileAnyway) {
    // Standard output is a pipe whose reading end is closed, as when the
    // messages go to a pager that has been quit: writing them fails, and
    // the help file is still written whole.
    Scratch s;
    // The bare ?13 line names no picture and is left out of the block, so the dump at the end
    // shows one line.
    s.write("help.src", "*entry\r\n?13\r\ntext\r\n");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    posix_spawn_file_actions_t actions;
    // Scratch::kivcomp sends standard output to a file, so this test starts the program itself in
    // order to hand it the pipe.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, and the test runner may ignore SIGPIPE. Setting
    // it back to the default makes the case strict: kivcomp is killed at its first message unless
    // it deals with the signal itself.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const std::string program = std::string(KIV_BIN_DIR) + "/kivcomp";
    const std::string console = "KIV_CONSOLE=" + (s.work() / "console.txt").string();
    // posix_spawn wants pointers to non-const char but does not change the strings, so the casts
    // do no harm. Both strings must outlive the call.
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("help"), nullptr};
    char* envp[] = {const_cast<char*>(console.c_str()), nullptr};
    posix_spawn_file_actions_addchdir_np(&actions, s.work().c_str());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv, envp);
    ::close(ends[1]);
    // Released before the assertion, which would leave the test early if the start had failed.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Both parts are needed: a child ended by a signal has no exit status to look at.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(test::dump_help_file(s.work() / "help.KIV"),
              "variant 0 keywords 1 max_keyword_length 0\n[entry] block 0 lines 1 start 0\nblock 0\n  | text\n");
}

TEST(KivcompCommand, AnInterruptedRunLeavesTheEarlierHelpFile) {
    // Many warnings fill the pipe of standard output, which is read only
    // until the run has begun writing the help file; then SIGTERM.
    Scratch s;
    std::vector<std::string> lines{"*entry"};
    // The warnings hold the run in place. Once the test stops reading, the child blocks in a write
    // to the full pipe and cannot finish before the signal arrives.
    for (int i = 0; i < 3000; ++i) lines.push_back("?13 \\2PIC" + std::to_string(i % 10) + ".PCX");
    s.write("help.src", crlf(lines));
    s.write("help.KIV", "the help file of an earlier run");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    // The child gives up its copy of the reading end, so that the test holds the only one.
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addchdir_np(&actions, s.work().c_str());
    const std::string program = std::string(KIV_BIN_DIR) + "/kivcomp";
    const std::string console = "KIV_CONSOLE=" + (s.work() / "console.txt").string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("help"), nullptr};
    char* envp[] = {const_cast<char*>(console.c_str()), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp);
    ::close(ends[1]);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    // The keyword count is said just after the help file's temporary is made.
    std::string said;
    char buffer[256];
    // The phrase may be split between two reads, so the search is made in all the text gathered so
    // far and not in the latest piece.
    while (!contains(said, "Maximum number of keywords")) {
        const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
        // The test has closed its own writing end, so a child that ends early gives 0 here. The
        // loop then stops and the assertion below shows what was said, where it would otherwise
        // wait forever.
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_TRUE(contains(said, "Maximum number of keywords")) << said;
    ::kill(child, SIGTERM);
    int status = 0;
    // The reading end is closed only after this wait. Closing it earlier would make the blocked
    // write fail, and the child might then end for that reason and not by SIGTERM.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ends[0]);
    // The process must die of the signal itself. If it catches SIGTERM to remove its temporary, it
    // has to end by the same signal afterwards, not by an ordinary exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // console.txt is listed because this test puts the console channel in the work folder. Any
    // other name here would be a temporary left behind.
    EXPECT_EQ(s.files(), (Files{"console.txt", "help.KIV", "help.src"}));
    EXPECT_EQ(read_file(s.work() / "help.KIV"), "the help file of an earlier run");
}

TEST(KivcompCommand, WordStarSourceWithHiddenDirectives) {
    Scratch s;
    // 0xE4 is "d" with the high bit set and 0x8D 0x0A ends the line, so the first line closes with
    // "word". The .pa line and the hidden comment add no text. The literal is split after \x02
    // because the "b" of "bold" would otherwise be read as another hex digit.
    s.write("help.src",
            "..*Printing\r\n.pa\r\nThe \x02"
            "bold\x02 wor\xE4\x8D\x0Asecond line\r\n..!hidden comment\r\n\x1A");
    const auto run = s.kivcomp({"help", "/S"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(test::dump_help_file(s.work() / "help.KIV"),
              "variant 0 keywords 1 max_keyword_length 0\n"
              "[Printing] block 0 lines 2 start 0\n"
              "block 0\n  | The <B>bold<B> word\n  | second line\n");
}

TEST(KivcompCommand, RealWordStarDocumentsCompile) {
    const std::filesystem::path corpus = std::filesystem::path(KIV_CORPUS) / "wordstar";
    // The documents are optional: without the folder the test is reported as skipped, not as
    // failed.
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    for (const char* name : {"SAMPLE.WS", "NEST.WS", "vtcap11.ws", "xlmzs193.ws"}) {
        Scratch s;
        // The added first line supplies a keyword. Without one, a document that has none would end
        // in the "No keywords found" error.
        s.write("doc.src", "..*document\r\n" + read_file(corpus / name));
        const auto run = s.kivcomp({"doc", "/S"});
        ASSERT_EQ(run.status, 0) << name << run.out;
        const std::string dump = test::dump_help_file(s.work() / "doc.KIV");
        EXPECT_TRUE(dump.starts_with("variant 0 keywords 1")) << dump;
        EXPECT_FALSE(contains(dump, "error:")) << dump;
    }
}

TEST(KivcompCommand, TooManyKeywordsIsFatal) {
    // One keyword more than the 100000 the compiler takes.
    std::string source;
    // The <= gives 100001 keywords, k0 to k100000. The message names k99999, the last one
    // accepted, and not the one that went over the limit.
    for (int i = 0; i <= 100000; ++i) source += "*k" + std::to_string(i) + "\r\n";
    Scratch s;
    s.write("help.src", source);
    const auto run = s.kivcomp({"help"});
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(contains(run.out, "\nFATAL ERROR after keyword k99999\n-->Too many keywords\n")) << run.out;
    EXPECT_EQ(s.files(), Files{"help.src"});
}

TEST(KivcompCommand, OneThreadAndManyWriteTheSameFile) {
    // Enough entries for many batches in every stage, with synonyms,
    // embedded keywords, open toggles across lines, notes, graphics lines,
    // an over-long line and a line that loses characters in compression.
    std::vector<std::string> lines = {"Before the first keyword"};
    std::uint32_t seed = 99;
    // A small generator of our own, whose unsigned arithmetic wraps at 32 bits, gives the same
    // source on every platform. The low 8 bits are dropped because they repeat after short periods
    // in generators of this kind.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    for (int e = 0; e < 3000; ++e) {
        // 3000 draws from 5000 numbers make repeated keywords practically certain, so the order
        // among equal keywords is tested too.
        lines.push_back("*entry " + std::to_string(next() % 5000));
        if (next() % 7 == 0) lines.push_back("*synonym " + std::to_string(e));
        const int count = 3 + static_cast<int>(next() % 20);
        for (int l = 0; l < count; ++l) {
            std::string text = "line " + std::to_string(l) + " of entry " + std::to_string(e);
            // Half of the twelve values, 6 to 11, leave a plain line. Case 0 leaves bold open at
            // the end of its line, and case 3 builds its keyword from entry and line number so
            // that it is unique.
            switch (next() % 12) {
            case 0: text += " \\2bold"; break;
            case 1: text = "]note " + std::to_string(e); break;
            case 2: text = "?13 (1,2) P" + std::to_string(e % 50) + ".PCX \"pic\""; break;
            case 3: text = "%embedded " + std::to_string(e) + "_" + std::to_string(l); break;
            case 4: text += " \\1under\\1 \\x1b"; break;
            case 5: text = "!comment"; break;
            default: break;
            }
            lines.push_back(text);
        }
    }
    lines.push_back("*long");
    // 400 characters go over the limit of 255 processed characters, which brings up the second
    // warning checked below.
    lines.push_back(std::string(400, 'w'));
    std::string literals;
    // Yields \x80, \x91, \xA2 and so on, 16 different values in turn, with i = 8 giving \x88. The
    // line has 800 characters in the source but stands for 200, so it passes the 255 limit and is
    // cut by the compression instead.
    for (int i = 0; i < 200; ++i)
        literals += "\\x" + std::string(1, "89ABCDEF"[i % 8]) + std::string(1, "0123456789ABCDEF"[i % 16]);
    lines.push_back(literals);
    const std::string source = crlf(lines);
    // Guards the test itself: if the generator is changed and the source shrinks, there may be too
    // little work to share out among threads.
    ASSERT_GT(source.size(), 300000u);

    std::string first_file;
    std::string first_out;
    for (const char* threads : {"KIV_THREADS=1", "KIV_THREADS=0"}) {
        Scratch s;
        s.write("help.src", source);
        const auto run = s.kivcomp({"help"}, "", threads);
        ASSERT_EQ(run.status, 0) << threads << run.out;
        const std::string file = read_file(s.work() / "help.KIV");
        EXPECT_FALSE(contains(test::dump_help_file(s.work() / "help.KIV"), "error:"));
        // The first round, with one thread, supplies the reference. A compiled help file is not
        // empty, so the later round goes to the comparison.
        if (first_file.empty()) {
            first_file = file;
            first_out = run.out;
            EXPECT_TRUE(contains(run.out, "Compression truncation")) << run.out;
            EXPECT_TRUE(contains(run.out, "Following line truncated to 255 processed characters")) << run.out;
        } else {
            // Compared inside EXPECT_TRUE so that a difference does not print two whole binary
            // files.
            EXPECT_TRUE(file == first_file) << "the help files differ";
            // The messages must match in order as well, however the work was divided.
            EXPECT_EQ(run.out, first_out);
        }
    }
}

TEST(KivcompCommand, SegmentsReadSideBySideWriteTheSameFile) {
    // A plain ASCII source is read in parts on several threads in both
    // passes. Tiny parts put seams everywhere: inside CR LF pairs, after
    // bare CRs and LFs, in text before the first keyword, where toggles are
    // left open across lines, at synonyms and embedded keywords (records
    // that start no block), and before a Ctrl-Z that ends the input early.
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back("before any keyword " + std::to_string(i) + " \\2 \\3x");
    std::uint32_t seed = 5;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    for (int e = 0; e < 400; ++e) {
        // With 400 entries drawn from 700 numbers, repeated keywords are to be expected, some as &
        // and some as * lines.
        lines.push_back((next() % 9 == 0 ? "&entry " : "*entry ") + std::to_string(next() % 700));
        if (next() % 6 == 0) lines.push_back("*also " + std::to_string(e));
        // Between 0 and 8 lines. An entry with none puts two keyword lines next to each other.
        for (int l = static_cast<int>(next() % 9); l > 0; --l) {
            std::string text = "text " + std::to_string(l);
            switch (next() % 8) {
            case 0: text += " \\2open"; break;
            case 1: text += " \\1a\\1 \\x1b"; break;
            case 2: text = "%embedded " + std::to_string(e) + "_" + std::to_string(l); break;
            case 3: text = "]note"; break;
            case 4: text = "   "; break;
            default: break;
            }
            lines.push_back(text);
        }
    }
    struct Case {
        const char* name;
        std::vector<std::string> ends; // line ends, taken in turn
        bool ctrl_z;
    };
    for (const Case& c : {Case{"CR LF", {"\r\n"}, false}, Case{"LF", {"\n"}, false}, Case{"CR", {"\r"}, false},
                          Case{"mixed", {"\r\n", "\r", "\n", "\r\n\r"}, false}, Case{"Ctrl-Z", {"\r\n"}, true}}) {
        std::string source;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            source += lines[i] + c.ends[i % c.ends.size()];
            // The Ctrl-Z falls in the middle of the source, so all later lines must be ignored
            // along with the keyword placed right behind it.
            if (c.ctrl_z && i == lines.size() / 2) source += "tail\x1A*after the end\r\nnever read\r\n";
        }
        std::string first_file;
        std::string first_out;
        // The first setting gives the reference file and messages. The others change the part size
        // and the group size, down to 61 bytes and a single record, and must not change a byte of
        // either.
        for (const char* environment : {"KIV_THREADS=0", "KIV_SEGMENT_BYTES=61 KIV_GROUP_RECORDS=1",
                                        "KIV_SEGMENT_BYTES=1000 KIV_GROUP_RECORDS=3", "KIV_GROUP_RECORDS=17"}) {
            Scratch s;
            s.write("help.src", source);
            const auto run = s.kivcomp({"help"}, "", environment);
            ASSERT_EQ(run.status, 0) << c.name << " " << environment << run.out;
            const std::string file = read_file(s.work() / "help.KIV");
            if (first_file.empty()) {
                first_file = file;
                first_out = run.out;
                EXPECT_TRUE(contains(run.out, "Text precedes first keyword")) << c.name;
                // Only the Ctrl-Z source contains this text, as a keyword behind the end mark. If
                // it shows up in the dump, reading went on too far.
                EXPECT_EQ(contains(test::dump_help_file(s.work() / "help.KIV"), "after the end"), false) << c.name;
            } else {
                EXPECT_TRUE(file == first_file) << c.name << " " << environment << ": the help files differ";
                EXPECT_EQ(run.out, first_out) << c.name << " " << environment;
            }
        }
    }
}

TEST(KivcompCommand, TheManualCompilesCleanly) {
    Scratch s;
    s.write("manual.src", read_file(std::filesystem::path(KIV_SOURCE_DIR) / "docs" / "manual.src"));
    const auto run = s.kivcomp({"manual"});
    ASSERT_EQ(run.status, 0);
    // The status does not settle this, since a run with warnings or with an "ERROR after keyword"
    // message can still end with 0. The search for "ERROR" also covers "FATAL ERROR".
    EXPECT_FALSE(contains(run.out, "WARNING")) << run.out;
    EXPECT_FALSE(contains(run.out, "ERROR")) << run.out;
    const std::string dump = test::dump_help_file(s.work() / "manual.KIV");
    // A known keyword in the dump shows that the index holds the manual's own entries.
    EXPECT_TRUE(contains(dump, "[kivcomp] block")) << dump;
    EXPECT_FALSE(contains(dump, "error:")) << dump;
}

} // namespace
} // namespace kiv
