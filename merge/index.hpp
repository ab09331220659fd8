// The keyword index: a small disk B+-tree mapping fixed-length keys (raw
// bytes or IEEE doubles) to positive 32-bit values, entries kept in
// (key, value) order. Up to ten index files are open at once; each open file
// caches one 512-byte node per tree level and writes nodes back lazily, into
// a buffer of recently used blocks that idx_flush and idx_close write out.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace kiv {

// What every operation returns; the merge only tests for idx_ok.
enum class IdxStatus : std::uint16_t {
    ok = 0,
    failed = 1,    // bad handle or argument, no memory, no slot, open/create, seek, short read
    bad_value = 3, // value not greater than 0 (add)
    short_write = 4,
    bad_header = 5, // header key kind (or, here, any header field) unusable (open)
    bad_description = 6,
    not_found = 7,     // index empty (find, remove) or pair not found (remove)
    greater_found = 8, // key absent; the value of the next greater key is returned (find)
    past_end = 9,      // key greater than every key (find)
};

// The detailed cause of the last failure, kept in idx_error().
enum class IdxError : std::uint16_t {
    none = 0,
    create_kind = 1301,
    create_key_length = 1302,
    create_memory = 1303,
    create_description = 1304,
    create_file = 1305,
    create_write = 1306,
    open_no_slot = 1401,
    open_file = 1402,
    open_memory = 1403,
    open_short_header = 1404,
    open_key_kind = 1405,
    open_damaged_header = 1406, // key length, entry size, maximum, root or next free out of range
    close_header = 1503,
    close_file = 1504,
    bad_handle = 1590,
    bad_key_size = 1591, // the caller's key is not exactly key-length bytes
    add_value = 1601,
    add_memory = 1602,
    add_seek_new = 1605,
    add_write_new = 1606,
    add_seek_left = 1607,
    add_write_left = 1608,
    add_root_memory = 1609,
    add_too_deep = 1610, // the insertion would need a 33rd level
    add_seek_largest = 1631,
    add_read_largest = 1632,
    remove_empty = 1701,
    remove_not_found = 1702,
    find_empty = 2601,
    find_greater = 2602,
    find_past_end = 2603,
    node_seek_back = 2701,
    node_write_back = 2702,
    node_memory = 2703,
    node_seek = 2704,
    node_read = 2705,
    node_damaged = 2706,  // count above the maximum, or a child outside the file
    node_too_deep = 2707, // a path deeper than 32 levels (a damaged file)
    flush_seek = 2801,
    flush_write = 2802,
};

// An open index: one of the ten slots.
using IndexHandle = int;
inline constexpr IndexHandle no_index = -1;

[[nodiscard]] IdxStatus idx_create(const std::filesystem::path& path, std::string_view description, int key_length,
                                   char key_kind);
[[nodiscard]] IdxStatus idx_open(const std::filesystem::path& path, IndexHandle& handle);
[[nodiscard]] IdxStatus idx_find(IndexHandle handle, std::span<const std::uint8_t> key, std::int32_t& value);
[[nodiscard]] IdxStatus idx_add(IndexHandle handle, std::span<const std::uint8_t> key, std::int32_t value);
[[nodiscard]] IdxStatus idx_remove(IndexHandle handle, std::span<const std::uint8_t> key, std::int32_t value);
[[nodiscard]] IdxStatus idx_flush(IndexHandle handle);
[[nodiscard]] IdxStatus idx_close(IndexHandle handle);

// The detailed code of the last failure; successful operations leave it alone.
[[nodiscard]] IdxError idx_error();

// The 8 key bytes of a double key, as the index stores them.
[[nodiscard]] std::array<std::uint8_t, 8> idx_double_key(double key);

} // namespace kiv
