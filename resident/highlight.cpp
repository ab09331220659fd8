// Intensity (bit 3) and blink (bit 7) survive every form of the transform.
#include "resident/highlight.hpp"

namespace kiv {

std::uint8_t invert_attribute(std::uint8_t attribute, std::uint8_t mono_style, bool monochrome) {
    const auto kept = static_cast<std::uint8_t>(attribute & 0x88);
    const auto colours = static_cast<std::uint8_t>(attribute & 0x77);
    if (!monochrome) {
        return static_cast<std::uint8_t>(kept | ((colours & 0x07) << 4) | ((colours >> 4) & 0x07));
    }
    std::uint8_t result = 0;
    if (colours == 0x00) {
        result = 0x00;
    } else if (mono_style == 0) {
        result = colours == 0x01 ? 0x07 : colours == 0x70 ? 0x01 : 0x70;
    } else {
        result = colours == 0x01 ? 0x70 : colours == 0x70 ? 0x07 : 0x01;
    }
    return static_cast<std::uint8_t>(kept | result);
}

} // namespace kiv
