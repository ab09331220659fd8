// The ring screen against libvterm's own screen layer: the same output fed
// to both must leave every cell (text, width, attributes, colours) and the
// cursor alike, for scroll regions, side margins, erases, wide characters,
// the alternate screen and resizes; then what the ring alone does (the faint
// attribute, and a wide character at the right edge kept inside its row).
#include "session/ring_screen.hpp"
#include "session/terminal_emulator.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kiv::session {
namespace {

// Each check turns a terminal's final state into text and compares the strings, so a failure shows
// the differing cells. Pair feeds the same bytes and sizes to two libvterm instances: one keeps
// libvterm's screen, the other drives a RingScreen attached to its state layer. Fixed streams,
// resizes and seeded random output go through Pair. The later tests read the ring directly for
// edge cells, the faint attribute and changed rows, and the last compares screens taken from two
// TerminalEmulators. A ring must be attached before bytes are fed, and its terminal is freed while
// the ring still exists.
std::string colour_text(const VTermColor& c) {
    std::string s = std::to_string(c.type) + ":";
    if (VTERM_COLOR_IS_INDEXED(&c)) return s + std::to_string(c.indexed.idx);
    return s + std::to_string(c.rgb.red) + "," + std::to_string(c.rgb.green) + "," + std::to_string(c.rgb.blue);
}

// Writes one cell as text: a bold "a" of width one begins "[97 w1bu0f0 ", followed by its two
// colours. Both sides pass through here, so any difference in the strings is a difference in the
// cells.
std::string cell_text(const std::uint32_t* chars, int width, bool bold, int underline, bool italic, bool blink,
                      bool reverse, bool strike, int font, const VTermColor& fg, const VTermColor& bg) {
    std::string s = "[";
    for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && chars[k] != 0; ++k) {
        s += std::to_string(chars[k]) + " ";
        // The mark for the right half of a wide character stands for the whole cell; later entries
        // are left out, whatever they hold.
        if (chars[0] == ScreenCell::wide_right) break;
    }
    s += "w" + std::to_string(width) + (bold ? "b" : "") + "u" + std::to_string(underline) + (italic ? "i" : "") +
         (blink ? "k" : "") + (reverse ? "r" : "") + (strike ? "s" : "") + "f" + std::to_string(font) + " " +
         colour_text(fg) + " " + colour_text(bg) + "]";
    return s;
}

// Two terminals of one size, one with libvterm's screen and one with ours.
class Pair {
public:
    Pair(int rows, int columns)
        : reference_(vterm_new(rows, columns)), ours_(vterm_new(rows, columns)), ring_(rows, columns) {
        // Both must decode UTF-8 before the first byte, or the wide and combining characters would
        // be taken as single bytes.
        for (VTerm* vt : {reference_, ours_}) vterm_set_utf8(vt, 1);
        screen_ = vterm_obtain_screen(reference_);
        // libvterm's screen keeps no alternate buffer unless asked to; without this the alternate
        // screen cases would have nothing to be compared with.
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        // The ring takes the place of a screen layer on this terminal. vterm_obtain_screen must
        // not be called on ours_, as it would install its own callbacks on the same state.
        ring_.attach(vterm_obtain_state(ours_));
    }
    // The terminals are freed in the body, before the members are destroyed, so ring_ is still
    // alive while ours_ is attached to it.
    ~Pair() {
        vterm_free(reference_);
        vterm_free(ours_);
    }
    // A copy would free the same two terminals a second time.
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    void feed(std::string_view bytes) {
        vterm_input_write(reference_, bytes.data(), bytes.size());
        vterm_input_write(ours_, bytes.data(), bytes.size());
    }
    // The ring is not told of the new size here; it has to learn it through the state it is
    // attached to, as libvterm's own screen does.
    void resize(int rows, int columns) {
        vterm_set_size(reference_, rows, columns);
        vterm_set_size(ours_, rows, columns);
    }
    [[nodiscard]] std::string reference() const { return dump(reference_, true); }
    [[nodiscard]] std::string ours() const { return dump(ours_, false); }
    RingScreen& ring() { return ring_; }

private:
    // The size is asked of the terminal each time, since a resize may have changed it. The cursor
    // comes from the state layer on both sides, as neither screen is asked for it.
    std::string dump(VTerm* vt, bool reference) const {
        int rows = 0, columns = 0;
        vterm_get_size(vt, &rows, &columns);
        std::string out;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                if (reference) {
                    VTermScreenCell cell{};
                    vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
                    out +=
                        cell_text(cell.chars, cell.width, cell.attrs.bold != 0, static_cast<int>(cell.attrs.underline),
                                  cell.attrs.italic != 0, cell.attrs.blink != 0, cell.attrs.reverse != 0,
                                  cell.attrs.strike != 0, static_cast<int>(cell.attrs.font), cell.fg, cell.bg);
                } else {
                    const ScreenCell& cell = ring_.at(r, c);
                    const CellPen& p = cell.pen;
                    // The ring keeps screen-wide reverse video apart from the pen, while
                    // libvterm's cell already has the two combined. Comparing the flags with !=
                    // does the same here: a reversed cell on a reversed screen counts as plain.
                    out += cell_text(cell.chars.data(), ring_.width(r, c), p.bold, p.underline, p.italic, p.blink,
                                     p.reverse != ring_.reverse_video(), p.strike, p.font, p.fg, p.bg);
                }
            }
            out += '\n';
        }
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
        return out + "cursor " + std::to_string(p.row) + "," + std::to_string(p.col);
    }

    VTerm* reference_;
    VTerm* ours_;
    VTermScreen* screen_;
    RingScreen ring_;
};

// Each line ends with a line break, so the cursor is left on the row below the last one. On six
// rows, lines(8, ...) leaves numbers 3 to 7 on the first five rows and a blank sixth.
std::string lines(int n, const std::string& prefix) {
    std::string s;
    for (int i = 0; i < n; ++i) s += prefix + std::to_string(i) + "\r\n";
    return s;
}

TEST(RingScreenTest, LeavesWhatLibvtermsScreenLeaves) {
    struct Case {
        std::string stream;
        const char* what;
    };
    const std::string wide = "\xe4\xb8\xad"; // a CJK ideograph, two columns
    // The screen is 20 columns wide: after 17 letters the first ideograph takes columns 17 and 18,
    // and the second has only column 19 left, so it wraps. The "e" with seven marks is more than
    // the six characters a libvterm cell holds. ESC and "c" are separate literals because a hex
    // escape takes in all hex digits that follow, and "c" is one.
    const Case cases[] = {
        {"\x1b[1;3;4;5;7;9;12;31;42mstyled\x1b[0m \x1b[38;5;208;48;2;1;2;3mcolours\x1b[4:3mcurly", "attributes"},
        {lines(30, "line ") + "\x1b[44mlast", "the whole screen scrolls, coloured rows come in"},
        {lines(8, "top ") + "\x1b[3;6r\x1b[6;1H" + lines(5, "in region "), "a scroll region scrolls up"},
        {lines(8, "top ") + "\x1b[2;5r\x1b[2;1H\x1b[41m\x1bM\x1bM\x1b[3T", "and down, reverse index"},
        {lines(8, "row ") + "\x1b[3;7r\x1b[4;1H\x1b[2L\x1b[1M", "insert and delete lines in a region"},
        {lines(8, "wide rows of text ") + "\x1b[?69h\x1b[3;12s\x1b[2;6r\x1b[6;3H\n\n\x1b[2S\x1b[1T",
         "a partial-width scroll (side margins)"},
        {"abcdefghijklmnop\x1b[1;4H\x1b[3@\x1b[2P\x1b[43m\x1b[2@", "insert and delete characters"},
        {lines(6, "erase me ") +
             "\x1b[45m\x1b[2;3H\x1b[1J\x1b[5;4H\x1b[0J\x1b[3;2H\x1b[K\x1b[4;5H\x1b[1K\x1b[1;3H\x1b[4X",
         "erases with the pen's colours"},
        {"\x1b[1\"qkeep\x1b[0\"qgo\r\n\x1b[1\"qkept\x1b[0\"q\x1b[41m\x1b[?2J\x1b[2;1Hthen\x1b[?1K", "selective erases"},
        {"ab" + wide + wide + "\x1b[1;4Hx\x1b[2;1H" + wide + "\x1b[2;1Hy", "wide characters and halves overwritten"},
        {std::string(17, 'w') + wide + wide + "next", "a wide character that does not fit wraps"},
        {"e\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85\xcc\x86\xcc\x87 a\xcc\x81", "combining characters"},
        {"primary\x1b[41m\x1b[?1049halternate\r\n\x1b[?1049lback", "the alternate screen and back"},
        {"a\x1b[?1047hb\x1b[?1047lc\x1b[?47hd", "the other alternate screen modes"},
        {"text\x1b[?5h", "screen-wide reverse video"},
        {"x\x1b#8\x1b[3;3Hy\x1b#6z", "alignment test, a double-width line"},
        {lines(3, "x") + "\x1b"
                         "c"
                         "after reset",
         "a hard reset"},
        {"\x1b[?6h\x1b[2;4r\x1b[Hin origin\x1b[10Bdown\x1b[?6l", "origin mode"},
        {"\x1b[?7l" + std::string(25, 'n') + "\x1b[?7h" + std::string(25, 'y'), "autowrap off and on"},
    };
    for (const Case& c : cases) {
        // A new pair for each case, so that margins, modes and pen colours set by one stream do
        // not reach the next.
        Pair pair(6, 20);
        pair.feed(c.stream);
        EXPECT_EQ(pair.ours(), pair.reference()) << c.what;
    }
}

TEST(RingScreenTest, ResizesAsLibvtermsScreenDoes) {
    struct Case {
        std::string before;
        int rows, columns;
        std::string after;
        const char* what;
    };
    // In the first case the cursor is on the fourth row, so cutting six rows to two leaves 3 and
    // 4. With five columns the ideograph at columns 4 and 5 loses its right half. The case behind
    // the alternate screen switches back only after the resize, so what is compared is the primary
    // screen that was hidden during it.
    const Case cases[] = {
        {"1\r\n2\r\n3\r\n4", 2, 10, "", "rows given up from the top, the cursor's row kept"},
        {"1\r\n2\r\n3\x1b[2;1H", 2, 10, "", "blank rows below the cursor go first"},
        {"1\r\n2\x1b[4;1H", 2, 10, "", "but not the cursor's own"},
        {"1\r\n2\r\n3\x1b[41m\x1b[K\x1b[m\x1b[2;1H", 2, 10, "", "a row erased in colour is blank"},
        {"abcdefgh\r\nxyz", 6, 5, "", "columns cut"},
        {"\x1b[42mab\r\ncd", 8, 14, "", "rows and columns added in the pen's colours"},
        {"abcd\xe4\xb8\xad", 6, 5, "", "a wide character cut in half"},
        {"1\r\n2\r\n3\r\n4\x1b[?1049hx\r\ny\r\nz", 3, 10, "\x1b[?1049l",
         "the primary screen resized behind the alternate"},
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6", 3, 10, "more", "writing after a resize"},
        {"\x1b[2;5r" + lines(7, "r"), 12, 20, lines(14, "s"), "a grown screen scrolls whole"},
    };
    for (const Case& c : cases) {
        Pair pair(6, 10);
        pair.feed(c.before);
        pair.resize(c.rows, c.columns);
        pair.feed(c.after);
        EXPECT_EQ(pair.ours(), pair.reference()) << c.what;
    }
}

// Random output made of the sequences programs write, on small screens so
// that it scrolls, wraps and erases a lot, from a fixed seed.
TEST(RingScreenTest, RandomOutputLeavesWhatLibvtermsScreenLeaves) {
    // The order is left to chance, so modes, margins and erases meet in combinations the fixed
    // cases do not have. Modes come with the piece that ends them, so a round can both enter and
    // leave them. The number of pieces enters every draw: adding one changes all the rounds.
    const std::vector<std::string> pieces = {"a",
                                             "word ",
                                             "\r\n",
                                             "\n",
                                             "\r",
                                             "\b",
                                             "\t",
                                             "\xe4\xb8\xad",
                                             "\xcc\x81",
                                             "\x1b[m",
                                             "\x1b[1;4m",
                                             "\x1b[31;44m",
                                             "\x1b[7m",
                                             "\x1b[38;5;99m",
                                             "\x1b[48;2;9;8;7m",
                                             "\x1b[H",
                                             "\x1b[3;4H",
                                             "\x1b[99;99H",
                                             "\x1b[2A",
                                             "\x1b[5C",
                                             "\x1b[J",
                                             "\x1b[1J",
                                             "\x1b[2J",
                                             "\x1b[K",
                                             "\x1b[1K",
                                             "\x1b[3X",
                                             "\x1b[2@",
                                             "\x1b[3P",
                                             "\x1b[2L",
                                             "\x1b[M",
                                             "\x1b[S",
                                             "\x1b[2T",
                                             "\x1bM",
                                             "\x1b"
                                             "D",
                                             "\x1b"
                                             "E",
                                             "\x1b[2;5r",
                                             "\x1b[r",
                                             "\x1b[3;8r",
                                             "\x1b[?69h",
                                             "\x1b[2;9s",
                                             "\x1b[?69l",
                                             "\x1b[?6h",
                                             "\x1b[?6l",
                                             "\x1b[?7l",
                                             "\x1b[?7h",
                                             "\x1b[4h",
                                             "\x1b[4l",
                                             "\x1b[?1049h",
                                             "\x1b[?1049l",
                                             "\x1b"
                                             "7",
                                             "\x1b"
                                             "8",
                                             "\x1b[1\"q",
                                             "\x1b[0\"q",
                                             "\x1b[?2J",
                                             "\x1b[?2K",
                                             "\x1b#8",
                                             "\x1b#6",
                                             "\x1b#3",
                                             "\x1b#4",
                                             "\x1b#5",
                                             "\x1b[?5h",
                                             "\x1b[?5l"};
    // The standard fixes the numbers this engine gives for a seed, and plain remainders keep them
    // alike across standard libraries, which a distribution object would not. A failing round can
    // therefore be repeated.
    std::mt19937 random(20270102);
    for (int round = 0; round < 2000; ++round) {
        // Three to eight rows and four to fifteen columns, so pieces such as the region of rows 3
        // to 8 reach past many of the screens.
        const int rows = 3 + static_cast<int>(random() % 6), columns = 4 + static_cast<int>(random() % 12);
        Pair pair(rows, columns);
        std::string fed;
        for (int k = 0; k < 60; ++k) {
            const std::string& piece = pieces[random() % pieces.size()];
            fed += piece;
            pair.feed(piece);
            // One piece in forty on average, so a round of 60 pieces has one or two resizes. The
            // new size is two to nine rows by three to sixteen columns, larger or smaller than
            // before.
            if (random() % 40 == 0) {
                const int r = 2 + static_cast<int>(random() % 8), c = 3 + static_cast<int>(random() % 14);
                // Then the margins, the cursor and the saved cursor are put
                // inside the new size: libvterm's screen can leave the
                // cursor above the top (where its state never ends an
                // erase), and moves cells past its rows after margins or a
                // saved cursor that the new size left outside.
                pair.resize(r, c);
                // The order matters: the side margins are reset while their mode is on, then the
                // mode is switched off, and the cursor goes home before ESC 7 saves it. Both
                // positions are then the top left cell, which exists at any size.
                const std::string inside =
                    "\x1b[r\x1b[?69h\x1b[s\x1b[?69l\x1b[H\x1b"
                    "7";
                pair.feed(inside);
                // The resize is noted in the record between the bytes, since the same bytes
                // without it would not lead to the same screen.
                fed += "<resize " + std::to_string(r) + "x" + std::to_string(c) + ">" + inside;
            }
        }
        // Compared once a round, after all its pieces. ASSERT stops at the first difference, whose
        // message holds everything that was fed.
        ASSERT_EQ(pair.ours(), pair.reference()) << "after " << fed;
    }
}

TEST(RingScreenTest, AWideCharacterAtTheRightEdgeStaysInItsRow) {
    Pair pair(3, 6);
    // With autowrap off, the ideograph written at the last of six columns cannot move to the next
    // row, and its right half would need a seventh column. Only the ring is read afterwards; the
    // two screens are not compared here.
    pair.feed("\x1b[?7l\x1b[1;6H\xe4\xb8\xad\x1b[2;1Hnext");
    RingScreen& ring = pair.ring();
    EXPECT_EQ(ring.at(1, 0).chars[0], static_cast<std::uint32_t>('n')) << "the next row keeps its first cell";
    EXPECT_EQ(ring.width(0, 5), 1) << "a cell at the edge has no right half";
}

TEST(RingScreenTest, TheFaintAttributeGoesWithTheCellsWrittenWhileItIsOn) {
    VTerm* vt = vterm_new(4, 10);
    vterm_set_utf8(vt, 1);
    RingScreen ring(4, 10);
    ring.attach(vterm_obtain_state(vt));
    auto feed = [&](std::string_view s) { vterm_input_write(vt, s.data(), s.size()); };
    feed("\r\n");
    // The attribute is switched by a call and not by a sequence in the stream, so the text must be
    // fed in parts: a cell gets what was set when its bytes arrived.
    ring.set_dim(true);
    feed("ab");
    ring.set_dim(false);
    // The text is on row 1 of four. Three line feeds lead one row past the last, so the screen
    // scrolls once and "abc" ends on row 0, where the checks look for it.
    feed("c\r\n\n\n"); // and scrolls up with its row
    EXPECT_TRUE(ring.at(0, 0).pen.dim);
    EXPECT_TRUE(ring.at(0, 1).pen.dim);
    EXPECT_FALSE(ring.at(0, 2).pen.dim);
    EXPECT_EQ(ring.at(0, 0).chars[0], static_cast<std::uint32_t>('a')) << "scrolled up";
    // Freed before the ring goes out of scope at the end of the test.
    vterm_free(vt);
}

TEST(RingScreenTest, ChangesAreReportedByRow) {
    VTerm* vt = vterm_new(5, 10);
    vterm_set_utf8(vt, 1);
    RingScreen ring(5, 10);
    ring.attach(vterm_obtain_state(vt));
    // Clears whatever building and attaching may have marked, so that only the output fed below
    // counts.
    ring.clear_changes();
    EXPECT_FALSE(ring.changed());
    auto feed = [&](std::string_view s) { vterm_input_write(vt, s.data(), s.size()); };
    // Sequences count rows from one and the ring from zero: row 3 here is row_changed(2).
    feed("\x1b[3;1Hx");
    EXPECT_TRUE(ring.changed());
    EXPECT_TRUE(ring.row_changed(2));
    EXPECT_FALSE(ring.row_changed(1));
    ring.clear_changes();
    // The region is rows 1 to 3 counted from zero, and the line feed at its bottom scrolls it. Row
    // 3 counts as changed although it is blank before and after: a row is reported because it was
    // moved or cleared, not because its text differs.
    feed("\x1b[2;4r\x1b[4;1H\n");
    for (int r = 0; r < 5; ++r) EXPECT_EQ(ring.row_changed(r), r >= 1 && r <= 3) << "row " << r;
    vterm_free(vt);
}

// The PC copy taken as output comes (only rows changed converted, rows moved
// up after whole-screen scrolls) against one converted whole each time, with
// the PC's part smaller and larger than the terminal.
TEST(RingScreenTest, TheCopyTakenBitByBitIsTheWholeCopy) {
    const std::vector<std::string> pieces = {"text ",      "\r\n",      "\n\n\n",       "\x1b[31;44mcolour",
                                             "\x1b[m",     "\x1b[2;9r", "\x1b[r",       "\x1b[5;1H",
                                             "\x1b[99;1H", "\x1b[3S",   "\x1b[2T",      "\x1bM",
                                             "\x1b[2L",    "\x1b[K",    "\x1b[?1049h",  "\x1b[?1049l",
                                             "\x1b[?5h",   "\x1b[?5l",  "\xe4\xb8\xad", std::string(30, '\n')};
    std::mt19937 random(4242);
    // The part taken is 25 rows by 80 columns: a terminal of 20 rows is shorter than that and one
    // of 30 taller, and both are wider with their 90 columns.
    for (const int terminal_rows : {20, 30}) {
        TerminalEmulator bit(terminal_rows, 90, [](std::string_view) {});
        TerminalEmulator whole(terminal_rows, 90, [](std::string_view) {});
        // by_bits is kept through all 400 steps, because each take changes only part of it; an
        // error in one step stays there for later comparisons to find.
        TextScreen by_bits, at_once;
        for (int k = 0; k < 400; ++k) {
            std::string chunk;
            // One to four pieces between takes, so several scrolls, erases or screen switches can
            // fall into a single update.
            for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) chunk += pieces[random() % pieces.size()];
            bit.feed(chunk);
            whole.feed(chunk);
            (void)bit.take_screen(by_bits, 25, 80);
            // touch() makes the next take convert everything, and the empty target keeps nothing
            // from the step before. Its result is asserted, while that of the partial take is
            // ignored, as a chunk such as a lone "\x1b[m" may change no row.
            whole.touch();
            at_once = TextScreen{};
            ASSERT_TRUE(whole.take_screen(at_once, 25, 80));
            ASSERT_EQ(by_bits.cells, at_once.cells) << terminal_rows << " rows, after piece " << k;
        }
    }
}

} // namespace
} // namespace kiv::session
