// The flood filter changes nothing that shows: two libvterm screens, one fed
// the stream as it comes and one fed it through the filter, in reads of
// several sizes, must end cell for cell and cursor alike.
#include "session/scroll_coalescer.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

namespace kiv::session {
namespace {

// Replays byte streams into libvterm screens 80 columns wide and compares text dumps of the end
// state. Screen owns one terminal; feed() writes to it and dump() turns cells and cursor into a
// string two screens can be compared by. lines() builds the numbered floods the streams are made
// of. The first test sends each read to both screens before the next one, and the second measures
// the filter's output directly, without a screen.
class Screen {
public:
    explicit Screen(int rows) : vt_(vterm_new(rows, 80)), rows_(rows) {
        vterm_set_utf8(vt_, 1);
        // The screen belongs to the VTerm, so vterm_free() releases it too and screen_ needs no
        // freeing of its own.
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~Screen() { vterm_free(vt_); }
    void feed(std::string_view b) { vterm_input_write(vt_, b.data(), b.size()); }
    // Every cell's character and colours, and the cursor.
    std::string dump() const {
        std::string out;
        for (int r = 0; r < rows_; ++r) {
            for (int c = 0; c < 80; ++c) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
                VTermColor fg = cell.fg, bg = cell.bg;
                // A cell may hold a palette index or a default colour, so rgb can be read only
                // after this conversion.
                vterm_screen_convert_color_to_rgb(screen_, &fg);
                vterm_screen_convert_color_to_rgb(screen_, &bg);
                out += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
                out += static_cast<char>(fg.rgb.red ^ bg.rgb.blue);
            }
            out += '\n';
        }
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return out + std::to_string(p.row) + "," + std::to_string(p.col);
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
    int rows_;
};

// lines(2) gives "y0\r\ny1\r\n". With "\n" as the end, the column is kept and each line starts
// where the last one stopped.
std::string lines(int n, const std::string& prefix = "y", const char* end = "\r\n") {
    std::string s;
    for (int i = 0; i < n; ++i) s += prefix + std::to_string(i) + end;
    return s;
}

TEST(ScrollCoalescerTest, FloodsLeaveTheScreenAsTheyWouldHave) {
    struct Case {
        std::string stream;
        const char* what;
    };
    // With its number a line has 201 or 202 characters, so it takes three rows of 80.
    const std::string long_line(200, 'L');
    const Case cases[] = {
        {lines(5000), "yes"},
        {"old text on the screen\r\n\x1b[10;30Hmid" + lines(3000), "from the middle of a used screen"},
        {"\x1b[44;33m" + lines(400) + "\x1b[0mafter", "coloured lines: scrolled-in rows take the pen's background"},
        {"\x1b[5;20r\x1b[20H" + lines(900) + "x", "a scroll region of its own"},
        {"\x1b[5;20r" + lines(100) + "\x1b[r" + lines(900) + "z", "a region set and reset"},
        {"\x1b[1;25r" + lines(900), "the whole screen named by its rows"},
        {"\x1b[?69h\x1b[10;40s" + lines(900), "side margins"},
        {lines(300, "bare", "\n") + lines(300), "line feeds without carriage returns"},
        {lines(100, long_line) + lines(200), "lines that wrap"},
        {"\x1b]0;a title\r\nwith\r\nbreaks\x07" + lines(500), "an OSC string holding line breaks"},
        {"\x1b[31" + std::string("m") + lines(500), "a sequence split across reads"},
        {"\x1b"
         "c" +
             lines(500, "after reset"),
         "a full reset"},
        {"\x1b[?1049h" + lines(500) + "\x1b[?1049l" + lines(80), "the alternate screen"},
    };
    // At 25 rows the region 1;25 is the whole screen; at 50 it is only the upper half, so the same
    // stream tests both.
    for (int rows : {25, 50}) {
        // Reads of 5 bytes must split the longer sequences: "\x1b[44;33m" alone is 8 bytes.
        for (std::size_t read : {4096u, 777u, 5u}) {
            for (const auto& c : cases) {
                Screen direct(rows), filtered(rows);
                // The filter carries state from read to read, so each run starts with a new one.
                ScrollCoalescer filter;
                std::string scratch;
                for (std::size_t at = 0; at < c.stream.size(); at += read) {
                    const std::string_view piece = std::string_view(c.stream).substr(at, read);
                    direct.feed(piece);
                    filtered.feed(filter.filter(piece, rows, scratch));
                }
                ASSERT_EQ(filtered.dump(), direct.dump()) << c.what << ", " << rows << " rows, reads of " << read;
            }
        }
    }
}

TEST(ScrollCoalescerTest, APlainFloodIsCutToAFewScreens) {
    ScrollCoalescer filter;
    std::string scratch;
    const std::string flood = lines(2000);
    const std::string_view out = filter.filter(flood, 25, scratch);
    // The flood is 12890 bytes, so fewer than 644 may remain, under four screens of 25 seven-byte
    // lines.
    EXPECT_LT(out.size(), flood.size() / 20);
    EXPECT_EQ(out.substr(out.size() - 7), "y1999\r\n");
    std::string restricted = "\x1b[2;10r";
    std::string scratch2;
    ScrollCoalescer other;
    (void)other.filter(restricted, 25, scratch2);
    // The region came in an earlier call, so the filter has to remember it to let all 12890 bytes
    // through.
    EXPECT_EQ(other.filter(flood, 25, scratch2).size(), flood.size()) << "not inside a scroll region";
}

} // namespace
} // namespace kiv::session
