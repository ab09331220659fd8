// The run-time help module as the machine's DOS runs it: start-up (the
// checks, the start-up box and its delay, installation on the run-time
// kernel) and, once resident, the requests an application makes through
// the private keyboard function, request 1 showing an entry in the reduced
// viewer inside the application's call.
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
#include <optional>

namespace kiv {

// Results of the requests.
namespace kivrun_result {
inline constexpr std::uint16_t shown = 0;
inline constexpr std::uint16_t no_help_file = 1; // request 1; request 2: the name does not fit
inline constexpr std::uint16_t not_found = 2;    // also a keyword without its NUL within 80 bytes
inline constexpr std::uint16_t not_text_mode = 3;
inline constexpr std::uint16_t unknown = 0xFFFF;
} // namespace kivrun_result

inline constexpr std::uint16_t kivrun_startup_delay = 20; // timer ticks, about 1.1 s

class Kivrun : public pc::Program {
public:
    // The configuration block is read from `executable` when given (the
    // program's own file), else the as-built block is used.
    explicit Kivrun(std::filesystem::path executable = {});
    explicit Kivrun(const ConfigBlock& config);

    [[nodiscard]] std::uint16_t paragraphs() const override;
    int main(pc::Machine& machine, const pc::ProgramStart& start) override;

    void popup_entry();

    // For tests and the session host.
    [[nodiscard]] ConfigBlock& config() { return config_; }
    [[nodiscard]] ResidentState& state() { return state_; }
    [[nodiscard]] ResidentKernel& kernel() { return *kernel_; }

private:
    void show_startup_box(const pc::ProgramStart& start);
    [[nodiscard]] std::uint16_t show_keyword();
    void serve_request();

    pc::Machine* machine_ = nullptr;
    pc::FarPtr scratch_{}; // names handed to DOS
    bool config_ok_ = true;
    ConfigBlock config_;      // the live block: requests 2 and 4 change it
    ConfigBlock view_config_; // one request 1's copy: what the viewer changes is not kept
    ResidentState state_;
    std::optional<ScreenServices> screen_;
    std::optional<ResidentKernel> kernel_;
    std::optional<HelpFile> help_;
    std::optional<FrontEnd> front_;
};

} // namespace kiv
