// Kivrun's start-up on the simulated PC: the box and the delay during which
// INT 08h is the kernel's and after which it is the old handler again, the
// refusals of graphics and 40-column screens, and a copy (or the help
// program) already loaded.
#include "tests/runtime/kivrun_scenario.hpp"

#include "pc/video.hpp"
#include "pc/virtual_clock.hpp"
#include "tests/support/file_bytes.hpp"

namespace kiv::test {
namespace {

// Loads Kivrun on machines in different video modes and judges it by its exit code, the vectors,
// the ticks it took and the bytes of video memory. load_on does the common work and leaves the
// screen before the load and the time spent in the fixture. A test must therefore call power_on
// first, and must read an old vector before it calls load_on.
class KivrunStartup : public KivrunScenario {
protected:
    // Sets the mode, draws the known screen and loads Kivrun; its exit code.
    int load_on(std::uint8_t mode) {
        pc::Regs r;
        // The mode fits in AL, which leaves AH at 0, the BIOS function that sets the video mode.
        r.ax = mode;
        machine().interrupt(0x10, r);
        if (machine().video().text_mode()) draw_app_screen(machine());
        // Taken after the mode change and the drawing, so a later difference comes from the load
        // alone.
        before_ = video_memory();
        ticks_before_ = machine().ticks();
        kivrun_ = std::make_shared<Kivrun>(runtime_config());
        const int code = pc::test::run_program(machine(), kivrun_, 100);
        ticks_taken_ = machine().ticks() - ticks_before_;
        return code;
    }
    [[nodiscard]] std::vector<std::uint8_t> video_memory() {
        const std::uint8_t* p = machine().memory().raw(0xB8000);
        return {p, p + 0x4000};
    }

    std::vector<std::uint8_t> before_;
    std::uint64_t ticks_before_ = 0;
    std::uint64_t ticks_taken_ = 0;
};

TEST_F(KivrunStartup, BoxStaysUpThroughTheDelayAndTimerVectorComesBack) {
    power_on();
    const pc::FarPtr old08 = machine().vector(0x08);
    const pc::FarPtr old16 = machine().vector(0x16);
    pc::FarPtr during{};
    // Has to be registered before the load, because run_program returns only when the delay is
    // over. Five ticks in, the start-up is still counting.
    machine().virtual_clock()->at_tick(machine().ticks() + 5, [&](pc::Machine& m) { during = m.vector(0x08); });
    ASSERT_EQ(load_on(3), 0);

    EXPECT_GE(ticks_taken_, kivrun_startup_delay);
    EXPECT_NE(during, old08) << "the delay is counted by the kernel's own timer hook";
    EXPECT_EQ(machine().vector(0x08), old08);
    EXPECT_NE(machine().vector(0x16), old16);
    EXPECT_EQ(row(5).substr(26, 28), " Kivtop 1.0 Run Time Module ");
    for (int r = 4; r <= 12; ++r) {
        EXPECT_EQ(character(r, 25), frame_character) << r;
        EXPECT_EQ(character(r, 55), frame_character) << r;
        EXPECT_EQ(attribute(r, 25), as_built_kivrun().attr_border) << r;
    }
    // Nothing outside the box is touched.
    const std::vector<std::uint8_t> after = video_memory();
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            if (r >= 4 && r <= 12 && c >= 25 && c <= 55) continue;
            // Two bytes a cell, character then attribute: row 1, column 0 is at byte 160.
            const auto i = static_cast<std::size_t>((r * 80 + c) * 2);
            ASSERT_EQ(after[i], before_[i]) << r << "," << c;
            ASSERT_EQ(after[i + 1], before_[i + 1]) << r << "," << c;
        }
    }
}

TEST_F(KivrunStartup, RefusesScreensItCannotShowOnAndLoadsOnTheOthers) {
    struct Case {
        pc::Adaptor adaptor;
        std::uint8_t mode;
        int code;
    };
    // Modes 4 and 0x12 are graphics, 0 and 1 have 40 columns; the 80-column text modes 2 and 7
    // load. A refusal must leave the vector and the memory alone and must come before the delay.
    for (const Case& c : {Case{pc::Adaptor::vga, 4, 1}, Case{pc::Adaptor::vga, 0x12, 1}, Case{pc::Adaptor::vga, 1, 1},
                          Case{pc::Adaptor::cga, 0, 1}, Case{pc::Adaptor::vga, 2, 0}, Case{pc::Adaptor::mda, 7, 0}}) {
        SCOPED_TRACE(int{c.mode});
        pc::MachineConfig mc;
        mc.adaptor = c.adaptor;
        power_on(mc);
        const pc::FarPtr old16 = machine().vector(0x16);
        EXPECT_EQ(load_on(c.mode), c.code);
        if (c.code == 1) {
            EXPECT_EQ(machine().vector(0x16), old16);
            EXPECT_EQ(video_memory(), before_);
            EXPECT_LT(ticks_taken_, kivrun_startup_delay);
        } else {
            EXPECT_NE(machine().vector(0x16), old16);
        }
    }
}

TEST_F(KivrunStartup, ALoadedCopyOrTheHelpProgramEndsTheStartUpAtOnce) {
    for (const bool help_program_first : {false, true}) {
        SCOPED_TRACE(help_program_first);
        power_on();
        if (help_program_first) {
            ASSERT_EQ(pc::test::run_program(machine(), std::make_shared<Kivtop>(as_built_kivtop()), 50), 0);
        } else {
            ASSERT_EQ(load_on(3), 0);
        }
        const pc::FarPtr first16 = machine().vector(0x16);
        // Being loaded already is no error: the exit code is 0, and only the short time, the
        // unchanged vector and the missing box tell it from a first load. load_on has set the mode
        // and redrawn the screen, so a box from the first load is not in before_.
        EXPECT_EQ(load_on(3), 0);
        EXPECT_LT(ticks_taken_, kivrun_startup_delay);
        EXPECT_EQ(machine().vector(0x16), first16);
        EXPECT_EQ(video_memory(), before_) << "no box the second time";
    }
}

TEST_F(KivrunStartup, SettingsComeFromTheProgramsOwnFile) {
    // An executable whose last 4096 bytes carry the block, as the build
    // appends it; and one without.
    ConfigBlock shipped = as_built_kivrun();
    shipped.help_file = make_config_name("SHIPPED.KIV");
    std::vector<std::uint8_t> exe(9000, 0x90);
    const ConfigBytes block = encode_config_block(shipped);
    // 9000 - 4096 + 200 = 5104: the block lies inside the last 4096 bytes but not at their start,
    // which is 4904.
    std::copy(block.begin(), block.end(), exe.end() - 4096 + 200);
    write_bytes(dir() / "kivrun", exe);
    write_bytes(dir() / "broken", std::vector<std::uint8_t>(9000, 0x90));

    power_on();
    kivrun_ = std::make_shared<Kivrun>(dir() / "broken");
    // With no block in the file there are no settings to run on, and the load ends with code 1.
    EXPECT_EQ(pc::test::run_program(machine(), kivrun_, 100), 1);
    kivrun_ = std::make_shared<Kivrun>(dir() / "kivrun");
    ASSERT_EQ(pc::test::run_program(machine(), kivrun_, 100), 0);
    EXPECT_EQ(config_name_text(kivrun_->config().help_file), "SHIPPED.KIV");
    EXPECT_EQ(kivrun_->config().adaptor, static_cast<std::uint8_t>(AdaptorType::ega));
    EXPECT_EQ(kivrun_->config().attr_caption, 0x6F);
}

} // namespace
} // namespace kiv::test
