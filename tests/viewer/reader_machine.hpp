// A simulated PC for the tests of the help file reader, the lookup and the
// Keyword Menu without a pop-up: DOS's current directory is a scratch
// directory with help files compiled there by the real kivcomp, and the
// screens run straight on this thread with their keys scripted on the
// virtual clock (the screen is captured just before each key).
#pragma once

#include "config/config_block.hpp"
#include "format/help_writer.hpp"
#include "pc/keyboard_controller.hpp"
#include "pc/keys.hpp"
#include "pc/machine.hpp"
#include "pc/video.hpp"
#include "pc/virtual_clock.hpp"
#include "resident/kernel.hpp"
#include "resident/services.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/temp_dir.hpp"
#include "viewer/front_end.hpp"
#include "viewer/help_file.hpp"
#include "viewer/resident_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kiv::test {

inline constexpr pc::FarPtr reader_io{0x6000, 0x0000};
inline constexpr std::uint16_t reader_io_size = 0x8000;

inline pc::MachineConfig machine_in(const std::filesystem::path& dir) {
    pc::MachineConfig c;
    c.cwd = dir;
    return c;
}

class ReaderMachine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.path().empty());
        screen_.capture_context();
    }

    // Writes name.src and compiles it with kivcomp in the scratch directory.
    void compile(const std::string& name, const std::string& source, const std::string& options = "") {
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(KIV_BIN_DIR) / "kivcomp")) << "kivcomp is not built";
        write_text(temp_.path() / (name + ".src"), source);
        const std::string line = "cd " + quoted(temp_.path().string()) + " && KIV_CONSOLE=/dev/null " +
                                 quoted(std::string(KIV_BIN_DIR) + "/kivcomp") + " " + name + " " + options;
        const CommandResult r = run_command(line);
        ASSERT_EQ(r.status, 0) << "kivcomp " << name << " " << options << "\n" << r.out << r.err;
    }
    [[nodiscard]] std::filesystem::path file(const std::string& name) const { return temp_.path() / name; }

    // Names this help file as the current one.
    void use(const std::string& name) { config_.help_file = make_config_name(name); }

    // Keys pressed one a tick from the next tick on; the screen rows are
    // captured just before each key, and once more `extra` ticks later
    // (so a run that ends early leaves a capture of its last screen).
    void script(const std::vector<pc::KeyPress>& keys) {
        auto* clock = machine_.virtual_clock();
        std::uint64_t tick = machine_.ticks() + 2;
        for (const auto k : keys) {
            clock->at_tick(tick, [this, k](pc::Machine& m) {
                shots_.push_back(m.video().screen_rows());
                m.keyboard().press(k);
            });
            tick += 2;
        }
    }
    [[nodiscard]] std::vector<std::string> screen_rows() const { return machine_.video().screen_rows(); }

    TempDir temp_{"kiv-reader"};
    pc::Machine machine_{machine_in(temp_.path())};
    ConfigBlock config_ = as_built_kivtop();
    ResidentState state_;
    ScreenServices screen_{machine_, config_, pc::FarPtr{0x7000, 0x3000}};
    ResidentKernel kernel_{machine_, pc::ProgramStart{0x5000, 0, 0x1000, {}, pc::FarPtr{0x5000, 0xFFFE}}, config_};
    HelpFile help_{machine_, reader_io, reader_io_size};
    FrontEnd fe_{machine_,
                 screen_,
                 kernel_,
                 config_,
                 state_,
                 help_,
                 pc::FarPtr{0x7000, 0x0000},
                 pc::FarPtr{0x7000, 0x1000},
                 pc::FarPtr{0x7000, 0x2000}};
    std::vector<std::vector<std::string>> shots_;
};

} // namespace kiv::test
