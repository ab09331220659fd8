// The graphics view inside the pop-up: entries whose pictures are shown
// through the viewer's G key and the '&' and ':' keywords, in the mode each
// names and only on the adaptors that have it, panned with every key,
// stepped with Home and End, left with G, ESC and BKSP back to a text
// screen that is the application's byte for byte, and the temporary video
// file that never touches a file of the user's and never stays behind.
#include "tests/viewer/picture_files.hpp"
#include "tests/viewer/viewer_test_base.hpp"

#include "pc/keyboard_controller.hpp"
#include "pc/layout.hpp"
#include "pc/regs.hpp"
#include "pc/video.hpp"
#include "pc/virtual_clock.hpp"
#include "tests/support/file_bytes.hpp"
#include "viewer/picture_view.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <csignal>

namespace kiv::test {
namespace {

// Boots an emulated PC per case, compiles a small help file whose graphics lines name pictures,
// writes those pictures as test data, pops the viewer up and checks what the emulated video card
// then shows. The fixture's helpers supply the two sides of a comparison: text memory and BIOS
// bytes taken before the pop-up against the same after leaving, and pixels on the card against a
// picture decoded from the same file bytes. The order matters: compile and write the files, boot,
// take the reference copies, then view and press keys. Key presses made through the helpers let
// the machine run for a fixed number of ticks, so a drawing is complete before it is compared.
constexpr std::uint64_t picture_ticks = 8; // a whole redraw of the largest screen fits well inside

// Changes the adaptor alone and leaves the rest of the machine at its defaults, so two cases that
// use different adaptors differ in nothing else.
pc::MachineConfig on(pc::Adaptor a) {
    pc::MachineConfig m;
    m.adaptor = a;
    return m;
}

// Each test gets its own directory and machine from the base class. The adaptor the machine has
// and the adaptor the viewer is configured for are kept as separate settings, because some cases
// need them to disagree.
class GraphicsView : public ViewerTest {
protected:
    // Returns the very bytes it wrote, so that a test can build its ExpectedView from them and
    // compare the screen with the file itself, not with a second rendering of the shape. Without a
    // directory argument the picture goes beside the help file.
    std::vector<std::uint8_t> picture(const std::string& name, TestPicture shape,
                                      const std::filesystem::path& in = {}) {
        auto bytes = make_picture(shape);
        write_bytes((in.empty() ? dir() : in) / name, bytes);
        return bytes;
    }
    // The block is the base class's for this help file with the adaptor byte replaced. It says
    // what the viewer believes, and has no effect on the hardware that boot() is given.
    ConfigBlock config(const std::string& help, AdaptorType adaptor) {
        ConfigBlock c = config_for(help);
        c.adaptor = static_cast<std::uint8_t>(adaptor);
        return c;
    }
    // The help file "help" on a machine with this adaptor, configured as it is.
    void boot_on(pc::Adaptor machine_adaptor, AdaptorType configured, AppScreen screen = {}) {
        boot(config("help", configured), screen, on(machine_adaptor));
    }
    // Both helpers wait picture_ticks after the key, so the next line of a test may compare pixels
    // at once. A test that wants keys to arrive in the middle of a drawing has to press them on
    // the keyboard directly.
    void key(std::uint8_t scan, std::uint8_t mods = 0) { press(scan, mods, picture_ticks); }
    void ch(char c) { press(pc::key_for_char(c).value(), picture_ticks); }

    [[nodiscard]] std::uint8_t mode() { return machine().video().mode(); }
    // What the screen shows against the picture at the pan position in the resident state.
    [[nodiscard]] std::string shows(const ExpectedView& e) {
        const auto g = *screen_geometry(e.decoded().image.layout.mode);
        return e.compare(machine().video(), kivtop().state().pan_x, kivtop().state().pan_y, g.width(), g.rows);
    }
    // The BIOS video bytes a mode switch changes.
    [[nodiscard]] std::vector<std::uint8_t> bios_bytes() {
        std::vector<std::uint8_t> out;
        // The gap between the two ranges is deliberate in effect: the BIOS tick count at 40:6C and
        // the keyboard buffer pointers at 40:80 lie in it, and they change whenever the machine
        // runs, so including them would make two copies differ with no change of mode.
        for (std::uint16_t o = 0x49; o <= 0x66; ++o) out.push_back(machine().memory().read8(pc::FarPtr{0x40, o}));
        for (std::uint16_t o = 0x84; o <= 0x88; ++o) out.push_back(machine().memory().read8(pc::FarPtr{0x40, o}));
        return out;
    }
    [[nodiscard]] std::vector<std::uint8_t> text_memory() {
        // A segment becomes a linear address when shifted left by four, so B800 gives B8000.
        // Asking the card for the segment lets the same helper serve colour and monochrome text.
        // The 32 KB read here is the same amount that the temporary video file holds.
        const std::uint32_t base = std::uint32_t{machine().video().text_segment()} << 4;
        std::vector<std::uint8_t> out(0x8000);
        for (std::uint32_t i = 0; i < out.size(); ++i) out[i] = machine().memory().read8(base + i);
        return out;
    }
    [[nodiscard]] int video_files() const {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir())) {
            std::string name = e.path().filename().string();
            // Names are compared in lower case because the viewer creates the file in capitals
            // while a test may have put one there in small letters; both count. The lambda takes
            // an unsigned char since std::tolower is undefined for negative values.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            if (name == "kivkivki.vid") ++n;
        }
        return n;
    }
};

std::string entry_with_line(const std::string& keyword, const std::string& graphics_line, int text_lines = 3) {
    std::string s = "*" + keyword + "\n" + graphics_line + "\n";
    for (int i = 0; i < text_lines; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

// --- Each mode -------------------------------------------------------------

struct ModeCase {
    // The number as the help file writes it after '?'. It is also the BIOS mode number expected on
    // the screen, except for 20, which stands for Hercules graphics and is recognised by the state
    // of the card.
    int mode;
    pc::Adaptor machine;
    AdaptorType configured;
    // The text mode the application runs in: 3 on the colour adaptors, 7 on Hercules. The viewer
    // has to return to this one.
    std::uint8_t app_mode;
};

class EachMode : public GraphicsView, public ::testing::WithParamInterface<ModeCase> {};

// G shows a picture written by the capture library in its own mode, every
// pixel and colour as the picture has them; G again brings back the
// application's screen byte for byte under the viewer's window.
TEST_P(EachMode, GShowsThePictureAndGBringsTheTextBack) {
    const ModeCase mc = GetParam();
    compile("help", entry_with_line("alpha", "?" + std::to_string(mc.mode) + " PIC.PCX"));
    // The seed follows the mode, 4 giving 124 and 20 giving 620, so no two modes are tested with
    // the same seed.
    TestPicture shape{.mode = mc.mode, .seed = static_cast<std::uint32_t>(mc.mode * 31)};
    const auto file = picture("pic.pcx", shape);
    const ExpectedView expected(file, mc.mode);
    AppScreen screen;
    screen.mode = mc.app_mode;
    boot(config("help", mc.configured), screen, on(mc.machine));
    // Two references are needed. This one, taken before the pop-up, must come back after leaving;
    // with_window, taken once the window is open, must come back when G returns from the picture
    // to the text.
    const auto before = text_memory();
    const auto bios = bios_bytes();
    view("alpha");
    ASSERT_EQ(window_top("alpha"), 0);
    const auto with_window = text_memory();

    ch('g');
    if (mc.mode == 20) {
        EXPECT_TRUE(machine().video().hercules_graphics());
    } else {
        EXPECT_EQ(mode(), mc.mode);
    }
    EXPECT_EQ(shows(expected), "");
    // The colours too: the machine's picture of its screen is the file's (a
    // 256-colour file's colours are its DAC entries; Hercules has one).
    const auto& img = expected.decoded().image;
    if (mc.mode == 19) {
        for (int i = 0; i < 256; ++i) {
            // The colours start at byte 12, three bytes each, so entry 255 takes bytes 777 to 779.
            // They are compared with the DAC unscaled.
            const std::uint8_t* e = &file[12 + 3 * static_cast<std::size_t>(i)];
            ASSERT_EQ(machine().video().dac(i), (pc::Rgb{e[0], e[1], e[2]})) << "DAC " << i;
        }
    } else if (mc.mode != 20) {
        const pc::Image shot = machine().video().snapshot();
        // A sample is enough for the colours, as shows() has already compared the pixels. The
        // steps share no factor with 8, so the sample still reaches all eight bit positions of a
        // byte (x mod 8 runs 0, 3, 6, 1, 4, 7, 2, 5) and both even and odd rows.
        for (int y = 0; y < img.height; y += 7) {
            for (int x = 0; x < img.width; x += 3) {
                const Rgb want = img.colour(x, y);
                ASSERT_EQ(shot.at(x, y), (pc::Rgb{want.red, want.green, want.blue}))
                    << "mode " << mc.mode << " at " << x << "," << y;
            }
        }
    }

    // The capital letter here and the small one above show that the key works in either case.
    ch('G');
    EXPECT_EQ(mode(), mc.app_mode);
    EXPECT_EQ(text_memory(), with_window);
    EXPECT_EQ(kivtop().config().graphics_view, 0);
    EXPECT_EQ(leave(), 0);
    EXPECT_EQ(text_memory(), before);
    EXPECT_EQ(bios_bytes(), bios);
    EXPECT_EQ(video_files(), 0);
}

// Each mode runs on a machine that has it, with the configuration agreeing, so a failure here
// concerns the drawing or the restoring and not the choice of picture. The last argument names the
// cases mode4, mode5 and so on in the test report.
INSTANTIATE_TEST_SUITE_P(Modes, EachMode,
                         ::testing::Values(ModeCase{4, pc::Adaptor::cga, AdaptorType::cga, 3},
                                           ModeCase{5, pc::Adaptor::cga, AdaptorType::cga, 3},
                                           ModeCase{6, pc::Adaptor::cga, AdaptorType::cga, 3},
                                           ModeCase{13, pc::Adaptor::ega, AdaptorType::ega, 3},
                                           ModeCase{14, pc::Adaptor::ega, AdaptorType::ega, 3},
                                           ModeCase{16, pc::Adaptor::ega, AdaptorType::ega, 3},
                                           ModeCase{18, pc::Adaptor::vga, AdaptorType::vga, 3},
                                           ModeCase{19, pc::Adaptor::vga, AdaptorType::vga, 3},
                                           ModeCase{20, pc::Adaptor::hercules, AdaptorType::hercules, 7}),
                         [](const auto& p) { return "mode" + std::to_string(p.param.mode); });

// --- Which picture ------------------------------------------------------------

struct GatingCase {
    const char* line;
    pc::Adaptor machine;
    AdaptorType configured;
    int shown; // mode shown, 0: none (the viewer stays in text)
};

TEST_F(GraphicsView, TheAdaptorChoosesThePicture) {
    // The records on a line are tried from left to right and the first one the adaptor can show
    // wins. With "18 then 16", an EGA passes over 18 and shows 16, while a VGA shows 18 although
    // it could show 16 as well. In the last case the configuration says VGA, so 18 is tried, but
    // the EGA in the machine cannot set it and 14 follows.
    const GatingCase cases[] = {
        {"?18 BIG.PCX 16 SMALL.PCX", pc::Adaptor::ega, AdaptorType::ega, 16},
        {"?18 BIG.PCX 16 SMALL.PCX", pc::Adaptor::vga, AdaptorType::vga, 18},
        {"?16 SMALL.PCX 4 CGA.PCX", pc::Adaptor::cga, AdaptorType::cga, 4},
        {"?19 VGA.PCX 13 EGA13.PCX", pc::Adaptor::ega, AdaptorType::ega, 13},
        {"?16 SMALL.PCX 20 HERC.PCX", pc::Adaptor::hercules, AdaptorType::hercules, 20},
        {"?16 SMALL.PCX", pc::Adaptor::mda, AdaptorType::mda, 0},
        {"?16 SMALL.PCX", pc::Adaptor::cga, AdaptorType::cga, 0},
        // The configured adaptor decides what is tried; the BIOS refuses what it lacks.
        {"?18 BIG.PCX 14 MID.PCX", pc::Adaptor::ega, AdaptorType::vga, 14},
    };
    for (const GatingCase& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir fresh{"kiv-gating"};
        compile("help", entry_with_line("alpha", c.line));
        // All the pictures are written in every round, whichever the line names. A picture that
        // does not appear was therefore passed over because of its mode, and not because its file
        // was absent.
        for (const auto& [name, m] : std::vector<std::pair<std::string, int>>{{"big.pcx", 18},
                                                                              {"small.pcx", 16},
                                                                              {"cga.pcx", 4},
                                                                              {"vga.pcx", 19},
                                                                              {"ega13.pcx", 13},
                                                                              {"herc.pcx", 20},
                                                                              {"mid.pcx", 14}}) {
            TestPicture s{.mode = m};
            (void)picture(name, s);
        }
        // A monochrome card has no mode 3, so the application on it must start in mode 7 for the
        // text comparison to mean anything.
        const bool mono = c.machine == pc::Adaptor::mda || c.machine == pc::Adaptor::hercules;
        AppScreen screen;
        screen.mode = mono ? 7 : 3;
        boot(config("help", c.configured), screen, on(c.machine));
        const auto before = text_memory();
        view("alpha");
        ch('g');
        if (c.shown == 0) {
            EXPECT_EQ(mode(), screen.mode);
            EXPECT_EQ(text_at(2), "line 0"); // the viewer's text from the graphics line, no message
            EXPECT_EQ(kivtop().config().graphics_view, 0);
        } else if (c.shown == 20) {
            EXPECT_TRUE(machine().video().hercules_graphics());
        } else {
            EXPECT_EQ(mode(), c.shown);
        }
        EXPECT_EQ(leave(), 0);
        EXPECT_EQ(text_memory(), before);
        EXPECT_EQ(video_files(), 0);
    }
}

TEST_F(GraphicsView, PicturesAreLookedForBesideTheHelpFileThenInTheAlternateDirectory) {
    std::filesystem::create_directories(dir() / "alt");
    compile("help", entry_with_line("alpha", "?16 AWAY.PCX") + entry_with_line("beta", "?16 NOWHERE.PCX") +
                        entry_with_line("gamma", "?16 BOTH.PCX"));
    // The seed tells the pictures apart. BOTH.PCX exists in both directories with seeds 5 and 6,
    // so matching the first of them proves that the help file's directory is searched before the
    // alternate one.
    TestPicture s{.mode = 16, .seed = 4};
    const ExpectedView away(picture("away.pcx", s, dir() / "alt"), 16);
    s.seed = 5;
    const ExpectedView here(picture("both.pcx", s), 16);
    s.seed = 6;
    (void)picture("both.pcx", s, dir() / "alt");
    ConfigBlock c = config("help", AdaptorType::ega);
    std::string alt = "C:" + (dir() / "alt").string() + "/";
    std::replace(alt.begin(), alt.end(), '/', '\\');
    c.graphics_dir = make_config_name(alt);
    boot(c, {}, on(pc::Adaptor::ega));

    view("alpha");
    ch('g');
    EXPECT_EQ(mode(), 16);
    EXPECT_EQ(shows(away), "");
    EXPECT_EQ(leave(), 0);

    // NOWHERE.PCX is in neither directory, so G leaves the viewer in text mode with the entry
    // still readable.
    view("beta");
    ch('g');
    EXPECT_EQ(mode(), 3);
    EXPECT_EQ(text_at(2), "line 0");
    EXPECT_EQ(leave(), 0);

    view("gamma");
    ch('g');
    EXPECT_EQ(shows(here), "");
    EXPECT_EQ(leave(), 0);
    EXPECT_EQ(video_files(), 0);
}

// An embedded ':' keyword opens the first picture at or after its line.
TEST_F(GraphicsView, AnEmbeddedGraphicsKeywordOpensThePictureAfterIt) {
    compile("help", "*alpha\nline 0\n?16 ONE.PCX\nline 2\n:beta\nline 3\n?16 TWO.PCX\nline 5\n");
    TestPicture s{.mode = 16, .seed = 1};
    (void)picture("one.pcx", s);
    s.seed = 2;
    const ExpectedView two(picture("two.pcx", s), 16);
    boot_on(pc::Adaptor::ega, AdaptorType::ega);
    view("beta");
    ASSERT_EQ(mode(), 16);
    EXPECT_EQ(kivtop().state().top_line, 4);
    EXPECT_EQ(shows(two), "");
    key(pc::scan::home);
    EXPECT_EQ(kivtop().state().top_line, 1);
    EXPECT_EQ(leave(), 0);
    EXPECT_EQ(video_files(), 0);
}

// --- Placement and panning --------------------------------------------------

TEST_F(GraphicsView, AWindowNotAtZeroStartsWhereItSays) {
    compile("help", "&alpha\n?4 SMALL.PCX\nline\n");
    // The picture's own window begins at column 100 while the pan position stays 0, so the columns
    // 0 to 99 must be left in colour 0. Drawing the picture from the left edge would fill them.
    TestPicture s{.mode = 4, .width = 320, .height = 200, .x_min = 100};
    const ExpectedView e(picture("small.pcx", s), 4);
    boot_on(pc::Adaptor::cga, AdaptorType::cga);
    view("alpha");
    EXPECT_EQ(mode(), 4);
    EXPECT_EQ(kivtop().state().pan_x, 0);
    EXPECT_EQ(shows(e), "");
    for (int x = 0; x < 100; ++x) EXPECT_EQ(machine().video().pixel(x, 50), 0);
    EXPECT_EQ(machine().video().pixel(100, 0), e.at(100, 0));
    EXPECT_EQ(leave(), 0);
}

TEST_F(GraphicsView, EveryPanKeyShowsThePictureWhereItMoved) {
    compile("help", "&alpha\n?14 (7,3) WIDE.PCX\nline\n");
    // An awkward shape on purpose of coverage: larger than the 640 by 200 screen both ways,
    // starting at column 2, with a spare byte in each line, and opened at column 7, which is not
    // on a byte boundary.
    TestPicture s{.mode = 14, .width = 1000, .height = 480, .x_min = 2, .spare_bytes = 1, .seed = 77};
    const ExpectedView e(picture("wide.pcx", s), 14);
    boot_on(pc::Adaptor::vga, AdaptorType::vga);
    view("alpha");
    ASSERT_EQ(mode(), 14);
    EXPECT_EQ(kivtop().state().pan_x, 7);
    EXPECT_EQ(kivtop().state().pan_y, 3);
    EXPECT_EQ(shows(e), "");

    struct Step {
        std::uint8_t scan, mods;
        int x, y;
    };
    // Each step gives a key and the position it must lead to. Left and Right move 16 columns, Up
    // and Down 20 rows, PgUp and PgDn 190 of the 200 rows, and with Ctrl the arrows move 632 of
    // the 640 columns: 23 + 632 = 655. Positions stop at 0, so Left from 7 gives 0 and not -9. The
    // view may run past the picture's right edge, as it does at 655 with a picture that ends near
    // column 1000.
    const Step steps[] = {
        {pc::scan::right, 0, 23, 3},   {pc::scan::right, 0, 39, 3},   {pc::scan::left, 0, 23, 3},
        {pc::scan::down, 0, 23, 23},   {pc::scan::up, 0, 23, 3},      {pc::scan::up, 0, 23, 0}, // clamped
        {pc::scan::up, 0, 23, 0},      {pc::scan::pg_dn, 0, 23, 190}, {pc::scan::pg_dn, 0, 23, 380},
        {pc::scan::pg_up, 0, 23, 190}, {pc::scan::pg_up, 0, 23, 0},   {0x74, pc::ctrl_key, 655, 0}, // Ctrl-Right
        {pc::scan::left, 0, 639, 0},   {0x73, pc::ctrl_key, 7, 0},    {pc::scan::left, 0, 0, 0},    // clamped
        {pc::scan::left, 0, 0, 0},     {0x73, pc::ctrl_key, 0, 0},    {pc::scan::down, 0, 0, 20},
    };
    for (const Step& st : steps) {
        // 0x74 and 0x73 are the codes the BIOS reports for Ctrl-Right and Ctrl-Left, not keys on
        // the keyboard. What is pressed is the plain arrow key with Ctrl held.
        press(st.scan == 0x74 ? pc::scan::right : st.scan == 0x73 ? pc::scan::left : st.scan, st.mods, picture_ticks);
        EXPECT_EQ(kivtop().state().pan_x, st.x);
        EXPECT_EQ(kivtop().state().pan_y, st.y);
        EXPECT_EQ(shows(e), "") << "after key " << int(st.scan) << " at " << st.x << "," << st.y;
    }
    EXPECT_EQ(leave(), 0);
}

TEST_F(GraphicsView, PgDnTwiceThenPgUpTwiceShowsTheSameRows) {
    compile("help", "&alpha\n?16 TALL.PCX\nline\n");
    TestPicture s{.mode = 16, .height = 480, .seed = 12};
    (void)picture("tall.pcx", s);
    boot_on(pc::Adaptor::ega, AdaptorType::ega);
    view("alpha");
    ASSERT_EQ(mode(), 16);
    // Whole snapshots are compared, colours included, so returning to row 0 has to rebuild the
    // screen exactly as it was first drawn.
    const pc::Image first = machine().video().snapshot();
    key(pc::scan::pg_dn);
    key(pc::scan::pg_dn);
    // Guards the test itself: if PgDn did nothing, the comparison after the two PgUp keys would
    // pass without having shown anything.
    EXPECT_NE(machine().video().snapshot().rgb, first.rgb);
    key(pc::scan::pg_up);
    key(pc::scan::pg_up);
    EXPECT_EQ(kivtop().state().pan_y, 0);
    EXPECT_EQ(machine().video().snapshot().rgb, first.rgb);
    EXPECT_EQ(leave(), 0);
}

// Keys pressed faster than the strips are drawn still end on the right picture.
TEST_F(GraphicsView, KeysDuringADrawingEndOnTheRightView) {
    compile("help", "&alpha\n?18 BIG.PCX\nline\n");
    TestPicture s{.mode = 18, .width = 1200, .height = 900, .seed = 3};
    const ExpectedView e(picture("big.pcx", s), 18);
    boot_on(pc::Adaptor::vga, AdaptorType::vga);
    view("alpha");
    const std::vector<std::uint8_t> burst{pc::scan::right, pc::scan::right, pc::scan::right, pc::scan::down,
                                          pc::scan::down,  pc::scan::left,  pc::scan::right, pc::scan::right};
    // The keys go straight to the keyboard with no time in between, unlike key(), so they are
    // waiting while the viewer is still drawing.
    for (std::uint8_t k : burst) machine().keyboard().press(pc::key(k));
    advance(40);
    // Five Rights less one Left make four moves of 16 columns, which is 64, and two Downs of 20
    // rows make 40. A key lost or drawn out of turn would show in these numbers or in the pixels.
    EXPECT_EQ(kivtop().state().pan_x, 64);
    EXPECT_EQ(kivtop().state().pan_y, 40);
    EXPECT_EQ(shows(e), "");
    EXPECT_EQ(leave(), 0);
}

// --- Stepping and leaving ---------------------------------------------------

TEST_F(GraphicsView, HomeAndEndStepBetweenGraphicsLines) {
    compile("help", "*alpha\ntext 0\n?16 ONE.PCX\ntext 2\n?16 (0,100) TWO.PCX\ntext 4\n?16 MISSING.PCX\n");
    TestPicture s{.mode = 16, .seed = 1};
    const ExpectedView one(picture("one.pcx", s), 16);
    s.seed = 2;
    // At 600 rows the second picture still fills the 350-row screen when it opens at row 100, so
    // the comparison covers picture and not empty space.
    s.height = 600;
    const ExpectedView two(picture("two.pcx", s), 16);
    boot_on(pc::Adaptor::ega, AdaptorType::ega);
    view("alpha");
    ch('g');
    EXPECT_EQ(kivtop().state().top_line, 1);
    EXPECT_EQ(shows(one), "");
    // Moves the first picture away from its starting row, so that the 100 checked after End must
    // come from the second line's record and cannot be a position carried over.
    key(pc::scan::down);
    key(pc::scan::end);
    EXPECT_EQ(kivtop().state().top_line, 3);
    EXPECT_EQ(kivtop().state().pan_y, 100); // the record's position again
    EXPECT_EQ(shows(two), "");
    key(pc::scan::home);
    EXPECT_EQ(kivtop().state().top_line, 1);
    EXPECT_EQ(shows(one), "");
    key(pc::scan::home); // none before: ignored
    EXPECT_EQ(kivtop().state().top_line, 1);
    EXPECT_EQ(mode(), 16);
    key(pc::scan::end);
    key(pc::scan::end); // its picture is missing: back to text
    EXPECT_EQ(mode(), 3);
    EXPECT_EQ(kivtop().config().graphics_view, 0);
    EXPECT_EQ(leave(), 0);
    EXPECT_EQ(video_files(), 0);
}

TEST_F(GraphicsView, EscLeavesAndBackspaceGoesToTheKeywordMenu) {
    compile("help", "&alpha\n?16 ONE.PCX\nline\n*beta\nbeta text\n");
    TestPicture s{.mode = 16};
    (void)picture("one.pcx", s);
    boot_on(pc::Adaptor::ega, AdaptorType::ega);
    const auto before = text_memory();
    const auto bios = bios_bytes();
    view("alpha");
    ASSERT_EQ(mode(), 16);
    // Leaves while the picture is still up, without going through the viewer's text window first,
    // so the application's screen has to be restored directly from graphics.
    EXPECT_EQ(leave(), 0);
    EXPECT_EQ(mode(), 3);
    EXPECT_EQ(text_memory(), before);
    EXPECT_EQ(bios_bytes(), bios);
    EXPECT_EQ(video_files(), 0);

    hot_key();
    // Whatever opened first, the keyword "alpha" leads to its picture.
    ASSERT_EQ(kivtop().config().graphics_view, 1);
}

TEST_F(GraphicsView, CtrlPgDnStepsToTheNextKeywordFromAPicture) {
    compile("help", "&alpha\n?16 ONE.PCX\nline\n*beta\nbeta text\n");
    TestPicture s{.mode = 16};
    (void)picture("one.pcx", s);
    boot_on(pc::Adaptor::ega, AdaptorType::ega);
    view("alpha");
    ASSERT_EQ(mode(), 16);
    key(pc::scan::pg_dn, pc::ctrl_key);
    EXPECT_EQ(mode(), 3);
    // window_top gives the row of the window with that title and -1 when there is none. The entry
    // for beta has no picture, so stepping to it must bring back text mode and draw its window.
    EXPECT_GE(window_top("beta"), 0);
    EXPECT_EQ(kivtop().state().keyword_index, 1);
    ch('-'); // back to alpha's picture through the review list
    EXPECT_EQ(mode(), 16);
    key(pc::scan::backspace); // the Keyword Menu over the application's screen
    EXPECT_EQ(mode(), 3);
    EXPECT_EQ(window_top("alpha"), -1);
    EXPECT_GE(find_row("ESC:quit"), 0);
    // The menu does not cover the top row, so the application's own text must be visible there
    // again; a cleared or half-restored screen would fail here.
    EXPECT_EQ(row(0).substr(0, 18), "Application row 0 ");
    EXPECT_EQ(kivtop().state().keyword_index, 0);
}

// --- The text screen --------------------------------------------------------

struct ScreenCase {
    pc::Adaptor machine;
    AdaptorType configured;
    std::uint8_t app_mode;
    // The number of text rows that must be on the screen before the pop-up and again after it.
    std::uint16_t rows;
    int picture_mode;
    // True when the application has turned blinking off to get sixteen background colours, a
    // setting of the card that text memory does not show.
    bool bright;
    bool scan_lines_350 = false; // a VGA text screen of 43 rows
};

TEST_F(GraphicsView, LeavingRestoresTheExactTextScreen) {
    const ScreenCase cases[] = {
        {pc::Adaptor::ega, AdaptorType::ega, 3, 25, 16, false},
        {pc::Adaptor::ega, AdaptorType::ega, 3, 43, 16, true},
        {pc::Adaptor::vga, AdaptorType::vga, 3, 50, 19, true},
        {pc::Adaptor::vga, AdaptorType::vga, 3, 28, 18, false},
        {pc::Adaptor::vga, AdaptorType::vga, 2, 25, 13, true},
        {pc::Adaptor::hercules, AdaptorType::hercules, 7, 25, 20, false},
        {pc::Adaptor::cga, AdaptorType::cga, 3, 25, 6, false},
        {pc::Adaptor::vga, AdaptorType::vga, 3, 43, 18, false, true},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.rows) + " mode " + std::to_string(c.picture_mode));
        compile("help", "&alpha\n?" + std::to_string(c.picture_mode) + " P.PCX\nline\n");
        TestPicture s{.mode = c.picture_mode};
        (void)picture("p.pcx", s);
        AppScreen screen;
        screen.mode = c.app_mode;
        // The 43-row VGA screen cannot be asked for at boot: it starts with 25 rows and is
        // switched below. The row counts follow from scan lines and font height: 400 / 8 = 50, 400
        // / 14 = 28, and 350 / 8 = 43 with some lines left over.
        screen.rows = c.scan_lines_350 ? 25 : c.rows;
        screen.cursor_row = 3;
        screen.cursor_column = 9;
        boot(config("help", c.configured), screen, on(c.machine));
        if (c.scan_lines_350) {
            machine().virtual_clock()->at_tick(machine().ticks() + 1, [](pc::Machine& m) {
                // The order counts. The first call selects 350 scan lines, which takes effect at
                // the next mode set; the second sets mode 3; the third loads the 8-line font, and
                // that gives 43 rows. Setting the mode clears the screen, so the application's
                // text is drawn again afterwards.
                for (const int ax : {0x1201, 0x0003, 0x1112}) {
                    pc::Regs r;
                    r.ax = static_cast<std::uint16_t>(ax);
                    r.bx = ax == 0x1201 ? 0x0030 : 0;
                    m.interrupt(0x10, r);
                }
                draw_app_screen(m);
            });
            advance(3);
        }
        ASSERT_EQ(static_cast<std::uint16_t>(rows().size()), c.rows);
        // The application's own cursor shape and bright backgrounds, set on the machine's time.
        machine().virtual_clock()->at_tick(machine().ticks() + 1, [bright = c.bright](pc::Machine& m) {
            pc::Regs r;
            r.ax = 0x0100;
            r.cx = 0x0304;
            m.interrupt(0x10, r);
            pc::Regs border;
            border.ax = 0x0B00;
            border.bx = 0x0005; // a border colour of the application's own
            m.interrupt(0x10, border);
            if (bright) {
                pc::Regs b;
                b.ax = 0x1003;
                b.bx = 0;
                m.interrupt(0x10, b);
                // The byte at 40:65 is the BIOS copy of the mode control register, and bit 5 in it
                // is the blink bit. Clearing it keeps the copy in agreement with the card, so
                // bios_bytes() holds a bright-background state to be restored.
                const pc::FarPtr mc{0x40, 0x65};
                m.memory().write8(mc, static_cast<std::uint8_t>(m.memory().read8(mc) & ~0x20));
            }
        });
        advance(3);
        if (c.machine == pc::Adaptor::vga) {
            // Neither value is the default for its register, and a mode set loads the defaults. If
            // the viewer only set the text mode again, these two would come back wrong.
            machine().video().set_dac(5, pc::Rgb{1, 2, 3});
            machine().video().set_palette(3, 0x21);
        }
        // Everything the application has changed must be in place before this point, since these
        // copies are what the screen is held to afterwards. The values below are read from the
        // card because memory alone does not show them.
        const auto before = text_memory();
        const auto bios = bios_bytes();
        const bool blink = machine().video().blink();
        const int font = machine().video().font_height();
        const pc::Rgb dac5 = machine().video().dac(5);
        const std::uint8_t pal3 = machine().video().palette(3);
        const std::uint8_t colour_select = machine().video().colour_select();

        view("alpha");
        if (c.picture_mode == 20) ASSERT_TRUE(machine().video().hercules_graphics());
        else ASSERT_EQ(mode(), c.picture_mode);
        EXPECT_EQ(leave(), 0);

        EXPECT_EQ(mode(), c.app_mode);
        EXPECT_FALSE(machine().video().hercules_graphics());
        EXPECT_EQ(static_cast<std::uint16_t>(rows().size()), c.rows);
        EXPECT_EQ(text_memory(), before);
        EXPECT_EQ(bios_bytes(), bios);
        EXPECT_EQ(machine().video().blink(), blink);
        EXPECT_EQ(machine().video().font_height(), font);
        EXPECT_EQ(machine().video().dac(5), dac5);
        EXPECT_EQ(machine().video().palette(3), pal3);
        EXPECT_EQ(machine().video().colour_select(), colour_select);
        EXPECT_EQ(video_files(), 0);
    }
}

// --- The temporary video file -------------------------------------------------

TEST_F(GraphicsView, AnExistingFileOfTheVideoFilesNameIsNeverTouched) {
    compile("help", "*alpha\n?16 ONE.PCX\nline\n");
    TestPicture s{.mode = 16};
    (void)picture("one.pcx", s);
    const std::string mine = "the user's own file, not to be lost";
    // Written in small letters, while the viewer's own name for the file is in capitals: the two
    // are the same name to a DOS program, so the viewer must find it taken.
    write_text(dir() / "kivkivki.vid", mine);
    boot_on(pc::Adaptor::ega, AdaptorType::ega);
    view("alpha");
    ch('g');
    EXPECT_EQ(mode(), 3);
    EXPECT_NE(row(0).find("Can't open save file"), std::string::npos) << row(0);
    // The space answers the message, after which the entry's text is back. The view has to stay in
    // text, because without the file there is nowhere to keep the screen that the picture would
    // overwrite.
    press(pc::scan::space, picture_ticks);
    EXPECT_EQ(text_at(2), "line");
    EXPECT_EQ(kivtop().config().graphics_view, 0);
    EXPECT_EQ(leave(), 0);
    EXPECT_EQ(read_text(dir() / "kivkivki.vid"), mine);
}

// A disk that takes only part of the 32 KB (a file size limit here): the
// short write is seen, the part-written file removed, and the view stays in text.
TEST_F(GraphicsView, AShortWriteOfTheVideoFileKeepsTheText) {
    compile("help", "*alpha\n?16 ONE.PCX\nline\n");
    TestPicture s{.mode = 16};
    (void)picture("one.pcx", s);
    boot_on(pc::Adaptor::ega, AdaptorType::ega);
    const auto before = text_memory();
    view("alpha");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process and with it the
    // test run. When it is ignored, the write fails with an error instead, as on a full disk.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Room for 10000 of the 32768 bytes, so the file can be created and partly written before it
    // fails. Only the soft limit is lowered; the hard limit stays, which allows the old value to
    // be set again.
    small.rlim_cur = 10000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ch('g');
    // The limit applies to the whole process, so it is lifted right after the key and before the
    // checks. The signal handler comes back second, when a large write can no longer raise the
    // signal.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(mode(), 3);
    EXPECT_NE(row(0).find("Can't open save file"), std::string::npos) << row(0);
    EXPECT_EQ(video_files(), 0);
    press(pc::scan::space, picture_ticks);
    EXPECT_EQ(kivtop().config().graphics_view, 0);
    EXPECT_EQ(text_at(2), "line");
    EXPECT_EQ(leave(), 0);
    EXPECT_EQ(text_memory(), before);
}

TEST_F(GraphicsView, TheVideoFileIsWrittenOncePerPopUpAndDeletedOnEveryWayOut) {
    compile("help", "*alpha\n?16 ONE.PCX\nline\n*beta\n?16 ONE.PCX\n");
    TestPicture s{.mode = 16};
    (void)picture("one.pcx", s);
    boot_on(pc::Adaptor::ega, AdaptorType::ega);
    const auto before = text_memory();
    view("alpha");
    ch('g');
    ASSERT_EQ(mode(), 16);
    EXPECT_EQ(video_files(), 1);
    // The size is that of the 32 KB of text memory which the file preserves while the picture
    // occupies the card.
    EXPECT_EQ(std::filesystem::file_size(dir() / "KIVKIVKI.VID"), 0x8000u);
    ch('g');
    ch('g'); // the second picture of the pop-up reuses the file
    EXPECT_EQ(mode(), 16);
    EXPECT_EQ(video_files(), 1);
    ch('g');
    EXPECT_EQ(mode(), 3);
    EXPECT_EQ(leave(), 0);
    EXPECT_EQ(video_files(), 0);
    EXPECT_EQ(text_memory(), before);
}

// --- Damaged input ----------------------------------------------------------

TEST_F(GraphicsView, HeadersTheModeCannotShowAreRefused) {
    TestPicture s{.mode = 16};
    const auto good = make_picture(s);
    TestPicture k{.mode = 19};
    const auto good19 = make_picture(k);
    struct Damage {
        const char* what;
        int mode;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Damage> cases;
    // Takes the bytes by value, so the good picture stays whole for the next case. Calls can be
    // nested when two bytes have to change.
    auto with = [](std::vector<std::uint8_t> b, std::size_t at, std::uint8_t v) {
        b[at] = v;
        return b;
    };
    cases.push_back({"manufacturer", 16, with(good, 0, 0x0B)});
    cases.push_back({"encoding", 16, with(good, 2, 0)});
    cases.push_back({"bits", 16, with(good, 3, 2)});
    cases.push_back({"planes", 16, with(good, 65, 1)});
    // Bytes 8 and 9 are the right edge, low byte first. FFFF is -1 as a signed 16-bit number,
    // which lies left of any edge at 0 or above.
    cases.push_back({"xmax below xmin", 16, with(with(good, 8, 0xFF), 9, 0xFF)});
    // 79 bytes hold 632 pixels in one plane, one byte short of the 640 that a row of mode 16
    // needs.
    cases.push_back({"bytes per line", 16, with(good, 66, 79)});
    cases.push_back({"short header", 16, std::vector<std::uint8_t>(good.begin(), good.begin() + 67)});
    cases.push_back({"not KIV0", 19, with(good19, 3, '1')});
    // 779 bytes end just before the last byte of the last colour, which is at 12 + 3 * 255 + 2 =
    // 779, counted from 0. One byte less than a full header must be enough for refusal.
    cases.push_back({"short KIV0", 19, std::vector<std::uint8_t>(good19.begin(), good19.begin() + 779)});
    cases.push_back({"mode 16 file as 19", 19, good});
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        compile("help", "*alpha\n?" + std::to_string(d.mode) + " BAD.PCX\nline\n");
        write_bytes(dir() / "bad.pcx", d.bytes);
        boot_on(pc::Adaptor::vga, AdaptorType::vga);
        const auto before = text_memory();
        view("alpha");
        ch('g');
        EXPECT_EQ(mode(), 3);
        EXPECT_EQ(text_at(2), "line");
        EXPECT_EQ(leave(), 0);
        EXPECT_EQ(text_memory(), before);
        EXPECT_EQ(video_files(), 0);
    }
}

TEST_F(GraphicsView, DamagedPictureDataNeverBreaksTheView) {
    compile("help", "&alpha\n?18 BAD.PCX\nline\n");
    TestPicture s{.mode = 18, .height = 700, .seed = 21};
    const auto good = make_picture(s);
    boot_on(pc::Adaptor::vga, AdaptorType::vga);
    const auto before = text_memory();
    // A fixed seed outside the loop: each round gets different damage, yet a failing round number
    // can be repeated in the next run.
    std::mt19937 rng(8);
    for (int round = 0; round < 12; ++round) {
        auto bytes = good;
        // The damage begins at byte 128, after the PCX header, so the picture is still accepted
        // and the decoder has to cope with the rest. Every second round also cuts the file short.
        if (round % 2 == 0) bytes.resize(128 + rng() % (bytes.size() - 128));
        for (int k = 0; k < 40; ++k) bytes[128 + rng() % (bytes.size() - 128)] = static_cast<std::uint8_t>(rng());
        write_bytes(dir() / "bad.pcx", bytes);
        // Decoded from the damaged bytes, so the viewer is held to a definite result for broken
        // data and not merely to surviving it. The machine is not restarted between rounds, and
        // anything left behind by one would disturb the next.
        const ExpectedView e(bytes, 18);
        view("alpha");
        ASSERT_EQ(mode(), 18) << "round " << round;
        EXPECT_EQ(shows(e), "") << "round " << round;
        key(pc::scan::pg_dn);
        key(pc::scan::right);
        key(pc::scan::down);
        EXPECT_EQ(shows(e), "") << "round " << round;
        EXPECT_EQ(leave(), 0);
        EXPECT_EQ(text_memory(), before);
    }
    EXPECT_TRUE(machine().faults().empty());
    EXPECT_EQ(video_files(), 0);
}

// Graphics lines whose count is 0, above 13, or runs past the line, made
// by patching the compiled file: the viewer stays in text.
TEST_F(GraphicsView, AGraphicsLineWithABadCountIsNotUsed) {
    // 0 and 14 lie just outside the allowed 1 to 13, and 255 far outside. 2 is within the range,
    // but the line holds a single record, so the second would be read from beyond its end.
    for (const std::uint8_t count : {std::uint8_t{0}, std::uint8_t{14}, std::uint8_t{2}, std::uint8_t{255}}) {
        SCOPED_TRACE(int(count));
        compile("help", "*alpha\n?16 ONE.PCX\nline\n");
        TestPicture s{.mode = 16};
        (void)picture("one.pcx", s);
        auto kiv = read_bytes(dir() / "help.KIV");
        // The third byte is the count and the fourth the mode of the first record, here one record
        // of mode 16. The search has to succeed before at[2] is patched, otherwise the write would
        // go past the end of the buffer.
        const std::vector<std::uint8_t> marker{0xFF, '*', 1, 16};
        const auto at = std::search(kiv.begin(), kiv.end(), marker.begin(), marker.end());
        ASSERT_NE(at, kiv.end());
        at[2] = count;
        write_bytes(dir() / "help.KIV", kiv);
        boot_on(pc::Adaptor::ega, AdaptorType::ega);
        const auto before = text_memory();
        view("alpha");
        ch('g');
        EXPECT_EQ(mode(), 3);
        EXPECT_EQ(leave(), 0);
        EXPECT_EQ(text_memory(), before);
        EXPECT_EQ(video_files(), 0);
    }
}

} // namespace
} // namespace kiv::test
