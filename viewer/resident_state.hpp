// The help program's resident state: what survives from one pop-up to the
// next, and the per-pop-up fields the screens share. The fields that lie in
// the settings snapshot are kept where the snapshot reads them: the help
// file name, the review list and the graphics view flag in the live
// configuration block, the viewing position below.
#pragma once

#include "config/config_block.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace kiv {

inline constexpr std::size_t review_depth = 10;
inline constexpr std::size_t review_entry_size = 22;
inline constexpr std::size_t settings_snapshot_size = 469; // block from offset 40, then 18 bytes
inline constexpr std::size_t keyword_input_size = 80;
inline constexpr std::size_t phrase_size = 42; // 41 characters and a NUL

// One entry of the review list, stored little-endian in 22 bytes of the
// configuration block.
struct ReviewEntry {
    std::int32_t keyword_index = 0;
    std::uint16_t graphics_view = 0;
    std::int16_t pan_x = -1; // meaningful only when graphics_view is set
    std::int16_t pan_y = 0;
    std::uint16_t top_line = 0;
    std::uint16_t left_column = 0;
    std::int32_t menu_top = 0;
    std::int32_t menu_cursor = 0;
};

[[nodiscard]] ReviewEntry read_review_entry(const ConfigBlock& config, std::size_t i);
void write_review_entry(ConfigBlock& config, std::size_t i, const ReviewEntry& entry);

// Where the last text search matched, and the match marked on screen.
struct SearchMatch {
    std::int32_t line = 0;
    std::uint16_t raw_offset = 0; // in the decoded line text, attribute bytes counted
    std::uint16_t column = 0;     // display column, attribute bytes not counted
    std::uint16_t length = 0;     // characters matched
};

struct ResidentState {
    // Viewing position (in the settings snapshot after the block).
    std::int32_t keyword_index = 0;
    std::int32_t menu_top = 0;
    std::int32_t menu_cursor = 0;
    std::int16_t top_line = 0;
    std::int16_t left_column = 0;
    std::uint16_t quick_return = 0;

    // Plain resident variables.
    std::int16_t pan_x = -1; // -1: take the picture record's own position
    std::int16_t pan_y = 0;
    std::uint16_t saved_row = 0, saved_column = 0;         // application's cursor
    std::uint16_t reference_row = 0, reference_column = 0; // what the viewer must not cover
    std::array<char, keyword_input_size> keyword_input{};
    std::array<char, phrase_size> key_phrase{};
    std::array<char, phrase_size> search_text{};
    std::uint16_t search_length = 0;
    SearchMatch match{};  // set by every text_search that finds
    SearchMatch marked{}; // the match shown on the viewer's screen
    bool search_again = false;
    std::uint32_t last_scanned_text = 0; // text pointer the full-text scan looked at last
    std::uint16_t video_file_handle = 0;
    bool video_file_open = false;
    // The session's private directory as DOS names it ("C:\\...\\"), read
    // from KIV_SESSION at start-up: a video file named without a directory
    // goes there, never into the user's directory. Empty outside a session.
    std::array<char, 65> private_directory{};
    bool quiet = false; // serving request 1: no help-file messages, no nearest offer
};

// The settings snapshot of requests 3 and 4.
void write_settings_snapshot(const ConfigBlock& config, const ResidentState& state,
                             std::span<std::uint8_t, settings_snapshot_size> out);
void read_settings_snapshot(std::span<const std::uint8_t, settings_snapshot_size> in, ConfigBlock& config,
                            ResidentState& state);

} // namespace kiv
