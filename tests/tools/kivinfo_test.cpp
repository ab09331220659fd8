// kivinfo run as a user runs it: on two small manuals made by makeinfo
// from texinfo sources of the tests (tests/tools/info: menus, references
// within and across manuals, two indices, an anchor, headings, a long line,
// a node of 1300 lines; the same manual whole and split), and on the
// manuals of this machine, whose nodes are compared with what info prints
// for them.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "tests/tools/man_fixture.hpp"
#include "tools/info_convert.hpp"

namespace kiv::test {

namespace {

fs::path fixture_dir() {
    return fs::path(KIV_SOURCE_DIR) / "tests/tools/info";
}

std::string text_of(const HelpEntry& e) {
    return joined(e.lines);
}

// A node as info prints it ("info --subnodes -f FILE -o -" prints the
// nodes one after another, each from its header line).
struct PrintedNode {
    std::string name;
    std::vector<std::string> lines; // UTF-8; lines[0] is the header line, so line N is lines[N - 1]
};

// `command -v` is a shell builtin that exits with 0 just when the name resolves to a command, so
// asking does not start info itself. The two tests that compare with info's output skip when this
// is false.
bool info_installed() {
    return run_command("command -v info").status == 0;
}

// Cuts info's output at its header lines. A node can come out more than once, since it may hang
// under several menus, and the first copy is kept. The exit status is not looked at and error
// output is dropped, so a failing info shows up as an empty vector. Callers that must not pass on
// nothing have to check the count.
std::vector<PrintedNode> printed_nodes(const fs::path& file) {
    const CommandResult r = run_command("info --subnodes -f " + quoted(file.string()) + " -o - 2>/dev/null");
    std::vector<PrintedNode> nodes;
    std::set<std::string> seen;
    std::istringstream in(r.out);
    bool skipping = false;
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find(",  Node: ");
        if (line.starts_with("File: ") && at != std::string::npos) {
            // The separator ",  Node: " is 9 characters long, so the name starts at at + 9. In
            // "File: x.info,  Node: Top,  Up: (dir)" it runs up to the next comma and two blanks,
            // giving "Top". When the node is the last field of the header, end is npos and the
            // name takes the rest of the line.
            std::size_t end = line.find(",  ", at + 9);
            std::string name = line.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
            // insert() reports false for a name seen before. The flag then holds until the next
            // header line, so the whole body of the repeated node is dropped and not appended to
            // the node before it.
            skipping = !seen.insert(name).second;
            if (!skipping) nodes.push_back({std::move(name), {}});
        }
        // The header line passes through here too, which keeps index N - 1 equal to info's line N.
        // Anything printed before the first header is dropped, because nodes is still empty.
        if (!skipping && !nodes.empty()) nodes.back().lines.push_back(line);
    }
    return nodes;
}

bool word_byte(char c) {
    // Where plain char is signed, bytes from 0x80 up are negative and the last range would never
    // match. That range takes in the accented letters of code page 437. The drawn rules (0xC4,
    // 0xCD) and the menu mark (0xF9) lie outside it and separate words, just as the ASCII
    // punctuation in info's own text does.
    const auto b = static_cast<unsigned char>(c);
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 0x80 && b <= 0xA5);
}

// Reduces text to its runs of word bytes. Line breaks, indentation, punctuation and rules drop
// out, so a paragraph wrapped differently on the two sides still gives the same vector, while a
// lost, added or moved word does not.
std::vector<std::string> words_in(const std::string& cp437) {
    std::vector<std::string> words;
    std::string w;
    for (char c : cp437) {
        if (word_byte(c)) {
            w += c;
        } else if (!w.empty()) {
            words.push_back(std::move(w));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is collected.
            w.clear();
        }
    }
    // Text that ends in a word has no separator to push it, so the last word is added here.
    if (!w.empty()) words.push_back(std::move(w));
    return words;
}

// Info's text with its references as the help file words them.
std::vector<std::string> printed_words(const std::vector<std::string>& lines, std::size_t from) {
    std::string text;
    // The lines are joined before the search because info may break a line right after "*note";
    // the newline then counts as the blank that follows it.
    for (std::size_t i = from; i < lines.size(); ++i) text += lines[i] + "\n";
    // A reference: "*Note" or "*note" and a blank.
    for (const auto& [note, see] : {std::pair{"*Note", "See"}, std::pair{"*note", "see"}}) {
        for (std::size_t at = text.find(note); at != std::string::npos; at = text.find(note, at + 1)) {
            // Both markers are 5 characters long, so text[at + 5] is the character behind them.
            // "*note Top::" becomes "see Top::", while "*notes" stays as it is.
            if (at + 5 < text.size() && (text[at + 5] == ' ' || text[at + 5] == '\n')) text.replace(at, 5, see);
        }
    }
    std::string cp437;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Tabs have to become blanks before the conversion. If they were dropped with the other
        // control characters, "a\tb" would turn into the single word "ab".
        std::replace(line.begin(), line.end(), '\t', ' ');
        cp437 += cp437_of(line) + "\n"; // it drops control characters
    }
    return words_in(cp437);
}

// A help line without toggles, and without the manual's name where it
// qualifies a keyword of the manual's own at the start of an underlined
// reference (info writes the bare node name there).
std::string without_own_qualifier(const std::string& line, const std::string& manual) {
    // With the manual "sample", "\x13sample:Overview\x13" becomes "\x13Overview\x13" and then
    // "Overview". The erase starts at at + 1 to leave the toggle standing, and the toggles go last
    // because the opening one is what tells a qualified reference from the same words in running
    // text.
    std::string text = line;
    const std::string qualifier = "\x13" + manual + ":";
    for (std::size_t at = text.find(qualifier); at != std::string::npos; at = text.find(qualifier, at + 1))
        text.erase(at + 1, qualifier.size() - 1);
    return without_toggles(text);
}

// The help file's text of a node's entry and its continuation entries,
// without the lines that name the neighbours.
std::vector<std::string> entry_words(const std::vector<HelpEntry>& entries, const std::string& manual,
                                     const std::string& keyword) {
    std::string text;
    // Asks for "sample:Long listing", then "sample:Long listing (2)", "(3)" and so on until one is
    // missing. If the first is missing already, the result is empty, and the caller reports words
    // that differ at 0 when info printed any.
    for (int part = 1;; ++part) {
        const HelpEntry* e = find_entry(entries, part == 1 ? keyword : keyword + " (" + std::to_string(part) + ")");
        if (e == nullptr) break;
        for (const std::string& l : e->lines) {
            const std::string plain = without_own_qualifier(l, manual);
            // The "(continued from ...)" lines exist in the help file alone; info prints nothing
            // like them, so they would count as extra words.
            if (!plain.starts_with("(continued ")) text += plain + "\n";
        }
    }
    return words_in(text);
}

struct Comparison {
    // The counters add up over several calls of compare_with_info, one for each manual. nodes
    // counts every node info printed, words counts the words on info's side, and entries counts
    // the index entries whose target is a node of the same manual.
    std::size_t nodes = 0, equal = 0, words = 0, entries = 0, reached = 0;
    std::vector<std::string> faults;
};

// Every node info prints for the manual against its entry; every index
// entry info prints ("* term: node. (line N)") against the line at which
// the term's keyword opens.
void compare_with_info(const std::vector<HelpEntry>& entries, const std::string& manual, const fs::path& file,
                       Comparison& c) {
    const std::vector<PrintedNode> nodes = printed_nodes(file);
    std::map<std::string, const PrintedNode*> by_name;
    // The map points into nodes, and embedded below points into entries. Both vectors are const
    // here and outlive the maps, so the pointers stay valid.
    for (const PrintedNode& n : nodes) by_name.emplace(n.name, &n);
    std::map<std::string, std::vector<const HelpEntry*>> embedded; // by keyword
    for (const HelpEntry& e : entries) {
        // Just the keywords that open inside an entry are collected; those that open at its first
        // line are left out. One keyword can stand in several entries, hence the list.
        if (e.start_line != 0) embedded[e.keyword].push_back(&e);
    }
    for (const PrintedNode& n : nodes) {
        ++c.nodes;
        const std::string keyword = cp437_of(manual + ":" + n.name);
        // The length is measured after the conversion, because UTF-8 may need several bytes for a
        // character that takes one in code page 437. The node has been counted by now, so equal
        // can stay below nodes without any fault, and the index entries printed in such a node are
        // not looked at either.
        if (keyword.size() > 76) continue; // cut: another keyword
        const std::vector<std::string> expected = printed_words(n.lines, 1);
        const std::vector<std::string> got = entry_words(entries, manual, keyword);
        c.words += expected.size();
        if (got == expected) {
            ++c.equal;
        } else {
            // k becomes the index of the first word that differs, or the length of the shorter
            // side when one is a prefix of the other. The fault shows up to six words from there
            // on each side, enough to find the place in a long node.
            std::size_t k = 0;
            while (k < got.size() && k < expected.size() && got[k] == expected[k]) ++k;
            std::string context;
            for (std::size_t j = k; j < k + 6 && j < expected.size(); ++j) context += expected[j] + " ";
            context += "| got: ";
            for (std::size_t j = k; j < k + 6 && j < got.size(); ++j) context += got[j] + " ";
            c.faults.push_back(keyword + ": words differ at " + std::to_string(k) + ": " + context);
        }
        // Its index entries.
        for (std::size_t i = 0; i < n.lines.size(); ++i) {
            const std::string& line = n.lines[i];
            if (!line.starts_with("* ")) continue;
            std::string rest = line;
            std::size_t at = rest.find("(line ");
            // A long index entry is broken before its "(line N)", so the next line is joined on.
            // It is left alone when it starts with "* ", since its line number then belongs to an
            // entry of its own.
            if (at == std::string::npos && i + 1 < n.lines.size() &&
                n.lines[i + 1].find("(line ") != std::string::npos && !n.lines[i + 1].starts_with("* ")) {
                rest += " " + n.lines[i + 1];
                at = rest.find("(line ");
            }
            // The search starts behind the leading "* ". Plain menu lines have no "(line " and
            // fall out at the check below, as do lines whose first ": " comes after it.
            const std::size_t colon = rest.find(": ", 2);
            if (at == std::string::npos || colon == std::string::npos || colon > at) continue;
            std::string term = normalized_name(rest.substr(2, colon - 2));
            // A term that occurs several times is printed with a number, as in "colour <1>". The
            // number is cut off so that all of them look for "colour"; the help file tells them
            // apart by a qualifier instead.
            if (const std::size_t mark = term.rfind(" <"); mark != std::string::npos && term.back() == '>')
                term.resize(mark);
            std::string target = rest.substr(colon + 2, at - colon - 2);
            target = normalized_name(target);
            // The period ends the index line and is no part of the node's name. Left on, it would
            // make the lookup in by_name miss.
            if (!target.empty() && target.back() == '.') target.pop_back();
            // at + 6 is the first character behind "(line ". stoul skips the blanks that pad the
            // number and stops at the closing parenthesis.
            const std::uint32_t number = static_cast<std::uint32_t>(std::stoul(rest.substr(at + 6)));
            const auto node = by_name.find(target);
            // Entries that lead out of the manual or to a node info did not print cannot be
            // checked. They are passed over before the count, so they lower neither figure in the
            // report.
            if (node == by_name.end() || target.starts_with("(")) continue;
            ++c.entries;
            // The first line with words at or after line N, as info and the help file show it.
            // (Past the last line with words: that last line, where the help file puts it.)
            const std::vector<std::string>& target_lines = node->second->lines;
            // Line N is index N - 1, and the search goes forward from there to the first line that
            // has words. If there is none, the second loop goes backward. With 10 lines and N = 15
            // it starts at index 9 and ends at index 1, so the header line at index 0 is never
            // taken.
            std::vector<std::string> want;
            for (std::size_t k = number - 1; k < target_lines.size() && want.empty(); ++k)
                want = printed_words({target_lines[k]}, 0);
            for (std::size_t k = std::min<std::size_t>(number - 1, target_lines.size()); want.empty() && k-- > 1;)
                want = printed_words({target_lines[k]}, 0);
            const std::string term437 = cp437_of(term);
            bool reached = false;
            // The map is sorted, so the keywords that begin with the term lie next to each other
            // from lower_bound on, and the loop can stop at the first that does not.
            for (auto it = embedded.lower_bound(term437); it != embedded.end() && it->first.starts_with(term437);
                 ++it) {
                const std::string& k = it->first;
                const std::vector<const HelpEntry*>& list = it->second;
                // The prefix alone is too wide. For "colour", "colour (sample:Overview)" is
                // accepted and "colours" is not.
                if (k != term437 && !k.starts_with(term437 + " (") && !k.starts_with(term437 + " <")) continue;
                for (const HelpEntry* e : list) {
                    std::vector<std::string> have;
                    // The same search as for want, on the help file's side: forward from the line
                    // where the keyword opens, then backward. The way back includes index 0,
                    // because an entry's first line is text and not a header.
                    for (std::size_t j = e->start_line; j < e->lines.size() && have.empty(); ++j)
                        have = words_in(without_own_qualifier(e->lines[j], manual));
                    for (std::size_t j = std::min<std::size_t>(e->start_line, e->lines.size());
                         have.empty() && j-- > 0;)
                        have = words_in(without_own_qualifier(e->lines[j], manual));
                    // The help file wraps long lines, so its line may hold just the beginning of
                    // info's line; a non-empty prefix is enough. The size check also keeps
                    // std::equal from reading past the end of want. One matching place settles the
                    // entry, whatever the others in the list give.
                    reached = reached || (!have.empty() && have.size() <= want.size() &&
                                          std::equal(have.begin(), have.end(), want.begin()));
                }
            }
            if (reached) ++c.reached;
            else {
                std::string wanted;
                for (const std::string& w : want) wanted += w + " ";
                c.faults.push_back(manual + ": index entry " + term + " -> " + target + " line " +
                                   std::to_string(number) + " not reached (" + wanted + ")");
            }
        }
    }
}

std::string report(const Comparison& c) {
    std::string s = std::to_string(c.equal) + " of " + std::to_string(c.nodes) +
                    " nodes the same words in the same order (" + std::to_string(c.words) + " words); " +
                    std::to_string(c.reached) + " of " + std::to_string(c.entries) +
                    " index entries reach their lines\n";
    // A single systematic difference can fault thousands of nodes, so the list stops after 30. The
    // totals in the first line still cover everything.
    for (std::size_t i = 0; i < c.faults.size() && i < 30; ++i) s += "  " + c.faults[i] + "\n";
    return s;
}

class InfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With an empty root the other paths would be relative, and the tests would create and
        // remove files in the current directory. A fatal failure in SetUp keeps the test body from
        // running.
        ASSERT_FALSE(root_.empty());
        fs::create_directories(work_);
        fs::create_directories(infopath_);
    }

    // kivinfo with `args` in the work directory, the Info path set to `path`.
    CommandResult kivinfo(const std::string& args, const std::string& path = "") {
        // The variables are set for this one command and put the search path, the cache and the
        // console path inside the temporary directory, away from the user's own. The cd makes the
        // help file land in work_. args goes to the shell as it is, so several arguments can be
        // given in one string and callers must quote paths themselves.
        return run_command("cd " + quoted(work_.string()) +
                           " && INFOPATH=" + quoted(path.empty() ? infopath_.string() : path) +
                           " XDG_CACHE_HOME=" + quoted(cache_.string()) + " KIV_CONSOLE=" + quoted(console_.string()) +
                           " " + quoted(std::string(KIV_BIN_DIR) + "/kivinfo") + " " + args);
    }

    void copy_fixture(const std::string& sub) {
        for (const auto& f : fs::directory_iterator(fixture_dir() / sub))
            fs::copy_file(f.path(), infopath_ / f.path().filename(), fs::copy_options::overwrite_existing);
    }

    // Members are initialised in the order they are declared: temp_ has to come before root_, and
    // root_ before the paths built on it.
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
    // The line is compared whole, without toggles, so indentation counts. It is the line at
    // start_line and not merely some line of the entry, which is what shows that anchors and index
    // terms open at the right place.
    const Case present[] = {
        {"sample", "The Sample Manual"}, // the manual's name opens its Top node
        {"sample:Top", "The Sample Manual"},
        {"other:Top", "The Other Manual"},
        {"sample:Overview", "1 Overview"}, // a name both manuals have: qualified only
        {"other:Overview", "1 Overview"},
        {"Invoking sample", "2 Invoking sample"}, // a name of one manual only: bare too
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
    // Bare names that two manuals share, and a term with three places, must not exist unqualified,
    // or a lookup would land on an arbitrary one of them. The last name checks that a short node
    // gets no continuation entry.
    for (const char* absent : {"Overview", "Top", "colour", "colour <1>", "other:Index (2)"})
        EXPECT_EQ(find_entry(entries, absent), nullptr) << absent;
    // Equal block values mean that both keywords lead to one stored text. The next line is the
    // opposite case, two nodes of the same name that must stay apart.
    EXPECT_EQ(find_entry(entries, "sample")->block, find_entry(entries, "sample:Top")->block);
    EXPECT_NE(find_entry(entries, "sample:Overview")->block, find_entry(entries, "other:Overview")->block);
    // The 1300-line node is split: the first entry ends at 1200 lines and the rest follows under
    // "(2)", where "row 1250" was found above.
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

    // Looks within single lines and leaves the toggles in, so the cases also check where bold and
    // underline begin and end.
    const auto has = [](const HelpEntry& e, const std::string& text) {
        return std::any_of(e.lines.begin(), e.lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    struct Case {
        const HelpEntry* entry;
        std::string text;
    };
    // The literals are split behind the toggles because a hex escape takes in every hex digit that
    // follows: "\x021 Overview" would read the 1 as part of the escape.
    const Case cases[] = {
        {overview,
         "\x02"
         "1 Overview"},                      // a heading: bold (a toggle that ends a line is not stored)
        {overview, std::string(10, '\xCD')}, // over its rule, drawn
        {overview, std::string(21, '\xC4')}, // a section's rule
        {overview,
         "see \x13"
         "Invoking sample"
         "\x13"
         "."}, // @pxref: the bare keyword
        {overview,
         "see the anchor: \x13"
         "Spot in the middle"
         "\x13"
         "."},
        {overview,
         "See \x13"
         "other:Overview"
         "\x13"
         "."},                                 // another manual's node
        {overview, "caf\x82 and na\x8Bve"},    // code page 437
        {overview, "quotes are 'curly' here"}, // stand-ins
        {top,
         "\xF9 \x13"
         "sample:Overview"
         "\x13"
         "  "}, // a menu line, the keyword qualified
        {top,
         "\xF9 \x13"
         "Invoking sample"
         "\x13"
         "  "},
        {other,
         "See \x13"
         "sample:Anchors"
         "\x13"
         ", for"},
        {invoking, "     sample [OPTION]... [FILE]..."},
    };
    for (const Case& c : cases) EXPECT_TRUE(has(*c.entry, c.text)) << c.text << "\n" << text_of(*c.entry);
    // The header line is dropped; the long line is wrapped at a blank, not cut.
    EXPECT_FALSE(has(*overview, "File: sample.info"));
    const std::string all = text_of(*invoking);
    // The newline between the two arguments is the point of the check: the wrap falls between
    // words and both stay complete.
    EXPECT_NE(all.find("a-third-very-long-argument\nand-a-fourth-one-to-make-it-wrap-past-the-limit\n"),
              std::string::npos)
        << all;
    for (const std::string& l : invoking->lines) EXPECT_LE(l.size(), 127u);
}

TEST_F(InfoTest, ASplitCompressedManualGivesWhatTheWholeOneGives) {
    fs::copy_file(fixture_dir() / "whole/sample.info", infopath_ / "sample.info");
    ASSERT_EQ(kivinfo("-q -o whole").status, 0);
    fs::remove(infopath_ / "sample.info");
    copy_fixture("split");
    // Just the main file and parts 2 and 4 are compressed, so the run has to find plain and
    // compressed parts of one manual side by side. gzip replaces the originals, which leaves no
    // plain copy to fall back on.
    const CommandResult gz =
        run_command("cd " + quoted(infopath_.string()) + " && gzip sample.info sample.info-2 sample.info-4");
    ASSERT_EQ(gz.status, 0) << gz.err;
    const CommandResult r = kivinfo("-o split");
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const std::vector<HelpEntry> whole = read_help_entries(work_ / "whole.KIV");
    const std::vector<HelpEntry> split = read_help_entries(work_ / "split.KIV");
    ASSERT_EQ(whole.size(), split.size());
    // Two nearly empty files would agree as well; this makes sure that there is something to
    // compare.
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
    // Taken before the steps run, so that the first step can show that the file was not written
    // again.
    const auto written = fs::last_write_time(work_ / "info.KIV");
    const std::vector<HelpEntry> first = read_help_entries(work_ / "info.KIV");

    struct Step {
        const char* what;
        std::string command; // run before kivinfo
        std::string says;
    };
    // The steps run in order, each on the state the one before left. The manuals' contents never
    // change, just time stamps, the help file and the cache, so every step must end with the same
    // entries as the first run. The time stamp is moved a whole hour so that it differs even on a
    // file system with coarse times.
    const Step steps[] = {
        {"nothing changed", "true", "info.KIV is up to date"},
        {"one manual touched", "touch -d '+1 hour' " + quoted((infopath_ / "other.info").string()),
         "kivinfo: 1 read, 1 from the cache"},
        {"the help file removed", "rm " + quoted((work_ / "info.KIV").string()), "kivinfo: 0 read, 2 from the cache"},
        // (the help file removed too, or the stamp would say there is nothing to do)
        {"the cache damaged",
         "truncate -s 40 " + quoted((cache_ / "kiv/info.cache").string()) + " && rm " +
             quoted((work_ / "info.KIV").string()),
         "kivinfo: 2 read, 0 from the cache"},
        {"the cache foreign",
         "printf 'not a cache' > " + quoted((cache_ / "kiv/info.cache").string()) + " && rm " +
             quoted((work_ / "info.KIV").string()),
         "kivinfo: 2 read, 0 from the cache"},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(run_command(s.command).status, 0) << s.what;
        r = kivinfo("");
        ASSERT_EQ(r.status, 0) << s.what << r.err;
        EXPECT_NE(r.out.find(s.says), std::string::npos) << s.what << "\n" << r.out;
        // s is a reference into the array, so comparing addresses picks out the first step, the
        // one in which the help file must be left alone.
        if (&s == &steps[0]) {
            EXPECT_EQ(fs::last_write_time(work_ / "info.KIV"), written) << "rewritten, though nothing changed";
        }
        const std::vector<HelpEntry> again = read_help_entries(work_ / "info.KIV");
        ASSERT_EQ(again.size(), first.size()) << s.what;
        for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(again[i].lines, first[i].lines) << s.what;
    }
}

TEST_F(InfoTest, BadManualsAreSkippedWithTheirReasonAndNothingIsLeftBehind) {
    copy_fixture("whole");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before kivinfo runs.
    std::ofstream(infopath_ / "junk.info") << "no separators, no nodes\n";
    const CommandResult gz =
        run_command("cd " + quoted(infopath_.string()) + " && gzip -c sample.info | head -c 3000 > broken.info.gz");
    // A pipeline's status is that of its last command, so this checks head and not gzip. The
    // result is a gzip stream that breaks off early.
    ASSERT_EQ(gz.status, 0);
    // This copy lies outside the Info path, so the first case does not count it as a third bad
    // manual. It is reached only when its path is given as an argument.
    fs::create_directories(root_ / "split");
    for (const auto& f : fs::directory_iterator(fixture_dir() / "split"))
        fs::copy_file(f.path(), root_ / "split" / f.path().filename());
    fs::remove(root_ / "split/sample.info-3");
    std::ofstream(root_ / "outside.info")
        << "\x1f\nIndirect:\n../info/other.info: 10\n\x1f\nTag Table:\n(Indirect)\n\x1f\nEnd Tag Table\n";

    struct Case {
        std::string args;
        int status;
        std::vector<std::string> says; // on standard output, then standard error
    };
    // In these cases the status is 0 as soon as one manual is taken, even if others are skipped, 1
    // when none is left, and 2 when the command line itself is wrong.
    const Case cases[] = {
        {"",
         0,
         {"2 manuals taken (11 nodes), 2 skipped", "skipped broken: it cannot be read",
          "skipped junk: it has no nodes"}},
        {"other nosuch", 0, {"1 manual taken (4 nodes), 1 skipped", "skipped nosuch: no such manual"}},
        {quoted((root_ / "split/sample.info").string()),
         1,
         {"0 manuals taken (0 nodes), 1 skipped", "skipped sample: its part sample.info-3 is missing",
          "no manuals, no help file written"}},
        {"nosuch", 1, {"skipped nosuch: no such manual", "kivinfo: no manuals, no help file written"}},
        {quoted((root_ / "outside.info").string()),
         1,
         {"skipped outside: its part ../info/other.info is not beside it"}},
        {"-x", 2, {"kivinfo: unknown option -x", "usage: kivinfo [-o NAME] [-q] [-v] [MANUAL...]"}},
        {"-o", 2, {"kivinfo: option -o needs a value"}},
    };
    for (const Case& c : cases) {
        // Removed before each case, so that the existence check below speaks of this run and not
        // of an earlier one.
        fs::remove(work_ / "info.KIV");
        const CommandResult r = kivinfo(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
        for (const std::string& s : c.says)
            EXPECT_NE((r.out + r.err).find(s), std::string::npos) << c.args << ": " << s << "\n" << r.out << r.err;
        EXPECT_EQ(fs::exists(work_ / "info.KIV"), c.status == 0) << c.args;
        // Checked after failures as well as successes: no file with this piece in its name may
        // remain in the work directory.
        for (const auto& f : fs::directory_iterator(work_))
            EXPECT_EQ(f.path().filename().string().find(".kivinfo-"), std::string::npos) << c.args;
    }
}

TEST_F(InfoTest, FixtureNodesReadAsInfoPrintsThem) {
    if (!info_installed()) GTEST_SKIP() << "info is not installed";
    copy_fixture("whole");
    ASSERT_EQ(kivinfo("-q").status, 0);
    const std::vector<HelpEntry> entries = read_help_entries(work_ / "info.KIV");
    Comparison c;
    for (const char* manual : {"sample", "other"})
        compare_with_info(entries, manual, infopath_ / (std::string(manual) + ".info"), c);
    // The exact counts are needed because an empty output from info would give no faults at all.
    // 11 is also the number of nodes kivinfo reports for these two manuals.
    EXPECT_EQ(c.nodes, 11u);
    EXPECT_EQ(c.entries, 13u);
    EXPECT_TRUE(c.faults.empty()) << report(c);
}

// The manuals of this machine, all of them in one help file, as the
// benchmark builds it.
TEST_F(InfoTest, TheMachinesManualsReadAsInfoPrintsThem) {
    if (!info_installed()) GTEST_SKIP() << "info is not installed";
    const fs::path directory = "/usr/share/info";
    std::vector<std::pair<std::string, fs::path>> manuals;
    std::error_code ec;
    // With the error code a missing directory gives an empty range instead of an exception, and
    // the test then skips. Parts of split manuals, such as "x.info-1.gz", end in neither suffix
    // and are not taken for manuals of their own.
    for (const auto& f : fs::directory_iterator(directory, ec)) {
        const std::string name = f.path().filename().string();
        for (const char* suffix : {".info.gz", ".info"}) {
            if (name.ends_with(suffix))
                manuals.emplace_back(name.substr(0, name.size() - std::strlen(suffix)), f.path());
        }
    }
    if (manuals.empty()) GTEST_SKIP() << "no Info manuals in " << directory;
    // A directory is listed in no particular order; sorting keeps the report the same from run to
    // run.
    std::sort(manuals.begin(), manuals.end());
    const CommandResult r = kivinfo("-q", directory.string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<HelpEntry> entries = read_help_entries(work_ / "info.KIV");
    Comparison c;
    for (const auto& [name, file] : manuals) compare_with_info(entries, name, file, c);
    // Printed on success too, so the log shows how much was compared.
    std::cout << r.out << manuals.size() << " manuals: " << report(c);
    // No nodes would mean no faults, so this keeps the test from passing without having compared
    // anything.
    EXPECT_GT(c.nodes, 0u);
    EXPECT_TRUE(c.faults.empty()) << report(c);
}

} // namespace kiv::test
