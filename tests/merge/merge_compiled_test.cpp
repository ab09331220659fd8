// kivmerge on help files compiled by the real kivcomp: synonyms, embedded
// keywords, special lines and /W and /H files, a round trip over two
// generated sources of thousands of keywords, and a full disk (a file size
// limit, and a small tmpfs where one can be mounted) leaving nothing behind.
#include "tests/merge/merge_fixture.hpp"

#include <fstream>
#include <random>
#include <set>

using namespace merge_test;

namespace {

class CompiledMergeTest : public MergeTest {
protected:
    // Compiles as MergeTest does and checks the help file is there.
    void compile(const std::string& name, const std::string& source, const std::string& options = "") {
        MergeTest::compile(name, source, options);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(fs::exists(dir / (name + ".KIV"))) << name;
    }
    ReadFile merged() { return read_help(dir / "OUT.KIV"); }
    void expect_round_trip() { expect_merged(read_help(dir / "one.KIV"), read_help(dir / "two.KIV"), merged()); }
};

// A source of `count` keywords: words with duplicates inside and across
// files, synonym groups, embedded keywords, graphics and notes lines, and
// characters of every code class.
std::string generated_source(unsigned seed, int count) {
    std::mt19937 rng(seed);
    auto pick = [&](std::uint32_t n) { return std::uint32_t(rng()) % n; };
    const char* words[] = {"print",  "open",   "close", "read", "write", "seek",  "file",  "line",
                           "window", "screen", "key",   "menu", "help",  "index", "block", "note"};
    const std::string extra = "0123456789.,;()-+=<>/#$~'[]{}|\x82\x8a\x94\x81\xe1\xb0";
    auto word = [&] { return std::string(words[pick(16)]); };
    auto keyword = [&] {
        std::string k = pick(5) == 0 ? "-" : "";
        k += word();
        if (pick(3) != 0) k += " " + std::to_string(pick(400));
        if (pick(7) == 0) k[0] = char(std::toupper(static_cast<unsigned char>(k[0])));
        return k;
    };
    auto text_line = [&] {
        std::string l = word();
        const std::uint32_t n = 2 + pick(10);
        for (std::uint32_t i = 0; i < n; ++i) {
            l += pick(4) == 0 ? std::string(1, extra[pick(std::uint32_t(extra.size()))]) : " ";
            l += word();
        }
        return l;
    };
    std::string s;
    int written = 0;
    while (written < count) {
        const std::uint32_t synonyms = pick(6) == 0 ? 1 + pick(3) : 0;
        for (std::uint32_t i = 0; i <= synonyms && written < count; ++i, ++written)
            s += (pick(10) == 0 ? "&" : "*") + keyword() + "\n";
        const std::uint32_t lines = pick(12);
        for (std::uint32_t i = 0; i < lines; ++i) {
            const std::uint32_t kind = pick(20);
            if (kind == 0 && written < count) {
                s += (pick(2) == 0 ? "%" : ":") + keyword() + "\n";
                ++written;
            } else if (kind == 1) {
                s += "?13 (" + std::to_string(pick(300)) + "," + std::to_string(pick(200)) + ") PIC" +
                     std::to_string(pick(50)) + ".PCX \"caption " + word() + "\"\n";
            } else if (kind == 2) {
                s += "]note " + word() + "\n";
            } else if (kind == 3) {
                s += "!a comment\n";
            } else {
                s += text_line() + "\n";
            }
        }
    }
    return s;
}

} // namespace

TEST_F(CompiledMergeTest, SynonymsEmbeddedKeywordsAndSpecialLines) {
    compile("one",
            "*print\nPrint from one\n"
            "*alpha\n*beta\n*gamma\nShared by three synonyms\nsecond line\n"
            "&host\nHost text\n%inner\nafter inner\n?13 (10,20) PIC.PCX \"a caption\"\n]a note\n:pic\nlast\n");
    compile("two", "*-Print\nPrint from two\n*PRINT\nyet another\n*delta\nD\n");
    const Outcome r = run("one two out");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_round_trip();
    const ReadFile out = merged();
    std::vector<std::string> keywords;
    std::map<std::string, const ReadEntry*> by;
    for (const auto& e : out.entries) {
        keywords.push_back(e.keyword);
        by[e.keyword] = &e;
    }
    const std::vector<std::string> want = {"alpha", "beta", "delta", "gamma",  "host",
                                           "inner", "pic",  "print", "-Print", "PRINT"};
    EXPECT_EQ(keywords, want);
    EXPECT_EQ(by["print"]->lines.at(0).text, "Print from one");
    EXPECT_EQ(by["alpha"]->text_pointer, by["beta"]->text_pointer);
    EXPECT_EQ(by["alpha"]->text_pointer, by["gamma"]->text_pointer);
    EXPECT_EQ(by["inner"]->start_line, 1);
    EXPECT_EQ(by["pic"]->start_line, 4);
    EXPECT_EQ(by["pic"]->line_word, 0x8000 + 5);
    EXPECT_EQ(by["inner"]->line_word & 0x7FFF, 5);
    EXPECT_EQ(by["inner"]->text_pointer, by["host"]->text_pointer);
    EXPECT_EQ(by["host"]->lines.at(2).kind, kiv::LineKind::graphics);
    EXPECT_EQ(by["host"]->lines.at(3).kind, kiv::LineKind::notes);
    std::set<std::uint32_t> blocks;
    for (const auto& e : out.entries) blocks.insert(e.text_pointer);
    EXPECT_EQ(blocks.size(), 6u);
}

TEST_F(CompiledMergeTest, KeywordLengthAndVariant) {
    struct Case {
        std::string first, second;
        std::uint8_t length;
    };
    const Case cases[] = {{"", "/W60", 60}, {"", "", 0}, {"/W50", "", 50}, {"/H", "/H", 0}, {"/W70", "/W45", 70}};
    for (const auto& c : cases) {
        compile("one", "*one\nfirst\n", c.first);
        compile("two", "*two\nsecond\n", c.second);
        if (c.first == "/H") {
            ASSERT_EQ(read_bytes(dir / "one.KIV").at(0), '!');
        }
        ASSERT_EQ(run("one two out").status, 0);
        const ReadFile out = merged();
        EXPECT_EQ(out.title.max_keyword_length, c.length) << c.first << " " << c.second;
        EXPECT_EQ(out.header.variant, '0');
        EXPECT_EQ(out.header.keyword_count, 2);
    }
}

TEST_F(CompiledMergeTest, RoundTripOfThousandsOfKeywords) {
    compile("one", generated_source(1, 4000));
    compile("two", generated_source(2, 3500));
    const Outcome r = run("one two out");
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0) << r.err;
    EXPECT_NE(r.out.find("\nWriting output for 7500 keywords\n"), std::string::npos);
    expect_round_trip();
    EXPECT_EQ(files().size(), 5u); // two sources, two inputs, the output
}

TEST_F(CompiledMergeTest, LongBlocksComeThroughWhole) {
    // Blocks whose lines reach kilobytes ahead of their directory, beside
    // short ones: the merge reads a block's lines in one piece or two.
    auto block = [](const std::string& keyword, int lines) {
        std::string s = "*" + keyword + "\n";
        for (int l = 0; l < lines; ++l)
            s += "line " + std::to_string(l) + " of " + keyword + ", with {braces} and \x82 too\n";
        return s;
    };
    // A line is about 42 bytes, so huge has some 46 KB of text and alpha a single line. Sorted,
    // the keywords of the two files interleave, which puts long blocks next to short ones in the
    // output.
    compile("one", block("alpha", 1) + block("long", 160) + block("omega", 2) + block("huge", 1100));
    compile("two", block("beta", 90) + block("gamma", 3) + block("longer", 400));
    const Outcome r = run("one two out");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_round_trip();
    const ReadFile out = merged();
    ASSERT_EQ(out.entries.size(), 7u);
    for (const auto& e : out.entries)
        if (e.keyword == "huge") {
            // The count is asserted first because back() on an empty vector is undefined. Lines
            // are numbered from 0, so the last of 1100 is 1099.
            ASSERT_EQ(e.lines.size(), 1100u);
            EXPECT_EQ(e.lines.back().text, "line 1099 of huge, with {braces} and \x82 too");
        }
}

TEST_F(CompiledMergeTest, AnOlderOutputIsReplacedWhole) {
    // The merge writes over an older file of the name where it stands:
    // one longer than the merge and one shorter end as the fresh merge.
    compile("one", generated_source(3, 300));
    compile("two", generated_source(4, 200));
    ASSERT_EQ(run("one two out").status, 0);
    const std::vector<std::uint8_t> fresh = read_bytes(dir / "OUT.KIV");
    ASSERT_GT(fresh.size(), 1000u);
    for (const std::size_t size : {fresh.size() * 3, fresh.size() / 2}) {
        {
            std::ofstream older(dir / "OUT.KIV", std::ios::binary | std::ios::trunc);
            older << std::string(size, '\xa5');
        }
        const Outcome r = run("one two out");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(read_bytes(dir / "OUT.KIV"), fresh) << size;
    }
}

TEST_F(CompiledMergeTest, FileSizeLimitLeavesNothingBehind) {
    // 1 KiB stops the reserved space, 100 KiB the text area's first
    // stretch, 600 KiB a later one, written while the merge goes on (40
    // topics keep the text maps under 1 KiB).
    const struct {
        int topics;
        const char* limit;
    } cases[] = {{40, "ulimit -f 1;"}, {40, "ulimit -f 100;"}, {160, "ulimit -f 600;"}};
    for (const auto& c : cases) {
        std::string big;
        for (int k = 0; k < c.topics; ++k) {
            big += "*topic " + std::to_string(k) + "\n";
            for (int l = 0; l < 150; ++l) big += "a line of help text number " + std::to_string(l) + " in topic\n";
        }
        compile("one", big);
        compile("two", big);
        const auto before = files();
        const Outcome r = run("one two out", "", c.limit);
        EXPECT_NE(r.status, 0) << c.limit;
        EXPECT_EQ(r.err, "File too large\n") << c.limit;
        EXPECT_EQ(files(), before) << c.limit;
    }
}

TEST_F(CompiledMergeTest, IndexFailuresLeaveNothingBehind) {
    // Over 42 blocks the text map's first leaf splits and writes past 1 KiB.
    std::string many;
    for (int k = 0; k < 100; ++k) many += "*entry " + std::to_string(k) + "\ntext " + std::to_string(k) + "\n";
    compile("one", many);
    compile("two", many);
    const auto before = files();
    Outcome r = run("one two out", "", "ulimit -f 1;");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("\nIndex 1 add failed\n"), std::string::npos) << r.out;
    EXPECT_EQ(files(), before);
    // A temporary directory nobody can create files in, not even root.
    r = run("one two out", "", "", "/proc");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("Index 1 creation failed\n"), std::string::npos) << r.out;
    EXPECT_EQ(files(), before);
    // Too few file handles for the second text map: index 1 goes too, and
    // the message follows the analysis line directly.
    bool reached = false;
    for (int handles = 8; handles < 40 && !reached; ++handles) {
        r = run("one two out", "", "ulimit -n " + std::to_string(handles) + ";");
        if (r.out.find("Index 2 creation failed") == std::string::npos) continue;
        reached = true;
        EXPECT_NE(r.out.find("(100 keywords)\nIndex 2 creation failed\n"), std::string::npos) << r.out;
        EXPECT_EQ(files(), before);
    }
    EXPECT_TRUE(reached);
    // Only the second map splits past 1 KiB: its add fails at the 43rd
    // block (42 fit a leaf), after the first pass went through, reported
    // after that entry's counter, though the second map is filled while
    // the first pass runs.
    std::string few;
    for (int k = 0; k < 20; ++k) few += "*few " + std::to_string(k) + "\ntext " + std::to_string(k) + "\n";
    compile("three", few);
    r = run("three two out", "", "ulimit -f 1;");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("Analyzing input file 2 (100 keywords)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r42\r43\nIndex 2 add failed\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\r44"), std::string::npos) << r.out;
    fs::remove(dir / "three.src");
    fs::remove(dir / "three.KIV");
    EXPECT_EQ(files(), before);
    // With TMP naming no directory the current one serves.
    r = run("one two out", "", "", dir / "no such directory");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(files().size(), before.size() + 1);
}

TEST_F(CompiledMergeTest, FullTmpfsLeavesNothingBehind) {
    std::string big;
    for (int k = 0; k < 30; ++k) {
        big += "*topic " + std::to_string(k) + "\n";
        for (int l = 0; l < 150; ++l) big += "a line of help text number " + std::to_string(l) + "\n";
    }
    compile("one", big);
    compile("two", big);
    fs::create_directories(dir / "small");
    // A private mount namespace: the tmpfs goes away with the shell.
    const std::string cmd = "cd " + quoted(dir.string()) +
                            " && unshare -m bash -c 'mount -t tmpfs -o size=64k tmpfs small || exit 99; "
                            "TMP=small " KIV_BIN_DIR
                            "/kivmerge one two small/out >stdout.txt 2>stderr.txt; "
                            "echo $? >status.txt; ls -A small >listing.txt' 2>/dev/null";
    if (kiv::test::run_command(cmd).status != 0 || !fs::exists(dir / "status.txt"))
        GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_NE(read_text(dir / "status.txt"), "0\n");
    EXPECT_EQ(read_text(dir / "stderr.txt"), "No space left on device\n");
    EXPECT_EQ(read_text(dir / "listing.txt"), "");
}
