// A small resident program for the kernel's scenarios: it installs the full
// kernel with a configuration block of the test's choosing, and its pop-up
// routine records why and in what context it ran, draws a window, and then
// does whatever the scenario asks of it (read keys, unload, paste, fail a
// DOS call). Service requests get the answers of a minimal help program.
#pragma once

#include "config/config_block.hpp"
#include "pc/machine.hpp"
#include "pc/program.hpp"
#include "resident/kernel.hpp"
#include "resident/services.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kiv::test {

inline constexpr std::uint16_t service_code = 0x3148;

// What the pop-up routine saw when it started.
struct PopupRecord {
    std::uint16_t reason = 0;
    std::uint64_t tick = 0;
    std::uint16_t flags = 0; // the kernel's flags word
    std::uint16_t psp = 0;   // current PSP
    pc::FarPtr dta{};
    pc::FarPtr int09{}, int1b{}, int1c{}, int23{}, int24{};
    std::uint8_t break_state = 0xFF;
    std::uint16_t request = 0; // service request word on entry
    pc::FarPtr request_data{};
    std::string window_row; // the window's text row while it was open
};

class TestResident : public pc::Program {
public:
    using Action = std::function<void(TestResident&, std::uint16_t reason)>;

    explicit TestResident(ConfigBlock config = as_built_kivtop(), KernelVariant variant = full_kernel(),
                          std::uint16_t code = service_code)
        : config_(config), variant_(variant), service_code_(code) {}

    int main(pc::Machine& machine, const pc::ProgramStart& start) override;

    // The scenario's part of every hot-key pop-up, run while the window is open.
    void set_action(Action action) { action_ = std::move(action); }

    [[nodiscard]] ResidentKernel& kernel() { return *kernel_; }
    [[nodiscard]] ScreenServices& screen() { return *screen_; }
    [[nodiscard]] ConfigBlock& config() { return config_; }
    [[nodiscard]] pc::Machine& machine() { return *machine_; }
    [[nodiscard]] const pc::ProgramStart& start() const { return start_; }
    // A place in the program's block for paste text.
    [[nodiscard]] pc::FarPtr paste_buffer() const { return pc::FarPtr{start_.psp, 0x3000}; }
    void paste(std::string_view text);

    std::uint16_t install_result = 0xFFFF;
    std::uint16_t unload_result = 0xFFFF;
    std::vector<PopupRecord> popups;
    std::vector<std::uint8_t> popup_keys; // get_key results read by actions

private:
    void popup_entry(std::uint16_t reason);
    void serve_request();

    ConfigBlock config_;
    KernelVariant variant_;
    std::uint16_t service_code_;
    Action action_;
    pc::Machine* machine_ = nullptr;
    pc::ProgramStart start_;
    std::optional<ScreenServices> screen_;
    std::optional<ResidentKernel> kernel_;
};

// INT 21h / INT 16h as a program calls them.
pc::Regs int21(pc::Machine& m, pc::Regs r);
pc::Regs int16(pc::Machine& m, pc::Regs r);
[[nodiscard]] pc::FarPtr get_vector(pc::Machine& m, std::uint8_t n);
// Hooks vector n as a later program does: its handler at `at` runs `before`,
// then jumps on to the handler it found (a far jump leaves the caller's
// flags image alone, so the caller's IF comes back as it was).
void chain_vector(pc::Machine& m, std::uint8_t n, pc::FarPtr at, std::function<void(pc::Machine&, pc::Regs&)> before);

} // namespace kiv::test
