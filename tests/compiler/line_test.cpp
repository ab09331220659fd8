// Line processing: text lines and the open toggle stack, keywords, notes
// lines and the graphics line state machine, with the diagnostics each
// gives.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "compiler/ascii_text_count.hpp"
#include "compiler/keyword_line.hpp"
#include "compiler/line_class.hpp"
#include "compiler/reader.hpp"
#include "compiler/source_line.hpp"
#include "compiler/special_lines.hpp"
#include "compiler/text_line.hpp"
#include "tests/compiler/help_dump.hpp"

namespace kiv {
namespace {

using namespace std::string_literals;

// Diagnostics captured as text.
struct Capture {
    // Members are initialized in declaration order, so both strings must come before output, which
    // is given their addresses, and output before diagnostics. Since those addresses point into
    // this very object, a Capture is used where it was made and not copied.
    std::string console;
    std::string out;
    Output output{Output::Sink{.capture = &console}, Output::Sink{.capture = &out}};
    Diagnostics diagnostics{output};
    // Flushes first, because text may still wait in output's buffer. Only the report text is
    // returned; a test that compares console directly has to flush beforehand, by this call or by
    // its own.
    std::string text() {
        output.flush();
        return out;
    }
};

// Runs one line through the full processing. The stack is both input and output, so successive
// calls with the same stack act like successive lines of a topic. The result is copied into a
// string because the view points into the local ProcessedLine.
std::string processed(std::string_view line, ToggleStack& open, bool* nesting = nullptr, bool* truncated = nullptr) {
    ProcessedLine out;
    process_text_line(line, open, out);
    if (nesting) *nesting = out.nesting_error;
    if (truncated) *truncated = out.truncated;
    return std::string(out.view());
}

// About 3000 bytes of the pieces, letters and runs of one letter up to
// `longest_run`, drawn by `next`.
template <class Next>
std::string random_source(Next& next, std::span<const char* const> pieces, std::uint32_t longest_run) {
    // Of 40 equally likely rolls, the first pieces.size() each pick a piece, those up to 37 give a
    // letter and the last two give a run. With 23 pieces that is 23 rolls for pieces, 15 for
    // letters and 2 for runs. More than 38 pieces would take over the rolls for runs. A run has 0
    // to longest_run - 1 letters.
    std::string source;
    while (source.size() < 3000) {
        const std::uint32_t roll = next() % 40;
        if (roll < pieces.size()) source += pieces[roll];
        else if (roll < 38) source += "abcdefghijklmnopqrstuvwxyz"[next() % 26];
        else source += std::string(next() % longest_run, 'w');
    }
    return source;
}

// Each toggle open with a chance of one in five.
template <class Next>
ToggleStack random_open_toggles(Next& next) {
    // The caption toggle is not among the candidates. Toggles are pushed in a fixed order, so the
    // stack's nesting varies only by which of the four are present.
    ToggleStack open;
    for (const std::uint8_t t : {toggle_bold, toggle_underline, toggle_italic, toggle_border})
        if (next() % 5 == 0) open.push(t);
    return open;
}

// Bold is closed while underline lies above it on the stack. Underline is closed first, then bold,
// and underline is opened again, which gives the <U><B><U> in the middle and sets the nesting
// flag. The final underline toggle empties the stack but is not written, as it stands at the end
// of the line.
TEST(TextLine, NestingExampleClosesAndReopens) {
    ToggleStack open;
    bool nesting = false;
    // The literal is split because a hex escape takes in every hex digit that follows: "\x02b"
    // would be the single character 0x2B.
    const std::string out = processed(
        "\x02"
        "bold\x13"
        "both\x02"
        "under\x13",
        open, &nesting);
    EXPECT_EQ(test::show_bytes(out), "<B>bold<U>both<U><B><U>under");
    EXPECT_TRUE(nesting);
    EXPECT_EQ(open.size(), 0u);
}

TEST(TextLine, OpenTogglesCarryToTheNextLine) {
    ToggleStack open;
    // Starts as true so that the check below proves the flag is written even when there is no
    // nesting error.
    bool nesting = true;
    EXPECT_EQ(test::show_bytes(processed("\x02one \x13two   ", open, &nesting)), "<B>one <U>two");
    EXPECT_FALSE(nesting);
    ASSERT_EQ(open.size(), 2u);
    // The line begins by reopening what the previous one left open, in stack order. The closing
    // bold toggle at the end is not written, yet it still takes bold off the stack.
    EXPECT_EQ(test::show_bytes(processed("three\x13 four\x02", open)), "<B><U>three<U> four");
    EXPECT_EQ(open.size(), 0u);
    // Toggles at the end are dropped, but not an escaped toggle character.
    EXPECT_EQ(test::show_bytes(processed("x\x1B\x02", open)), "x<E><B>");
    // The first ESC escapes the second, so the toggle character after them is a real one. It is
    // dropped from the text as a trailing toggle but still opens bold, hence the stack size of 1.
    EXPECT_EQ(test::show_bytes(processed("x\x1B\x1B\x02", open)), "x<E><E>");
    EXPECT_EQ(open.size(), 1u);
    // Bold is still open from the line above, and the empty line is meant to start with nothing
    // open.
    open.clear();
    EXPECT_EQ(processed("", open), "");
}

TEST(TextLine, CutTo255Characters) {
    ToggleStack open;
    bool truncated = false;
    EXPECT_EQ(processed(std::string(300, 'a'), open, nullptr, &truncated), std::string(255, 'a'));
    EXPECT_TRUE(truncated);
    // Exactly 255 characters is the longest line that fits. The flag is still true from the call
    // before, so this also shows that it is reset.
    EXPECT_EQ(processed(std::string(255, 'a'), open, nullptr, &truncated), std::string(255, 'a'));
    EXPECT_FALSE(truncated);
    // A cut through an ESC pair leaves no lone ESC at the end.
    const std::string cut = processed(std::string(254, 'a') + "\x1B\x02", open, nullptr, &truncated);
    // The input has 256 bytes, and its first 255 would end in the ESC without its partner. That
    // ESC goes too, which leaves 254 characters.
    EXPECT_TRUE(truncated);
    EXPECT_EQ(cut, std::string(254, 'a'));
}

TEST(TextLine, PlainShortcutAgreesWithFullProcessing) {
    // Random lines over letters, blanks, toggles and ESC, with random open
    // attributes: whenever the shortcut answers, full processing gives the
    // same line and leaves the open toggles as they were.
    const std::string alphabet = "ab  \x02\x13\x19\x18\x17\x1B\t";
    std::uint32_t seed = 7;
    // A linear congruential generator that relies on unsigned arithmetic wrapping at 32 bits. It
    // returns bits 16 to 30, a value from 0 to 32767. The fixed seed makes each run draw the same
    // sequence, so the round number printed on a failure identifies the same line again.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    // Counts the rounds in which the shortcut answered. Without the check at the end, a shortcut
    // that always declined would pass the test.
    int shortcuts = 0;
    for (int round = 0; round < 20000; ++round) {
        ToggleStack open;
        if (next() % 3 == 0) open.push(toggle_bold);
        std::string line;
        const std::size_t length = next() % 300;
        // In about half the rounds each character comes from "xy  " with a chance of 49 in 50, so
        // that enough lines are simple enough for the shortcut. Lines drawn evenly from the whole
        // alphabet would seldom be.
        const bool plain_only = next() % 2 == 0;
        for (std::size_t i = 0; i < length; ++i)
            line += plain_only && next() % 50 != 0 ? "xy  "[next() % 4] : alphabet[next() % alphabet.size()];
        // Taken before either call, so that both start from the same open toggles. Full processing
        // changes only the copy.
        ToggleStack copy = open;
        const auto plain = plain_text_line(line, open);
        ProcessedLine full;
        process_text_line(line, copy, full);
        // Declining a line is always allowed; only an answer has to match.
        if (!plain) continue;
        ++shortcuts;
        ASSERT_EQ(test::show_bytes(*plain), test::show_bytes(full.view())) << round;
        ASSERT_EQ(copy.size(), open.size());
        // The shortcut has no way to report a cut here, so it may answer only for lines that full
        // processing does not cut.
        ASSERT_FALSE(full.truncated);
    }
    EXPECT_GT(shortcuts, 1000);
}

TEST(TextLine, ReaderLinesProcessAsTheirText) {
    // The processing of a line in the reader's buffer, which copies sixteen
    // bytes at a time, against that of its text: random lines of every
    // length up to the buffer's capacity over letters, blanks, toggles, ESC
    // pairs and other control bytes, with random open attributes.
    std::uint32_t seed = 3;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const std::uint8_t toggles[] = {toggle_bold, toggle_underline, toggle_italic, toggle_border, toggle_caption};
    for (int round = 0; round < 20000; ++round) {
        ToggleStack open;
        for (const std::uint8_t t : toggles)
            if (next() % 6 == 0) open.push(t);
        SourceLine line;
        // Half the lines are drawn shorter than 40 and the others shorter than 320, so that both
        // short lines and ones well past 255 characters occur often.
        const std::size_t length = next() % 2 == 0 ? next() % 40 : next() % 320;
        // Drawn once for each line, so some lines have no special bytes at all and others up to 29
        // in a hundred.
        const unsigned special_percent = next() % 30;
        while (line.length() < length && !line.full()) {
            const unsigned roll = next() % 100;
            // With special_percent at 20, rolls 0 to 9 store a toggle, 10 to 19 a control byte and
            // the rest a blank or a letter. The control bytes run from 1 to 0x1F, so zero is left
            // out, while ESC and the bare toggle codes can occur.
            if (roll < special_percent / 2) line.store_toggle(toggles[next() % 5]);
            else if (roll < special_percent) line.store_char(static_cast<std::uint8_t>(1 + next() % 0x1F));
            else line.store_char(next() % 5 == 0 ? ' ' : static_cast<std::uint8_t>('a' + next() % 26));
        }
        line.finish();
        // The stack is copied before either call because processing changes it. The call with
        // line.view() works from the text alone and gives the expected result; the call with the
        // line itself is the one under test.
        ToggleStack by_text = open;
        ProcessedLine expected;
        process_text_line(line.view(), by_text, expected);
        ProcessedLine got;
        process_text_line(line, open, got);
        ASSERT_EQ(test::show_bytes(got.view()), test::show_bytes(expected.view())) << round;
        ASSERT_EQ(got.nesting_error, expected.nesting_error) << round;
        ASSERT_EQ(got.truncated, expected.truncated) << round;
        // Compares the whole stacks, not just their sizes, since a wrong order would show only in
        // the lines that follow.
        ASSERT_TRUE(open == by_text) << round;
    }
}

TEST(TextLine, CountedInPlaceAsProcessed) {
    // The first pass counts most text lines of an ASCII source where they
    // lie. Read side by side with the reader and the processing, the counts,
    // the open toggles and the position must agree after every line, on
    // sources of every kind of line.
    std::uint32_t seed = 17;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const char* pieces[] = {"plain words of text",
                            "\\1",
                            "\\2",
                            "\\3",
                            "\\4",
                            "\\x41",
                            "\\\\",
                            "\\q",
                            "\r\n",
                            "\n",
                            "\r",
                            "  ",
                            "\t",
                            "\x02",
                            "\x1B",
                            "*",
                            "%",
                            "!",
                            "]",
                            "?",
                            ":",
                            "&",
                            "\\"};
    constexpr std::size_t piece_count = sizeof pieces / sizeof pieces[0];
    int taken = 0;
    for (int round = 0; round < 300; ++round) {
        // Runs of up to 319 letters make some lines longer than 255, which the counting in place
        // must leave to the ordinary path.
        const std::string source = random_source(next, std::span<const char* const>(pieces, piece_count), 320);
        SourceStream fast;
        SourceStream reference;
        // Each stream gets its own copy of the same bytes, so the two can be read independently
        // and compared by position.
        fast.open_bytes(std::vector<std::uint8_t>(source.begin(), source.end()));
        reference.open_bytes(std::vector<std::uint8_t>(source.begin(), source.end()));
        ToggleStack open_fast = random_open_toggles(next);
        ToggleStack open_reference = open_fast;
        // The counts are spread over four tables, and only their sum is meaningful. The totals are
        // formed at the end of the round.
        std::array<CharCounts, 4> counts_fast{};
        CharCounts counts_reference{};
        // The ordinary path for one line. Lines that are not text are neither counted nor allowed
        // to touch the open toggles.
        auto process = [](const SourceLine& line, ToggleStack& open, CharCounts& counts) {
            if (classify_line(line.view(), false) != LineClass::text) return;
            ProcessedLine out;
            process_text_line(line.view(), open, out);
            count_line(counts, out.view());
        };
        InPlaceCounts in_place(counts_fast);
        for (;;) {
            ReaderState state;
            SourceLine line;
            // On true the line has been consumed, counted and applied to the open toggles. On
            // false the same line is read again below from the same stream, so a refusal must
            // leave position and toggles as they were.
            if (count_ascii_text_line(fast, open_fast, in_place)) {
                ++taken;
                ASSERT_EQ(read_ascii_line(reference, state, line), 1) << round;
                ASSERT_EQ(classify_line(line.view(), false), LineClass::text) << round;
                ProcessedLine out;
                process_text_line(line.view(), open_reference, out);
                // There are no flags to carry a nesting error or a cut out of the fast path, so
                // lines that would give either must be refused.
                ASSERT_FALSE(out.nesting_error || out.truncated) << round;
                count_line(counts_reference, out.view());
            } else {
                in_place.flush(); // before the source's bytes are read otherwise
                SourceLine other;
                const int got = read_ascii_line(fast, state, line);
                ASSERT_EQ(read_ascii_line(reference, state, other), got) << round;
                // Both streams returned the same value just above, so they reach the end of the
                // source together.
                if (got == 0) break;
                // Any of the four tables would do, as they are added up at the end.
                process(line, open_fast, counts_fast[0]);
                process(other, open_reference, counts_reference);
            }
            ASSERT_EQ(fast.source_position(), reference.source_position()) << round;
            ASSERT_TRUE(open_fast == open_reference) << round;
        }
        // Counts still held by in_place reach the tables only with this call, so it has to come
        // before the sum.
        in_place.flush();
        CharCounts total{};
        for (const CharCounts& part : counts_fast)
            for (std::size_t c = 0; c < total.size(); ++c) total[c] += part[c];
        ASSERT_EQ(total, counts_reference) << round;
    }
    // Guards against a test that passes because nearly every line was refused.
    EXPECT_GT(taken, 500);
}

TEST(TextLine, TakenInOneGoAsProcessed) {
    // The second pass reads and processes most text lines of an ASCII
    // source in one go: side by side with the reader and the processing,
    // the processed lines, the open toggles and the position must agree.
    std::uint32_t seed = 23;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const char* pieces[] = {
        "plain words of text", "\\1", "\\2", "\\3", "\\4", "\\x41", "\\\\", "\\q", "\r\n", "\n", "\r", "  ", "   \r\n",
        "\t", "\x02", "\x1B", "*", "%", "!", "]", "\\",
        // More toggles in one line than the shortcut keeps a record of.
        "\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2\\2"};
    constexpr std::size_t piece_count = sizeof pieces / sizeof pieces[0];
    int taken = 0;
    for (int round = 0; round < 300; ++round) {
        // The run limit of 300 again yields lines beyond 255 characters. These would be cut, so
        // the shortcut may not take them.
        const std::string source = random_source(next, std::span<const char* const>(pieces, piece_count), 300);
        SourceStream fast;
        SourceStream reference;
        fast.open_bytes(std::vector<std::uint8_t>(source.begin(), source.end()));
        reference.open_bytes(std::vector<std::uint8_t>(source.begin(), source.end()));
        ToggleStack open_fast = random_open_toggles(next);
        ToggleStack open_reference = open_fast;
        for (;;) {
            ReaderState state;
            SourceLine line;
            ProcessedLine got;
            ProcessedLine expected;
            // As with the counting, true means the line is consumed and processed into got, while
            // false must leave stream and toggles untouched, because the ordinary reader then
            // starts from them.
            if (take_ascii_text_line(fast, open_fast, got)) {
                ++taken;
                ASSERT_EQ(read_ascii_line(reference, state, line), 1) << round;
                ASSERT_EQ(classify_line(line.view(), false), LineClass::text) << round;
                process_text_line(line.view(), open_reference, expected);
                ASSERT_EQ(test::show_bytes(got.view()), test::show_bytes(expected.view())) << round;
                // The caller gets only the text from a taken line, so a line that calls for a
                // diagnostic must go the ordinary way.
                ASSERT_FALSE(expected.nesting_error || expected.truncated) << round;
            } else {
                SourceLine other;
                const int got_line = read_ascii_line(fast, state, line);
                ASSERT_EQ(read_ascii_line(reference, state, other), got_line) << round;
                if (got_line == 0) break;
                ASSERT_EQ(line.view(), other.view()) << round;
                // Only text lines change the open toggles. Both sides process the line the same
                // way here, so a difference in the stacks checked below comes from the refused
                // attempt.
                if (classify_line(line.view(), false) == LineClass::text) {
                    process_text_line(line.view(), open_fast, got);
                    process_text_line(other.view(), open_reference, expected);
                }
            }
            ASSERT_EQ(fast.source_position(), reference.source_position()) << round;
            ASSERT_TRUE(open_fast == open_reference) << round;
        }
    }
    EXPECT_GT(taken, 500);
}

TEST(LineClass, FirstByteAndCompatibilityMode) {
    struct Row {
        const char* line;
        LineClass full;
        LineClass compat;
    };
    // Compatibility mode turns the classes of &, :, ? and ] into text and leaves *, % and ! alone.
    // The last row shows that only the very first byte counts: a blank before the * makes the line
    // text.
    for (const Row& r : std::vector<Row>{
             {"*key", LineClass::keyword, LineClass::keyword},
             {"&key", LineClass::keyword_graphics, LineClass::text},
             {"%key", LineClass::embedded, LineClass::embedded},
             {":key", LineClass::embedded_graphics, LineClass::text},
             {"?13 A.PIC", LineClass::graphics, LineClass::text},
             {"]notes", LineClass::notes, LineClass::text},
             {"!comment", LineClass::comment, LineClass::comment},
             {"", LineClass::text, LineClass::text},
             {" *x", LineClass::text, LineClass::text},
         }) {
        EXPECT_EQ(classify_line(r.line, false), r.full) << r.line;
        EXPECT_EQ(classify_line(r.line, true), r.compat) << r.line;
    }
}

TEST(Keyword, ProcessingAndWarnings) {
    struct Row {
        std::string text;
        std::size_t max;
        std::string keyword;
        std::string report;
    };
    // Trailing blanks go but leading ones stay, and a keyword left empty becomes a single blank.
    // An ESC is dropped silently before a letter, but with a warning when it escapes a toggle. In
    // the last row the cut to 41 characters leaves 40 letters and a blank, which is then trimmed
    // as well; the warning still quotes the whole text.
    const std::vector<Row> rows = {
        {"Print", 41, "Print", ""},
        {"  spaced  ", 41, "  spaced", ""},
        {"   ", 41, " ", "\nWARNING: Null keyword\n"},
        {"", 41, " ", "\nWARNING: Null keyword\n"},
        {"\x02"
         "bold\x02 key",
         41, "bold key", "\nWARNING: Attribute toggles in keyword ignored: bold key\n"},
        {"\x1B"
         "x",
         41, "x", ""},
        {"a\x1B\x13"
         "b",
         41, "ab", "\nWARNING: Attribute toggles in keyword ignored: ab\n"},
        {std::string(50, 'k'), 45, std::string(45, 'k'),
         "\nWARNING: Keyword longer than 45 chars:" + std::string(50, 'k') + "\n"},
        {std::string(40, 'k') + "  x", 41, std::string(40, 'k'),
         "\nWARNING: Keyword longer than 41 chars:" + std::string(40, 'k') + "  x\n"},
    };
    for (const Row& r : rows) {
        // A fresh capture for each row keeps earlier warnings out of the comparison.
        Capture capture;
        EXPECT_EQ(process_keyword(r.text, r.max, capture.diagnostics), r.keyword) << r.text;
        EXPECT_EQ(capture.text(), r.report) << r.text;
    }
}

TEST(Keyword, ProgressBlanksThePreviousKeyword) {
    Capture capture;
    KeywordProgress progress;
    progress.show(capture.output, "longer");
    progress.show(capture.output, "ab");
    progress.show(capture.output, std::string(80, 'z'));
    capture.output.flush();
    // The line is redrawn in place after a carriage return, so "ab" gets four blanks to cover the
    // six letters of "longer". The 80 letters are cut to 71, which with the 8 characters of
    // "Keyword:" makes 79 columns.
    EXPECT_EQ(capture.console, "\rKeyword:longer\r\rKeyword:ab    \r\rKeyword:" + std::string(71, 'z') + "\r");
}

TEST(NotesLine, SeventyFiveCharactersFitSeventySixAreCut) {
    {
        Capture capture;
        capture.diagnostics.current_keyword = "k";
        // The leading ] is not part of the 75 characters.
        const NotesLine line = process_notes_line("]" + std::string(75, 'n'), &capture.diagnostics);
        EXPECT_EQ(line.note(), std::string(75, 'n'));
        EXPECT_EQ(capture.text(), "");
        const auto bytes = line.encode();
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], '!');
        // Two bytes precede the note, so its 75 characters fill bytes 2 to 76 and the terminating
        // zero falls on byte 77.
        EXPECT_EQ(bytes[77], 0);
    }
    {
        Capture capture;
        capture.diagnostics.current_keyword = "k";
        const NotesLine line = process_notes_line("]" + std::string(76, 'n'), &capture.diagnostics);
        EXPECT_EQ(line.note(), std::string(75, 'n'));
        // The report quotes the line as it was given, with the ] and all 76 characters, not the
        // shortened note.
        EXPECT_EQ(capture.text(),
                  "\nERROR after keyword k\n-->Modifiable line longer than 75 characters - truncated\n]" +
                      std::string(76, 'n') + "\n");
    }
    {
        Capture capture;
        capture.diagnostics.current_keyword = "k";
        const NotesLine line = process_notes_line("]my \x02notes\x02   ", &capture.diagnostics);
        EXPECT_EQ(line.note(), "my notes");
        // The quoted line loses its toggle characters but keeps its trailing blanks, whereas the
        // stored note loses both.
        EXPECT_EQ(capture.text(),
                  "\nWARNING after keyword k\n-->Attribute toggle in modifiable line ignored\n]my notes   \n");
        // Without diagnostics (the second pass) the same line is stored silently.
        EXPECT_EQ(process_notes_line("]my \x02notes\x02", nullptr).note(), "my notes");
    }
}

// Flattens a parsed line into one string, so that a row can state the expected result as text:
// each picture as mode:name(x,y) and a blank, then the caption in quotes, even when empty.
std::string describe(const std::optional<GraphicsLine>& g) {
    if (!g) return "invalid";
    std::string s;
    for (const auto& p : g->pictures)
        s += std::to_string(p.video_mode) + ":" + p.name() + "(" + std::to_string(p.x) + "," + std::to_string(p.y) +
             ") ";
    return s + "\"" + g->caption + "\"";
}

TEST(GraphicsLine, ValidLines) {
    struct Row {
        std::string line;
        std::string parsed;
        std::string messages; // levels and messages, one per line
    };
    // A picture without a position gets (0,0). Blanks or commas, even repeated ones, separate the
    // coordinates. A coordinate is reduced modulo 65536 without a warning: 70000 - 65536 = 4464.
    // The last row has a name of 12 characters, the longest accepted.
    const std::vector<Row> rows = {
        {"?13 (100,40) LOGO.PIC \"The logo\"", "13:LOGO.PIC(100,40) \"The logo\"", ""},
        {"?4 A.PIC 6 B.PIC", "4:A.PIC(0,0) 6:B.PIC(0,0) \"\"", ""},
        {"?13(5 7)X", "13:X(5,7) \"\"", ""},
        {"?  19 ( 1 , , 2 ) pic\"cap\"   ", "19:pic(1,2) \"cap\"", ""},
        {"?20 N.PCX ignored words \"c\"", "20:N.PCX(0,0) \"c\"", ""},
        {"?13 A.PIC \"cap\" more", "13:A.PIC(0,0) \"cap\"", "WARNING Text after caption ignored\n"},
        {"?13 A\x02.PIC", "13:A.PIC(0,0) \"\"", "WARNING Attribute toggle in graphics line ignored\n"},
        {"?13 (70000,1) A", "13:A(4464,1) \"\"", ""},
        {"?13 ABCDEFGHIJKL", "13:ABCDEFGHIJKL(0,0) \"\"", ""},
    };
    for (const Row& r : rows) {
        Capture capture;
        const auto g = parse_graphics_line(r.line, &capture.diagnostics);
        EXPECT_EQ(describe(g), r.parsed) << r.line;
        std::string messages;
        const std::string out = capture.text();
        // Collects the messages level by level, so all warnings come before all errors whatever
        // their order in the output.
        for (const char* level : {"WARNING", "ERROR"}) {
            for (std::size_t at = out.find(std::string(level) + " after keyword"); at != std::string::npos;
                 at = out.find(std::string(level) + " after keyword", at + 1)) {
                // Skips the three characters of the arrow; the message then runs to the end of
                // that line, which leaves out the quoted source line after it.
                const std::size_t m = out.find("-->", at) + 3;
                messages += std::string(level) + " " + out.substr(m, out.find('\n', m) - m) + "\n";
            }
        }
        EXPECT_EQ(messages, r.messages) << r.line;
    }
}

TEST(GraphicsLine, ThirteenPicturesAndTheCaptionLimit) {
    std::string line = "?";
    // Fourteen pictures, P0 to P13, one more than fits. The surplus one is dropped with a message,
    // but the line itself stays valid.
    for (int i = 0; i < 14; ++i) line += "13 P" + std::to_string(i) + " ";
    Capture capture;
    auto g = parse_graphics_line(line, &capture.diagnostics);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->pictures.size(), 13u);
    EXPECT_NE(capture.text().find("Graphics line truncated - too many files specified\n"), std::string::npos);

    Capture long_caption;
    g = parse_graphics_line("?4 A \"" + std::string(300, 'c') + "\"", &long_caption.diagnostics);
    ASSERT_TRUE(g);
    // One picture leaves room for 251 - 18 = 233 caption characters, and the encoded line then has
    // 255 bytes.
    EXPECT_EQ(g->caption.size(), 251u - 18u);
    EXPECT_EQ(g->encode().size(), 255u);
    const std::string out = long_caption.text();
    EXPECT_NE(out.find("Graphics caption truncated\n"), std::string::npos);
    // The first and the last occurrence are the same, so the message is given once and not for
    // each of the 67 surplus characters.
    EXPECT_EQ(out.find("Graphics caption truncated\n"), out.rfind("Graphics caption truncated\n"));
}

TEST(GraphicsLine, EachErrorDropsTheLine) {
    // Small differences select the message: "(1" ends too early, but "(1," already waits for a
    // coordinate; "2x" is a bad number, while "2 x" lacks the parenthesis. In the last row the
    // second picture's mode is unsupported, and the valid first picture is lost with it.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"?", "Expected mode number in graphics line\n"},
        {"?x", "Expected mode number in graphics line\n"},
        {"?13", "Unexpected end-of-line in graphics line\n"},
        {"?13 ", "Unexpected end-of-line in graphics line\n"}, // trailing blanks go first
        {"?13 -", "Expected filename or position in graphics line\n"},
        {"?7 X.PIC", "Only graphics modes 4,5,6,13,14,16,18,19 and 20 supported\n"},
        {"?0 X.PIC", "Only graphics modes 4,5,6,13,14,16,18,19 and 20 supported\n"},
        {"?13x", "Bad mode number\n"},
        {"?13 ABCDEFGHIJKLM", "Filename longer than 12 characters\n"},
        {"?13 (", "Unexpected end-of-line in graphics line\n"},
        {"?13 (a", "Expected position coordinate\n"},
        {"?13 (1", "Unexpected end-of-line in graphics line\n"},
        {"?13 (1x", "Bad x-coordinate\n"},
        {"?13 (1,", "Expected position coordinate\n"},
        {"?13 (1,x", "Expected position coordinate\n"},
        {"?13 (1,2", "Unexpected end-of-line in graphics line\n"},
        {"?13 (1,2x", "Bad y-coordinate\n"},
        {"?13 (1,2 x", "Expected close parenthesis after position coordinates\n"},
        {"?13 (1,2 ", "Unexpected end-of-line in graphics line\n"},
        {"?13 (1,2)", "Expected filename in graphics line\n"},
        {"?13 (1,2) -", "Expected filename in graphics line\n"},
        {"?13 A \"open caption", "Unexpected end-of-line in graphics line\n"},
        {"?13 A 7 B", "Only graphics modes 4,5,6,13,14,16,18,19 and 20 supported\n"},
    };
    for (const auto& [line, message] : rows) {
        Capture capture;
        capture.diagnostics.current_keyword = "pics";
        EXPECT_FALSE(parse_graphics_line(line, &capture.diagnostics)) << line;
        // Comparing the whole output shows that parsing stops at the first error, with one report
        // that quotes the line unchanged, trailing blank included.
        EXPECT_EQ(capture.text(), "\nERROR after keyword pics\n-->" + message + line + "\n") << line;
        // Without diagnostics the line must be rejected just the same, only silently.
        EXPECT_FALSE(parse_graphics_line(line, nullptr)) << line;
    }
}

TEST(Report, FormatsAndLeavesOutControlCharacters) {
    Capture capture;
    capture.diagnostics.current_keyword = "key";
    // The first argument decides whether the heading names the current keyword. The toggles and
    // the ESC inside the quoted text are left out, so "abc" remains.
    capture.diagnostics.report(true, Level::warning, "msg: ",
                               "a\x02"
                               "b\x1B\x13"
                               "c");
    capture.diagnostics.report(false, Level::problem, "Could not find input file ", "HELP.SRC");
    capture.diagnostics.report(false, Level::fatal_error, "No keywords found");
    EXPECT_EQ(capture.text(),
              "\nWARNING after keyword key\n-->msg: abc\n"
              "\nPROBLEM: Could not find input file HELP.SRC\n"
              "\nFATAL ERROR: No keywords found\n");
    // Each of the three reports rings the bell once on the console, whatever its level. The call
    // to text() above has already flushed the output.
    EXPECT_EQ(capture.console, "\a\a\a");
    EXPECT_TRUE(capture.diagnostics.fatal());
}

} // namespace
} // namespace kiv
