// kivpic as an author runs it: ordinary images in, picture files out, each
// decoded by the reference decoders (pcxtoppm, Pillow) in
// kivpic_reference.py and compared with the source; and --check over a help
// file compiled with kivcomp.
#include "tests/tools/tool_fixture.hpp"

#include <cstdlib>
#include <regex>

namespace kiv::test {
namespace {

// Interpreter for the Pillow probe in SetUp, for the reference script and for the PNG made in
// APngMadeByAnotherProgramConverts. The absolute path keeps the tests independent of PATH, and
// SetUp finds out whether this very interpreter has Pillow.
constexpr const char* python = "/usr/bin/python3";

// A conversion test writes a source image into dir_, lets kivpic turn it into a picture there, and
// hands both names to reference(). The report that comes back is searched for the picture's size
// and, through block_error(), for its distance from the source.
class KivpicTest : public ToolTest {
protected:
    // The base SetUp runs first, before any command is tried. GTEST_SKIP returns from SetUp and
    // also keeps the test body from running, so without either decoder each test of this fixture
    // is skipped, even those that never call reference().
    void SetUp() override {
        ToolTest::SetUp();
        if (run_command(std::string(python) + " -c 'import PIL'").status != 0) GTEST_SKIP() << "Pillow missing";
        if (run_command("command -v pcxtoppm").status != 0) GTEST_SKIP() << "pcxtoppm missing";
    }

    // A binary PPM of w x h pixels coloured by `f(x, y)` as 0xRRGGBB.
    template <typename F>
    void write_ppm(const std::string& name, int w, int h, F f) {
        // Binary mode keeps pixel bytes that happen to equal a line end from being translated on
        // platforms that do so.
        std::ofstream out(dir_ / name, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Each cast keeps only the low eight bits, which is why the shifted values need no
                // mask: 0xC82828 >> 8 is 0xC828, and 0x28 is written.
                const std::uint32_t c = f(x, y);
                out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
            }
    }

    // Runs the script inside dir_, so bare file names are enough. The names and `scaled` go to the
    // shell unquoted: "286 200" arrives as two arguments, and a file name must not contain a
    // blank.
    CommandResult reference(const std::string& source, const std::string& picture, int mode,
                            const std::string& scaled = "") {
        return run_command("cd " + quoted(dir_.string()) + " && " + python + " " +
                           quoted(std::string(KIV_SOURCE_DIR) + "/tests/tools/kivpic_reference.py") + " " + source +
                           " " + picture + " " + std::to_string(mode) + " " + scaled);
    }

    // A report without the figure yields 1e9, which is above every limit used here, so a script
    // that printed nothing useful fails the comparison instead of passing it.
    static double block_error(const std::string& report) {
        std::smatch m;
        return std::regex_search(report, m, std::regex("block_error=([0-9.]+)")) ? std::stod(m[1]) : 1e9;
    }
};

// Spreads 0-255 over 160 columns and copies the value into all three components: x = 80 gives 128,
// hence 0x808080. From x = 160 on the value passes 255 and would carry into the neighbouring
// component, so images must be at most 160 wide.
std::uint32_t grey_ramp(int x, int) {
    return static_cast<std::uint32_t>(x * 255 / 159) * 0x010101u;
}
// Red rises with x, green with y, and blue alternates in cells of 20 pixels: (0, 0) gives 0x000028
// and (159, 99) gives 0xFFFF80. It is meant for 160 x 100; larger images must scale their
// coordinates down first.
std::uint32_t colour_field(int x, int y) {
    const auto r = static_cast<std::uint32_t>(x * 255 / 159), g = static_cast<std::uint32_t>(y * 255 / 99);
    const std::uint32_t b = ((x / 20 + y / 20) % 2) ? 128 : 40;
    return r << 16 | g << 8 | b;
}

// Each mode on the image it suits: how far the 8 x 8 block averages that the
// reference decoders see may stray from the source (0-255 per component).
struct ModeCase {
    int mode;
    // Chooses between field.ppm and grey.ppm as the source; kivpic itself is not told.
    bool colour;
    double limit;
};

TEST_F(KivpicTest, EveryModeDecodesToTheSourceWithTheReferenceDecoders) {
    write_ppm("grey.ppm", 160, 100, grey_ramp);
    write_ppm("field.ppm", 160, 100, colour_field);
    const ModeCase cases[] = {
        {4, true, 25},  {4, false, 15}, {5, false, 10}, {6, false, 6}, {13, true, 15}, {14, true, 15},
        {16, true, 15}, {18, true, 15}, {13, false, 3}, {19, true, 2}, {19, false, 2},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.colour ? " colour" : " grey"));
        const std::string source = c.colour ? "field.ppm" : "grey.ppm";
        // Mode 19 has a file format of its own, the others produce PCX. Cases share these two
        // names, so a later one overwrites the picture of an earlier one.
        const std::string picture = c.mode == 19 ? "OUT.PIC" : "OUT.PCX";
        const CommandResult r = run("kivpic", source + " " + std::to_string(c.mode) + " -o " + picture);
        ASSERT_EQ(r.status, 0) << r.err;
        // Standard output must offer a ready graphics line, captioned with the source name without
        // its extension, such as ?4 OUT.PCX "field".
        EXPECT_NE(
            r.out.find("?" + std::to_string(c.mode) + " " + picture + " \"" + (c.colour ? "field" : "grey") + "\"\n"),
            std::string::npos)
            << r.out;
        const CommandResult ref = reference(source, picture, c.mode);
        ASSERT_EQ(ref.status, 0) << ref.out << ref.err;
        EXPECT_NE(ref.out.find("pixels=160x100 agree=yes"), std::string::npos) << ref.out;
        EXPECT_LT(block_error(ref.out), c.limit) << ref.out;
    }
}

TEST_F(KivpicTest, ScalingFitsTheScreenAndKeepsTheProportions) {
    // Maps the large image back onto the 160 x 100 field, so that x = 999 becomes 159 and y = 699
    // becomes 99 and no component exceeds 255.
    write_ppm("wide.ppm", 1000, 700, [](int x, int y) { return colour_field(x * 160 / 1000, y * 100 / 700); });
    const CommandResult r = run("kivpic", "wide.ppm 13 -s");
    ASSERT_EQ(r.status, 0) << r.err;
    // The height decides the scale: 1000 * 200 / 700 = 285.7, rounded to 286. With no -o the
    // picture is named after the source, in capitals.
    EXPECT_NE(r.out.find("WIDE.PCX: 286 x 200 pixels, mode 13, 16 colours\n?13 WIDE.PCX \"wide\"\n"), std::string::npos)
        << r.out;
    const CommandResult ref = reference("wide.ppm", "WIDE.PCX", 13, "286 200");
    ASSERT_EQ(ref.status, 0) << ref.out << ref.err;
    EXPECT_LT(block_error(ref.out), 20) << ref.out;
    // Without -s the picture keeps its size, to be panned.
    const CommandResult unscaled = run("kivpic", "wide.ppm 19 -o BIG.PIC");
    ASSERT_EQ(unscaled.status, 0) << unscaled.err;
    // One byte for each of the 700000 pixels plus 780 more, 700780 in all, shows that nothing was
    // scaled.
    EXPECT_EQ(fs::file_size(dir_ / "BIG.PIC"), 780u + 1000u * 700u);
}

TEST_F(KivpicTest, APngMadeByAnotherProgramConverts) {
    // 48 pixels: a whole number of even plane rows, which Pillow's reader
    // needs (it ignores the row length the header gives).
    ASSERT_EQ(run_command("cd " + quoted(dir_.string()) + " && " + python +
                          " -c \"from PIL import Image; Image.new('RGB', (48, 30), (200, 40, 40)).save('red.png')\"")
                  .status,
              0);
    const CommandResult r = run("kivpic", "red.png 18");
    ASSERT_EQ(r.status, 0) << r.err;
    const CommandResult ref = reference("red.png", "RED.PCX", 18);
    EXPECT_NE(ref.out.find("pixels=48x30 agree=yes"), std::string::npos) << ref.out;
    EXPECT_LT(block_error(ref.out), 30) << ref.out;
}

// Bad input: a message, a non-zero status, and no picture file left.
TEST_F(KivpicTest, BadInputIsRefusedWithAMessage) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // kivpic runs.
    std::ofstream(dir_ / "notes.txt") << "not an image\n";
    write_ppm("ok.ppm", 8, 8, grey_ramp);
    // Status 2 stands for a mode, option or argument list that kivpic does not accept, 1 for an
    // image it cannot read or a picture it cannot name or write. Messages are matched as
    // substrings, which leaves the reason after "cannot read" open.
    struct Case {
        std::string args;
        int status;
        std::string message;
    } const cases[] = {
        {"notes.txt 13", 1, "kivpic: cannot read notes.txt: "},
        {"missing.png", 1, "kivpic: cannot read missing.png: "},
        {"ok.ppm 7", 2, "kivpic: 7 is not a mode kivpic writes"},
        {"ok.ppm 13 -o a-long-name.PCX", 1, "does not fit a graphics line (at most 12 characters)"},
        {"ok.ppm 13 -x", 2, "kivpic: unknown option -x"},
        {"", 2, "Usage: kivpic IMAGE"},
        {"ok.ppm 13 -o no-dir/OK.PCX", 1, "kivpic: cannot write no-dir/OK.PCX\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandResult r = run("kivpic", c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // These are the names kivpic would choose by itself for notes.txt and ok.ppm.
    EXPECT_FALSE(fs::exists(dir_ / "NOTES.PCX"));
    EXPECT_FALSE(fs::exists(dir_ / "OK.PCX"));
}

TEST_F(KivpicTest, CheckReportsMissingAndRefusedPictures) {
    write_ppm("logo.ppm", 64, 40, colour_field);
    ASSERT_EQ(run("kivpic", "logo.ppm 13 -o LOGO.PCX").status, 0);
    ASSERT_EQ(run("kivpic", "logo.ppm 19 -o LOGO.PIC").status, 0);
    // The "mixed" line has a usable second choice, so only its first picture is reported. "alias"
    // and "wrong" share one block, which is reported once, under "alias".
    std::ofstream(dir_ / "help.src") << "*good\n?13 logo.pcx \"found without regard to case\"\n"
                                     << "*mixed\n?19 LOGO.PCX 13 LOGO.PCX\n"
                                     << "*bad\ntext\n?13 LOGO.PIC 18 GONE.PCX \"all unusable\"\n"
                                     << "*alias\n*wrong\n?4 LOGO.PCX\n";
    ASSERT_EQ(run_command("cd " + quoted(dir_.string()) + " && KIV_CONSOLE=/dev/null " +
                          quoted(std::string(KIV_BIN_DIR) + "/kivcomp") + " help")
                  .status,
              0);
    const CommandResult r = run("kivpic", "--check help");
    EXPECT_EQ(r.status, 1);
    const std::string dir = dir_.string();
    // Reports come in alphabetical order of keyword, not in source order. The total counts
    // unusable pictures only: one for "alias", two for "bad", one for "mixed" make 4, and the two
    // "no picture" lines are not added.
    EXPECT_EQ(r.out,
              "\"alias\", line 1: LOGO.PCX (mode 4): picture does not suit the video mode (4 planes of 1 bit; mode 4 "
              "needs 1 of 2 bits)\n"
              "\"alias\", line 1: no picture of this graphics line can be shown\n"
              "\"bad\", line 2: LOGO.PIC (mode 13): a \"KIV0\" file is shown only in mode 19\n"
              "\"bad\", line 2: GONE.PCX (mode 18): not found in " +
                  dir +
                  "\n"
                  "\"bad\", line 2: no picture of this graphics line can be shown\n"
                  "\"mixed\", line 1: LOGO.PCX (mode 19): mode 19 shows only a \"KIV0\" file and this is a PCX file "
                  "(kivpic IMAGE 19 makes one)\n"
                  "help.KIV: 4 graphics lines, 6 pictures, 4 problems\n");
    // The same two pictures, each now under the mode it was made for, give no problem and status
    // 0.
    std::ofstream(dir_ / "fine.src") << "*fine\n?13 LOGO.PCX 19 LOGO.PIC\n";
    ASSERT_EQ(run_command("cd " + quoted(dir) + " && KIV_CONSOLE=/dev/null " +
                          quoted(std::string(KIV_BIN_DIR) + "/kivcomp") + " fine")
                  .status,
              0);
    const CommandResult fine = run("kivpic", "--check fine");
    EXPECT_EQ(fine.status, 0) << fine.out;
    EXPECT_EQ(fine.out, "fine.KIV: 1 graphics lines, 2 pictures, 0 problems\n");
    const CommandResult none = run("kivpic", "--check nothing");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "kivpic: cannot open the help file nothing.KIV\n");
}

} // namespace
} // namespace kiv::test
