// Finding, reading and rewriting the configuration block inside an
// executable file. The block lies in the file's last 4096 bytes; the
// installer rewrites that window whole, and a resident program reads its own
// settings from it when it is loaded.
#pragma once

#include "config/config_block.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

inline constexpr std::size_t config_window_size = 4096;
// The block must start within the window's first 4064 bytes.
inline constexpr std::size_t config_search_positions = 4064;

enum class BlockFileStatus : std::uint8_t {
    ok,
    cannot_open, // file missing or not openable
    not_valid,   // too short, or no signature with its tag
    read_error,  // fewer than 4096 bytes read
    write_error, // fewer than 4096 bytes written
};

enum class BlockAccess : std::uint8_t { read_only, read_write };

// The last 4096 bytes of the file as read, and where the block lies in them.
struct ConfigWindow {
    std::filesystem::path path;
    std::uint64_t position = 0; // file offset of the window's first byte
    std::array<std::uint8_t, config_window_size> bytes{};
    std::size_t block_at = 0; // block offset inside the window
};

// The first position in the window where "Tarvelo" stands with "KIV" 28
// bytes on, searching only where a whole block still fits.
[[nodiscard]] std::optional<std::size_t> find_config_block(std::span<const std::uint8_t> window);

[[nodiscard]] BlockFileStatus locate_config_block(const std::filesystem::path& file, BlockAccess access,
                                                  ConfigWindow& out);

// The whole block as it stands in the window.
[[nodiscard]] ConfigBlock read_config_fields(const ConfigWindow& window);

// Stores the settings the installer edits (hot keys, names, colours, paste,
// snow, adaptor, initial screen) into the window; everything else in it keeps
// the bytes read. Names go in with their 0; bytes behind it are kept.
void store_config_fields(ConfigWindow& window, const ConfigBlock& block);

// Writes the window back where it was read.
[[nodiscard]] BlockFileStatus write_config_window(const ConfigWindow& window);

// The installer's message for a failure, naming the file as the user knows it.
[[nodiscard]] std::string block_file_message(BlockFileStatus status, std::string_view file_name);

// A resident program's own settings, from its executable file.
[[nodiscard]] BlockFileStatus read_own_config_block(const std::filesystem::path& executable, ConfigBlock& out);
[[nodiscard]] std::filesystem::path own_executable_path();

// The trailer that the build appends: the block at its start, zeros, and a
// closing mark so that stamping the same file again replaces it.
inline constexpr std::string_view config_trailer_mark = "KIVCFGTR";
[[nodiscard]] std::array<std::uint8_t, config_window_size> make_config_trailer(const ConfigBlock& block);
[[nodiscard]] BlockFileStatus append_config_trailer(const std::filesystem::path& executable, const ConfigBlock& block);

} // namespace kiv
