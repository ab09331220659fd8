// Inside the keyword index: the handle slot record (IndexFile), the table of
// ten slots with the last-error word, and the node helpers the operations
// share (entry layout, key comparison, reading a node into a level, writing
// it back). Nothing outside merge/index_*.cpp includes this.
#pragma once

#include "merge/index.hpp"

#include "format/little_endian.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace kiv::index_detail {

inline constexpr std::size_t block_size = 512;
inline constexpr int max_levels = 32;
inline constexpr int slot_count = 10;
inline constexpr int max_key_length = 100;
inline constexpr int max_entry_size = max_key_length + 8;
inline constexpr std::size_t max_description = 449;

// Header block fields (block 0).
inline constexpr std::size_t hdr_root = 0;
inline constexpr std::size_t hdr_next_free = 4;
inline constexpr std::size_t hdr_key_length = 12;
inline constexpr std::size_t hdr_max_entries = 14;
inline constexpr std::size_t hdr_key_kind = 16;
inline constexpr std::size_t hdr_entry_size = 18;
inline constexpr std::size_t hdr_description = 24;

// One cached node of the path: level 0 is the root.
struct Level {
    std::uint32_t node = 0;                 // node cached here; 0 = none
    std::unique_ptr<std::uint8_t[]> buffer; // 512 bytes, allocated on first use, kept until close
    bool dirty = false;
};

// The block buffer under the node cache (index_blocks.cpp): up to
// buffer_blocks blocks, slot = node number modulo that, in chunks
// allocated as the file grows. Node 0 (the header) never lives here.
inline constexpr std::size_t buffer_blocks = 4096;
inline constexpr std::size_t chunk_blocks = 64;

struct BlockChunk {
    std::uint8_t data[chunk_blocks * block_size];
    std::array<std::uint32_t, chunk_blocks> node{}; // block held in each slot; 0 = none
    std::array<bool, chunk_blocks> dirty{};         // changed since it was last written
};

struct BlockBuffer {
    std::size_t slots = 0; // taken from the library at open; 0 = every transfer direct
    std::array<std::unique_ptr<BlockChunk>, buffer_blocks / chunk_blocks> chunks;
    std::size_t dirty_count = 0;
    std::uint64_t disk_size = 0; // bytes the file holds on disk
};

// A handle slot.
struct IndexFile {
    int fd = -1;
    bool in_use = false;
    std::uint32_t root_at_open = 0;
    std::uint32_t next_free_at_open = 0;
    std::uint32_t root = 0;
    std::uint32_t next_free = 0;
    int key_length = 0;
    int entry_size = 0;  // E = key length + 8
    int max_entries = 0; // 504 / E
    bool double_key = false;
    std::array<Level, max_levels> path;
    std::array<int, max_levels> position{}; // entry (1-based) taken at each level on the way down
    int deepest = -1;                       // deepest level loaded so far
    BlockBuffer blocks;
};

// The library's own state: the ten slots and the last error.
struct IndexLibrary {
    std::array<IndexFile, slot_count> slots;
    // Atomic: the merge fills its two maps on two threads, each through a
    // slot of its own, and either may set it.
    std::atomic<IdxError> last_error{IdxError::none};
    // Slots of the block buffer of files opened from now on (at most
    // buffer_blocks); the tests set 0 to compare against direct transfers.
    std::size_t buffer_slots = buffer_blocks;
};
IndexLibrary& library();

// Sets the last error and hands back the status.
IdxStatus fail(IdxError code, IdxStatus status);

// The open slot for a handle, or null (last error 1590).
IndexFile* open_slot(IndexHandle handle);

// Entry layout inside a node buffer: count byte, three zero bytes, entries.
using le::get32;
using le::put32;
inline std::uint8_t* entry_at(std::uint8_t* node, const IndexFile& f, int j) {
    return node + 4 + std::size_t(j - 1) * std::size_t(f.entry_size);
}
inline std::uint32_t child_of(const std::uint8_t* e) {
    return get32(e);
}
inline std::int32_t value_of(const std::uint8_t* e) {
    return std::int32_t(get32(e + 4));
}
inline const std::uint8_t* key_of(const std::uint8_t* e) {
    return e + 8;
}
// A node is a leaf when its first entry has no child (an empty node is a leaf).
inline bool is_leaf(const std::uint8_t* node) {
    return node[0] == 0 || get32(node + 4) == 0;
}

// Copies one block. In 16-byte pieces the compiler keeps to vector moves;
// a plain memcpy of 512 bytes became a string move, slow to start, and
// the merge copies a node or two for nearly every operation.
inline void copy_block(std::uint8_t* to, const std::uint8_t* from) {
    for (std::size_t i = 0; i < block_size; i += 16) std::memcpy(to + i, from + i, 16);
}

// Writes the 32-bit zero after the last entry, where there is room.
void seal(std::uint8_t* node, const IndexFile& f);

// Key and pair comparison: negative, zero or positive for entry against
// target. In line, since every step of a descent makes a few dozen.
inline double double_of(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    return std::bit_cast<double>(bits);
}
inline int compare_keys(const IndexFile& f, const std::uint8_t* entry_key, const std::uint8_t* key) {
    if (f.double_key) {
        const double a = double_of(entry_key);
        const double b = double_of(key);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    // The merge's four-byte keys as one big-endian word each: the same
    // order as byte by byte, without a loop per entry.
    if (f.key_length == 4) {
        const std::uint32_t a = std::uint32_t(entry_key[0]) << 24 | std::uint32_t(entry_key[1]) << 16 |
                                std::uint32_t(entry_key[2]) << 8 | entry_key[3];
        const std::uint32_t b =
            std::uint32_t(key[0]) << 24 | std::uint32_t(key[1]) << 16 | std::uint32_t(key[2]) << 8 | key[3];
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    // Byte by byte: keys are short, and a library call costs more than the
    // few bytes compared.
    for (int i = 0; i < f.key_length; ++i)
        if (entry_key[i] != key[i]) return entry_key[i] < key[i] ? -1 : 1;
    return 0;
}
inline int compare_pair(const IndexFile& f, const std::uint8_t* entry, const std::uint8_t* key, std::int32_t value) {
    const int by_key = compare_keys(f, key_of(entry), key);
    if (by_key != 0) return by_key;
    const std::int32_t v = value_of(entry);
    return v < value ? -1 : (v > value ? 1 : 0);
}

// The disk image of an in-memory node: the interior count one lower.
void to_disk(std::uint8_t* out, const std::uint8_t* node);
// Turns a node block as read into its in-memory form, refusing a damaged one.
[[nodiscard]] bool from_disk(std::uint8_t* node, const IndexFile& f);

// Writes `size` bytes at `offset`; the two codes name a failed seek and a short write.
[[nodiscard]] IdxStatus write_at(int fd, std::uint64_t offset, const std::uint8_t* data, std::size_t size,
                                 IdxError seek_code, IdxError write_code);
// Reads exactly `size` bytes at `offset`.
[[nodiscard]] IdxStatus read_at(int fd, std::uint64_t offset, std::uint8_t* data, std::size_t size, IdxError seek_code,
                                IdxError read_code);

// Block transfers through the block buffer. A write that grows the file (or
// finds no room in the buffer) goes to disk at once; others stay in the
// buffer until write_back, which idx_flush calls.
[[nodiscard]] IdxStatus read_block(IndexFile& f, std::uint32_t node, std::uint8_t* out, IdxError seek_code,
                                   IdxError read_code);
[[nodiscard]] IdxStatus write_blocks(IndexFile& f, std::uint32_t node, const std::uint8_t* data, std::size_t count,
                                     IdxError seek_code, IdxError write_code);
// The buffer's copy of `node` to write its new image into, marked changed,
// when the buffer can hold the write (as write_blocks would); null when the
// write must go through write_blocks.
[[nodiscard]] std::uint8_t* block_to_write(IndexFile& f, std::uint32_t node);
// Writes every held change to disk; after a failure the rest is dropped.
[[nodiscard]] IdxStatus write_back(IndexFile& f, IdxError seek_code, IdxError write_code);
void release_blocks(IndexFile& f);

// Makes `level` hold `node` (writing back what it held when dirty).
[[nodiscard]] IdxStatus read_node(IndexFile& f, int level, std::uint32_t node);
// One step down a search path: read_node, refusing a path deeper than
// max_levels; after either failure the cache is discarded.
[[nodiscard]] IdxStatus descend_to(IndexFile& f, int level, std::uint32_t node);
// Writes one level's node back to its block.
[[nodiscard]] IdxStatus write_level(IndexFile& f, int level, IdxError seek_code, IdxError write_code);
// Forgets every cached node without writing it (after a failure).
void discard_cache(IndexFile& f);
// Allocates a zeroed buffer of `size` bytes, null when there is no memory.
[[nodiscard]] std::unique_ptr<std::uint8_t[]> allocate(std::size_t size);

} // namespace kiv::index_detail
