// The resident help program as the machine's DOS runs it: start-up (banner,
// the check for a loaded copy, installation) and, once resident, the pop-up
// entry with its screen dispatcher and the private requests.
#pragma once

#include "config/config_block.hpp"
#include "pc/program.hpp"
#include "resident/kernel.hpp"
#include "resident/services.hpp"
#include "viewer/front_end.hpp"
#include "viewer/help_file.hpp"
#include "viewer/resident_state.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace kiv {

class Kivtop : public pc::Program {
public:
    // The configuration block is read from `executable` when given (the
    // program's own file), else the as-built block is used.
    explicit Kivtop(std::filesystem::path executable = {});
    explicit Kivtop(const ConfigBlock& config);

    [[nodiscard]] std::uint16_t paragraphs() const override;
    int main(pc::Machine& machine, const pc::ProgramStart& start) override;

    void popup_entry(std::uint16_t reason);
    [[nodiscard]] std::uint16_t screen_dispatch(std::uint16_t code);

    // Called as a hot key pops the help up, with the settings snapshot (what
    // request 3 gives); when it returns true, the bytes it leaves replace the
    // settings as request 4 would. A session that follows the program in
    // front of its terminal switches help files here.
    using PopupHook = std::function<bool(std::span<std::uint8_t, settings_snapshot_size>)>;
    void set_popup_hook(PopupHook hook) { popup_hook_ = std::move(hook); }

    // For tests and the session host.
    [[nodiscard]] ConfigBlock& config() { return config_; }
    [[nodiscard]] ResidentState& state() { return state_; }
    [[nodiscard]] ResidentKernel& kernel() { return *kernel_; }

private:
    void print(std::string_view text);
    // Copies the caller's NUL-terminated text at the request pointer into
    // `out`; its length, or out.size() when no NUL came within it.
    [[nodiscard]] std::uint16_t read_caller_text(std::span<char> out);
    void serve_request();
    void show_keyword(FrontEnd& fe);
    [[nodiscard]] bool quick_return_valid();
    void quick_return(FrontEnd& fe);
    // Request 4's half: the bytes become the settings, made safe to use.
    void apply_settings_snapshot(std::span<const std::uint8_t, settings_snapshot_size> bytes);

    pc::Machine* machine_ = nullptr;
    pc::FarPtr scratch_{};  // names handed to DOS
    bool config_ok_ = true; // false: the block could not be read from the executable
    ConfigBlock config_;
    ResidentState state_;
    std::optional<ScreenServices> screen_;
    std::optional<ResidentKernel> kernel_;
    std::optional<HelpFile> help_;
    std::optional<FrontEnd> front_;
    PopupHook popup_hook_;
};

} // namespace kiv
