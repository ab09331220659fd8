// Glyphs for text drawn as pixels (text-mode snapshots, BIOS text in
// graphics modes), taken at run time from the system's console fonts
// (PSF files of 8, 14 or 16 lines, gzip-compressed) and indexed by code
// page 437 through the fonts' Unicode tables.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kiv::pc {

struct Font {
    int height = 0;
    std::vector<std::uint8_t> rows; // 256 glyphs * height rows, bit 7 = leftmost pixel
    [[nodiscard]] std::uint8_t row(std::uint8_t ch, int y) const {
        return rows[static_cast<std::size_t>(ch) * static_cast<std::size_t>(height) + static_cast<std::size_t>(y)];
    }
};

// Loads the console fonts of `height` lines from `dir`, each glyph from the
// first family that has it. A glyph none of them has shows as a hollow box;
// no readable font of that height gives an empty Font with `error` set.
[[nodiscard]] Font load_console_font(const std::filesystem::path& dir, int height, std::string* error = nullptr);

} // namespace kiv::pc
