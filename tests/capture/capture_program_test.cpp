// Kivcapt on the simulated PC: start-up texts, the exact Ctrl+Tab hot key
// (only a beep on a text screen), a capture of every mode of its table
// compared byte for byte with the file the known screen must give and read
// back by kivmode and by pcxtoppm to the screen's pixels, and the screen
// left exactly as it was.
#include "tests/capture/capture_scenario.hpp"

#include "pc/pit.hpp"
#include "pc/video.hpp"
#include "picture/picture_header.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/one_call.hpp"
#include "tests/support/run_command.hpp"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

// One screen mode to capture: the adaptor it is booted on and the text that must occur in
// kivmode's output for the captured file.
struct ModeCase {
    int mode;
    pc::Adaptor adaptor;
    std::string best_bet; // kivmode's line for it
};

// Mode 5 expects the line for mode 4, so a row's best bet need not repeat its own mode. Mode 20 is
// the Hercules graphics screen, which GraphicsApp sets up through ports, not the BIOS.
const std::vector<ModeCase> mode_table{
    {4, pc::Adaptor::cga, "Best bet mode: 4"},       {5, pc::Adaptor::vga, "Best bet mode: 4"},
    {6, pc::Adaptor::cga, "Best bet mode: 6"},       {13, pc::Adaptor::ega, "Best bet mode: 13"},
    {14, pc::Adaptor::vga, "Best bet mode: 14"},     {16, pc::Adaptor::ega, "Best bet mode: 16"},
    {18, pc::Adaptor::vga, "Best bet mode: 18"},     {19, pc::Adaptor::vga, "Best bet mode: 19"},
    {20, pc::Adaptor::hercules, "Best bet mode: 20"}};

// The pixel values pcxtoppm reads from a copy of the file whose colour map
// is sixteen distinct colours; empty when it cannot read it.
std::vector<std::uint8_t> reference_values(const fs::path& work, std::vector<std::uint8_t> pcx) {
    // Byte 1 of a PCX header is the version; 5 declares palette information, so the map written
    // below counts. The vector was passed by value, so the caller's bytes stay as captured.
    pcx[1] = 5;
    for (int k = 0; k < 16; ++k) {
        // The header's map starts at byte 16 with three bytes a colour: k = 2 puts 33, 223, 19
        // into bytes 22 to 24. Red alone differs for every k, so each colour leads back to one
        // pixel value.
        pcx[static_cast<std::size_t>(16 + 3 * k)] = static_cast<std::uint8_t>(k * 16 + 1);
        pcx[static_cast<std::size_t>(17 + 3 * k)] = static_cast<std::uint8_t>(255 - k * 16);
        pcx[static_cast<std::size_t>(18 + 3 * k)] = static_cast<std::uint8_t>(k * 8 + 3);
    }
    write_bytes(work / "copy.pcx", pcx);
    // The empty result can't equal a screen's pixels, so a failed conversion fails the comparison
    // in the test.
    if (run_command("pcxtoppm " + quoted((work / "copy.pcx").string()) + " > " + quoted((work / "copy.ppm").string()) +
                    " 2>/dev/null")
            .status != 0)
        return {};
    const std::vector<std::uint8_t> ppm = read_bytes(work / "copy.ppm");
    // P6, width, height, 255, one blank, then the pixels.
    std::size_t at = 0;
    int fields = 0;
    // Each round skips blanks and then one field, so after four rounds the index rests on the
    // blank behind the 255.
    while (at < ppm.size() && fields < 4) {
        while (at < ppm.size() && std::isspace(ppm[at])) ++at;
        while (at < ppm.size() && !std::isspace(ppm[at])) ++at;
        ++fields;
    }
    // Step over exactly one byte: the next is already the first pixel's red, and skipping a run of
    // blanks here could swallow pixel data.
    ++at;
    std::map<std::uint32_t, std::uint8_t> value_of;
    // The inverse of the map written above, keyed by red, green and blue packed into 24 bits: k =
    // 2 is found under 0x21DF13.
    for (int k = 0; k < 16; ++k)
        value_of[static_cast<std::uint32_t>((k * 16 + 1) << 16 | (255 - k * 16) << 8 | (k * 8 + 3))] =
            static_cast<std::uint8_t>(k);
    std::vector<std::uint8_t> out;
    for (; at + 2 < ppm.size(); at += 3) {
        // 0xFF lies outside the map's values 0 to 15, so a colour that isn't in the map shows up
        // as a mismatch instead of passing for a pixel value.
        const auto it = value_of.find(static_cast<std::uint32_t>(ppm[at] << 16 | ppm[at + 1] << 8 | ppm[at + 2]));
        out.push_back(it == value_of.end() ? 0xFF : it->second);
    }
    return out;
}

class KivcaptProgram : public CaptureScenario {
protected:
    // Kept apart from dir(), since the copies made for pcxtoppm would otherwise appear in files(),
    // which must list the capture alone.
    TempDir reference_{"kiv-kivcapt-ref"};
};

// Loads Kivcapt without boot(), so no graphics application replaces the text screen that holds the
// messages.
TEST_F(KivcaptProgram, StartUpTextsAndASecondCopy) {
    pc::MachineConfig config;
    config.cwd = dir();
    sc_ = std::make_unique<pc::test::Scenario>(config);
    const pc::FarPtr old10 = machine().vector(0x10);
    ASSERT_EQ(pc::test::run_program(machine(), std::make_shared<Kivcapt>(), 20), 0);
    EXPECT_NE(machine().vector(0x10), old10) << "the capture kernel watches the video BIOS";
    const std::string screen = machine().video().screen_text();
    EXPECT_NE(screen.find("KIVCAPT Graphics Capture Program V1.00\nActivate with Ctl-TAB\nLoading"), std::string::npos)
        << screen;
    const pc::FarPtr first10 = machine().vector(0x10);
    ASSERT_EQ(pc::test::run_program(machine(), std::make_shared<Kivcapt>(), 20), 0);
    EXPECT_NE(machine().video().screen_text().find("Activate with Ctl-TAB\nAlready loaded!"), std::string::npos);
    // The second run also exits with 0, so the unchanged vector is what shows that it didn't hook
    // INT 10h again.
    EXPECT_EQ(machine().vector(0x10), first10);
}

TEST_F(KivcaptProgram, EveryModeCapturedByteForByteAndReadBack) {
    // pcxtoppm is optional: where the command isn't found, only that comparison is skipped.
    const bool have_pcxtoppm = run_command("command -v pcxtoppm").status == 0;
    for (const ModeCase& c : mode_table) {
        SCOPED_TRACE(c.mode);
        pc::MachineConfig config;
        config.adaptor = c.adaptor;
        // The mode number doubles as the seed, so each mode gets its own random screen and a
        // failure can be repeated.
        boot(c.mode, config, static_cast<std::uint32_t>(c.mode));
        ASSERT_EQ(load_code, 0);
        const std::vector<std::uint8_t> before = pixels();
        capture_to("SHOT.PCX");
        // This check also supports the next one: expected_file() reads the screen as it is after
        // the capture, so it describes the original picture only if nothing changed.
        EXPECT_EQ(pixels(), before) << "the capture leaves the screen as it was";
        ASSERT_TRUE(fs::exists(dir() / "SHOT.PCX")) << testing::PrintToString(files());
        const std::vector<std::uint8_t> file = read_bytes(dir() / "SHOT.PCX");
        // Comparing inside EXPECT_TRUE makes a failure print the size instead of both files'
        // bytes.
        EXPECT_TRUE(file == expected_file(c.mode)) << "size " << file.size();
        EXPECT_EQ(files(), std::vector<std::string>{"SHOT.PCX"}) << "no temporary left";
        if (c.mode == 19) {
            EXPECT_EQ(file.size(), 64780u);
        }

        const CommandResult mode =
            run_command(quoted(std::string(KIV_BIN_DIR) + "/kivmode") + " " + quoted((dir() / "SHOT.PCX").string()));
        EXPECT_NE(mode.out.find(c.best_bet), std::string::npos) << mode.out;

        // Mode 19 has 256 pixel values, more than the sixteen colours reference_values() can tell
        // apart.
        if (have_pcxtoppm && c.mode != 19) {
            std::vector<std::uint8_t> want = before;
            if (c.mode == 6)
                for (auto& v : want) v = static_cast<std::uint8_t>(1 - v); // stored complemented
            EXPECT_TRUE(reference_values(reference_.path(), file) == want);
        }
        // A file left here would bring up the overwrite question in the next round, which
        // capture_to() doesn't answer.
        fs::remove(dir() / "SHOT.PCX");
        // Ends this machine before the next boot(), which would otherwise build its new Scenario
        // while the old one still exists.
        sc_.reset();
    }
}

TEST_F(KivcaptProgram, IdentifiesForAnyRequestAndServesNone) {
    pc::MachineConfig config;
    config.cwd = dir();
    sc_ = std::make_unique<pc::test::Scenario>(config);
    ASSERT_EQ(pc::test::run_program(machine(), std::make_shared<Kivcapt>(), 20), 0);
    // CX varies while AX stays the service code: every value must get the same identification, so
    // CX selects nothing.
    for (const int cx : {0, 1, 2, 5, 0xFFFF}) {
        pc::Regs in;
        in.ax = kivcapt_service;
        in.cx = static_cast<std::uint16_t>(cx);
        // An arbitrary marker, to show that the call hands BX back unchanged.
        in.bx = 0x4321;
        auto call = std::make_shared<OneCall>(in);
        ASSERT_EQ(pc::test::run_program(machine(), call, 10), 0);
        EXPECT_EQ(call->regs.ax, as_built_kivtop().ident_word()) << cx;
        EXPECT_EQ(call->regs.cx, 0x0300) << cx;
        EXPECT_EQ(call->regs.bx, 0x4321) << cx;
    }
    // The help program's code is not its own.
    pc::Regs other;
    other.ax = 0x3148;
    auto call = std::make_shared<OneCall>(other);
    ASSERT_EQ(pc::test::run_program(machine(), call, 10), 0);
    // AX comes back as it went in, so nobody answered this code.
    EXPECT_EQ(call->regs.ax, 0x3148);
}

TEST_F(KivcaptProgram, HotKeyIsExactlyCtrlTabAndBeepsOnText) {
    pc::MachineConfig config;
    config.cwd = dir();
    sc_ = std::make_unique<pc::test::Scenario>(config);
    ASSERT_EQ(pc::test::run_program(machine(), std::make_shared<Kivcapt>(), 20), 0);
    auto app = std::make_shared<pc::test::KeyLoggerApp>();
    sc_->start(app, {}, 4);
    // Taken after the application has started, so its own start-up can't be mistaken for an effect
    // of the hot key.
    const std::string screen = machine().video().screen_text();
    const std::size_t tones = machine().timer().tones().size();
    press(pc::key(pc::scan::tab, pc::ctrl_key), 6);
    EXPECT_GT(machine().timer().tones().size(), tones) << "a beep";
    EXPECT_EQ(machine().video().screen_text(), screen);
    EXPECT_TRUE(app->keys.empty()) << "the hot key is swallowed";
    // Another modifier held: no capture, not even its beep; the key goes on
    // to the BIOS (which has no key word for these), Tab alone to the application.
    const std::size_t after_beep = machine().timer().tones().size();
    press(pc::key(pc::scan::tab, pc::ctrl_key | pc::shift), 6);
    press(pc::key(pc::scan::tab, pc::ctrl_key | pc::alt_key), 6);
    EXPECT_EQ(machine().timer().tones().size(), after_beep);
    press(pc::key(pc::scan::tab), 6);
    // 0x0F09 is Tab's BIOS key word, scan code 0Fh over character 09h. As the only entry, it also
    // shows that none of the three earlier combinations reached the application.
    EXPECT_EQ(app->keys, std::vector<std::uint16_t>{0x0F09});
    EXPECT_TRUE(files().empty());
}

} // namespace
} // namespace kiv::test
