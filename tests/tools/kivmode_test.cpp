// kivmode as a user runs it: the built command on real files in a scratch
// directory, its whole output compared byte for byte.
#include "tools/kivmode.hpp"
#include "picture/picture_header.hpp"
#include "picture/picture_writer.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every run prints this first, refusals included. Its newline ends the banner's own line, so a
// refusal text follows directly, while a report, which starts with another newline, leaves a blank
// line between.
const std::string banner = "KIVMODE 1.0  KIV Help Systems\n";
const std::string rule = "\n==========================================";

using kiv::test::CommandResult;

// googletest builds a new fixture object for each test, so each one starts with its own scratch
// directory and no files from another test.
class Kivmode : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. With an empty `dir`, write() would
    // put its files in the current directory.
    void SetUp() override { ASSERT_FALSE(dir.empty()); }

    // Runs kivmode in the scratch directory; `arguments` is shell text.
    // Standard error joins the output, in the order written. Every output
    // ends its last line (checked here, then taken off so that the cases
    // compare the texts themselves).
    CommandResult run(const std::string& arguments) {
        // `arguments` goes in unquoted so that the shell splits it: an empty string passes no
        // argument and "raw.pcx other.pcx" passes two. Names with spaces need quotes from the
        // caller.
        CommandResult r = kiv::test::run_command("cd " + kiv::test::quoted(dir.string()) +
                                                 " && '" KIV_BIN_DIR "/kivmode' " + arguments + " 2>&1");
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a result.
        EXPECT_TRUE(r.out.ends_with('\n')) << arguments << ": " << r.out;
        if (r.out.ends_with('\n')) r.out.pop_back();
        return r;
    }

    void write(const std::string& name, const Bytes& bytes) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before kivmode is started. Opening it truncates, which lets a test write the same name
        // again.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Must stay above `dir`: members are initialised in the order of declaration, and `dir` takes
    // its path from this one.
    kiv::test::TempDir temp{"kiv-kivmode"};
    fs::path dir = temp.path();
};

// Makes a file of the header alone, without picture data. Fields not set here keep the defaults of
// PictureHeader.
Bytes header_file(int planes, int bits, int width, int height, int raster) {
    kiv::PictureHeader h;
    h.planes = static_cast<std::uint8_t>(planes);
    h.bits_per_pixel = static_cast<std::uint8_t>(bits);
    // The corners are inclusive, so a width of 640 is stored as 639.
    h.x_max = static_cast<std::int16_t>(width - 1);
    h.y_max = static_cast<std::int16_t>(height - 1);
    h.horizontal_resolution = static_cast<std::int16_t>(width);
    h.vertical_resolution = static_cast<std::int16_t>(height);
    h.bytes_per_line = static_cast<std::uint16_t>(raster);
    const auto b = kiv::encode_picture_header(h);
    return Bytes(b.begin(), b.end());
}

TEST_F(Kivmode, FullReport) {
    kiv::PictureHeader h;
    h.version = 2;
    h.bits_per_pixel = 1;
    // By its corners this picture is 643 by 343, yet the mode expected below is a plain 16, as for
    // 640x350 in BestBetTable. The upper left corner must not enter into the choice of mode.
    h.x_min = -3;
    h.y_min = 7;
    h.x_max = 639;
    h.y_max = 349;
    h.horizontal_resolution = 640;
    h.vertical_resolution = 350;
    h.planes = 4;
    h.bytes_per_line = 80;
    const auto b = kiv::encode_picture_header(h);
    // Bytes per line, the last field reported, lies at offsets 66 and 67. RefusedFiles has the
    // other side of this limit, a file of 67 bytes.
    write("ega.pcx", Bytes(b.begin(), b.begin() + 68)); // exactly 68 bytes is enough
    const CommandResult r = run("ega.pcx");
    EXPECT_EQ(r.out, banner +
                         "\n                 File: ega.pcx"
                         "\n              Version: 2"
                         "\n           Bits/pixel: 1"
                         "\n    Upper left corner: (-3,7)"
                         "\n   Lower right corner: (639,349)"
                         "\nHorizontal resolution: 640"
                         "\n  Vertical resolution: 350"
                         "\n           Bit planes: 4"
                         "\n         Bytes/raster: 80" +
                         rule + "\n        Best bet mode: 16");
    EXPECT_EQ(r.status, 0);
    // Every colon of the report stands in column 22.
    std::size_t start = 0;
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos || start < r.out.size();
         start = end + 1) {
        // run() took off the last newline, so the last line ends at npos. Setting `end` to the
        // size makes the next `start` size + 1, which ends the loop; npos + 1 would wrap to 0 and
        // start over.
        if (end == std::string::npos) end = r.out.size();
        const std::string line = r.out.substr(start, end - start);
        if (line.find(':') != std::string::npos) {
            EXPECT_EQ(line.find(':'), 21u) << line;
        }
    }
}

TEST_F(Kivmode, BestBetTable) {
    struct Case {
        int planes, bits, width, height, raster;
        const char* mode;
    };
    // Near misses stand beside the matches. With one plane, 720x348 gives 20 at 90 bytes per line
    // but 6 at 91. With four planes of one bit, 320x200 gives 13 and 640x350 gives 16, while
    // 320x350, which mixes the two, gets the doubtful "16 (?)".
    const Case cases[] = {
        {1, 1, 720, 348, 90, "20"},        {1, 1, 640, 200, 80, "6"},      {1, 1, 720, 348, 91, "6"},
        {1, 2, 320, 200, 80, "4  (or 5)"}, {1, 8, 320, 200, 320, "none"},  {1, 4, 640, 480, 320, "none"},
        {4, 1, 320, 200, 40, "13"},        {4, 1, 640, 200, 80, "14"},     {4, 1, 720, 200, 90, "16 (?)"},
        {4, 1, 640, 350, 80, "16"},        {4, 1, 640, 480, 80, "18"},     {4, 1, 640, 400, 80, "16 (?)"},
        {4, 1, 800, 600, 100, "16 (?)"},   {4, 1, 320, 350, 40, "16 (?)"}, {4, 2, 640, 350, 80, "none"},
        {3, 1, 640, 350, 80, "none"},      {2, 1, 640, 200, 80, "none"},
    };
    for (const auto& c : cases) {
        write("p.pcx", header_file(c.planes, c.bits, c.width, c.height, c.raster));
        const CommandResult r = run("p.pcx");
        const std::string tail = rule + "\n        Best bet mode: " + c.mode;
        // Fatal, because with a shorter output the subtraction below would wrap and substr would
        // throw.
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail)
            << c.planes << " planes, " << c.bits << " bits, " << c.width << "x" << c.height << ", " << c.raster;
        // The same header goes straight to the library function, so a failure shows whether the
        // choice of mode or the command's printing is wrong.
        EXPECT_EQ(
            kiv::best_bet_mode(*kiv::decode_picture_header(header_file(c.planes, c.bits, c.width, c.height, c.raster))),
            c.mode);
    }
}

TEST_F(Kivmode, CaptureFile) {
    kiv::CaptureHeader h;
    // 64000 bytes, one for each pixel of a 320x200 screen. A capture is reported without the field
    // lines of a PCX file.
    write("vga.pic", kiv::write_capture_picture(h, Bytes(320 * 200, 3)));
    const CommandResult r = run("vga.pic");
    EXPECT_EQ(r.out, banner + "\n                 File: vga.pic\n     probably KIVCAPT VGA file" + rule +
                         "\n        Best bet mode: 19");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Kivmode, RefusedFiles) {
    Bytes uncompressed = header_file(4, 1, 640, 350, 80);
    // Offset 2 is the PCX encoding byte; 0 means the picture data is not compressed, and kivmode
    // refuses such files.
    uncompressed[2] = 0;
    write("raw.pcx", uncompressed);
    Bytes other = header_file(4, 1, 640, 350, 80);
    // A PCX file starts with 0x0A, so this is wrong by one.
    other[0] = 0x0B;
    write("other.pcx", other);
    // Long enough to pass the size check, so that the lower-case signature is what gets it
    // refused.
    Bytes lower(100, 0);
    lower[0] = 'k', lower[1] = 'i', lower[2] = 'v', lower[3] = '0';
    write("lower.pic", lower);
    Bytes short_header = header_file(4, 1, 640, 350, 80);
    short_header.resize(67);
    write("short.pcx", short_header);
    write("shortkiv.pic", Bytes{'K', 'I', 'V', '0', 0, 0});
    write("empty.pcx", {});
    // On POSIX systems a directory can be opened for reading and only the read fails, yet the
    // answer expected is "cannot open", not "too small".
    fs::create_directory(dir / "folder");
    struct Case {
        std::string arguments, out;
    };
    // Both files of the second case would be refused by themselves; the usage text shows that the
    // arguments are counted first.
    const Case cases[] = {
        {"", "usage: kivmode <filename>\n   where <filename> is an graphics image file"},
        {"raw.pcx other.pcx", "usage: kivmode <filename>\n   where <filename> is an graphics image file"},
        {"missing.pcx", "cannot open missing.pcx"},
        {"folder", "cannot open folder"},
        {"short.pcx", "short.pcx too small - not an image"},
        {"shortkiv.pic", "shortkiv.pic too small - not an image"},
        {"empty.pcx", "empty.pcx too small - not an image"},
        {"raw.pcx", "raw.pcx not an image"},
        {"other.pcx", "other.pcx not an image"},
        {"lower.pic", "lower.pic not an image"},
    };
    for (const auto& c : cases) {
        const CommandResult r = run(c.arguments);
        EXPECT_EQ(r.out, banner + c.out) << c.arguments;
        EXPECT_EQ(r.status, 1) << c.arguments;
    }
}

TEST_F(Kivmode, NameInAnyCaseAndSignedFields) {
    // Without the changes below this header would give mode 20, as in BestBetTable.
    Bytes b = header_file(1, 1, 720, 348, 90);
    b[4] = 0xFF, b[5] = 0xFF;   // x min -1
    b[66] = 0xFE, b[67] = 0xFF; // bytes per line read as signed: -2
    write("Herc.PCX", b);
    const CommandResult r = run("HERC.pcx");
    // The report repeats the name as typed, not as it is spelled on disk.
    EXPECT_NE(r.out.find("\n                 File: HERC.pcx\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n    Upper left corner: (-1,0)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n         Bytes/raster: -2\n"), std::string::npos) << r.out;
    // With -2 in place of 90 bytes per line the mode falls from 20 to 6. The colon and space in
    // the comparison keep 16 from passing.
    EXPECT_EQ(r.out.substr(r.out.size() - 3), ": 6");
}

TEST_F(Kivmode, SamplePicturesFromOtherPrograms) {
    const fs::path corpus = fs::path(KIV_CORPUS) / "pcx";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no sample pictures at " << corpus;
    const std::map<std::string, std::string> expected{
        {"1plane1bppUncompressed.pcx", "not an image"},
        {"1plane2bppCompressed.pcx", "4  (or 5)"},
        {"4col_generated_image_2bpp.pcx", "4  (or 5)"},
        {"4plane1bppCompressed.pcx", "16 (?)"},
        {"CGA_BW.PCX", "6"},
        {"CGA_FSD.PCX", "4  (or 5)"},
        {"CGA_RGBI.PCX", "4  (or 5)"},
        {"DARKSTAR.PCX", "6"},
        {"MOUNT12A.PCX", "6"},
        {"animals.pcx", "none"},
        {"no-palette-monochrome.pcx", "6"},
        {"pdia-map_of_Africa.pcx", "none"},
        {"rose.pcx", "18"},
    };
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        // The path is quoted for names with spaces. kivmode gets it in full, so the refusal
        // compared below holds the whole path too.
        const CommandResult r = run("'" + entry.path().string() + "'");
        ASSERT_EQ(r.out.rfind(banner, 0), 0u) << name;
        const auto want = expected.find(name);
        if (want == expected.end()) {
            // A sample added later: it must at least be reported or refused.
            EXPECT_TRUE(r.out.find("Best bet mode: ") != std::string::npos || r.out.ends_with("not an image")) << name;
            continue;
        }
        if (want->second == "not an image") {
            EXPECT_EQ(r.out, banner + entry.path().string() + " not an image") << name;
        } else {
            EXPECT_TRUE(r.out.ends_with("\n        Best bet mode: " + want->second)) << name << ":\n" << r.out;
            EXPECT_EQ(r.status, 0) << name;
        }
    }
}

} // namespace
