// WordPerfect documents written by other programs (the shared corpus),
// through the readers and through the real kivcomp: they compile without
// crashing, and their visible text is what the Debian tool wpd2text
// extracts from the same file.
//
// The comparison is of words, that is of the text split at white space,
// with the attribute toggles taken out. That normalises exactly the ways in
// which the two outputs legitimately differ: this reader breaks lines where
// WordPerfect broke them (a soft return stands for a blank, which wpd2text
// prints as one) and adds margin, tab and indent blanks, while wpd2text
// gives a paragraph per line; and toggles are attributes, not text. Every
// letter and punctuation mark, and every word boundary, must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/wordperfect.hpp"
#include "format/help_reader.hpp"
#include "tests/compiler/help_dump.hpp"
#include "wordperfect_test_support.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream s;
    s << file.rdbuf();
    return s.str();
}

std::optional<fs::path> corpus_file(const std::string& name) {
    const fs::path path = fs::path(KIV_CORPUS) / name;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

bool have_wpd2text() {
    return std::system("command -v wpd2text > /dev/null 2>&1") == 0;
}

std::string wpd2text(const fs::path& path) {
    const std::string command = "wpd2text '" + path.string() + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, got);
    return out;
}

// Text as the user sees it: toggles out, an ESC pair as the character it
// stands for.
std::string visible(std::string_view line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(line[i]);
        if (c == escape_byte && i + 1 < line.size()) out += line[++i];
        else if (!is_toggle(c)) out += line[i];
    }
    return out;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The visible text a reader delivers: the lines in document text, joined.
std::string reader_text(ReadSourceLine reader, const std::string& file, std::int64_t start) {
    std::string text;
    for (const auto& line : wp_test::read_all(reader, file, start))
        if (line.state == 0) text += visible(line.text) + "\n";
    return text;
}

struct Document {
    const char* name;
    bool version5;
};

// The documents whose text both sides read (the 6.x file in wp50/ is not a
// 5.0 document for wpd2text, so only its compile is checked below).
const Document documents[] = {
    {"wp42/testWordPerfect_42.doc", false},
    {"wp50/testWordPerfect_50.doc", true},
    {"wp50/testWordPerfect_51_52.doc", true},
};

std::int64_t text_offset(const std::string& file) {
    SourceStream source;
    source.open_bytes(wp_test::bytes_of(file));
    std::int64_t offset = -1;
    EXPECT_TRUE(check_wordperfect_prefix(source, offset));
    return offset;
}

TEST(WordPerfectCorpus, ReaderTextMatchesWpd2text) {
    if (!have_wpd2text()) GTEST_SKIP() << "wpd2text (libwpd-tools) is not installed";
    int compared = 0;
    for (const Document& d : documents) {
        SCOPED_TRACE(d.name);
        const auto path = corpus_file(d.name);
        if (!path) continue;
        const std::string file = read_file(*path);
        const std::int64_t start = d.version5 ? text_offset(file) : 0;
        const auto ours =
            words(reader_text(d.version5 ? read_wordperfect50_line : read_wordperfect42_line, file, start));
        const auto theirs = words(wpd2text(*path));
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(ours, theirs);
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no WordPerfect documents in " << KIV_CORPUS;
}

// Corpus documents hold no keyword line; a keyword is put in front of the
// text, inside a comment for 5.0 (where the prefix says the text begins),
// so that the whole document becomes one entry.
std::string with_keyword(const std::string& file, bool version5) {
    if (!version5) return "*Sample\x0A" + file;
    const std::string text = "*Sample";
    const std::size_t length = 3 + text.size() + 4;
    const std::string word{static_cast<char>(length), 0};
    const std::string group = "\xD9\x02"s + word + "\x00\x00\x00"s + text + word + "\x02\xD9"s;
    const auto offset = static_cast<std::size_t>(text_offset(file));
    return file.substr(0, offset) + group + file.substr(offset);
}

TEST(WordPerfectCorpus, WholeCompilesMatchWpd2text) {
    if (!have_wpd2text()) GTEST_SKIP() << "wpd2text (libwpd-tools) is not installed";
    int compared = 0;
    for (const Document& d : documents) {
        SCOPED_TRACE(d.name);
        const auto path = corpus_file(d.name);
        if (!path) continue;
        test::Scratch s;
        s.write("sample.src", with_keyword(read_file(*path), d.version5));
        const auto run = s.kivcomp({"sample", d.version5 ? "/P5" : "/P"});
        ASSERT_EQ(run.status, 0) << run.out;

        HelpReader help;
        ASSERT_EQ(help.open(s.work() / "sample.KIV"), FormatError::none);
        ASSERT_EQ(help.keyword_count(), 1);
        KeywordEntry entry;
        ASSERT_EQ(help.read_entry(0, entry), FormatError::none);
        std::string keyword;
        ASSERT_EQ(help.read_keyword(entry, keyword), FormatError::none);
        EXPECT_EQ(keyword, "Sample");
        TextBlock block;
        ASSERT_EQ(help.open_block(entry, block), FormatError::none);
        std::string text;
        for (std::size_t i = 0; i < block.line_count(); ++i) {
            HelpLine line;
            ASSERT_EQ(help.read_line(block, i, line), FormatError::none);
            text += visible(line.text) + "\n";
        }
        EXPECT_EQ(words(text), words(wpd2text(*path)));
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no WordPerfect documents in " << KIV_CORPUS;
}

// The prefix check by its rules: the 4.2 document has no prefix; the 5.0
// and 5.1 documents have one, and so has the 6.x file, whose version bytes
// are not checked and whose encryption word is 0.
TEST(WordPerfectCorpus, PrefixCheck) {
    int checked = 0;
    for (const auto& [name, valid] :
         {std::pair{"wp42/testWordPerfect_42.doc", false}, std::pair{"wp50/testWordPerfect_50.doc", true},
          std::pair{"wp50/testWordPerfect_51_52.doc", true}, std::pair{"wp50/testWordPerfect.wpd", true}}) {
        const auto path = corpus_file(name);
        if (!path) continue;
        SourceStream source;
        ASSERT_TRUE(source.open(*path));
        std::int64_t offset = -1;
        EXPECT_EQ(check_wordperfect_prefix(source, offset), valid) << name;
        if (valid) {
            EXPECT_GE(offset, 16) << name;
            EXPECT_LE(offset, source.length()) << name;
        }
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "no WordPerfect documents in " << KIV_CORPUS;
}

// Every corpus document, as it stands and with either reader: kivcomp ends
// normally (a help file, or "No keywords found" and nothing left behind),
// whatever the bytes are.
TEST(WordPerfectCorpus, EveryDocumentCompilesWithoutCrashing) {
    int ran = 0;
    for (const char* name : {"wp42/testWordPerfect_42.doc", "wp50/testWordPerfect_50.doc",
                             "wp50/testWordPerfect_51_52.doc", "wp50/testWordPerfect.wpd"}) {
        const auto path = corpus_file(name);
        if (!path) continue;
        for (const char* option : {"/P", "/P5"}) {
            SCOPED_TRACE(std::string(name) + " " + option);
            test::Scratch s;
            s.write("doc.src", read_file(*path));
            const auto run = s.kivcomp({"doc", option});
            ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << run.out;
            if (run.status == 0) {
                EXPECT_EQ(test::dump_help_file(s.work() / "doc.KIV").rfind("error", 0), std::string::npos);
            } else {
                EXPECT_EQ(s.files(), std::vector<std::string>{"doc.src"}) << run.out;
                const bool no_prefix =
                    run.out.find("PROBLEM: Input file is not a WORDPERFECTtm V5.0 document") != std::string::npos;
                const bool no_keywords = run.out.find("FATAL ERROR: No keywords found") != std::string::npos;
                EXPECT_TRUE(no_prefix || no_keywords) << run.out;
                // The 4.2 document has no prefix; every 5.0 one has.
                EXPECT_EQ(no_prefix, std::string(option) == "/P5" && std::string(name).starts_with("wp42")) << run.out;
            }
            ++ran;
        }
    }
    if (ran == 0) GTEST_SKIP() << "no WordPerfect documents in " << KIV_CORPUS;
}

} // namespace
} // namespace kiv
