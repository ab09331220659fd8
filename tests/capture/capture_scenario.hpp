// The capture program's scenario fixture: a simulated PC on the virtual
// clock whose DOS current directory is a scratch directory, Kivcapt loaded,
// and a graphics application that puts a known screen up in the mode of the
// test's choosing and reads keys; and the picture file that screen must give,
// built from its pixels as the screen shows them.
#pragma once

#include "capture/kivcapt.hpp"
#include "pc/keys.hpp"
#include "pc/machine.hpp"
#include "tests/support/scenario.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiv::test {

// Sets its mode (20: the Hercules graphics screen), draws random pixels,
// sets random EGA palette registers through INT 10h in the 16-colour modes
// and a colour select in the CGA ones, runs `after_draw`, then reads keys.
class GraphicsApp : public pc::test::KeyLoggerApp {
public:
    explicit GraphicsApp(int mode, std::uint32_t seed = 1)
        : KeyLoggerApp(pc::test::ReadKeys::bios_wait, false), mode_(mode), seed_(seed) {}

    std::function<void(pc::Machine&)> after_draw;
    std::array<std::uint8_t, 16> palette{}; // what it set

private:
    void set_up(pc::Machine& machine, const pc::ProgramStart& start) override;
    int mode_;
    std::uint32_t seed_;
};

class CaptureScenario : public ::testing::Test {
protected:
    // Kivcapt loaded (its exit code in load_code), then the application.
    void boot(int mode, pc::MachineConfig config = {}, std::uint32_t seed = 1,
              std::function<void(pc::Machine&)> after_draw = {});
    void press(pc::KeyPress k, std::uint64_t ticks = 2) { sc_->press(k, ticks); }
    void type(std::string_view text) { sc_->type(text, 2); }
    void hot_key() { press(pc::key(pc::scan::tab, pc::ctrl_key), 4); }
    // Ctrl+Tab, the name, ENTER.
    void capture_to(const std::string& name);

    [[nodiscard]] pc::Machine& machine() { return sc_->machine(); }
    [[nodiscard]] const std::filesystem::path& dir() const { return temp_.path(); }
    // Every pixel's colour value, row after row.
    [[nodiscard]] std::vector<std::uint8_t> pixels();
    // The file the screen must give, from its pixels, palette and colours.
    [[nodiscard]] std::vector<std::uint8_t> expected_file(int mode);
    [[nodiscard]] std::vector<std::string> files() const; // names in the scratch directory

    TempDir temp_{"kiv-kivcapt"};
    std::unique_ptr<pc::test::Scenario> sc_;
    std::shared_ptr<Kivcapt> kivcapt_;
    std::shared_ptr<GraphicsApp> app_;
    int load_code = -1;
};

} // namespace kiv::test
