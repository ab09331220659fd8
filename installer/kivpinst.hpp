// KIVPINST, the installer of the help program: a program of the simulated
// PC that refuses to work while the help program is resident, finds the
// configuration block in the `kivtop` file, lets the user edit working
// copies of its settings through full-screen menus and forms, and writes
// them back only when the user answers YES to the save question.
#pragma once

#include "config/block_file.hpp"
#include "config/config_block.hpp"
#include "installer/screen_kit.hpp"
#include "pc/program.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kiv {

// The identification call of the private keyboard function (AX = 3148h,
// CX = 0): the AX that comes back. The default makes it on the installer's
// own machine; the host hands it to a session when there is one.
using IdentifyCall = std::function<std::uint16_t(pc::Machine&)>;

inline constexpr std::string_view pinst_file_label = "KIVTOP.EXE";

// How a run of the installer ended.
enum class PinstEnd : std::uint8_t {
    saved = 0,      // YES: the file holds the new settings
    not_saved = 1,  // NO: the file is as it was
    refused = 2,    // the help program is resident
    file_error = 3, // the file could not be found, read or written
    menu_error = 4, // the menu service failed
};

class Kivpinst : public pc::Program {
public:
    explicit Kivpinst(std::filesystem::path file, IdentifyCall identify = {});

    int main(pc::Machine& machine, const pc::ProgramStart& start) override;

    // Called once the checks have passed, just before the first screen is drawn.
    void set_before_screens(std::function<void()> hook) { before_screens_ = std::move(hook); }

    // The lines the installer printed on the way out (messages of its checks
    // and failures), for the host to repeat in the user's terminal.
    [[nodiscard]] const std::vector<std::string>& messages() const { return messages_; }
    [[nodiscard]] PinstEnd end() const { return end_; }
    // The working copies as they stand.
    [[nodiscard]] const ConfigBlock& working() const { return work_; }

private:
    [[nodiscard]] bool start_up();
    void run_main_menu();
    void print(std::string_view line);
    void fail(std::string_view message, PinstEnd end);
    // Ends the installer once its windows are closed, with `message`.
    void end_after(std::string_view message, PinstEnd end);

    // One function a screen.
    void edit_colours();
    void edit_hot_keys();
    void capture_hot_key(std::uint16_t& scan, std::uint16_t& mask, std::uint8_t row, std::uint8_t column,
                         std::string_view prompt);
    void edit_names();
    void edit_paste_method();
    void edit_paste_speed();
    void test_snow();
    void edit_adaptor();
    // True when the installer is to end.
    [[nodiscard]] bool exit_save();

    std::filesystem::path file_;
    IdentifyCall identify_;
    std::function<void()> before_screens_;
    std::vector<std::string> messages_;
    std::string closing_message_;
    PinstEnd end_ = PinstEnd::not_saved;

    pc::Machine* machine_ = nullptr;
    pc::ProgramStart start_;
    std::optional<ScreenKit> kit_;
    ConfigWindow window_;
    ConfigBlock work_;
};

// Stored values outside their range as the installer shows them: flags as
// 0 or 1, an adaptor type above 4 as VGA, a paste speed clamped to 1-99.
void normalise_settings(ConfigBlock& block);

} // namespace kiv
