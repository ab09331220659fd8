// Kivcapt's dialogue and its faults on the simulated PC: ESC, backspace, an
// empty name and the 64th character; the overwrite question; a file that
// cannot be made; a disk that fills during the write (the old file stays,
// no temporary is left); the application's video registers and a palette
// copy that stays within its sixteen registers.
#include "tests/capture/capture_scenario.hpp"

#include "pc/video.hpp"
#include "resident/kernel.hpp"
#include "tests/support/file_bytes.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

class KivcaptDialogue : public CaptureScenario {
protected:
    [[nodiscard]] std::vector<std::uint8_t> top_rows() {
        std::vector<std::uint8_t> p = pixels();
        p.resize(20 * 640);
        return p;
    }
    [[nodiscard]] std::vector<std::uint8_t> below_top() {
        std::vector<std::uint8_t> p = pixels();
        return {p.begin() + 20 * 640, p.end()};
    }
};

TEST_F(KivcaptDialogue, EscapeEmptyNameAndTheSixtyFourthCharacterCancel) {
    boot(18);
    const auto before = pixels();
    hot_key();
    EXPECT_NE(top_rows(), std::vector<std::uint8_t>(before.begin(), before.begin() + 20 * 640)) << "Save as> is up";
    EXPECT_EQ(below_top(), std::vector<std::uint8_t>(before.begin() + 20 * 640, before.end()));
    type("NAME.PCX");
    press(pc::key(pc::scan::esc), 6);
    EXPECT_EQ(pixels(), before);

    hot_key();
    press(pc::key(pc::scan::enter), 6);
    EXPECT_EQ(pixels(), before);

    hot_key();
    for (int i = 0; i < 64; ++i) press(*pc::key_for_char('A'), 1);
    sc_->advance(6);
    EXPECT_EQ(pixels(), before) << "cancelled at once";
    press(pc::key(pc::scan::tab), 4);
    EXPECT_EQ(app_->keys, std::vector<std::uint16_t>{0x0F09}) << "the dialogue is over";
    EXPECT_TRUE(files().empty());
}

TEST_F(KivcaptDialogue, BackspaceRemovesAndOtherKeysAreIgnored) {
    boot(16, pc::MachineConfig{}, 3);
    hot_key();
    type("AB");
    press(pc::key(pc::scan::backspace));
    type("C");
    press(pc::key(pc::scan::f1));
    press(pc::key(pc::scan::left));
    type(" .PCX");
    press(pc::key(pc::scan::enter), 30);
    EXPECT_EQ(files(), std::vector<std::string>{"AC.PCX"});
    EXPECT_TRUE(read_bytes(dir() / "AC.PCX") == expected_file(16));
}

TEST_F(KivcaptDialogue, OverwriteAsksFirst) {
    write_bytes(dir() / "OLD.PCX", std::vector<std::uint8_t>{'o', 'l', 'd'});
    boot(13);
    const auto before = pixels();
    capture_to("OLD.PCX");
    type("x"); // neither Y nor N
    press(*pc::key_for_char('n'), 6);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(read_bytes(dir() / "OLD.PCX"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

    capture_to("old.pcx"); // DOS names match without case
    press(*pc::key_for_char('Y'), 30);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(files(), std::vector<std::string>{"OLD.PCX"});
    EXPECT_TRUE(read_bytes(dir() / "OLD.PCX") == expected_file(13));
}

TEST_F(KivcaptDialogue, AFileThatCannotBeMadeIsReportedAndWaitsForAKey) {
    boot(14);
    const auto before = pixels();
    capture_to("NODIR\\X.PCX");
    EXPECT_NE(pixels(), before) << "File error - press a key";
    press(*pc::key_for_char('q'), 6);
    EXPECT_EQ(pixels(), before);
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(app_->keys.empty()) << "the key answered the message";
}

// Runs the capture onto an existing file in a child whose files may not
// grow past `limit` bytes; 0 when the old file and the screen came through.
int capture_on_full_disk(const fs::path& dir, rlim_t limit) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
        pc::MachineConfig config;
        config.cwd = dir;
        pc::test::Scenario sc(config);
        if (pc::test::run_program(sc.machine(), std::make_shared<Kivcapt>(), 20) != 0) _exit(1);
        auto app = std::make_shared<GraphicsApp>(18, 5);
        sc.start(app, {}, 4);
        std::vector<std::uint8_t> before;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) before.push_back(sc.machine().video().pixel(x, y));
        const auto now = [&] {
            std::vector<std::uint8_t> p;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) p.push_back(sc.machine().video().pixel(x, y));
            return p;
        };
        sc.press(pc::key(pc::scan::tab, pc::ctrl_key), 4);
        sc.type("OLD.PCX", 2);
        sc.press(pc::key(pc::scan::enter), 4);
        sc.press(*pc::key_for_char('y'), 30);
        if (now() == before) _exit(2); // "File error - press a key" is up
        sc.press(*pc::key_for_char('q'), 6);
        if (now() != before) _exit(3);
        _exit(app->keys.empty() ? 0 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(KivcaptDialogue, AFullDiskKeepsTheOldFileAndLeavesNoTemporary) {
    const std::vector<std::uint8_t> old(500, 0x5A);
    write_bytes(dir() / "OLD.PCX", old);
    EXPECT_EQ(capture_on_full_disk(dir(), 20000), 0);
    EXPECT_EQ(read_bytes(dir() / "OLD.PCX"), old);
    EXPECT_EQ(files(), std::vector<std::string>{"OLD.PCX"});
}

TEST_F(KivcaptDialogue, TheApplicationsVideoRegistersAreKeptAndDoNotSpoilTheFile) {
    const auto set = [](pc::Machine& m, std::uint16_t port, std::uint8_t index, std::uint8_t value) {
        m.out(port, index);
        m.out(static_cast<std::uint16_t>(port + 1), value);
    };
    boot(18, pc::MachineConfig{}, 9, [&](pc::Machine& m) {
        set(m, 0x3C4, 2, 0x03); // map mask
        set(m, 0x3CE, 0, 0x0F); // set/reset
        set(m, 0x3CE, 1, 0x0A); // enable set/reset
        set(m, 0x3CE, 3, 0x13); // rotate 3, function OR
        set(m, 0x3CE, 4, 0x02); // read map 2
        set(m, 0x3CE, 5, 0x02); // write mode 2
        set(m, 0x3CE, 8, 0x3C); // bit mask
    });
    const auto before = pixels();
    capture_to("REGS.PCX");
    EXPECT_EQ(pixels(), before);
    EXPECT_TRUE(read_bytes(dir() / "REGS.PCX") == expected_file(18));
    const pc::Video& v = machine().video();
    EXPECT_EQ(v.sequencer(2), 0x03);
    const std::vector<std::uint8_t> gc{v.graphics(0), v.graphics(1), v.graphics(3),
                                       v.graphics(4), v.graphics(5), v.graphics(8)};
    EXPECT_EQ(gc, (std::vector<std::uint8_t>{0x0F, 0x0A, 0x13, 0x02, 0x02, 0x3C}));
}

TEST_F(KivcaptDialogue, PaletteCopyFollowsTheBiosCallsWithinItsSixteenRegisters) {
    std::array<std::uint8_t, 17> all{};
    for (std::uint8_t k = 0; k < 17; ++k) all[k] = static_cast<std::uint8_t>(0x3F - k);
    boot(16, pc::MachineConfig{}, 2, [&](pc::Machine& m) {
        // The overscan register and a register number past it: not in the copy.
        for (const int bx : {0x2A10, 0x15FF, 0x0780}) {
            pc::Regs r;
            r.ax = 0x1000;
            r.bx = static_cast<std::uint16_t>(bx);
            m.interrupt(0x10, r);
        }
    });
    EXPECT_EQ(kivcapt_->kernel().palette_copy(), app_->palette);
    capture_to("ONE.PCX");
    EXPECT_TRUE(read_bytes(dir() / "ONE.PCX") == expected_file(16));
    // All at once (ES:DX, 17 bytes; the 17th is the overscan), then a mode set.
    sc_.reset();
    boot(16, pc::MachineConfig{}, 2, [&](pc::Machine& m) {
        const pc::FarPtr table{0x9000, 0};
        for (std::uint16_t k = 0; k < all.size(); ++k) m.memory().write8(table.plus(k), all[k]);
        pc::Regs r;
        r.ax = 0x1002;
        r.es = table.segment;
        r.dx = table.offset;
        m.interrupt(0x10, r);
    });
    std::array<std::uint8_t, 16> first16{};
    std::copy_n(all.begin(), 16, first16.begin());
    EXPECT_EQ(kivcapt_->kernel().palette_copy(), first16);
    app_->palette = first16;
    capture_to("ALL.PCX");
    EXPECT_TRUE(read_bytes(dir() / "ALL.PCX") == expected_file(16));
}

TEST_F(KivcaptDialogue, ModeSetsResetThePaletteCopy) {
    for (const int mode : {13, 14, 16, 18}) {
        SCOPED_TRACE(mode);
        boot(mode, pc::MachineConfig{}, 4, [mode](pc::Machine& m) {
            pc::Regs r;
            r.ax = static_cast<std::uint16_t>(mode);
            m.interrupt(0x10, r); // the registers the app set are gone again
        });
        EXPECT_EQ(kivcapt_->kernel().palette_copy(), default_palette_copy);
        sc_.reset();
    }
}

} // namespace
} // namespace kiv::test
