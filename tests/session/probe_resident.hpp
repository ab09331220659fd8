// A small resident program for the session's tests, standing in for the
// help program until it is built: it starts up as the help program does
// (banner, identification, "already loaded", the full kernel with the hot
// keys of its configuration block, read from its executable), and its
// pop-up shows a window with DOS's current directory, pastes on P, unloads
// on X, hangs for good on H (a stuck machine) and leaves on ESC. Service requests get a help program's answers:
// request 1 shows "Entry: <keyword>" until ESC (2 for keywords starting
// with "nothing"), 2 takes a help-file name, 3 and 4 read and write the
// settings snapshot, 5 unloads.
#pragma once

#include "config/config_block.hpp"
#include "pc/program.hpp"
#include "resident/kernel.hpp"
#include "resident/services.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace kiv::test {

class ProbeResident : public pc::Program {
public:
    explicit ProbeResident(const std::filesystem::path& executable);
    int main(pc::Machine& machine, const pc::ProgramStart& start) override;

private:
    void popup(std::uint16_t reason);
    void serve_request();
    void print(std::string_view text);
    void show_window(std::string_view first, std::string_view second);
    void wait_for_escape();
    [[nodiscard]] pc::FarPtr block(std::uint16_t offset) const { return pc::FarPtr{start_.psp, offset}; }

    ConfigBlock config_;
    bool block_read_ = false;
    pc::Machine* machine_ = nullptr;
    pc::ProgramStart start_;
    std::optional<ScreenServices> screen_;
    std::optional<ResidentKernel> kernel_;
    std::array<std::uint8_t, 18> state_{};
};

} // namespace kiv::test
