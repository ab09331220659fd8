// The capture program as the machine's DOS runs it: start-up (banner, the
// check for a loaded copy, installation on the capture kernel with Ctrl+Tab)
// and, once resident, the capture of a graphics screen into a picture file
// named on the screen's top line.
#pragma once

#include "config/config_block.hpp"
#include "pc/program.hpp"
#include "resident/kernel.hpp"
#include "resident/services.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kiv {

inline constexpr std::uint16_t kivcapt_service = 0x3149;
inline constexpr std::uint8_t kivcapt_shift = 0x04; // Ctrl
inline constexpr std::uint8_t kivcapt_scan = 0x0F;  // Tab
inline constexpr std::size_t kivcapt_name_limit = 64;

struct CaptureScreen;

class Kivcapt : public pc::Program {
public:
    Kivcapt();
    [[nodiscard]] std::uint16_t paragraphs() const override;
    int main(pc::Machine& machine, const pc::ProgramStart& start) override;

    // The pop-up routine.
    void capture();

    [[nodiscard]] ResidentKernel& kernel() { return *kernel_; }

private:
    void print(std::string_view text);
    void set_cursor(std::uint16_t row, std::uint16_t column);
    // The top twenty pixel rows into the work buffer (after a blank row), and back.
    void save_top_rows(const CaptureScreen& screen);
    void blank_top_rows(const CaptureScreen& screen);
    void restore_top_rows(const CaptureScreen& screen);
    [[nodiscard]] std::optional<std::string> read_name();
    [[nodiscard]] bool ask_overwrite();
    void file_error(const CaptureScreen& screen);
    // A new file beside the target for the picture to grow in.
    [[nodiscard]] std::optional<std::uint16_t> create_temporary(const std::string& target);

    pc::Machine* machine_ = nullptr;
    pc::ProgramStart start_{};
    ConfigBlock config_; // the kernel and key services need one; KIVCAPT has no settings
    std::optional<ScreenServices> screen_;
    std::optional<ResidentKernel> kernel_;
};

} // namespace kiv
