// Node blocks and the per-level cache: comparison of keys and pairs, the
// in-memory count convention of interior nodes, whole-block reads and writes,
// and the checks that keep a damaged file from steering a read out of bounds.
#include "merge/index_file.hpp"

#include <unistd.h>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace kiv::index_detail {

void seal(std::uint8_t* node, const IndexFile& f) {
    const std::size_t end = 4 + std::size_t(node[0]) * std::size_t(f.entry_size);
    if (end + 4 <= block_size) std::memset(node + end, 0, 4);
}

void to_disk(std::uint8_t* out, const std::uint8_t* node) {
    copy_block(out, node);
    if (!is_leaf(node)) out[0] = std::uint8_t(node[0] - 1);
}

bool from_disk(std::uint8_t* node, const IndexFile& f) {
    if (is_leaf(node)) {
        // Every entry of a leaf has no child, so that both halves of a split
        // stay leaves.
        if (node[0] > f.max_entries) return false;
        for (int j = 2; j <= node[0]; ++j)
            if (child_of(entry_at(node, f, j)) != 0) return false;
        return true;
    }
    // On disk an interior node counts its separators only; the rightmost
    // entry follows them, so its in-memory count must stay within the maximum.
    if (node[0] >= f.max_entries) return false;
    node[0] = std::uint8_t(node[0] + 1);
    for (int j = 1; j <= node[0]; ++j) {
        const std::uint32_t child = child_of(entry_at(node, f, j));
        if (child == 0 || child >= f.next_free) return false;
    }
    return true;
}

// Positioned transfers, beneath the block buffer. An offset the system
// refuses counts as a failed seek, anything else as a short transfer.
namespace {

bool refused_offset(int error) {
    return error == EINVAL || error == EOVERFLOW || error == ESPIPE;
}

} // namespace

IdxStatus write_at(int fd, std::uint64_t offset, const std::uint8_t* data, std::size_t size, IdxError seek_code,
                   IdxError write_code) {
    if (offset > std::uint64_t(std::numeric_limits<off_t>::max()) - size) return fail(seek_code, IdxStatus::failed);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && refused_offset(errno)) return fail(seek_code, IdxStatus::failed);
        if (n <= 0) return fail(write_code, IdxStatus::short_write);
        done += std::size_t(n);
    }
    return IdxStatus::ok;
}

IdxStatus read_at(int fd, std::uint64_t offset, std::uint8_t* data, std::size_t size, IdxError seek_code,
                  IdxError read_code) {
    if (offset > std::uint64_t(std::numeric_limits<off_t>::max()) - size) return fail(seek_code, IdxStatus::failed);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, data + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && refused_offset(errno)) return fail(seek_code, IdxStatus::failed);
        if (n <= 0) return fail(read_code, IdxStatus::failed);
        done += std::size_t(n);
    }
    return IdxStatus::ok;
}

std::unique_ptr<std::uint8_t[]> allocate(std::size_t size) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]());
}

IdxStatus write_level(IndexFile& f, int level, IdxError seek_code, IdxError write_code) {
    Level& l = f.path[std::size_t(level)];
    // Straight into the buffer's copy when it takes the write: one copy, not two.
    if (std::uint8_t* held = block_to_write(f, l.node)) {
        to_disk(held, l.buffer.get());
        return IdxStatus::ok;
    }
    std::uint8_t image[block_size];
    to_disk(image, l.buffer.get());
    return write_blocks(f, l.node, image, 1, seek_code, write_code);
}

IdxStatus read_node(IndexFile& f, int level, std::uint32_t node) {
    Level& l = f.path[std::size_t(level)];
    if (l.node == node && l.buffer) return IdxStatus::ok;
    if (l.dirty) {
        if (auto st = write_level(f, level, IdxError::node_seek_back, IdxError::node_write_back); st != IdxStatus::ok)
            return st;
        l.dirty = false;
    }
    // After a removal reshapes the tree a node can move to another depth;
    // take the cached copy over instead of reading an older one from disk.
    // Levels below the deepest one loaded hold nothing.
    for (int other = 0; other <= f.deepest; ++other) {
        Level& o = f.path[std::size_t(other)];
        if (other != level && o.node == node && o.buffer) {
            std::swap(l.buffer, o.buffer);
            l.node = node;
            l.dirty = o.dirty;
            o.node = 0;
            o.dirty = false;
            if (level > f.deepest) f.deepest = level;
            return IdxStatus::ok;
        }
    }
    if (!l.buffer) {
        l.buffer = allocate(block_size);
        if (!l.buffer) return fail(IdxError::node_memory, IdxStatus::failed);
    }
    l.node = 0;
    // Block 0 is the header, and nothing lies past the next free block.
    if (node == 0 || node >= f.next_free) return fail(IdxError::node_damaged, IdxStatus::failed);
    if (auto st = read_block(f, node, l.buffer.get(), IdxError::node_seek, IdxError::node_read); st != IdxStatus::ok)
        return st;
    if (!from_disk(l.buffer.get(), f)) return fail(IdxError::node_damaged, IdxStatus::failed);
    l.node = node;
    l.dirty = false;
    if (level > f.deepest) f.deepest = level;
    return IdxStatus::ok;
}

IdxStatus descend_to(IndexFile& f, int level, std::uint32_t node) {
    if (level >= max_levels) {
        discard_cache(f);
        return fail(IdxError::node_too_deep, IdxStatus::failed);
    }
    const IdxStatus st = read_node(f, level, node);
    if (st != IdxStatus::ok) discard_cache(f);
    return st;
}

void discard_cache(IndexFile& f) {
    for (Level& l : f.path) {
        l.node = 0;
        l.dirty = false;
    }
}

} // namespace kiv::index_detail
