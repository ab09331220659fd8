// The source stream and the ASCII and WordStar readers: line ends, escapes,
// the storing rule, tabs, dot commands, and real WordStar 4.0 documents.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/reader.hpp"
#include "tests/compiler/help_dump.hpp"

namespace kiv {
namespace {

using namespace std::string_literals;

// One line as a reader handed it over, reduced to two comparable values, so that a whole document
// can be checked against a literal list with a single EXPECT_EQ.
struct Delivered {
    std::string text; // shown with test::show_bytes
    // ReaderState::value as it stands after the line was read: 0 for the text lines below, 1 for
    // the WordStar lines that are hidden as dot commands.
    int state = 0;
    bool operator==(const Delivered&) const = default;
};

// gtest finds this operator by its argument type and uses it to print both lists when a comparison
// fails.
std::ostream& operator<<(std::ostream& os, const Delivered& d) {
    return os << "{" << d.text << "," << d.state << "}";
}

// Runs a reader from a fresh state over bytes held in memory until it returns 0. The invariants in
// the loop are therefore checked for the inputs of all tests that come through here, besides the
// text they compare.
std::vector<Delivered> read_all(ReadSourceLine reader, std::string_view bytes) {
    SourceStream source;
    source.open_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ReaderState state;
    SourceLine line;
    std::vector<Delivered> lines;
    while (reader(source, state, line) != 0) {
        EXPECT_LE(line.length(), SourceLine::capacity);
        // A zero byte must follow the text and is not counted in length(), so even a line of full
        // capacity needs room for one byte more.
        EXPECT_EQ(line.data()[line.length()], 0);
        // A line said to hold no toggle or ESC is taken as plain unscanned.
        if (!line.may_hold_toggles()) {
            for (std::size_t i = 0; i < line.length(); ++i) {
                EXPECT_FALSE(is_toggle_or_escape(line.data()[i])) << i;
            }
        }
        // The same SourceLine is filled again on the next call, so its text is turned into a
        // string of its own here.
        lines.push_back({test::show_bytes(line.view()), state.value});
        // Ends the loop if a reader keeps returning lines and does not reach the end of the input;
        // the comparison then fails instead of the test hanging.
        if (lines.size() > 100000) break;
    }
    return lines;
}

struct Case {
    const char* name;
    std::string input;
    std::vector<Delivered> expected;
};

TEST(SourceStream, PushbackAndSeekMovePosition) {
    SourceStream source;
    source.open_bytes({'a', 'b', 'c', 'd'});
    EXPECT_EQ(source.source_getc(), 'a');
    EXPECT_EQ(source.source_getc(), 'b');
    EXPECT_EQ(source.source_position(), 2);
    // The pushed byte takes the place of 'b' for the next read: the position goes from 2 back to
    // 1, and three bytes count as remaining, 'x', 'c' and 'd'.
    source.source_ungetc('x');
    EXPECT_EQ(source.source_position(), 1);
    EXPECT_EQ(source.bytes_remaining(), 3);
    EXPECT_EQ(source.source_getc(), 'x');
    EXPECT_EQ(source.source_getc(), 'c');
    source.seek_source(1);
    // After a seek the original 'b' is read again, so the pushed 'x' has left no trace in the
    // source.
    EXPECT_EQ(source.source_getc(), 'b');
    // Ending the input makes reads return -1 but leaves the position at 2, and the seek to 3 below
    // makes the source readable again.
    source.end_input();
    EXPECT_EQ(source.source_getc(), -1);
    EXPECT_EQ(source.source_position(), 2);
    source.seek_source(3);
    EXPECT_EQ(source.source_getc(), 'd');
    EXPECT_EQ(source.source_getc(), -1);
}

TEST(SourceStream, SeeksAcrossBlocksOfAFile) {
    test::Scratch scratch;
    std::string bytes(SourceStream::block_size * 2 + 17, '\0');
    // Neighbouring bytes differ by 7 modulo 256, so a seek that lands one byte off reads a wrong
    // value.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    scratch.write("big.src", bytes);
    SourceStream source;
    ASSERT_TRUE(source.open(scratch.work() / "big.src"));
    // The order matters: forward into the second block, back into the first, then to the last
    // byte, which lies in the short third block.
    for (std::int64_t pos : {std::int64_t{5}, std::int64_t(SourceStream::block_size + 3), std::int64_t{1},
                             std::int64_t(bytes.size() - 1)}) {
        source.seek_source(pos);
        EXPECT_EQ(source.source_position(), pos);
        // The cast is needed where char is signed: source_getc gives bytes from 0x80 up as
        // positive values, which keeps 0xFF distinct from the -1 at the end.
        EXPECT_EQ(source.source_getc(), static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(pos)]));
    }
    EXPECT_EQ(source.source_getc(), -1);
}

TEST(AsciiReader, LinesEscapesAndTheStoringRule) {
    // Note the two spellings of a toggle: the escape \2 stores the bare toggle, shown as <B>,
    // while a raw 0x02 or \x02 stores an ESC pair, shown as <E><B>, which stands for the character
    // itself.
    const std::vector<Case> cases = {
        {"final line without CR LF", "one\r\ntwo", {{"one", 0}, {"two", 0}}},
        {"CR LF, CR alone and LF alone all end a line", "a\r\nb\rc\nd\r\n", {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}}},
        {"empty lines are delivered", "a\r\n\r\nb\r\n", {{"a", 0}, {"", 0}, {"b", 0}}},
        {"Ctrl-Z ends the input", "a\r\nb\x1A garbage\r\nmore", {{"a", 0}, {"b", 0}}},
        {"a closing Ctrl-Z gives no empty line", "a\r\n\x1A", {{"a", 0}}},
        {"attribute escapes", "\\1u\\1 \\2b\\2 \\3i\\3 \\4r\\4", {{"<U>u<U> <B>b<B> <I>i<I> <R>r<R>", 0}}},
        {"hexadecimal escape", "\\x41\\x6a\\x4A", {{"AjJ", 0}}},
        {"hexadecimal toggle byte is a plain character", "\\x02 \\x1b", {{"<E><B> <E><E>", 0}}},
        {"raw toggle bytes and ESC are plain characters", "\x02\x13\x1B", {{"<E><B><E><U><E><E>", 0}}},
        {"double backslash", "a\\\\b", {{"a\\b", 0}}},
        {"unknown escape keeps the backslash", "\\q\\9", {{"\\q\\9", 0}}},
        {"incomplete hexadecimal escapes are read again", "\\x4g \\xg1 \\x", {{"\\x4g \\xg1 \\x", 0}}},
        {"backslash at the very end", "a\\", {{"a\\", 0}}},
        {"NUL bytes are not stored", "a\0b"s, {{"ab", 0}}},
        {"no input, no line", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_all(read_ascii_line, c.input), c.expected) << c.name;
}

TEST(AsciiReader, BlockBoundariesChangeNothing) {
    // Read from a file in blocks, every escape, CR LF pair and Ctrl-Z-free
    // line end sometimes straddles a block boundary; read from memory there
    // is none. The lines must be the same.
    std::string source;
    std::uint32_t seed = 5;
    // A linear congruential generator with a fixed seed, so each run builds the same source. The
    // shift drops the low bits, which have short periods.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    // Unfinished pieces join with whatever follows: "\x4" before "abc" becomes the escape \x4a,
    // that is 'J', and then "bc".
    const char* pieces[] = {"abc", "\\2", "\\x41", "\\x4", "\\\\", "\\q", "\r\n", "\n", "\r", "\x02", "  ", "\\"};
    while (source.size() < 3 * SourceStream::block_size) source += pieces[next() % 12];
    test::Scratch scratch;
    scratch.write("blocks.src", source);
    SourceStream file;
    ASSERT_TRUE(file.open(scratch.work() / "blocks.src"));
    ReaderState state;
    SourceLine line;
    std::vector<Delivered> from_file;
    while (read_ascii_line(file, state, line) != 0) from_file.push_back({test::show_bytes(line.view()), state.value});
    EXPECT_EQ(from_file, read_all(read_ascii_line, source));
    // Guards against a comparison of two lists that agree because both stopped early.
    EXPECT_GT(from_file.size(), 1000u);
}

// The reading rule one byte at a time, as the reader's comment states it:
// each line with its column count and whether a toggle or ESC went in.
struct RuleLine {
    std::string bytes;
    // Characters the user sees: a toggle adds nothing, and an ESC pair adds one although it takes
    // two bytes.
    std::size_t column = 0;
    bool special = false;
    bool operator==(const RuleLine&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RuleLine& l) {
    return os << "{" << test::show_bytes(l.bytes) << "," << l.column << "," << l.special << "}";
}

// An independent model for the real reader to be compared with, so it should stay bytewise and
// simple. A change to the reading rule has to be made here as well.
std::vector<RuleLine> read_by_rule(std::string_view b) {
    std::vector<RuleLine> lines;
    std::size_t pos = 0;
    auto hex = [](int c) { return std::isxdigit(c) != 0; };
    auto value = [](int c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    // A Ctrl-Z where a line would begin ends the input without delivering an empty line; one
    // inside a line is handled by `ended` below.
    while (pos < b.size() && b[pos] != '\x1A') {
        RuleLine line;
        auto put_char = [&line](std::uint8_t c) {
            if (c == 0) return;
            if (is_toggle_or_escape(c)) {
                // Set before the room check, so a line can be marked although the pair itself was
                // dropped. This matches may_hold_toggles(), which promises something only when it
                // is false.
                line.special = true;
                // The pair goes in whole or not at all. With 299 bytes stored, 299 + 2 exceeds 300
                // and it is dropped, yet a plain character after it still fits.
                if (line.bytes.size() + 2 > SourceLine::capacity) return;
                line.bytes += static_cast<char>(escape_byte);
            } else if (line.bytes.size() >= SourceLine::capacity) {
                return;
            }
            line.bytes += static_cast<char>(c);
            ++line.column;
        };
        auto put_toggle = [&line](std::uint8_t t) {
            line.special = true;
            if (line.bytes.size() < SourceLine::capacity) line.bytes += static_cast<char>(t);
        };
        bool ended = false;
        while (pos < b.size()) {
            const auto c = static_cast<std::uint8_t>(b[pos++]);
            if (c == '\n') break;
            if (c == '\r') {
                // CR LF counts as one line end. Without this step the LF would end a second, empty
                // line.
                if (pos < b.size() && b[pos] == '\n') ++pos;
                break;
            }
            // Only a raw 0x1A gets here; one written as \x1A goes through put_char and does not
            // end the input.
            if (c == 0x1A) {
                ended = true;
                break;
            }
            if (c != '\\') {
                put_char(c);
                continue;
            }
            // At the end of the input -1 matches no branch, so a final backslash is stored as a
            // character.
            const int next = pos < b.size() ? static_cast<std::uint8_t>(b[pos]) : -1;
            const std::uint8_t toggles[] = {toggle_underline, toggle_bold, toggle_italic, toggle_border};
            if (next >= '1' && next <= '4') {
                put_toggle(toggles[next - '1']);
                ++pos;
            } else if (next == '\\') {
                put_char('\\');
                ++pos;
            } else if (next == 'x' && pos + 2 < b.size() && hex(b[pos + 1]) && hex(b[pos + 2])) {
                // For \x6a this is 6 * 16 + 10 = 106, the letter 'j'. The backslash is already
                // consumed, so the step of 3 covers the 'x' and both digits.
                put_char(static_cast<std::uint8_t>(value(b[pos + 1]) * 16 + value(b[pos + 2])));
                pos += 3;
            } else {
                // The position stays just after the backslash, so \x4g comes out as the four plain
                // characters \, x, 4 and g.
                put_char('\\'); // the bytes after it are read again
            }
        }
        lines.push_back(line);
        if (ended) break;
    }
    return lines;
}

TEST(AsciiReader, WholeRunsFollowTheRule) {
    // Long plain runs, so that the reader copies whole lines sixteen bytes
    // at a time, mixed with every kind of byte that stops such a copy, and
    // lines long enough to reach the capacity.
    std::uint32_t seed = 11;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const std::string run(40, 'r');
    const char* pieces[] = {"abcdefghijklmnopq",
                            "\\1",
                            "\\2",
                            "\\3",
                            "\\4",
                            "\\x41",
                            "\\x1b",
                            "\\x00",
                            "\\x4",
                            "\\\\",
                            "\\q",
                            "\r\n",
                            "\n",
                            "\r",
                            "\x02",
                            "\x1B",
                            "\x13",
                            "\t",
                            "  ",
                            "\\"};
    for (int round = 0; round < 200; ++round) {
        std::string source;
        const std::size_t size = 64 + next() % 2000;
        while (source.size() < size) {
            // Rolls 0 to 19 pick a piece, 20 to 22 the run of 40, and 23 up to 399 letters, which
            // can overrun the 300-byte capacity alone.
            const std::uint32_t roll = next() % 24;
            if (roll < 20) source += pieces[roll];
            else if (roll < 23) source += run;
            else source += std::string(next() % 400, 'L');
        }
        if (round % 10 == 0) source += "tail\x1A after";
        if (round % 7 == 0) source += std::string(1, '\0') + "end";
        SourceStream stream;
        stream.open_bytes(std::vector<std::uint8_t>(source.begin(), source.end()));
        ReaderState state;
        SourceLine line;
        std::vector<RuleLine> got;
        while (read_ascii_line(stream, state, line) != 0)
            got.push_back({std::string(line.view()), line.column(), line.may_hold_toggles()});
        // The seed runs on from round to round, so a failing round can be reproduced only by
        // running those before it too.
        ASSERT_EQ(got, read_by_rule(source)) << round;
    }
}

TEST(AsciiReader, LinesAreCutTo300Bytes) {
    // The 200 surplus bytes are dropped up to the line end and must not spill into the next line.
    const auto lines = read_all(read_ascii_line, std::string(500, 'x') + "\r\nnext\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, std::string(300, 'x'));
    EXPECT_EQ(lines[1].text, "next");
    // An ESC pair is dropped whole when only one byte is left.
    const auto escaped = read_all(read_ascii_line, std::string(299, 'x') + "\\x02yz");
    ASSERT_EQ(escaped.size(), 1u);
    EXPECT_EQ(escaped[0].text, std::string(299, 'x') + "y");
}

TEST(WordStarReader, ControlsTabsAndDotCommands) {
    // Bytes are judged after their high bit is cleared: 0xE4 becomes 'd', 0x8D a carriage return
    // and 0x93 the same toggle as 0x13. Both tab cases bring the following text to column 9.
    const std::vector<Case> cases = {
        {"high bit cleared, soft return ends a line",
         "Wor\xE4 wra\xF0\x8D\x0Anext\r\n",
         {{"Word wrap", 0}, {"next", 0}}},
        {"print controls are toggles",
         "\x02"
         "bold\x02 \x13u\x93 \x19i\x19 \x18r\x18 \x17"
         "c\x17",
         {{"<B>bold<B> <U>u<U> <I>i<I> <R>r<R> <C>c<C>", 0}}},
        {"TAB at column 3 gives 6 blanks, at column 0 gives 9",
         "abc\tx\r\n\ty\r\n",
         {{"abc      x", 0}, {"         y", 0}}},
        {"0x06 and 0x0F are blanks, 0x1F a hyphen",
         "a\x06"
         "b\x0F"
         "c\x1F"
         "d",
         {{"a b c-d", 0}}},
        {"form feed ends a line, LF and other controls are dropped",
         "a\x0C"
         "b\x01\x0A"
         "c\r\n",
         {{"a", 0}, {"bc", 0}}},
        {"ESC c 0x1C is the byte c", "x\x1B\xE1\x1Cy", {{"x\\xE1y", 0}}},
        {"ESC without 0x1C is a character",
         "x\x1B"
         "ab",
         {{"x<E><E>ab", 0}}},
        {"dot command is hidden", ".pa\r\ntext\r\n", {{".pa", 1}, {"text", 0}}},
        {"double dot hides a directive", "..*Printing\r\n", {{"*Printing", 1}}},
        {"Ctrl-Z ends the input", "a\r\n\x1A\x1A\x1A", {{"a", 0}}},
        // In 4.0 the length bytes are control bytes like any other.
        {"0x1D is not special in 4.0", "a\x1D\x03\x00xyzb"s, {{"axyzb", 0}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_all(read_wordstar4_line, c.input), c.expected) << c.name;
    }
}

TEST(WordStarReader, Version5SkipsLengthPrefixedCodes) {
    // The explicit length keeps the zero bytes inside the literal. The word after 0x1D is a count,
    // low byte first: 3 skips "xyz", then 0x9D, which is 0x1D with its high bit set, skips 1 byte,
    // 'q'.
    const std::string input("a\x1D\x03\x00xyzb\x9D\x01\x00qc\r\n", 15);
    EXPECT_EQ(read_all(read_wordstar5_line, input), (std::vector<Delivered>{{"abc", 0}}));
}

// Binary mode keeps line ends and Ctrl-Z as they are in the file. A file that cannot be opened
// gives an empty string, which then fails the checks on its lines.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream s;
    s << file.rdbuf();
    return s.str();
}

TEST(WordStarReader, RealDocuments) {
    const std::filesystem::path corpus = std::filesystem::path(KIV_CORPUS) / "wordstar";
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    const std::vector<std::pair<const char*, std::vector<Delivered>>> small = {
        {"BOLD.WS", {{"WordStar can format <B>bold<B> text.", 0}}},
        {"UNDERLN.WS", {{"WordStar can <U>underline<U> text.", 0}}},
        {"NEST.WS",
         {{"You can <U><B>underline and bold<B><U> by nesting the commands.", 0},
          {"", 0},
          {"Or <U><B>underline and bold<U><B> but not \"closing\" them in reverse order.", 0}}},
    };
    for (const auto& [name, expected] : small)
        EXPECT_EQ(read_all(read_wordstar4_line, read_file(corpus / name)), expected) << name;

    for (const char* name : {"SAMPLE.WS", "vtcap11.ws", "xlmzs193.ws"}) {
        const std::string bytes = read_file(corpus / name);
        const auto lines = read_all(read_wordstar4_line, bytes);
        EXPECT_GT(lines.size(), 2u) << name;
        for (const auto& line : lines) {
            // Only toggles, ESC pairs and printable characters remain.
            EXPECT_EQ(line.text.find("\\x0"), std::string::npos) << name << ": " << line.text;
            // show_bytes writes an unprintable byte as \x and two digits, so the two searches
            // together cover the control bytes 0x00 to 0x1F.
            EXPECT_EQ(line.text.find("\\x1"), std::string::npos) << name << ": " << line.text;
        }
    }
    const auto sample = read_all(read_wordstar4_line, read_file(corpus / "SAMPLE.WS"));
    // An ASSERT, because sample[0] below must not be reached with an empty list.
    ASSERT_FALSE(sample.empty());
    // The doubled blanks and the blank at the end of the line are part of the document and must be
    // delivered unchanged.
    EXPECT_EQ(sample[0].text, "This  is WordStar 4.0 for DOS. WordStar was very popular  in  the ");
}

} // namespace
} // namespace kiv
