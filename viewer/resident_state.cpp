// Review entries and the settings snapshot as bytes: little-endian fields
// at fixed offsets, so the caller of requests 3 and 4 sees the same layout
// as the configuration block.
#include "viewer/resident_state.hpp"

#include "format/little_endian.hpp"

#include <algorithm>

namespace kiv {
namespace {

// Converts review entries and the settings snapshot between structures and fixed little-endian
// bytes. The snapshot is the tail of the encoded configuration block followed by 18 bytes of
// viewing position, and each writer has a reader that must use the same offsets. Review entries
// live inside the configuration block itself.
constexpr std::size_t snapshot_block_start = config_offset::help_file;
constexpr std::size_t snapshot_block_bytes = config_block_size - snapshot_block_start;
// The 18 bytes are three 32-bit and three 16-bit fields, which leaves 451 for the block's tail. A
// change in the block's size stops the build here.
static_assert(snapshot_block_bytes + 18 == settings_snapshot_size);

} // namespace

ReviewEntry read_review_entry(const ConfigBlock& config, std::size_t i) {
    // The index is not checked here, so callers keep it below review_depth; entry 3 starts at byte
    // 66.
    const std::uint8_t* at = config.review_entries.data() + i * review_entry_size;
    ReviewEntry e;
    e.keyword_index = static_cast<std::int32_t>(le::get32(at));
    e.graphics_view = le::get16(at + 4);
    // The cast brings back the sign: a pan_x of -1 is stored as 0xFFFF.
    e.pan_x = static_cast<std::int16_t>(le::get16(at + 6));
    e.pan_y = static_cast<std::int16_t>(le::get16(at + 8));
    e.top_line = le::get16(at + 10);
    e.left_column = le::get16(at + 12);
    e.menu_top = static_cast<std::int32_t>(le::get32(at + 14));
    e.menu_cursor = static_cast<std::int32_t>(le::get32(at + 18));
    return e;
}

void write_review_entry(ConfigBlock& config, std::size_t i, const ReviewEntry& e) {
    std::uint8_t* at = config.review_entries.data() + i * review_entry_size;
    le::put32(at, static_cast<std::uint32_t>(e.keyword_index));
    le::put16(at + 4, e.graphics_view);
    le::put16(at + 6, static_cast<std::uint16_t>(e.pan_x));
    le::put16(at + 8, static_cast<std::uint16_t>(e.pan_y));
    le::put16(at + 10, e.top_line);
    le::put16(at + 12, e.left_column);
    le::put32(at + 14, static_cast<std::uint32_t>(e.menu_top));
    le::put32(at + 18, static_cast<std::uint32_t>(e.menu_cursor));
}

void write_settings_snapshot(const ConfigBlock& config, const ResidentState& state,
                             std::span<std::uint8_t, settings_snapshot_size> out) {
    const ConfigBytes block = encode_config_block(config);
    std::copy_n(block.begin() + snapshot_block_start, snapshot_block_bytes, out.begin());
    std::uint8_t* at = out.data() + snapshot_block_bytes;
    le::put32(at, static_cast<std::uint32_t>(state.keyword_index));
    le::put32(at + 4, static_cast<std::uint32_t>(state.menu_top));
    le::put32(at + 8, static_cast<std::uint32_t>(state.menu_cursor));
    le::put16(at + 12, static_cast<std::uint16_t>(state.top_line));
    le::put16(at + 14, static_cast<std::uint16_t>(state.left_column));
    le::put16(at + 16, state.quick_return);
}

void read_settings_snapshot(std::span<const std::uint8_t, settings_snapshot_size> in, ConfigBlock& config,
                            ResidentState& state) {
    // The snapshot lacks the start of the block, so the current configuration is encoded first and
    // only its tail overwritten. Decoding the result keeps the settings that lie before the help
    // file name.
    ConfigBytes block = encode_config_block(config);
    std::copy_n(in.begin(), snapshot_block_bytes, block.begin() + snapshot_block_start);
    config = decode_config_block(block);
    const std::uint8_t* at = in.data() + snapshot_block_bytes;
    // These offsets mirror write_settings_snapshot; a field moved in one must move in the other.
    state.keyword_index = static_cast<std::int32_t>(le::get32(at));
    state.menu_top = static_cast<std::int32_t>(le::get32(at + 4));
    state.menu_cursor = static_cast<std::int32_t>(le::get32(at + 8));
    state.top_line = static_cast<std::int16_t>(le::get16(at + 12));
    state.left_column = static_cast<std::int16_t>(le::get16(at + 14));
    state.quick_return = le::get16(at + 16);
}

} // namespace kiv
