// The help program's scenario fixture: a simulated PC on the virtual clock
// whose DOS current directory is a scratch directory holding help files
// compiled by the real kivcomp, Kivtop loaded with a configuration block of
// the test's choosing, and a scripted application underneath that shows a
// known screen, reads keys and makes private-function calls on request.
#pragma once

#include "config/config_block.hpp"
#include "pc/keys.hpp"
#include "pc/machine.hpp"
#include "pc/program.hpp"
#include "tests/support/scenario.hpp"
#include "tests/support/temp_dir.hpp"
#include "viewer/kivtop.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::test {

inline constexpr std::uint16_t kivtop_service = 0x3148;

// How the application sets up its screen before it waits for keys.
struct AppScreen {
    std::uint8_t mode = 3;         // BIOS video mode
    std::uint16_t rows = 25;       // 43 or 50: the 8 x 8 font is loaded (EGA/VGA, mode 3)
    std::uint16_t cursor_row = 24; // where the application's cursor stands
    std::uint16_t cursor_column = 0;
};

// One call of the private function, made by the application with its data
// at DS:BX in its own memory.
struct RequestCall {
    std::uint16_t code = 0;
    std::vector<std::uint8_t> data;      // copied to DS:BX before the call
    std::size_t data_size = 0;           // bytes of DS:BX read back afterwards
    std::optional<std::uint16_t> result; // AX once the call has returned
    std::vector<std::uint8_t> data_after;
};

// The application under the pop-up. Row r of its screen reads
// "Application row r" followed by letters, each row in its own attribute, so
// a restored screen can be compared byte for byte. It polls the keyboard
// with INT 16h 01h, reads every key (into `keys`), and makes the queued
// calls before it looks for keys.
class ScriptedApp : public pc::test::KeyLoggerApp {
public:
    explicit ScriptedApp(AppScreen screen) : KeyLoggerApp(pc::test::ReadKeys::bios_wait, false), screen_(screen) {}

    // Data for calls goes to PSP:data_offset, at most data_capacity bytes.
    static constexpr std::uint16_t data_offset = 0x0400;
    static constexpr std::uint16_t data_capacity = 0x0800;

    std::deque<RequestCall> queued; // waiting to be made
    std::vector<RequestCall> done;  // made, in order (the last may still run)

private:
    void set_up(pc::Machine& machine, const pc::ProgramStart& start) override;
    bool between_keys(pc::Machine& machine, const pc::ProgramStart& start) override;
    void make_call(pc::Machine& m, const pc::ProgramStart& start);
    AppScreen screen_;
};

// Writes the application's known screen into the current text page.
void draw_app_screen(pc::Machine& machine);

class KivtopScenario : public ::testing::Test {
protected:
    // Writes name.src into the scratch directory and compiles it there with
    // the real kivcomp (with `options`); fails the test when that fails.
    void compile(const std::string& name, const std::string& source, const std::string& options = "");

    // The as-built block naming `help_name` (without extension) as the help file.
    [[nodiscard]] static ConfigBlock config_for(std::string_view help_name);

    // A machine whose DOS current directory is the scratch directory; Kivtop
    // loaded with `config`; the application started. The screen settles for
    // a few ticks.
    void boot(const ConfigBlock& config, AppScreen screen = {}, pc::MachineConfig machine = {});
    // Only the machine (no program yet), for start-up tests.
    void power_on(pc::MachineConfig machine = {});
    // Runs a Kivtop start-up to its end; its exit code.
    int load(std::shared_ptr<Kivtop> program);
    // Starts the application on a machine that is on already.
    void start_app(AppScreen screen = {});

    void advance(std::uint64_t ticks = 2) { sc_->advance(ticks); }
    void press(pc::KeyPress k, std::uint64_t ticks = 2) { sc_->press(k, ticks); }
    void press(std::uint8_t scan, std::uint8_t modifiers = 0, std::uint64_t ticks = 2) {
        sc_->press(pc::key(scan, modifiers), ticks);
    }
    void type(std::string_view text, std::uint64_t ticks = 4) { sc_->type(text, ticks); }
    // The configured hot keys.
    void hot_key(std::uint64_t ticks = 4);
    void quick_return_key(std::uint64_t ticks = 4);

    // The screen as the application's user sees it.
    [[nodiscard]] std::vector<std::string> rows() const { return sc_->rows(); }
    [[nodiscard]] std::string row(int r) const;
    [[nodiscard]] std::string screen_text() const { return sc_->screen(); }
    [[nodiscard]] std::uint8_t attribute(int r, int column) const;
    [[nodiscard]] std::uint8_t character(int r, int column) const;
    // Every byte of the current text page (characters and attributes).
    [[nodiscard]] std::vector<std::uint8_t> video_bytes() const;

    // Queues a private-function call for the application and lets it run
    // `ticks`; the result is there once the call returned.
    void request(std::uint16_t code, std::vector<std::uint8_t> data = {}, std::size_t read_back = 0,
                 std::uint64_t ticks = 4);
    [[nodiscard]] std::optional<std::uint16_t> request_result() const;
    [[nodiscard]] const RequestCall& last_request() const { return app_->done.back(); }
    // A request that returns at once: its result (0xDEAD when it did not return).
    [[nodiscard]] std::uint16_t call(std::uint16_t code, std::vector<std::uint8_t> data = {},
                                     std::size_t read_back = 0);
    // A NUL-terminated text as request data.
    [[nodiscard]] static std::vector<std::uint8_t> text_data(std::string_view text);

    [[nodiscard]] pc::Machine& machine() { return sc_->machine(); }
    [[nodiscard]] Kivtop& kivtop() { return *kivtop_; }
    [[nodiscard]] ScriptedApp& app() { return *app_; }
    [[nodiscard]] const std::filesystem::path& dir() const { return temp_.path(); }

    TempDir temp_{"kiv-kivtop"};
    std::unique_ptr<pc::test::Scenario> sc_;
    std::shared_ptr<Kivtop> kivtop_;
    std::shared_ptr<ScriptedApp> app_;
    ConfigBlock config_{};
};

} // namespace kiv::test
