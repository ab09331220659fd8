// kivmerge through the real command on help files: the order of equal
// keywords, shared blocks written once, the maximum keyword length rule,
// special lines byte for byte, the output's title and variant, and every
// failure leaving neither output nor index files behind.
#include "tests/merge/merge_fixture.hpp"

#include <functional>
#include <set>

using namespace merge_test;

namespace {

Model simple(std::vector<std::pair<std::string, std::vector<Line>>> entries) {
    Model m;
    for (auto& [keyword, lines] : entries) {
        // The keyword must be added before its block: blocks.size() is then the index the block is
        // about to get, 0 for the first entry and 1 for the second.
        m.keywords.push_back({keyword, m.blocks.size(), 0, false});
        m.blocks.push_back(std::move(lines));
    }
    return m;
}

} // namespace

// Case and a leading dash don't count in the order, so print, -Print, PRINT and print are all
// equal. Both entries of input 1 must come before both of input 2.
TEST_F(MergeTest, EqualKeywordsKeepInputOneFirst) {
    put("a.kiv", simple({{"print", {text("print from one")}},
                         {"-Print", {text("dash print from one")}},
                         {"zebra", {text("stripes")}}}));
    put("b.kiv", simple({{"PRINT", {text("print from two")}},
                         {"apple", {text("fruit")}},
                         {"print", {text("second print of two")}}}));
    const Outcome r = run("a b out");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("KIVMERGE 3.01 - Help File Merge Utility\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nAnalyzing input file 1 (3 keywords)\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nAnalyzing input file 2 (3 keywords)\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nClassifying characters for compression"), std::string::npos);
    EXPECT_NE(r.out.find("\nWriting output for 6 keywords\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nA.KIV and B.KIV merged into OUT.KIV"), std::string::npos);
    EXPECT_EQ(r.err, "");
    const ReadFile out = read_help(dir / "OUT.KIV");
    expect_merged(read_help(dir / "a.kiv"), read_help(dir / "b.kiv"), out);
    std::vector<std::string> texts;
    for (const auto& e : out.entries) texts.push_back(e.lines.at(0).text);
    // The order is spelled out here because expect_merged takes its expectation from the inputs as
    // read. "fruit" leads although apple is given second in input 2, so the entries must be in
    // keyword order by then.
    const std::vector<std::string> want = {"fruit",          "print from one",      "dash print from one",
                                           "print from two", "second print of two", "stripes"};
    EXPECT_EQ(texts, want);
    // files() walks TMP as well, so an index file left there would show up. The inputs keep their
    // lower-case names while the output gets an upper-case one.
    EXPECT_EQ(files(), (std::vector<std::string>{"OUT.KIV", "a.kiv", "b.kiv"}));
}

TEST_F(MergeTest, SharedBlocksAreWrittenOnce) {
    Model a;
    a.blocks = {{text("shared by three"), text("second line"), text("third line")},
                {text("embedded host"), text("more"), graphics("PIC.PCX", 18, "cap"), text("end")}};
    a.keywords = {{"alpha", 0, 0, false},
                  {"beta", 0, 0, false},
                  {"gamma", 0, 0, false},
                  {"host", 1, 0, true},
                  {"inner", 1, 2, true}};
    Model b;
    // The second block has no lines at all. An empty block must still be written and get a pointer
    // of its own.
    b.blocks = {{text("other")}, {}};
    b.keywords = {{"beta", 0, 0, false}, {"delta", 0, 0, false}, {"nothing", 1, 0, false}};
    put("a.kiv", a);
    put("b.kiv", b);
    const Outcome r = run("a b out");
    ASSERT_EQ(r.status, 0) << r.out;
    const ReadFile out = read_help(dir / "OUT.KIV");
    expect_merged(read_help(dir / "a.kiv"), read_help(dir / "b.kiv"), out);
    // beta occurs in both inputs and the later one replaces the earlier in this map, so only
    // keywords that occur once are looked up below.
    std::map<std::string, const ReadEntry*> by;
    for (const auto& e : out.entries) by[e.keyword] = &e;
    EXPECT_EQ(by["alpha"]->text_pointer, by["gamma"]->text_pointer);
    EXPECT_EQ(by["inner"]->start_line, 2);
    // The low 15 bits count the lines of the whole block, 4 here, not the 2 left from inner's
    // start line. The high bit goes with the flag set on the keyword.
    EXPECT_EQ(by["inner"]->line_word, 0x8000 + 4);
    EXPECT_EQ(by["inner"]->text_pointer, by["host"]->text_pointer);
    EXPECT_EQ(by["nothing"]->lines.size(), 0u);
    // Four distinct blocks and nothing else after the reserved space.
    std::set<std::uint32_t> pointers;
    std::uint64_t end = 0;
    for (const auto& e : out.entries) {
        pointers.insert(e.text_pointer);
        // This adds four bytes and one per line, but no text bytes, so it reaches the end of the
        // file only for a block without text. That is the block of "nothing", which also sorts
        // last.
        end = std::max<std::uint64_t>(end, e.text_pointer + 4u + (e.line_word & 0x7FFFu));
    }
    // Eight entries, but two blocks from each input.
    EXPECT_EQ(pointers.size(), 4u);
    EXPECT_EQ(fs::file_size(dir / "OUT.KIV"), end);
}

TEST_F(MergeTest, MaximumKeywordLengthTakesTheLarger) {
    struct Case {
        std::uint8_t first, second, output;
    };
    // Zero is not simply the smallest value: it ranks above 41 and below 50. So 41 with 0 gives 0,
    // while 50 with 0 gives 50.
    const Case cases[] = {{0, 60, 60}, {0, 0, 0}, {50, 0, 50}, {41, 0, 0}, {70, 45, 70}, {45, 76, 76}};
    for (const auto& c : cases) {
        Model a = simple({{"one", {text("x")}}});
        Model b = simple({{"two", {text("y")}}});
        a.max_keyword_length = c.first;
        b.max_keyword_length = c.second;
        put("a.kiv", a);
        put("b.kiv", b);
        const Outcome r = run("a b out");
        // OUT.KIV from the previous round is still there and must be replaced. Without this check
        // a failed run would leave the old file to be read as the new result.
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_help(dir / "OUT.KIV").title.max_keyword_length, c.output)
            << int(c.first) << " " << int(c.second);
    }
}

TEST_F(MergeTest, SpecialLinesComeThroughUnchangedAndUncounted) {
    // The graphics caption and the note are full of 'Q', which the text
    // lines never use: it must not reach the new tables.
    Model a;
    a.blocks = {{text("plain words here"), graphics("SCREEN.PCX", 16, std::string(200, 'Q')),
                 notes(std::string(75, 'Q')), text("after")}};
    a.keywords = {{"pictures", 0, 0, true}};
    a.title = "First title";
    Model b = simple({{"words", {text("more plain words"), notes("")}}});
    b.title = "Second";
    put("a.kiv", a);
    put("b.kiv", b);
    ASSERT_EQ(run("a b out").status, 0);
    const ReadFile in_a = read_help(dir / "a.kiv");
    const ReadFile out = read_help(dir / "OUT.KIV");
    expect_merged(in_a, read_help(dir / "b.kiv"), out);
    // The raw bytes are compared with the model itself, so a change made alike in reading both
    // files can't hide.
    EXPECT_EQ(out.entries[0].lines[1].raw, a.blocks[0][1].raw);
    EXPECT_EQ(out.entries[0].lines[2].raw, a.blocks[0][2].raw);
    // The expected tables are built from the three text lines alone. Counting the caption and the
    // note would add 275 'Q' and make it the most frequent character.
    kiv::CharCounts counts{};
    for (const char* t : {"plain words here", "after", "more plain words"}) kiv::count_line(counts, t);
    const kiv::NibbleTables want = kiv::build_tables(counts);
    EXPECT_EQ(out.header.tables.table_a, want.table_a);
    EXPECT_EQ(out.header.tables.table_b, want.table_b);
    // Shows that input 1 really carried a title, which gives meaning to the all-zero title
    // expect_merged demands of the output.
    EXPECT_EQ(in_a.title.title_text(), "First title");
}

TEST_F(MergeTest, RestrictedInputsGiveAFullOutput) {
    Model a = simple({{"one", {text("first")}}, {"three", {text("third")}}});
    Model b = simple({{"two", {text("second")}}});
    // Both inputs carry the other variant, yet the output must start with '0' and read as a normal
    // file.
    a.variant = b.variant = '!';
    put("a.kiv", a);
    put("b.kiv", b);
    ASSERT_EQ(run("a b out").status, 0);
    const auto bytes = read_bytes(dir / "OUT.KIV");
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "0KIV");
    // The low byte of the keyword count, which follows the four signature bytes: two entries plus
    // one.
    EXPECT_EQ(bytes[4], 3);
    expect_merged(read_help(dir / "a.kiv"), read_help(dir / "b.kiv"), read_help(dir / "OUT.KIV"));
}

TEST_F(MergeTest, AskedNamesAndPrompts) {
    put("first.kiv", simple({{"one", {text("1")}}}));
    put("second.kiv", simple({{"two", {text("2")}}}));
    Outcome r = run("", "first\nsecond\nmerged\n");
    ASSERT_EQ(r.status, 0) << r.out;
    // The prompts stand directly one after another because the answers come from a pipe and are
    // not echoed.
    EXPECT_NE(r.out.find("First input file (no ext):Second input file (no ext):Output file (no ext):"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(dir / "MERGED.KIV"));
    // A name given as an argument is not asked for, so the input holds only the two remaining
    // answers.
    r = run("first", "second\nboth\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("First input file"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "BOTH.KIV"));
}

TEST_F(MergeTest, RefusedNamesAndInputs) {
    put("a.kiv", simple({{"one", {text("1")}}}));
    put("b.kiv", simple({{"two", {text("2")}}}));
    put("empty.kiv", Model{});
    std::ofstream(dir / "junk.kiv") << "1KIV and more bytes than a header needs, but not a help file";
    std::ofstream(dir / "tiny.kiv") << "0K";
    // A directory with the output's name makes opening it fail. files() leaves directories out, so
    // it doesn't appear in the lists compared below.
    fs::create_directories(dir / "OUTDIR.KIV");
    const std::string long_name(76, 'n');
    struct Case {
        std::string args;
        std::string message;
    };
    // "./b" names input 2 in another spelling and must still be recognised. The single quotes keep
    // the shell from eating the backslashes. The name that is too long is reported as typed,
    // without upper case or extension.
    const Case cases[] = {
        {"missing b out", "Cannot open first input file MISSING.KIV"},
        {"a missing out", "Cannot open second input file MISSING.KIV"},
        {"junk b out", "JUNK.KIV not a Kivdoc file"},
        {"a tiny out", "TINY.KIV not a Kivdoc file"},
        {"a b A", "Output file A.KIV is one of the input files"},
        {"a b ./b", "Output file ./B.KIV is one of the input files"},
        {"a b nodir/out", "Cannot open output file NODIR/OUT.KIV"},
        {"a b outdir", "Cannot open output file OUTDIR.KIV"},
        {"a b 'C:\\proc\\out'", "Cannot open output file C:\\PROC\\OUT.KIV"},
        {"a b " + long_name, "File name too long: " + long_name},
        {"a empty out", "\nAt least one empty input file - no merge done"},
        {"empty b out", "\nAt least one empty input file - no merge done"},
    };
    // Taken once, after all inputs exist, since no case may add or remove a file.
    const auto before = files();
    const auto a_bytes = read_bytes(dir / "a.kiv");
    const auto b_bytes = read_bytes(dir / "b.kiv");
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.out.find(c.message + "\n"), std::string::npos) << c.args << ": " << r.out;
        EXPECT_EQ(files(), before) << c.args;
    }
    // Matters most for the cases that name an input as the output: it must be refused before it is
    // opened for writing.
    EXPECT_EQ(read_bytes(dir / "a.kiv"), a_bytes);
    EXPECT_EQ(read_bytes(dir / "b.kiv"), b_bytes);
}

TEST_F(MergeTest, DamagedInputsGiveAMessageAndNoOutput) {
    Model good;
    good.blocks = {{text("line one"), text("line two"), text("line three")}};
    good.keywords = {{"alpha", 0, 0, false}, {"beta", 0, 0, false}};
    const std::vector<std::uint8_t> sound = build(good);
    put("b.kiv", simple({{"other", {text("fine")}}}));
    // Offsets in the sound file: entries at 38 and 50, keyword records at 62.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    // Entries are 12 bytes: keyword offset at 0, text pointer at 4, line word at 8, low byte
    // first. Offset 38 + 4 + 3 is thus the top byte of the first text pointer, and a cut at 45
    // falls inside the first entry.
    const Case cases[] = {
        {"cut in the text", [](auto& f) { f.resize(f.size() - 10); }},
        {"cut in the index", [](auto& f) { f.resize(45); }},
        {"count too large", [](auto& f) { f[4] = 200; }},
        {"text pointer outside", [](auto& f) { f[38 + 4 + 3] = 0x7F; }},
        {"1201 lines",
         [](auto& f) {
             // Low byte 0xB1 and high byte 0x04 make 0x04B1, which is 1201, in the second entry's
             // line word.
             f[38 + 12 + 8] = 0xB1;
             f[38 + 12 + 9] = 0x04;
         }},
        {"keyword record too long", [](auto& f) { f[62] = 90; }},
        {"keyword record of length 1", [](auto& f) { f[62] = 1; }},
        {"keyword offset outside", [](auto& f) { f[38 + 3] = 0x40; }},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh copy, so the faults don't add up.
        auto bytes = sound;
        c.damage(bytes);
        write_bytes(dir / "a.kiv", bytes);
        // Taken after a.kiv is written, because in the first round that file doesn't exist before.
        const auto before = files();
        const Outcome r = run("a b out");
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_NE(r.out.find("A.KIV is damaged"), std::string::npos) << c.what << ": " << r.out;
        EXPECT_EQ(files(), before) << c.what;
    }
}

TEST_F(MergeTest, GrowingLinesLoseTheirTail) {
    // 500 'q' are one-nibble characters in input 1 (250 bytes) but literals
    // under the merged tables, where thirty other characters are far more
    // frequent: only 127 fit in 255 bytes, the rest of the line is dropped.
    Model a = simple({{"grow", {text(std::string(500, 'q'))}}});
    std::vector<Line> many;
    const std::string others = "ABCDEFGHIJKLMNOPRSTUVWXYZ01234";
    std::string eight;
    for (int i = 0; i < 8; ++i) eight += others;
    // Each of the thirty characters occurs 8 times in a line of 240 and 560 times in the 70 lines,
    // against 500 for 'q'.
    for (int i = 0; i < 70; ++i) many.push_back(text(eight));
    Model b = simple({{"common", many}});
    put("a.kiv", a);
    put("b.kiv", b);
    ASSERT_EQ(run("a b out").status, 0);
    const ReadFile out = read_help(dir / "OUT.KIV");
    // expect_merged can't be used here, as it wants every line unchanged. "common" sorts before
    // "grow", so input 2's entry comes first.
    ASSERT_EQ(out.entries.size(), 2u);
    EXPECT_EQ(out.entries[1].keyword, "grow");
    // At two bytes for each literal 127 characters take 254 bytes, and one more would need 256.
    EXPECT_EQ(out.entries[1].lines.at(0).text, std::string(127, 'q'));
    // Only the line that outgrows the limit is shortened; the 70 lines of the other entry come
    // through whole.
    EXPECT_EQ(out.entries[0].lines, many);
}
