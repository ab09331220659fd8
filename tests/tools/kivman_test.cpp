// kivman run as a user runs it, on fixture pages (man(7) and mdoc(7), with
// bold and italic text, tables, a long line, three names, a ".so" page) and
// pages the tests make (one of over 1200 lines, a damaged one), through the
// real formatters and the real compiler; and on one real page of this
// machine, compared with man's own rendering of it.
#include <algorithm>
#include <set>
#include <sstream>

#include "tests/tools/man_fixture.hpp"
#include "tools/cp437_text.hpp"

namespace kiv::test {

namespace {

// Runs kivman on a small manual tree, reads the help file it writes back as entries and compares
// their keywords, blocks and lines with what the pages should give; report, exit status, console
// and cache are checked beside them. ManTest cases use the fixture's pages as they stand, while
// ManBuildTest adds two, so a default run takes 5 pages there and 4 otherwise. Runs within one
// test share its cache and work directory, so their order matters, and some tests remove files in
// between. The last test needs no fixture and holds one installed page against man's own output.
constexpr int long_rows = 2600; // three entries

std::string long_page() {
    std::string page =
        ".TH LONG 1 \"December 2026\" \"kiv tests\"\n.SH NAME\nlong \\- a page of three entries\n"
        ".SH ROWS\n.nf\n";
    char row[32];
    for (int i = 1; i <= long_rows; ++i) {
        std::snprintf(row, sizeof row, "row %04d\n", i);
        page += row;
    }
    return page + ".fi\n";
}

// Keeps the order of the entries and any duplicates, so comparing the result with a list checks
// sorting and repeated names as well as presence.
std::vector<std::string> keywords_of(const std::vector<HelpEntry>& entries) {
    std::vector<std::string> k;
    for (const HelpEntry& e : entries) k.push_back(e.keyword);
    return k;
}

// Looks at the lines as stored, attribute toggles included, so the text may contain toggle bytes;
// a match never spans two lines.
bool has_line(const HelpEntry& e, const std::string& text) {
    for (const std::string& l : e.lines) {
        if (l.find(text) != std::string::npos) return true;
    }
    return false;
}

// Names in dir that contain one of the two scratch markers. With the error_code form a directory
// that can't be opened gives an empty list instead of an exception.
std::vector<std::string> scratch_leftovers(const fs::path& dir) {
    std::vector<std::string> left;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(dir, ec)) {
        const std::string n = f.path().filename().string();
        if (n.find(".kivman-") != std::string::npos || n.find(".new-") != std::string::npos) left.push_back(n);
    }
    return left;
}

// Words of a text in code page 437 with hyphens taken out, so that a word
// broken at a hyphen at the end of a line reads as one.
std::vector<std::string> words_of(const std::string& cp437) {
    std::string text;
    for (std::size_t i = 0; i < cp437.size(); ++i) {
        // Every hyphen goes, not just those at line ends, because a break hyphen can't be told
        // from a real one: "for-\n   mat" becomes "format" and "well-known" becomes "wellknown".
        // Both sides of a comparison must therefore pass through this function.
        if (cp437[i] == '-') {
            std::size_t j = i + 1;
            if (j < cp437.size() && cp437[j] == '\n') {
                while (j < cp437.size() && (cp437[j] == '\n' || cp437[j] == ' ')) ++j;
                // Steps back one because the loop's own increment follows; the next character read
                // is the first one behind the break and its indentation.
                i = j - 1;
            }
            continue;
        }
        text += cp437[i];
    }
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

class ManBuildTest : public ManTest {
protected:
    // The base set-up must come first, since it provides the tree these two pages are added to.
    // They change the counts: long adds a page taken, broken a page skipped.
    void SetUp() override {
        ManTest::SetUp();
        write_page("man1/long.1", long_page());
        // A page whose compressed data ends early: neither formatter reads it.
        const CommandResult r = run_command("cd " + quoted((manpath_ / "man1").string()) +
                                            " && gzip -c alpha.1 | head -c 60 > broken.1.gz");
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

} // namespace

TEST_F(ManBuildTest, DefaultSectionsGiveEveryNameAsKeywordAndReportTheSkippedPage) {
    const CommandResult r = kivman("");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("kivman: 5 pages taken"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 more as other names of them, 1 skipped"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("skipped " + (manpath_ / "man1/broken.1.gz").string() + ": "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;

    const auto entries = read_help_entries(work_ / "man.KIV");
    const std::vector<std::string> keywords = keywords_of(entries);
    const std::vector<std::string> expected = {
        "alpha", "alpha(1)", "alpha-dump", "alpha-dump(1)", "alphactl", "alphactl(1)", "beta",     "beta(1)",
        "delta", "delta(8)", "gamma",      "gamma(1)",      "long",     "long (2)",    "long (3)", "long(1)"};
    EXPECT_EQ(keywords, expected);
    // The three names of alpha and its ".so" page are one entry.
    const std::uint32_t alpha = find_entry(entries, "alpha")->block;
    for (const char* k : {"alpha(1)", "alpha-dump", "alpha-dump(1)", "alphactl", "alphactl(1)"})
        EXPECT_EQ(find_entry(entries, k)->block, alpha) << k;
    EXPECT_NE(find_entry(entries, "beta")->block, alpha);

    std::vector<std::string> files;
    for (const auto& f : fs::directory_iterator(work_)) files.push_back(f.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"man.KIV"});
    // kivlist reads it as any other help file.
    const CommandResult list =
        run_command("cd " + quoted(work_.string()) + " && " + quoted(std::string(KIV_BIN_DIR) + "/kivlist") + " man");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("long (2)"), std::string::npos);
}

TEST_F(ManBuildTest, AttributesTablesAndLongLinesOfManAndMdocPages) {
    ASSERT_EQ(kivman("").status, 0);
    const auto entries = read_help_entries(work_ / "man.KIV");
    const HelpEntry* alpha = find_entry(entries, "alpha");
    const HelpEntry* beta = find_entry(entries, "beta");
    ASSERT_TRUE(alpha != nullptr && beta != nullptr);

    struct Case {
        const HelpEntry* entry;
        std::string text;
    };
    const Case cases[] = {
        {alpha,
         "\x02"
         "alpha"
         "\x02"}, // .B
        {alpha,
         "\x13"
         "file"
         "\x13"}, // .I: underlined, as the terminal shows it
        {alpha,
         "\x02"
         "NAME"}, // headings (a toggle that ends a line is not stored)
        {beta,
         "\x02"
         "beta"
         "\x02"}, // .Nm
        {beta,
         "\x02"
         "-q"
         "\x02"}, // .Fl
        {beta,
         "\x13"
         "name"
         "\x13"}, // .Ar
    };
    for (const Case& c : cases) EXPECT_TRUE(has_line(*c.entry, c.text)) << c.text;
    std::string text;
    for (const std::string& w : words_of(joined(alpha->lines))) text += w + " ";
    EXPECT_NE(text.find("A backslash \\ and an asterisk * stay as they are."), std::string::npos) << text;

    // Table rows keep their cells on one line, in order.
    for (const auto& [entry, left, right] :
         {std::tuple{alpha, "red", "stop"}, std::tuple{alpha, "green", "go"}, std::tuple{beta, "-x", "extra"}}) {
        bool found = false;
        for (const std::string& l : entry->lines) {
            const std::string plain = without_toggles(l);
            const std::size_t a = plain.find(left);
            found = found || (a != std::string::npos && plain.find(right, a) != std::string::npos);
        }
        EXPECT_TRUE(found) << left << " " << right;
    }

    // The line of 70 words is wrapped, not cut: every word once, in order.
    std::size_t longest = 0;
    for (const std::string& l : alpha->lines) longest = std::max(longest, l.size());
    EXPECT_LE(longest, 127u);
    const std::string all = joined(alpha->lines);
    std::size_t at = 0;
    char word[8];
    for (int i = 1; i <= 70; ++i) {
        std::snprintf(word, sizeof word, "w%03d", i);
        const std::size_t next = all.find(word, at);
        ASSERT_NE(next, std::string::npos) << word;
        EXPECT_EQ(all.find(word, next + 1), std::string::npos) << word;
        at = next;
    }
}

TEST_F(ManBuildTest, LongPageContinuesInEntriesThatNameTheirNeighbours) {
    ASSERT_EQ(kivman("").status, 0);
    const auto entries = read_help_entries(work_ / "man.KIV");
    const HelpEntry* parts[] = {find_entry(entries, "long"), find_entry(entries, "long (2)"),
                                find_entry(entries, "long (3)")};
    for (const HelpEntry* p : parts) {
        ASSERT_NE(p, nullptr);
        EXPECT_LE(p->lines.size(), 1200u);
        EXPECT_FALSE(p->lines.empty());
    }
    EXPECT_EQ(parts[0]->lines.size(), 1200u);
    EXPECT_EQ(parts[0]->lines.back(), "(continued in long (2))");
    EXPECT_EQ(parts[1]->lines.front(), "(continued from long)");
    EXPECT_EQ(parts[1]->lines.back(), "(continued in long (3))");
    EXPECT_EQ(parts[2]->lines.front(), "(continued from long (2))");
    EXPECT_EQ(find_entry(entries, "long(1)")->block, parts[0]->block);

    // Every row once, in order, across the three.
    std::vector<int> rows;
    for (const HelpEntry* p : parts) {
        for (const std::string& l : p->lines) {
            int n = 0;
            if (std::sscanf(without_toggles(l).c_str(), " row %d", &n) == 1) rows.push_back(n);
        }
    }
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(long_rows));
    for (int i = 0; i < long_rows; ++i) ASSERT_EQ(rows[static_cast<std::size_t>(i)], i + 1);
}

TEST_F(ManBuildTest, PageTheFirstFormatterCannotDoGoesToTheOther) {
    const CommandResult r = kivman("");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("(4 rendered by mandoc, 1 rendered by man)"), std::string::npos) << r.out;
    const auto entries = read_help_entries(work_ / "man.KIV");
    const std::string gamma = joined(find_entry(entries, "gamma")->lines);
    // Text from both sides of the request is checked, so a rendering that stops at the request
    // would not pass.
    EXPECT_NE(gamma.find("Text before the request."), std::string::npos) << gamma;
    EXPECT_NE(gamma.find("Back again."), std::string::npos) << gamma;

    // man first: every page by man, the same entries.
    const CommandResult by_man = kivman("-o byman", "KIVMAN_FORMATTER=man");
    ASSERT_EQ(by_man.status, 0) << by_man.err;
    EXPECT_NE(by_man.out.find("(5 rendered by man)"), std::string::npos) << by_man.out;
    // The choice of formatter may change the text but not the keywords.
    EXPECT_EQ(keywords_of(read_help_entries(work_ / "byman.KIV")), keywords_of(entries));
}

TEST_F(ManBuildTest, PagesRenderedInBatchesGiveTheFileOfPagesRenderedAlone) {
    // The set holds a page mandoc cannot do, one it cannot read and a
    // ".so" page: in batches of three they fall back alone.
    const CommandResult alone = kivman("-j 1 -o alone", "KIVMAN_BATCH=1");
    ASSERT_EQ(alone.status, 0) << alone.err;
    const CommandResult batched =
        kivman("-j 2 -o batched", "KIVMAN_BATCH=3 XDG_CACHE_HOME=" + quoted((work_ / "other").string()));
    ASSERT_EQ(batched.status, 0) << batched.err;
    EXPECT_EQ(batched.out.substr(0, batched.out.find('\n')), alone.out.substr(0, alone.out.find('\n')));
    EXPECT_NE(batched.out.find("7 rendered, 0 from the cache"), std::string::npos) << batched.out;
    EXPECT_EQ(read_bytes(work_ / "batched.KIV"), read_bytes(work_ / "alone.KIV"));
}

TEST_F(ManTest, SectionsAndNamedPages) {
    struct Case {
        std::string args;
        std::vector<std::string> keywords;
        std::string report;
    };
    // With sections 1 and 3 the bare "alpha" appears twice, once for each page, while the names
    // with sections stay distinct. The quotes round delta(8) keep the shell from reading its
    // parentheses as syntax. A name without a page is reported, yet the status stays 0 because
    // other pages were taken.
    const Case cases[] = {
        {"-s 5", {"epsilon", "epsilon(5)"}, "1 page taken"},
        {"-s 1,3 alpha",
         {"alpha", "alpha", "alpha(1)", "alpha(3)", "alpha-dump", "alpha-dump(1)", "alphactl", "alphactl(1)"},
         "2 pages taken"},
        {"alpha 'delta(8)' nosuch",
         {"alpha", "alpha(1)", "alpha-dump", "alpha-dump(1)", "alphactl", "alphactl(1)", "delta", "delta(8)"},
         "skipped nosuch: no such page"},
        {"../man/man1/beta.1", {"beta", "beta(1)"}, "1 page taken"},
    };
    for (const Case& c : cases) {
        const CommandResult r = kivman("-o out " + c.args);
        ASSERT_EQ(r.status, 0) << c.args << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.report), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_EQ(keywords_of(read_help_entries(work_ / "out.KIV")), c.keywords) << c.args;
    }

    // Under the bare name the section 1 page comes first.
    ASSERT_EQ(kivman("-o all -s all").status, 0);
    const auto entries = read_help_entries(work_ / "all.KIV");
    std::vector<std::string> titles;
    for (const HelpEntry& e : entries) {
        // Eight characters are just the length of "ALPHA(1)", the start of the page's header line,
        // which tells the two pages of the same name apart.
        if (e.keyword == "alpha") titles.push_back(without_toggles(e.lines.front()).substr(0, 8));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"ALPHA(1)", "ALPHA(3)"}));
    EXPECT_NE(find_entry(entries, "epsilon(5)"), nullptr);
}

TEST_F(ManTest, CommandLineErrors) {
    // Mistakes in the command line give status 2 and the usage text; the loop further down expects
    // status 1 for a correct command that finds no page.
    for (const char* args : {"-x", "-j 0", "-j many", "-s ,", "-o"}) {
        const CommandResult r = kivman(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("usage: kivman"), std::string::npos) << args;
        EXPECT_FALSE(fs::exists(work_ / "man.KIV")) << args;
    }
    // No such page, and a machine without manual pages: nothing written.
    for (const auto& [args, environment] : {std::pair{"nosuch", ""}, std::pair{"", "MANPATH=/nonexistent"}}) {
        const CommandResult none = kivman(args, environment);
        EXPECT_EQ(none.status, 1) << args << environment;
        EXPECT_NE(none.out.find("kivman: 0 pages taken"), std::string::npos) << none.out;
        EXPECT_NE(none.err.find("no help file written"), std::string::npos) << none.err;
        EXPECT_FALSE(fs::exists(work_ / "man.KIV"));
        EXPECT_TRUE(scratch_leftovers(work_).empty());
    }
}

TEST_F(ManTest, SecondRunRendersOnlyChangedPages) {
    const CommandResult first = kivman("-j 2");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("kivman: 5 rendered, 0 from the cache"), std::string::npos) << first.out;
    const auto built = read_bytes(work_ / "man.KIV");

    // Nothing changed: the same report, and neither rendering nor
    // compiling (the file is not written again).
    const auto written_at = fs::last_write_time(work_ / "man.KIV");
    fs::remove(console_);
    const CommandResult again = kivman("-j 2");
    EXPECT_NE(again.out.find("kivman: 0 rendered, 5 from the cache"), std::string::npos) << again.out;
    EXPECT_EQ(again.out.substr(0, again.out.find('\n')), first.out.substr(0, first.out.find('\n')));
    EXPECT_NE(again.out.find("man.KIV is up to date"), std::string::npos) << again.out;
    EXPECT_EQ(console().find("KIVCOMP"), std::string::npos) << console();
    EXPECT_EQ(fs::last_write_time(work_ / "man.KIV"), written_at);
    EXPECT_EQ(read_bytes(work_ / "man.KIV"), built);
    // A help file changed by something else is written anew, from the cache.
    write_text(work_ / "man.KIV", "something else");
    const CommandResult replaced = kivman("-j 2");
    EXPECT_NE(replaced.out.find("kivman: 0 rendered, 5 from the cache"), std::string::npos) << replaced.out;
    EXPECT_NE(replaced.out.find("man.KIV\n", replaced.out.find("kivman: wrote ")), std::string::npos) << replaced.out;
    EXPECT_EQ(read_bytes(work_ / "man.KIV"), built);

    // A changed page (new size and time) is rendered again, alone.
    std::ofstream(manpath_ / "man1/beta.1", std::ios::app) << ".Pp\nAdded later.\n";
    const CommandResult changed = kivman("-j 2");
    EXPECT_NE(changed.out.find("kivman: 1 rendered, 4 from the cache"), std::string::npos) << changed.out;
    EXPECT_NE(joined(find_entry(read_help_entries(work_ / "man.KIV"), "beta")->lines).find("Added later."),
              std::string::npos);

    // A cache cut short (an interrupted run) gives what it holds before the
    // cut; a foreign file gives nothing. Either is written anew. (The help
    // file goes too, or the run would find it up to date.)
    const fs::path cache_file = cache_ / "kiv/man.cache";
    auto bytes = read_bytes(cache_file);
    ASSERT_GT(bytes.size(), 100u);
    bytes.resize(bytes.size() * 2 / 3);
    write_bytes(cache_file, bytes);
    fs::remove(work_ / "man.KIV");
    const CommandResult cut = kivman("-j 2");
    EXPECT_EQ(cut.status, 0);
    int rendered = -1, cached = -1;
    const std::size_t at = cut.out.find("kivman: ", cut.out.find('\n'));
    ASSERT_EQ(std::sscanf(cut.out.c_str() + at, "kivman: %d rendered, %d from the cache", &rendered, &cached), 2)
        << cut.out;
    EXPECT_GE(rendered, 1);
    EXPECT_GE(cached, 1);
    EXPECT_EQ(rendered + cached, 5);
    fs::remove(work_ / "man.KIV");
    EXPECT_NE(kivman("").out.find("0 rendered, 5 from the cache"), std::string::npos);

    write_text(cache_file, "not a cache at all");
    fs::remove(work_ / "man.KIV");
    EXPECT_NE(kivman("").out.find("kivman: 5 rendered, 0 from the cache"), std::string::npos);
    fs::remove(work_ / "man.KIV");
    EXPECT_NE(kivman("").out.find("0 rendered, 5 from the cache"), std::string::npos);

    // Changed pages go on the end of the cache, which is written anew
    // before half of it is dead.
    const std::size_t written = read_bytes(cache_file).size();
    for (int i = 1; i <= 8; ++i) {
        std::ofstream(manpath_ / "man1/beta.1", std::ios::app) << ".Pp\nMore " << i << ".\n";
        EXPECT_NE(kivman("").out.find("kivman: 1 rendered, 4 from the cache"), std::string::npos) << i;
        EXPECT_LE(read_bytes(cache_file).size(), 2 * written + 1024) << i;
    }
    EXPECT_NE(joined(find_entry(read_help_entries(work_ / "man.KIV"), "beta")->lines).find("More 8."),
              std::string::npos);
    EXPECT_TRUE(scratch_leftovers(cache_ / "kiv").empty());
}

TEST_F(ManTest, ProgressOnTheTerminalUnlessQuiet) {
    ASSERT_EQ(kivman("").status, 0);
    const std::string shown = console();
    // Five pages are rendered although the report counts 4 as taken: the one that only gives other
    // names to an entry is rendered too.
    EXPECT_NE(shown.find("Rendering 5 of 5 pages"), std::string::npos) << shown;
    EXPECT_NE(shown.find("pages/s"), std::string::npos) << shown;
    EXPECT_NE(shown.find("KIVCOMP complete"), std::string::npos) << shown;

    // The old console text would otherwise be taken for output of the quiet run, and with a filled
    // cache that run would have no rendering to keep quiet about.
    fs::remove(console_);
    fs::remove_all(cache_);
    const CommandResult quiet = kivman("-q");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(console(), "");
    EXPECT_NE(quiet.out.find("4 pages taken"), std::string::npos) << quiet.out; // the report still comes
}

TEST_F(ManBuildTest, InterruptedRunLeavesNoPartialHelpFile) {
    ASSERT_EQ(kivman("-o whole").status, 0);
    const auto whole = keywords_of(read_help_entries(work_ / "whole.KIV"));
    // Interrupted at different moments: rendering, writing, compiling or
    // after the end. Either the whole file is there or none.
    for (const char* delay : {"0.02", "0.05", "0.1", "0.15", "0.2", "0.3", "0.5"}) {
        // Without the cache each round renders everything again, so the short delays can fall into
        // the rendering; a leftover man.KIV would make an interrupted round look finished.
        fs::remove_all(cache_);
        fs::remove(work_ / "man.KIV");
        const CommandResult r =
            kivman("-j 1 & pid=$!; sleep " + std::string(delay) + "; kill -INT $pid; wait $pid; echo status $?");
        // File and status must agree: a help file in place means a complete one and status 0, even
        // if the signal came late, and no file means 130.
        if (fs::exists(work_ / "man.KIV")) {
            EXPECT_EQ(keywords_of(read_help_entries(work_ / "man.KIV")), whole) << delay;
            EXPECT_NE(r.out.find("status 0"), std::string::npos) << delay << r.out;
        } else {
            EXPECT_NE(r.out.find("status 130"), std::string::npos) << delay << r.out;
        }
        EXPECT_TRUE(scratch_leftovers(work_).empty()) << delay;
        // An early interrupt can come before the cache directory has been made.
        if (fs::exists(cache_ / "kiv")) {
            EXPECT_TRUE(scratch_leftovers(cache_ / "kiv").empty()) << delay;
        }
    }
}

TEST(ManRealPage, LsHasTheWordsOfManLs) {
    if (run_command("man -w ls").status != 0) GTEST_SKIP() << "no manual page for ls on this machine";
    TempDir dir("kiv-man-ls");
    const CommandResult r =
        run_command("cd " + quoted(dir.path().string()) + " && XDG_CACHE_HOME=" + quoted(dir.path().string()) + " " +
                    quoted(std::string(KIV_BIN_DIR) + "/kivman") + " -q ls");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto entries = read_help_entries(dir.path() / "man.KIV");
    const HelpEntry* ls = find_entry(entries, "ls");
    ASSERT_NE(ls, nullptr);

    const CommandResult man = run_command("MANWIDTH=76 MANPAGER=cat LC_ALL=C.UTF-8 man ls");
    ASSERT_EQ(man.status, 0);
    std::string reference;
    for (std::size_t i = 0; i < man.out.size();) {
        const char32_t cp = next_code_point(man.out, i);
        if (cp == U'\n') reference += '\n';
        else append_cp437(reference, cp);
    }
    const auto expected = words_of(reference);
    const auto got = words_of(joined(ls->lines));
    EXPECT_GT(expected.size(), 500u);
    EXPECT_EQ(got, expected);
}

} // namespace kiv::test
