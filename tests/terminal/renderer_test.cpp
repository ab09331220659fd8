// The renderer against a real terminal: its frames are fed into libvterm
// and the terminal's screen is compared with the machine's. Only changed
// cells are written; a palette or mode change redraws everything; graphics
// modes become half blocks in their colours.
#include "terminal/renderer.hpp"
#include "pc/cp437.hpp"
#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/pit.hpp"
#include "pc/video.hpp"
#include "terminal/pc_colours.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

namespace kiv::session {
namespace {

// The user's terminal: libvterm, larger than the session's screen.
class Terminal {
public:
    Terminal() : vt_(vterm_new(30, 100)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Terminal() { vterm_free(vt_); }
    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
        return c;
    }
    // A colour as the terminal shows it: its own sixteen colours stand for
    // the PC's (the renderer names them by number), others by value.
    Colour fg(int row, int column) const { return shown(cell(row, column).fg); }
    Colour bg(int row, int column) const { return shown(cell(row, column).bg); }
    char32_t glyph(int row, int column) const { return cell(row, column).chars[0]; }
    VTermPos cursor() const {
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }

private:
    Colour shown(VTermColor c) const {
        if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) return pc_colours[ansi_to_pc(c.indexed.idx)];
        vterm_screen_convert_color_to_rgb(screen_, &c);
        return Colour{c.rgb.red, c.rgb.green, c.rgb.blue};
    }
    VTerm* vt_;
    VTermScreen* screen_;
};

class RendererTest : public ::testing::Test {
protected:
    void put(int row, int column, std::uint8_t ch, std::uint8_t attr) {
        const std::uint32_t at = (0xB800u << 4) + static_cast<std::uint32_t>((row * 80 + column) * 2);
        machine_.memory().write8(at, ch);
        machine_.memory().write8(at + 1, attr);
    }
    std::string frame() {
        const std::string bytes = renderer_.frame(take_picture(machine_, 25, 80));
        terminal_.feed(bytes);
        return bytes;
    }
    // Every cell of the terminal as the machine shows it.
    void expect_same_screen() {
        const pc::Video& v = machine_.video();
        for (int r = 0; r < 25; ++r) {
            for (int c = 0; c < 80; ++c) {
                const std::uint8_t a = v.attribute_at(r, c);
                const pc::Rgb fg = v.colour_of(a & 0x0F), bg = v.colour_of(static_cast<std::uint8_t>((a >> 4) & 7));
                const std::uint8_t ch = v.char_at(r, c);
                const char32_t shown = terminal_.glyph(r, c) == 0 ? char32_t{' '} : terminal_.glyph(r, c);
                ASSERT_EQ(shown, ch == 0 ? char32_t{' '} : pc::cp437_to_unicode(ch)) << r << "," << c;
                ASSERT_EQ(terminal_.fg(r, c), (Colour{fg.r, fg.g, fg.b})) << r << "," << c;
                ASSERT_EQ(terminal_.bg(r, c), (Colour{bg.r, bg.g, bg.b})) << r << "," << c;
            }
        }
    }

    pc::Machine machine_;
    Renderer renderer_;
    Terminal terminal_;
};

TEST_F(RendererTest, TheFirstFrameDrawsTheWholeScreen) {
    put(0, 0, 'A', 0x1E);
    put(3, 79, 0xC9, 0x4F);  // a double frame corner, white on red
    put(24, 10, 0x01, 0x02); // the smiley glyph
    frame();
    expect_same_screen();
    EXPECT_EQ(terminal_.glyph(0, 0), U'A');
    EXPECT_EQ(terminal_.glyph(3, 79), U'\u2554');
    EXPECT_EQ(terminal_.glyph(24, 10), U'\u263A');
}

TEST_F(RendererTest, LaterFramesWriteOnlyTheChangedCells) {
    frame();
    EXPECT_EQ(frame(), "") << "nothing changed, nothing written";
    put(12, 40, 'Z', 0x4E);
    const std::string one = frame();
    EXPECT_LT(one.size(), 40u) << "one cell: a move, its colours and the character";
    EXPECT_NE(one.find('Z'), std::string::npos);
    EXPECT_EQ(terminal_.glyph(12, 40), U'Z');
    put(12, 41, 'Y', 0x4E);
    put(12, 43, 'X', 0x4E);
    const std::string three = frame();
    EXPECT_EQ(three.find("\x1b[0;"), three.rfind("\x1b[0;")) << "the same colours are set once";
    expect_same_screen();
}

TEST_F(RendererTest, APaletteChangeRedrawsEverything) {
    put(0, 0, 'B', 0x01);
    frame();
    machine_.video().set_palette(1, 0x3C); // blue shows as bright red now; memory is unchanged
    const std::string all = frame();
    EXPECT_GT(all.size(), 2000u) << "every cell written again";
    EXPECT_EQ(terminal_.fg(0, 0), (Colour{0xFF, 0x55, 0x55}));
}

TEST_F(RendererTest, AModeChangeRedrawsEverything) {
    put(0, 0, 'M', 0x07);
    frame();
    ASSERT_TRUE(machine_.video().set_mode(0x83)); // the same mode, memory kept
    EXPECT_EQ(frame(), "") << "nothing to show: the picture is the same";
    ASSERT_TRUE(machine_.video().set_mode(0x81)); // 40 columns, memory kept
    const std::string all = frame();
    EXPECT_GT(all.size(), 1000u) << "every cell of the new mode";
}

TEST_F(RendererTest, TheCursorAndTheBell) {
    machine_.memory().write16(pc::FarPtr{pc::bios_segment, pc::bda::cursor_positions}, (7 << 8) | 33);
    frame();
    EXPECT_EQ(terminal_.cursor().row, 7);
    EXPECT_EQ(terminal_.cursor().col, 33);
    const std::string bell = renderer_.frame(take_picture(machine_, 25, 80), 1);
    EXPECT_EQ(bell, "\a");
}

TEST_F(RendererTest, SynchronizedUpdatesBracketAFrame) {
    renderer_.set_synchronized(true);
    const std::string bytes = frame();
    EXPECT_EQ(bytes.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_EQ(bytes.substr(bytes.size() - 8), "\x1b[?2026l");
}

TEST_F(RendererTest, GraphicsModesBecomeHalfBlocks) {
    ASSERT_TRUE(machine_.video().set_mode(0x13));
    // 320 x 200 onto 80 x 50 half cells: 4 x 4 pixels each. The top half of
    // the first cell red, the bottom half blue.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) machine_.video().put_pixel(x, y, 4);
    for (int y = 4; y < 8; ++y)
        for (int x = 0; x < 4; ++x) machine_.video().put_pixel(x, y, 1);
    frame();
    EXPECT_EQ(terminal_.glyph(0, 0), U'\u2580');
    EXPECT_EQ(terminal_.fg(0, 0), (Colour{0xAA, 0x00, 0x00}));
    EXPECT_EQ(terminal_.bg(0, 0), (Colour{0x00, 0x00, 0xAA}));
    EXPECT_EQ(terminal_.glyph(0, 1), U' ') << "one colour: a blank cell";
    EXPECT_EQ(terminal_.bg(10, 40), (Colour{0, 0, 0}));
}

TEST(MonochromeRendererTest, Mode7ShowsTheMonochromeLooks) {
    pc::MachineConfig config;
    config.adaptor = pc::Adaptor::mda;
    pc::Machine machine(config);
    ASSERT_EQ(machine.video().mode(), 7);
    const std::uint32_t base = 0xB000u << 4;
    const std::uint8_t attrs[] = {0x07, 0x0F, 0x70, 0x01, 0x00};
    for (int i = 0; i < 5; ++i) {
        machine.memory().write8(base + static_cast<std::uint32_t>(i * 2), 'a');
        machine.memory().write8(base + static_cast<std::uint32_t>(i * 2 + 1), attrs[i]);
    }
    const Picture p = take_picture(machine, 25, 80);
    const Colour grey{0xAA, 0xAA, 0xAA}, white{0xFF, 0xFF, 0xFF}, black{0, 0, 0};
    EXPECT_EQ(p.cells[0].fg, grey);
    EXPECT_EQ(p.cells[1].fg, white) << "intense";
    EXPECT_EQ(p.cells[2].bg, grey) << "reverse";
    EXPECT_EQ(p.cells[2].fg, black);
    EXPECT_TRUE(p.cells[3].underline);
    EXPECT_EQ(p.cells[4].fg, p.cells[4].bg) << "invisible";
}

} // namespace
} // namespace kiv::session
