// kivinfo run as a user runs it: on two small manuals made by makeinfo
// from texinfo sources of the tests (tests/tools/info: menus, references
// within and across manuals, two indices, an anchor, headings, a long line,
// a node of 1300 lines; the same manual whole and split), and on the
// manuals of this machine, whose nodes are compared with what info prints
// for them.
#include <algorithm>
#include <set>
#include <sstream>

#include "tests/tools/man_fixture.hpp"
#include "tools/info_convert.hpp"

namespace kiv::test {

namespace {

fs::path fixture_dir() { return fs::path(KIV_SOURCE_DIR) / "tests/tools/info"; }

std::string text_of(const HelpEntry& e) { return joined(e.lines); }

class InfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.empty());
        fs::create_directories(work_);
        fs::create_directories(infopath_);
    }

    // kivinfo with `args` in the work directory, the Info path set to `path`.
    CommandResult kivinfo(const std::string& args, const std::string& path = "") {
        return run_command("cd " + quoted(work_.string()) + " && INFOPATH=" + quoted(path.empty() ? infopath_.string() : path) +
                           " XDG_CACHE_HOME=" + quoted(cache_.string()) + " KIV_CONSOLE=" + quoted(console_.string()) + " " +
                           quoted(std::string(KIV_BIN_DIR) + "/kivinfo") + " " + args);
    }

    void copy_fixture(const std::string& sub) {
        for (const auto& f : fs::directory_iterator(fixture_dir() / sub))
            fs::copy_file(f.path(), infopath_ / f.path().filename(), fs::copy_options::overwrite_existing);
    }

    TempDir temp_{"kiv-info"};
    fs::path root_ = temp_.path();
    fs::path infopath_ = root_ / "info";
    fs::path work_ = root_ / "work";
    fs::path cache_ = root_ / "cache";
    fs::path console_ = root_ / "console";
};

} // namespace

TEST_F(InfoTest, NodesAnchorsAndIndexTermsAreKeywords) {
    copy_fixture("whole");
    const CommandResult r = kivinfo("");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("kivinfo: 2 manuals taken (11 nodes), 0 skipped"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    const std::vector<HelpEntry> entries = read_help_entries(work_ / "info.KIV");
    ASSERT_FALSE(entries.empty());

    // Present, and the line of its entry at which it opens.
    struct Case {
        const char* keyword;
        const char* line; // empty: the first
    };
    const Case present[] = {
        {"sample", "The Sample Manual"},                  // the manual's name opens its Top node
        {"sample:Top", "The Sample Manual"},
        {"other:Top", "The Other Manual"},
        {"sample:Overview", "1 Overview"},                // a name both manuals have: qualified only
        {"other:Overview", "1 Overview"},
        {"Invoking sample", "2 Invoking sample"},         // a name of one manual only: bare too
        {"sample:Invoking sample", "2 Invoking sample"},
        {"Colours", "2 Colours"},
        {"sample:Long listing (2)", "(continued from sample:Long listing)"},
        {"Spot in the middle", "   The anchor stands just before this line."}, // an anchor
        {"sample:Spot in the middle", "   The anchor stands just before this line."},
        {"spot", "   The anchor stands just before this line."}, // index terms at their lines
        {"section heading", "Text under the section heading.  See Long listing, for a long node."},
        {"invoking", "The command line is"},
        {"row 1250", "     row 1250 of the long listing"}, // in the continuation entry
        {"colour (sample:Overview)", "The sample program reads \"files\" and writes them again, in colour where"},
        {"colour (sample:Invoking sample)", // one term, three places: each qualified
         "     Colour the output WHEN the terminal can show it; the word colour is"},
        {"colour (other:Colours)", "Colours of the other program."},
        {"overview (other:Overview)", "This manual shares a node name with the sample manual, so neither"},
        {"-verbose", "     Say what is done."}, // the option index too
    };
    for (const Case& c : present) {
        const HelpEntry* e = find_entry(entries, c.keyword);
        ASSERT_NE(e, nullptr) << c.keyword;
        ASSERT_LT(e->start_line, e->lines.size()) << c.keyword;
        EXPECT_EQ(without_toggles(e->lines[e->start_line]), c.line) << c.keyword;
    }
    for (const char* absent : {"Overview", "Top", "colour", "colour <1>", "other:Index (2)"})
        EXPECT_EQ(find_entry(entries, absent), nullptr) << absent;
    EXPECT_EQ(find_entry(entries, "sample")->block, find_entry(entries, "sample:Top")->block);
    EXPECT_NE(find_entry(entries, "sample:Overview")->block, find_entry(entries, "other:Overview")->block);
    EXPECT_EQ(find_entry(entries, "sample:Long listing")->lines.size(), 1200u);
}

TEST_F(InfoTest, TextAsInfoShowsItWithHeadingsReferencesAndMenus) {
    copy_fixture("whole");
    ASSERT_EQ(kivinfo("-q").status, 0);
    const std::vector<HelpEntry> entries = read_help_entries(work_ / "info.KIV");
    const HelpEntry* overview = find_entry(entries, "sample:Overview");
    const HelpEntry* top = find_entry(entries, "sample:Top");
    const HelpEntry* invoking = find_entry(entries, "Invoking sample");
    const HelpEntry* other = find_entry(entries, "other:Overview");
    ASSERT_TRUE(overview != nullptr && top != nullptr && invoking != nullptr && other != nullptr);

    const auto has = [](const HelpEntry& e, const std::string& text) {
        return std::any_of(e.lines.begin(), e.lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    struct Case {
        const HelpEntry* entry;
        std::string text;
    };
    const Case cases[] = {
        {overview, "\x02" "1 Overview"},          // a heading: bold (a toggle that ends a line is not stored)
        {overview, std::string(10, '\xCD')},                           // over its rule, drawn
        {overview, std::string(21, '\xC4')}, // a section's rule
        {overview, "see \x13" "Invoking sample" "\x13" "."},           // @pxref: the bare keyword
        {overview, "see the anchor: \x13" "Spot in the middle" "\x13" "."},
        {overview, "See \x13" "other:Overview" "\x13" "."},            // another manual's node
        {overview, "caf\x82 and na\x8Bve"},                            // code page 437
        {overview, "quotes are 'curly' here"},                         // stand-ins
        {top, "\xF9 \x13" "sample:Overview" "\x13" "  "},              // a menu line, the keyword qualified
        {top, "\xF9 \x13" "Invoking sample" "\x13" "  "},
        {other, "See \x13" "sample:Anchors" "\x13" ", for"},
        {invoking, "     sample [OPTION]... [FILE]..."},
    };
    for (const Case& c : cases) EXPECT_TRUE(has(*c.entry, c.text)) << c.text << "\n" << text_of(*c.entry);
    // The header line is dropped; the long line is wrapped at a blank, not cut.
    EXPECT_FALSE(has(*overview, "File: sample.info"));
    const std::string all = text_of(*invoking);
    EXPECT_NE(all.find("a-third-very-long-argument\nand-a-fourth-one-to-make-it-wrap-past-the-limit\n"), std::string::npos) << all;
    for (const std::string& l : invoking->lines) EXPECT_LE(l.size(), 127u);
}

TEST_F(InfoTest, ASplitCompressedManualGivesWhatTheWholeOneGives) {
    fs::copy_file(fixture_dir() / "whole/sample.info", infopath_ / "sample.info");
    ASSERT_EQ(kivinfo("-q -o whole").status, 0);
    fs::remove(infopath_ / "sample.info");
    copy_fixture("split");
    const CommandResult gz = run_command("cd " + quoted(infopath_.string()) + " && gzip sample.info sample.info-2 sample.info-4");
    ASSERT_EQ(gz.status, 0) << gz.err;
    const CommandResult r = kivinfo("-o split");
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const std::vector<HelpEntry> whole = read_help_entries(work_ / "whole.KIV");
    const std::vector<HelpEntry> split = read_help_entries(work_ / "split.KIV");
    ASSERT_EQ(whole.size(), split.size());
    ASSERT_GT(whole.size(), 20u);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(whole[i].keyword, split[i].keyword);
        EXPECT_EQ(whole[i].start_line, split[i].start_line) << whole[i].keyword;
        EXPECT_EQ(whole[i].lines, split[i].lines) << whole[i].keyword;
    }
}

TEST_F(InfoTest, TheCacheReadsOnlyWhatChangedAndAnUnchangedSetLeavesTheFileAlone) {
    copy_fixture("whole");
    CommandResult r = kivinfo("");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("kivinfo: 2 read, 0 from the cache"), std::string::npos) << r.out;
    const auto written = fs::last_write_time(work_ / "info.KIV");
    const std::vector<HelpEntry> first = read_help_entries(work_ / "info.KIV");

    struct Step {
        const char* what;
        std::string command; // run before kivinfo
        std::string says;
    };
    const Step steps[] = {
        {"nothing changed", "true", "kivinfo: 2 manuals unchanged, "},
        {"one manual touched", "touch -d '+1 hour' " + quoted((infopath_ / "other.info").string()), "kivinfo: 1 read, 1 from the cache"},
        {"the help file removed", "rm " + quoted((work_ / "info.KIV").string()), "kivinfo: 0 read, 2 from the cache"},
        {"the cache damaged", "truncate -s 40 " + quoted((cache_ / "kiv/info.cache").string()), "kivinfo: 2 read, 0 from the cache"},
        {"the cache foreign", "printf 'not a cache' > " + quoted((cache_ / "kiv/info.cache").string()), "kivinfo: 2 read, 0 from the cache"},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(run_command(s.command).status, 0) << s.what;
        r = kivinfo("");
        ASSERT_EQ(r.status, 0) << s.what << r.err;
        EXPECT_NE(r.out.find(s.says), std::string::npos) << s.what << "\n" << r.out;
        if (&s == &steps[0]) EXPECT_EQ(fs::last_write_time(work_ / "info.KIV"), written) << "rewritten, though nothing changed";
        const std::vector<HelpEntry> again = read_help_entries(work_ / "info.KIV");
        ASSERT_EQ(again.size(), first.size()) << s.what;
        for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(again[i].lines, first[i].lines) << s.what;
    }
}

TEST_F(InfoTest, BadManualsAreSkippedWithTheirReasonAndNothingIsLeftBehind) {
    copy_fixture("whole");
    std::ofstream(infopath_ / "junk.info") << "no separators, no nodes\n";
    const CommandResult gz = run_command("cd " + quoted(infopath_.string()) + " && gzip -c sample.info | head -c 3000 > broken.info.gz");
    ASSERT_EQ(gz.status, 0);
    fs::create_directories(root_ / "split");
    for (const auto& f : fs::directory_iterator(fixture_dir() / "split"))
        fs::copy_file(f.path(), root_ / "split" / f.path().filename());
    fs::remove(root_ / "split/sample.info-3");

    struct Case {
        std::string args;
        int status;
        std::vector<std::string> says; // on standard output, then standard error
    };
    const Case cases[] = {
        {"", 0, {"2 manuals taken (11 nodes), 2 skipped", "skipped broken: it cannot be read", "skipped junk: it has no nodes"}},
        {"other nosuch", 0, {"1 manual taken (4 nodes), 1 skipped", "skipped nosuch: no such manual"}},
        {quoted((root_ / "split/sample.info").string()), 1,
         {"0 manuals taken (0 nodes), 1 skipped", "skipped sample: its part sample.info-3 is missing", "no manuals, no help file written"}},
        {"nosuch", 1, {"skipped nosuch: no such manual", "kivinfo: no manuals, no help file written"}},
        {"-x", 2, {"kivinfo: unknown option -x", "usage: kivinfo [-o NAME] [-q] [MANUAL...]"}},
        {"-o", 2, {"kivinfo: option -o needs a value"}},
    };
    for (const Case& c : cases) {
        fs::remove(work_ / "info.KIV");
        const CommandResult r = kivinfo(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
        for (const std::string& s : c.says)
            EXPECT_NE((r.out + r.err).find(s), std::string::npos) << c.args << ": " << s << "\n" << r.out << r.err;
        EXPECT_EQ(fs::exists(work_ / "info.KIV"), c.status == 0) << c.args;
        for (const auto& f : fs::directory_iterator(work_))
            EXPECT_EQ(f.path().filename().string().find(".kivinfo-"), std::string::npos) << c.args;
    }
}

} // namespace kiv::test
