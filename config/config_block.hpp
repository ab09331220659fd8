// The configuration block: every user setting of the resident help program
// in one 491-byte record carried inside its executable. The record below
// holds the fields by name; encode/decode put them at their fixed offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kiv {

inline constexpr std::size_t config_block_size = 491;
inline constexpr std::size_t config_name_size = 65; // names: 64 characters and a 0
inline constexpr std::string_view config_signature = "Tarvelo";
inline constexpr std::string_view config_product_tag = "KIV";

// Offsets of the fields inside the block, counted from the signature.
namespace config_offset {
inline constexpr std::size_t signature = 0;    // 7 bytes, no terminator
inline constexpr std::size_t reserved = 7;     // 21 bytes, kept as found
inline constexpr std::size_t product_tag = 28; // "KIV" and a 0
inline constexpr std::size_t main_scan = 32;   // word, low byte used
inline constexpr std::size_t main_shift = 34;
inline constexpr std::size_t quick_scan = 36;
inline constexpr std::size_t quick_shift = 38;
inline constexpr std::size_t help_file = 40; // 65 bytes, 0-terminated
inline constexpr std::size_t attr_selection = 105;
inline constexpr std::size_t attr_normal = 106;
inline constexpr std::size_t attr_underline = 107;
inline constexpr std::size_t attr_bold = 108;
inline constexpr std::size_t attr_italic = 109;
inline constexpr std::size_t attr_border = 110;
inline constexpr std::size_t paste_method = 111;
inline constexpr std::size_t snow = 112;
inline constexpr std::size_t adaptor = 113;
inline constexpr std::size_t paste_speed = 114; // word
inline constexpr std::size_t initial_screen = 116;
inline constexpr std::size_t unused = 117; // 17 bytes
inline constexpr std::size_t review_position = 134;
inline constexpr std::size_t review_count = 136;
inline constexpr std::size_t review_entries = 138; // 10 x 22 bytes
inline constexpr std::size_t attr_caption = 358;
inline constexpr std::size_t video_file = 359;    // 65 bytes, 0-terminated
inline constexpr std::size_t graphics_view = 424; // word
inline constexpr std::size_t graphics_dir = 426;  // 65 bytes, 0-terminated
} // namespace config_offset

// Display adaptor codes of the adaptor field.
enum class AdaptorType : std::uint8_t { mda = 0, cga = 1, ega = 2, hercules = 3, vga = 4 };

using ConfigName = std::array<char, config_name_size>;

struct ConfigBlock {
    std::array<char, 7> signature{};   // "Tarvelo"
    std::array<char, 21> reserved{};   // 0-terminated text, never edited
    std::array<char, 4> product_tag{}; // "KIV", 0
    std::uint16_t main_scan = 0;       // main-menu hot key make code
    std::uint16_t main_shift = 0;      // and shift mask (01h RShift 02h LShift 04h Ctrl 08h Alt)
    std::uint16_t quick_scan = 0;      // quick-return hot key make code
    std::uint16_t quick_shift = 0;     // and shift mask
    ConfigName help_file{};            // default / current help file
    std::uint8_t attr_selection = 0;   // Selection bar
    std::uint8_t attr_normal = 0;      // Normal text
    std::uint8_t attr_underline = 0;   // Underlined text
    std::uint8_t attr_bold = 0;        // Bold text
    std::uint8_t attr_italic = 0;      // Italic text
    std::uint8_t attr_border = 0;      // Window borders
    std::uint8_t paste_method = 0;     // 0 stuff the buffer, non-zero intercept reads
    std::uint8_t snow = 0;             // 1 = snow-free access in colour text modes
    std::uint8_t adaptor = 0;          // AdaptorType
    std::uint16_t paste_speed = 0;     // characters per tick, 1..99
    std::uint8_t initial_screen = 0;   // 0 Main Menu, non-zero Keyword Menu
    std::array<std::uint8_t, 17> unused{};
    std::uint16_t review_position = 0; // run-time state of the viewer
    std::uint16_t review_count = 0;
    std::array<std::uint8_t, 220> review_entries{};
    std::uint8_t attr_caption = 0;   // Graph. captions
    ConfigName video_file{};         // temporary video file
    std::uint16_t graphics_view = 0; // run-time state: view is in graphics mode
    ConfigName graphics_dir{};       // alternate graphics directory

    // The identification word of the private keyboard function: the tag's
    // first two characters, the first in the low byte.
    [[nodiscard]] std::uint16_t ident_word() const;
};

using ConfigBytes = std::array<std::uint8_t, config_block_size>;

[[nodiscard]] ConfigBytes encode_config_block(const ConfigBlock& block);
[[nodiscard]] ConfigBlock decode_config_block(std::span<const std::uint8_t, config_block_size> bytes);

// The block as each resident program is built with it.
[[nodiscard]] ConfigBlock as_built_kivtop();
[[nodiscard]] ConfigBlock as_built_kivrun();

// A name field from a string, cut to 64 characters; and back.
[[nodiscard]] ConfigName make_config_name(std::string_view text);
[[nodiscard]] std::string_view config_name_text(const ConfigName& name);

} // namespace kiv
