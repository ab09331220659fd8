// The highlight transform that turns a text attribute into its selected
// form: swapped colours on colour screens, one of two fixed schemes on the
// monochrome screen.
#pragma once

#include <cstdint>

namespace kiv {

// `monochrome` is true in video mode 7; `mono_style` picks the scheme there.
[[nodiscard]] std::uint8_t invert_attribute(std::uint8_t attribute, std::uint8_t mono_style, bool monochrome);

} // namespace kiv
