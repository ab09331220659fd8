// The screen selection over a screen written straight into video memory of
// a bare machine (no pop-up): word taking by the collation weights and its
// limits, the moving cell's wrapping, blocks with both row separators and
// their limits, the paste buffer's size, G and BKSP by mode, and every
// attribute put back as it was in colour and monochrome.
#include "viewer/screen_select.hpp"

#include "pc/bios.hpp"
#include "pc/machine.hpp"
#include "pc/pit.hpp"
#include "pc/video.hpp"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiv {
namespace {

// Work areas in low memory that the program block set up by start() does not reach. 0x5000 is
// linear 0x50000, with help_io 256 bytes above scratch, and the other three areas follow at
// 4096-byte steps. The program block takes 0x6000 up to 0x7000, where the keyboard hook sits, so
// enlarging any of these needs a check against its neighbour.
constexpr pc::FarPtr scratch{0x5000, 0x0000};
constexpr pc::FarPtr help_io{0x5000, 0x0100};
constexpr pc::FarPtr large_save{0x5100, 0x0000};
constexpr pc::FarPtr small_save{0x5200, 0x0000};
constexpr pc::FarPtr paste_area{0x5300, 0x0000};

// Key words as the BIOS buffer holds them.
namespace kw {
// The high byte is the scan code and the low byte the character, which is zero for the cursor and
// function keys. Keys may differ in the low byte alone: ENTER and Ctrl-ENTER share 1Ch with 0Dh
// and 0Ah, and g and G share 22h with 67h and 47h.
constexpr std::uint16_t left = 0x4B00, right = 0x4D00, up = 0x4800, down = 0x5000, home = 0x4700, end = 0x4F00;
constexpr std::uint16_t ctrl_left = 0x7300, ctrl_right = 0x7400;
constexpr std::uint16_t tab = 0x0F09, enter = 0x1C0D, ctrl_enter = 0x1C0A, esc = 0x011B, bksp = 0x0E08;
constexpr std::uint16_t g = 0x2267, big_g = 0x2247, f1 = 0x3B00;
} // namespace kw

// Runs screen_select on a machine with no application. A test calls start(), draws with write(),
// queues input with keys() and look(), and then calls select(), which returns only when a queued
// key ends the selection. The script must therefore be complete before select() is called. Results
// are read from the return value, out_, state_, graphics_row_ and video memory.
class ScreenSelect : public ::testing::Test {
protected:
    // Builds a new machine and everything that hangs on it, so a table test can call this once per
    // case. The context is captured before the rows are drawn because row_attribute() asks it for
    // the video mode. Leftover script steps are dropped, but state_, out_size_ and graphics_row_
    // keep their values from the case before.
    void start(std::uint8_t mode = 3) {
        pc::MachineConfig mc;
        mc.adaptor = mode == 7 ? pc::Adaptor::mda : pc::Adaptor::vga;
        mc.initial_mode = mode;
        machine_ = std::make_unique<pc::Machine>(mc);
        config_ = as_built_kivtop();
        screen_.emplace(*machine_, config_, scratch);
        screen_->capture_context();
        pc::ProgramStart ps;
        ps.psp = 0x6000;
        ps.paragraphs = 0x1000;
        kernel_.emplace(*machine_, ps, config_);
        help_.emplace(*machine_, help_io, 0x400);
        fe_ = std::make_unique<FrontEnd>(
            FrontEnd{*machine_, *screen_, *kernel_, config_, state_, *help_, large_save, small_save, paste_area});
        script_.clear();
        hook_keyboard();
        // Every row blank in an attribute of its own.
        for (std::uint16_t r = 0; r < 25; ++r) write(r, 0, std::string(80, ' '), row_attribute(r));
    }

    // Gives rows attributes that tell them apart, so a cell restored with another row's attribute
    // shows up. In colour the background cycles through 1 to 7 and the foreground through 0 to 7:
    // row 24 gives 4 and 2, which is 42h. The pair repeats after 56 rows, so all 25 differ. In
    // monochrome nine values repeat, and row 9 looks like row 0.
    [[nodiscard]] std::uint8_t row_attribute(std::uint16_t r) const {
        if (screen_->context().video_mode == 7) {
            // 02h, 77h and 0Ah are not brought back by a second transform.
            constexpr std::array<std::uint8_t, 9> mono = {0x07, 0x01, 0x70, 0x0F, 0x02, 0x77, 0x00, 0x0A, 0x87};
            return mono[r % mono.size()];
        }
        return static_cast<std::uint8_t>(0x10 * (r % 7 + 1) + (r + 2) % 8);
    }

    // Puts the character in a cell's first byte and the attribute in its second, without going
    // through the BIOS or moving the cursor. Without `attr` the row keeps its own attribute, so a
    // test can change text and leave the colours alone. Nothing clips the text at column 79, so
    // callers keep column plus length within 80.
    void write(std::uint16_t row, std::uint16_t column, const std::string& text,
               std::optional<std::uint8_t> attr = {}) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const pc::FarPtr at = screen_->cell_address(row, static_cast<std::uint16_t>(column + i));
            machine_->memory().write8(at, static_cast<std::uint8_t>(text[i]));
            machine_->memory().write8(at.plus(1), attr.value_or(row_attribute(row)));
        }
    }

    // Keys reach the selection one at a time, each when it asks for the next
    // one; a look runs at that moment, before the following key is given.
    void keys(std::initializer_list<std::uint16_t> words) {
        for (const std::uint16_t w : words) script_.push_back(Step{w, {}});
    }
    // Queues a check that carries no key. feed() runs it and goes on to the next step, so it sees
    // the screen as the keys before it left it. A look needs a key queued after it, because a
    // selection that has already ended asks for nothing more.
    void look(std::function<void()> f) { script_.push_back(Step{std::nullopt, std::move(f)}); }

    // Puts a handler in front of the BIOS keyboard interrupt that supplies the next scripted key
    // just as a read is about to wait for one. The old vector is saved first and called
    // afterwards, so the BIOS itself still takes the key out of its buffer and fills the
    // registers.
    void hook_keyboard() {
        const pc::FarPtr bios = machine_->vector(0x16);
        const pc::FarPtr hook{0x7000, 0x0000};
        machine_->set_handler(hook, [this, bios](pc::Machine& m, pc::Regs& r) {
            // AH 00h and 10h are the two reads that wait for a key. Status calls go through
            // without consuming a step, and a key still in the buffer holds the script back, so
            // looks stay in step with what the selection has handled.
            if ((r.ah() == 0x00 || r.ah() == 0x10) && !m.bios().buffer_peek()) feed();
            m.call_interrupt_handler(bios, r);
        });
        machine_->set_vector(0x16, hook);
    }

    // Runs steps until one has put a key in the buffer. If the script runs dry, the failure is
    // recorded and ESC is supplied, so that the waiting read returns and the test ends with a
    // message instead of hanging.
    void feed() {
        while (!script_.empty()) {
            Step step = std::move(script_.front());
            script_.pop_front();
            if (step.look) step.look();
            if (step.key) {
                static_cast<void>(machine_->bios().buffer_put(*step.key));
                return;
            }
        }
        ADD_FAILURE() << "the selection asked for more keys than the script has";
        static_cast<void>(machine_->bios().buffer_put(kw::esc));
    }

    // The page and the row after it, where nothing may be written.
    [[nodiscard]] std::vector<std::uint8_t> page() const {
        // Copies 26 rows of 80 cells at two bytes each, 4160 bytes. The visible page ends at byte
        // 4000, so a write to row 25 appears in the last 160.
        std::vector<std::uint8_t> bytes;
        for (std::uint16_t i = 0; i < 80 * 26 * 2; ++i) {
            bytes.push_back(machine_->memory().read8(screen_->cell_address(0, 0).plus(i)));
        }
        return bytes;
    }

    // The cells that differ from `before`, for a readable failure ("" when none).
    [[nodiscard]] std::string changed_since(const std::vector<std::uint8_t>& before) const {
        // Compares character and attribute together, cell by cell, and lists at most six differing
        // cells as (row,column). Cell 1943, for example, prints as (24,23). Tests compare the
        // result with an empty string, so the first differences appear in the failure message.
        const auto now = page();
        std::string out;
        int shown = 0;
        for (std::size_t cell = 0; cell < now.size() / 2 && shown < 6; ++cell) {
            if (now[2 * cell] == before[2 * cell] && now[2 * cell + 1] == before[2 * cell + 1]) continue;
            ++shown;
            out += "(" + std::to_string(cell / 80) + "," + std::to_string(cell % 80) + ") attr " +
                   std::to_string(before[2 * cell + 1]) + "->" + std::to_string(now[2 * cell + 1]) + " char " +
                   std::to_string(before[2 * cell]) + "->" + std::to_string(now[2 * cell]) + "; ";
        }
        return out;
    }

    // Fills the buffer with '#' first, so a test can tell untouched output from an empty result.
    // The selection is given only out_size_ bytes of the larger array, so block tests that need
    // more than a keyword's length raise out_size_ beforehand.
    [[nodiscard]] std::uint16_t select(const SelectArea& area) {
        out_.fill('#');
        return screen_select(*fe_, area, std::span<char>(out_.data(), out_size_), graphics_row_);
    }

    [[nodiscard]] std::string taken() const { return std::string(out_.data()); }

    // A pick over all 80 columns and 25 rows, edges inclusive, limited to one row of 41
    // characters. The starting row may lie below `bottom`: row 25 stands for a hidden cursor and
    // the selection then begins on row 24.
    [[nodiscard]] static SelectArea whole_screen_pick(std::uint16_t row, std::uint16_t column) {
        SelectArea a;
        a.top = 0;
        a.left = 0;
        a.bottom = 24;
        a.right = 79;
        a.start_row = row;
        a.start_column = column;
        a.width_limit = 41;
        a.height_limit = 1;
        a.pick = true;
        return a;
    }

    // A paste over the text columns 2 to 77, which are 76 columns. The limits equal the area's own
    // size, so only its edges stop a block unless a test lowers them. Rows 1 to 20 give a height
    // limit of 20.
    [[nodiscard]] static SelectArea paste_area_of(std::uint16_t top, std::uint16_t bottom, std::uint16_t row,
                                                  std::uint16_t column) {
        SelectArea a;
        a.top = top;
        a.left = 2;
        a.bottom = bottom;
        a.right = 77;
        a.start_row = row;
        a.start_column = column;
        a.width_limit = 76;
        a.height_limit = static_cast<std::uint16_t>(bottom - top + 1);
        a.pick = false;
        return a;
    }

    [[nodiscard]] std::size_t tones() const { return machine_->timer().tones().size(); }

    // One entry of the script. keys() fills in only `key` and look() only `look`, and feed() would
    // run the look first if both were present.
    struct Step {
        std::optional<std::uint16_t> key;
        std::function<void()> look;
    };

    ConfigBlock config_;
    std::unique_ptr<pc::Machine> machine_;
    std::deque<Step> script_;
    std::optional<ScreenServices> screen_;
    std::optional<ResidentKernel> kernel_;
    std::optional<HelpFile> help_;
    ResidentState state_;
    std::unique_ptr<FrontEnd> fe_;
    std::array<char, 2048> out_{};
    std::size_t out_size_ = keyword_input_size;
    // FFFFh is no screen row, so finding it afterwards shows that the selection reported no
    // graphics row.
    std::uint16_t graphics_row_ = 0xFFFF;
};

// Each case draws one text on row 10, may move the cell, and takes the word with TAB. The word is
// searched for in both directions from the cell but not past the area's edges. With "abcdefghij"
// at column 20 and a left edge of 24, the result is "efghij" with reference column 24. The
// 41-character limit counts from the word's start, not from the cell.
TEST_F(ScreenSelect, TabTakesTheWordUnderTheCell) {
    struct Case {
        const char* what;
        std::string text; // on row 10 from column `at`
        std::uint16_t at;
        std::uint16_t area_left, area_right;
        std::uint16_t start_column;
        std::vector<std::uint16_t> moves;
        std::string word;
        std::uint16_t word_column; // the reference column afterwards
    };
    const std::string fifty(50, 'w');
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX"; // 50
    const Case cases[] = {
        {"underscore inside the word", "x = count_max + 1", 10, 0, 79, 18, {}, "count_max", 14},
        {"digits and case count as word characters", "call Print2nd(x)", 0, 0, 79, 8, {}, "Print2nd", 5},
        {"accented letters weigh as letters", "ol\x82 stop", 0, 0, 79, 1, {}, "ol\x82", 0},
        {"stops at the area's right edge", "abcdefghij", 70, 0, 75, 72, {}, "abcdef", 70},
        {"starts at the area's left edge", "abcdefghij", 20, 24, 79, 27, {}, "efghij", 24},
        {"fifty letters give the first 41", letters, 5, 0, 79, 40, {}, letters.substr(0, 41), 5},
        {"a word in the last columns", "tail", 76, 0, 79, 79, {}, "tail", 76},
        {"Right on the last column wraps to the first", "head", 0, 0, 79, 79, {kw::right}, "head", 0},
        {"Left on the first column wraps to the last", "tail", 76, 0, 79, 0, {kw::left}, "tail", 76},
        {"Ctrl-Right moves five columns", "a     bcd", 0, 0, 79, 1, {kw::ctrl_right}, "bcd", 6},
        {"Ctrl-Left wraps around the area", "abc", 77, 0, 79, 2, {kw::ctrl_left}, "abc", 77},
        {"Home and End", "first    last", 0, 0, 12, 6, {kw::end}, "last", 9},
        {"Home", "first    last", 0, 0, 12, 6, {kw::home}, "first", 0},
    };
    for (const auto& c : cases) {
        start();
        write(10, c.at, c.text);
        SelectArea area = whole_screen_pick(10, c.start_column);
        area.left = c.area_left;
        area.right = c.area_right;
        for (const auto m : c.moves) keys({m});
        // ESC is a fallback that a working TAB never reaches. If TAB were refused, the selection
        // would still end and the result check would fail for that case. The unused ESC is cleared
        // by the next start().
        keys({kw::tab, kw::esc});
        const auto before = page();
        EXPECT_EQ(select(area), select_result::taken) << c.what;
        EXPECT_EQ(taken(), c.word) << c.what;
        EXPECT_EQ(state_.reference_row, 10) << c.what;
        EXPECT_EQ(state_.reference_column, c.word_column) << c.what;
        EXPECT_EQ(changed_since(before), "") << c.what << ": the cell keeps its own attribute";
    }
}

// Column 5 is the blank after the comma and column 4 the comma itself. Each TAB beeps and leaves
// the selection running, so it takes the final ESC to end it.
TEST_F(ScreenSelect, TabOnANonWordCharacterBeepsAndTakesNothing) {
    start();
    write(3, 0, "word, more");
    keys({kw::tab, kw::left, kw::tab, kw::esc});
    const std::size_t before = tones();
    EXPECT_EQ(select(whole_screen_pick(3, 5)), select_result::escape);
    EXPECT_EQ(tones(), before + 2) << "one beep for the blank, one for the comma";
    EXPECT_EQ(out_[0], '#') << "nothing was written to the output";
}

TEST_F(ScreenSelect, MovingCellWrapsRowsAndShowsTheHighlight) {
    start();
    write(0, 0, "top");
    write(24, 0, "bottom");
    // Up from row 0 wraps to the last row of the area, Down from it back.
    keys({kw::up, kw::tab});
    // The cell moves from (0,1) to (24,1), the "o" of "bottom". Vertical wrapping keeps the
    // column, and the whole word is taken although the cell is not on its first letter.
    EXPECT_EQ(select(whole_screen_pick(0, 1)), select_result::taken);
    EXPECT_EQ(taken(), "bottom");
    keys({kw::down, kw::tab});
    EXPECT_EQ(select(whole_screen_pick(24, 1)), select_result::taken);
    EXPECT_EQ(taken(), "top");
    // A cursor hidden below the screen starts on the area's last row.
    keys({kw::tab});
    EXPECT_EQ(select(whole_screen_pick(25, 2)), select_result::taken);
    EXPECT_EQ(taken(), "bottom");

    // While it waits, only the cell under it is highlighted.
    const auto before = page();
    const std::uint8_t own = row_attribute(24);
    const std::uint8_t shown = screen_->invert_attribute(own, 0);
    // The looks below tell a highlighted cell from a restored one by attribute alone, so they
    // would prove nothing if the two values were equal.
    ASSERT_NE(shown, own);
    look([&] {
        EXPECT_EQ(machine_->video().attribute_at(24, 3), shown);
        EXPECT_EQ(machine_->video().char_at(24, 3), 't');
        EXPECT_EQ(machine_->video().attribute_at(24, 2), own);
    });
    keys({kw::right});
    look([&] {
        EXPECT_EQ(machine_->video().attribute_at(24, 3), own) << "the old cell gets its own attribute back";
        EXPECT_EQ(machine_->video().attribute_at(24, 4), shown);
    });
    keys({kw::f1, kw::esc});
    EXPECT_EQ(select(whole_screen_pick(24, 3)), select_result::escape);
    EXPECT_EQ(changed_since(before), "");
}

// INT 10h function 02h places the cursor and 03h reads it back, with the row in DH and the column
// in DL. Down and Up cancel out, so the last key finds the cell on the "b" of "abc", where TAB has
// a word to take. That way all three exits are really used.
TEST_F(ScreenSelect, CursorIsPutBackOnEveryExit) {
    start();
    write(5, 0, "abc");
    for (const std::uint16_t last : {kw::tab, kw::esc, kw::bksp}) {
        pc::Regs r;
        r.ax = 0x0200;
        r.dx = 0x0C21; // row 12, column 33
        machine_->interrupt(0x10, r);
        keys({kw::right, kw::down, kw::up, last});
        static_cast<void>(select(whole_screen_pick(5, 0)));
        // Clears DX, which still holds the position set above. Otherwise a read that returned
        // nothing would pass the comparison.
        r = pc::Regs{};
        r.ax = 0x0300;
        machine_->interrupt(0x10, r);
        EXPECT_EQ(r.dx, 0x0C21) << "after key " << last;
    }
}

// The block covers rows 5 to 7 and columns 10 to 13. ENTER takes full rows with a CR between them
// and none after the last. Ctrl-ENTER drops the blanks at a row's end but keeps those at its
// start, so "c d " and "   e" join as "c d", one blank and "   e", with four blanks between d and
// e.
TEST_F(ScreenSelect, BlockSeparators) {
    struct Case {
        const char* what;
        std::vector<std::string> rows; // at row 5, column 10
        std::uint16_t taking_key;
        std::string text;
    };
    const Case cases[] = {
        {"ENTER keeps blanks and ends rows with CR", {"ab  ", "cd  ", "e   "}, kw::enter, "ab  \rcd  \re   "},
        {"Ctrl-ENTER joins rows with one blank", {"ab  ", "cd  ", "e   "}, kw::ctrl_enter, "ab cd e"},
        {"a blank row adds nothing", {"ab  ", "    ", "e   "}, kw::ctrl_enter, "ab e"},
        {"all blank", {"    ", "    ", "    "}, kw::ctrl_enter, ""},
        {"blanks inside a row stay", {"a  b", "c d ", "   e"}, kw::ctrl_enter, "a  b c d    e"},
    };
    for (const auto& c : cases) {
        start();
        for (std::size_t i = 0; i < c.rows.size(); ++i) write(static_cast<std::uint16_t>(5 + i), 10, c.rows[i]);
        const auto before = page();
        out_size_ = paste_buffer_size;
        keys({kw::enter, kw::right, kw::right, kw::right, kw::down, kw::down, c.taking_key});
        EXPECT_EQ(select(paste_area_of(1, 20, 5, 10)), select_result::taken) << c.what;
        EXPECT_EQ(taken(), c.text) << c.what;
        // The paste help went to the row two below the block's lowest row.
        EXPECT_EQ(machine_->video().row_text(22).substr(17, 46), " ENTER:paste with CR  ^ENTER:paste without CR ")
            << c.what;
        // The help is still on the screen after the selection returns. Blanking row 22 in its own
        // attribute restores what start() drew there, so the page comparison covers the block's
        // cells and the rest of the screen.
        write(22, 0, std::string(80, ' '));
        EXPECT_EQ(changed_since(before), "") << c.what << ": every cell has its own attribute back";
    }
}

TEST_F(ScreenSelect, BlockCornersInAnyOrder) {
    start();
    write(5, 10, "ab  ");
    write(6, 10, "cd  ");
    write(7, 10, "e   ");
    out_size_ = paste_buffer_size;
    // Anchor on the bottom right, moved to the top left.
    keys({kw::enter, kw::left, kw::left, kw::left, kw::up, kw::up, kw::enter});
    EXPECT_EQ(select(paste_area_of(1, 20, 7, 13)), select_result::taken);
    EXPECT_EQ(taken(), "ab  \rcd  \re   ");
}

// The block starts on the "b" at column 31 and three moves right reach the "e" at column 34. A
// height limit of one row is what holds Down in place.
TEST_F(ScreenSelect, PickModeBlock) {
    start();
    write(8, 30, "abcdef");
    keys({kw::enter, kw::right, kw::right, kw::right, kw::ctrl_enter, kw::down, kw::enter});
    EXPECT_EQ(select(whole_screen_pick(8, 31)), select_result::taken);
    EXPECT_EQ(taken(), "bcde") << "Ctrl-ENTER is ignored and Down stays on the one row";
    EXPECT_EQ(state_.reference_row, 8);
    EXPECT_EQ(state_.reference_column, 31);
    // From the right: the block's top-left becomes the reference.
    keys({kw::enter, kw::home, kw::enter});
    // Forty columns back from 35 would be -5, so the area's left edge stops the block first.
    // Columns 0 to 35 make 36 characters, and their leading blanks are kept.
    EXPECT_EQ(select(whole_screen_pick(8, 35)), select_result::taken);
    EXPECT_EQ(taken().size(), 36u) << "Home goes 40 columns back at most, to column 0 here";
    EXPECT_EQ(state_.reference_column, 0);
}

// Limits count the anchor cell as well: width 3 from column 40 ends at column 42. Ctrl-Right goes
// to 45 and then stops at 46 when the width is 7. Unlike the single cell, a block does not wrap.
// Every cell holds the same letter, so the text taken shows the block's size and not its position.
TEST_F(ScreenSelect, BlockLimits) {
    struct Case {
        const char* what;
        std::uint16_t width, height;
        std::vector<std::uint16_t> moves;
        std::uint16_t anchor_row, anchor_column;
        std::size_t columns, rows; // of the block taken
    };
    const Case cases[] = {
        {"Right stops at h columns", 3, 5, {kw::right, kw::right, kw::right, kw::right}, 10, 40, 3, 1},
        {"Left stops at h columns", 3, 5, {kw::left, kw::left, kw::left, kw::left}, 10, 40, 3, 1},
        {"End goes to the width limit", 10, 5, {kw::end}, 10, 40, 10, 1},
        {"Ctrl-Right is five moves within the limit", 7, 5, {kw::ctrl_right, kw::ctrl_right}, 10, 40, 7, 1},
        {"Ctrl-Left is five moves", 20, 5, {kw::ctrl_left}, 10, 40, 6, 1},
        {"Down stops at l rows", 4, 2, {kw::down, kw::down, kw::down}, 10, 40, 1, 2},
        {"Up stops at l rows", 4, 3, {kw::up, kw::up, kw::up}, 10, 40, 1, 3},
        {"no wrapping at the area's edge", 76, 5, {kw::left, kw::up}, 1, 2, 1, 1},
        {"End stops at the area's edge", 76, 5, {kw::end, kw::right}, 10, 70, 8, 1},
    };
    for (const auto& c : cases) {
        start();
        for (std::uint16_t r = 1; r <= 20; ++r) write(r, 2, std::string(76, 'x'));
        SelectArea area = paste_area_of(1, 20, c.anchor_row, c.anchor_column);
        area.width_limit = c.width;
        area.height_limit = c.height;
        out_size_ = paste_buffer_size;
        keys({kw::enter});
        for (const auto m : c.moves) keys({m});
        keys({kw::enter});
        EXPECT_EQ(select(area), select_result::taken) << c.what;
        std::string expected;
        for (std::size_t r = 0; r < c.rows; ++r) expected += std::string(c.columns, 'x') + (r + 1 < c.rows ? "\r" : "");
        EXPECT_EQ(taken(), expected) << c.what;
    }
}

// Rows get different letters and end in '|', so a lost row or a dropped last column changes the
// text. The 16 bytes after the span stay '#' unless the selection writes beyond the size it was
// given. The text is 22 * 76 + 21 = 1693 characters, and its terminating zero makes 1694 bytes.
TEST_F(ScreenSelect, LargestPasteBlockFillsTheBufferExactly) {
    start();
    for (std::uint16_t r = 1; r <= 22; ++r) {
        std::string row(76, static_cast<char>('a' + r % 26));
        row[75] = '|';
        write(r, 2, row);
    }
    keys({kw::enter, kw::end});
    for (int i = 0; i < 21; ++i) keys({kw::down});
    keys({kw::enter});
    std::array<char, paste_buffer_size + 16> guarded{};
    guarded.fill('#');
    const std::uint16_t result = screen_select(*fe_, paste_area_of(1, 22, 1, 2),
                                               std::span<char>(guarded.data(), paste_buffer_size), graphics_row_);
    EXPECT_EQ(result, select_result::taken);
    const std::string text(guarded.data());
    EXPECT_EQ(text.size(), 22u * 77 - 1) << "22 rows of 76 characters and 21 CRs";
    EXPECT_EQ(text.substr(0, 77), std::string(75, 'b') + "|\r");
    EXPECT_EQ(text.back(), '|');
    for (std::size_t i = paste_buffer_size; i < guarded.size(); ++i) EXPECT_EQ(guarded[i], '#') << "byte " << i;
}

// The anchor at (6, 11) stays a corner while the cursor goes to (7, 13) and then to (5, 9), which
// turns the rectangle round. The cells checked reach one row and one column beyond the largest
// extent on each side, so highlights left behind by a shrinking block are caught as well.
TEST_F(ScreenSelect, BlockIsShownAsTheRectangleBetweenAnchorAndCursor) {
    for (const std::uint8_t mode : {std::uint8_t{3}, std::uint8_t{7}}) {
        start(mode);
        for (std::uint16_t r = 1; r <= 20; ++r) write(r, 2, std::string(76, 'z'));
        const auto before = page();
        // The cells of rows 4-8, columns 8-14 as they should look with the
        // block spanning `rows` x `columns` from the anchor at (6, 11).
        const auto expect_block = [&](std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                                      std::uint16_t right) {
            for (std::uint16_t r = 4; r <= 8; ++r) {
                for (std::uint16_t c = 8; c <= 14; ++c) {
                    const std::uint8_t own = before[(r * 80u + c) * 2 + 1];
                    const bool in = r >= top && r <= bottom && c >= left && c <= right;
                    EXPECT_EQ(machine_->video().attribute_at(r, c), in ? screen_->invert_attribute(own, 0) : own)
                        << "mode " << int{mode} << " row " << r << " column " << c;
                }
            }
        };
        keys({kw::enter});
        look([&] { expect_block(6, 11, 6, 11); });
        keys({kw::right, kw::right, kw::down});
        look([&] { expect_block(6, 11, 7, 13); });
        keys({kw::left, kw::left, kw::left, kw::left, kw::up, kw::up});
        look([&] { expect_block(5, 9, 6, 11); });
        keys({kw::esc});
        // The paste help would go to row 25, off the screen: it is left out.
        EXPECT_EQ(select(paste_area_of(1, 23, 6, 11)), select_result::escape);
        EXPECT_EQ(changed_since(before), "") << "mode " << int{mode};
    }
}

// Neighbouring cells have different attributes here, so a value put back one cell off is noticed.
// From the anchor at (5, 11) the block grows, shrinks and grows again, then End takes it to the
// right edge and Home across the anchor to the left edge, before ESC has to undo it all.
TEST_F(ScreenSelect, EscapeLeavesEveryAttributeInColourAndMonochrome) {
    for (const std::uint8_t mode : {std::uint8_t{3}, std::uint8_t{7}}) {
        start(mode);
        for (std::uint16_t r = 1; r <= 20; ++r) {
            // Attributes vary within the rows as well.
            for (std::uint16_t c = 2; c < 78; ++c) {
                write(r, c, std::string(1, static_cast<char>('a' + c % 26)),
                      row_attribute(static_cast<std::uint16_t>(r + c)));
            }
        }
        const auto before = page();
        out_size_ = paste_buffer_size;
        // Grow, shrink back over cells and grow again, then ESC.
        keys({kw::right, kw::enter, kw::right, kw::right, kw::down, kw::down, kw::left, kw::up, kw::right, kw::right,
              kw::down, kw::end, kw::home, kw::esc});
        EXPECT_EQ(select(paste_area_of(1, 23, 5, 10)), select_result::escape) << "mode " << int{mode};
        EXPECT_EQ(changed_since(before), "") << "mode " << int{mode};
    }
}

// A graphics range whose first row is above its last, such as 1 to 0, means there are no graphics
// rows. The row that counts is the cell's at the moment of the key: starting on row 10 with
// graphics from row 11, G works only after Down. Cases where the key is ignored carry an ESC to
// end the selection.
TEST_F(ScreenSelect, GraphicsKeyAndBackspaceByMode) {
    struct Case {
        const char* what;
        bool pick;
        std::uint16_t first, last; // graphics rows
        std::vector<std::uint16_t> keys;
        std::uint16_t result;
        std::uint16_t row; // graphics_row when the result is 103
    };
    const Case cases[] = {
        {"G on a graphics row", true, 5, 15, {kw::big_g}, select_result::graphics, 10},
        {"g on a graphics row", true, 5, 15, {kw::g}, select_result::graphics, 10},
        {"G off the graphics rows", true, 11, 15, {kw::g, kw::esc}, select_result::escape, 0xFFFF},
        {"G with no graphics rows", true, 1, 0, {kw::g, kw::esc}, select_result::escape, 0xFFFF},
        {"G moved onto a graphics row", true, 11, 15, {kw::down, kw::g}, select_result::graphics, 11},
        {"G in a pick block", true, 5, 15, {kw::enter, kw::right, kw::g}, select_result::graphics, 10},
        {"G in paste mode", false, 5, 15, {kw::g, kw::esc}, select_result::escape, 0xFFFF},
        {"BKSP in pick mode", true, 1, 0, {kw::bksp}, select_result::backspace, 0xFFFF},
        {"BKSP ignored in paste mode", false, 1, 0, {kw::bksp, kw::esc}, select_result::escape, 0xFFFF},
        {"TAB ignored in paste mode", false, 1, 0, {kw::tab, kw::esc}, select_result::escape, 0xFFFF},
        {"BKSP ignored in a block", true, 1, 0, {kw::enter, kw::bksp, kw::esc}, select_result::escape, 0xFFFF},
    };
    for (const auto& c : cases) {
        start();
        for (std::uint16_t r = 1; r <= 20; ++r) write(r, 2, std::string(76, 'q'));
        const auto before = page();
        SelectArea area = c.pick ? whole_screen_pick(10, 4) : paste_area_of(1, 20, 10, 4);
        area.graphics_first = c.first;
        area.graphics_last = c.last;
        out_size_ = c.pick ? keyword_input_size : paste_buffer_size;
        for (const auto k : c.keys) keys({k});
        // start() does not reset this, so a row reported by one case would otherwise be mistaken
        // for the result of the next.
        graphics_row_ = 0xFFFF;
        EXPECT_EQ(select(area), c.result) << c.what;
        EXPECT_EQ(graphics_row_, c.row) << c.what;
        if (c.pick) {
            EXPECT_EQ(changed_since(before), "") << c.what;
        }
    }
}

} // namespace
} // namespace kiv
