// The table of BIOS modes this machine knows and which adaptor has which.
#include "pc/machine.hpp"
#include "pc/video.hpp"

namespace kiv::pc {

namespace {
// Holds the geometry of the modes in a constant table that mode_info searches by number, while
// supports judges by number ranges and never looks at the table, so a new mode needs both changed.
// Bytes per line cover one plane: 320 pixels at 2 bits give 80, and 80 text cells of two bytes
// give 160.
constexpr ModeInfo modes[] = {
    {0x00, true, 40, 25, 0, 1, 80, 0xB800, 8},     {0x01, true, 40, 25, 0, 1, 80, 0xB800, 8},
    {0x02, true, 80, 25, 0, 1, 160, 0xB800, 8},    {0x03, true, 80, 25, 0, 1, 160, 0xB800, 8},
    {0x04, false, 320, 200, 2, 1, 80, 0xB800, 8},  {0x05, false, 320, 200, 2, 1, 80, 0xB800, 8},
    {0x06, false, 640, 200, 1, 1, 80, 0xB800, 8},  {0x07, true, 80, 25, 0, 1, 160, 0xB000, 14},
    {0x0D, false, 320, 200, 1, 4, 40, 0xA000, 8},  {0x0E, false, 640, 200, 1, 4, 80, 0xA000, 8},
    {0x0F, false, 640, 350, 1, 4, 80, 0xA000, 14}, {0x10, false, 640, 350, 1, 4, 80, 0xA000, 14},
    {0x11, false, 640, 480, 1, 4, 80, 0xA000, 16}, {0x12, false, 640, 480, 1, 4, 80, 0xA000, 16},
    {0x13, false, 320, 200, 8, 1, 320, 0xA000, 8}, {0x14, false, 720, 348, 1, 1, 90, 0xB000, 8},
};
} // namespace

// The match is exact, so a number with bit 7 set, such as 83h, finds nothing.
const ModeInfo* mode_info(std::uint8_t mode) {
    for (const auto& m : modes)
        if (m.mode == mode) return &m;
    return nullptr;
}

bool Video::supports(std::uint8_t mode) const {
    // Drops the keep-memory flag, so 83h is judged as mode 3.
    mode &= 0x7F;
    switch (adaptor()) {
    case Adaptor::mda:
    case Adaptor::hercules: return mode == 7; // Hercules graphics is reached through its ports
    case Adaptor::cga: return mode <= 6;
    case Adaptor::ega: return mode <= 7 || (mode >= 0x0D && mode <= 0x10);
    case Adaptor::vga: return mode <= 7 || (mode >= 0x0D && mode <= 0x13);
    }
    return false;
}

} // namespace kiv::pc
