// idx_add: descend by (key, value) pairs, insert into the leaf, and split
// full nodes on the way back up. A split keeps h = n / 2 entries on the left
// (one more when the new entry lands past the middle of an odd node), gives
// the rest to the next free node, and a root split adds a new root behind it.
#include "merge/index_file.hpp"

#include <cstring>

namespace kiv {

using namespace index_detail;

namespace {

using Entry = std::array<std::uint8_t, max_entry_size>;

Entry make_entry(const IndexFile& f, std::uint32_t child, std::int32_t value, const std::uint8_t* key) {
    Entry e{};
    put32(e.data(), child);
    put32(e.data() + 4, std::uint32_t(value));
    std::memcpy(e.data() + 8, key, std::size_t(f.key_length));
    return e;
}

// Puts `e` at position i (1-based) of a node that has room.
void place(std::uint8_t* node, const IndexFile& f, int i, const Entry& e) {
    const int n = node[0];
    const std::size_t size = std::size_t(f.entry_size);
    std::memmove(entry_at(node, f, i + 1), entry_at(node, f, i), std::size_t(n - i + 1) * size);
    std::memcpy(entry_at(node, f, i), e.data(), size);
    node[0] = std::uint8_t(n + 1);
    seal(node, f);
}

// Copies the key and value of `from` into entry `to`, keeping its child.
void take_pair(std::uint8_t* to, const std::uint8_t* from, const IndexFile& f) {
    std::memcpy(to + 4, from + 4, std::size_t(f.entry_size) - 4);
}

// The largest pair below an interior node: the last entry of its rightmost leaf.
// A node cached at some level is newer than its block, so the cache is asked first.
IdxStatus largest_below(IndexFile& f, const std::uint8_t* interior, Entry& out) {
    std::uint8_t scratch[block_size];
    const std::uint8_t* n = interior;
    for (int depth = 0; !is_leaf(n); ++depth) {
        if (depth >= max_levels) return fail(IdxError::node_too_deep, IdxStatus::failed);
        // A cached node is held to what a node read from disk must hold.
        if (n[0] > f.max_entries) return fail(IdxError::node_damaged, IdxStatus::failed);
        const std::uint32_t child = child_of(entry_at(const_cast<std::uint8_t*>(n), f, n[0]));
        if (child == 0 || child >= f.next_free) return fail(IdxError::node_damaged, IdxStatus::failed);
        const std::uint8_t* cached = nullptr;
        for (const Level& l : f.path)
            if (l.node == child && l.buffer) cached = l.buffer.get();
        if (cached) {
            n = cached;
            continue;
        }
        if (auto st = read_block(f, child, scratch, IdxError::add_seek_largest, IdxError::add_read_largest);
            st != IdxStatus::ok)
            return st;
        if (!from_disk(scratch, f)) return fail(IdxError::node_damaged, IdxStatus::failed);
        n = scratch;
    }
    if (n[0] == 0) return fail(IdxError::node_damaged, IdxStatus::failed);
    std::memcpy(out.data(), entry_at(const_cast<std::uint8_t*>(n), f, n[0]), std::size_t(f.entry_size));
    return IdxStatus::ok;
}

IdxStatus insert_entry(IndexFile& f, int level, int i, const Entry& e);

IdxStatus split(IndexFile& f, int level, int i, const Entry& e) {
    Level& l = f.path[std::size_t(level)];
    std::uint8_t* left = l.buffer.get();
    const int n = left[0];
    int h = n / 2;
    if (i > h + 1 && n % 2 == 1) ++h;
    const bool root = level == 0;
    const std::size_t size = std::size_t(f.entry_size);

    auto buffer = allocate(root ? 2 * block_size : block_size);
    if (!buffer) return fail(IdxError::add_memory, IdxStatus::failed);
    std::uint8_t* right = buffer.get();
    const std::uint32_t old_node = l.node;
    const std::uint32_t new_node = f.next_free;

    std::memcpy(entry_at(right, f, 1), entry_at(left, f, h + 1), std::size_t(n - h) * size);
    right[0] = std::uint8_t(n - h);
    left[0] = std::uint8_t(h);
    const bool into_right = i > h;
    if (into_right) {
        place(right, f, i - h, e);
        seal(left, f);
    } else {
        place(left, f, i, e);
        seal(right, f);
    }

    Entry left_largest{};
    std::memcpy(left_largest.data(), entry_at(left, f, left[0]), size);
    Entry right_last{};
    std::memcpy(right_last.data(), entry_at(right, f, right[0]), size);
    Entry right_largest = right_last;
    if (!is_leaf(right))
        if (auto st = largest_below(f, right, right_largest); st != IdxStatus::ok) return st;

    std::unique_ptr<std::uint8_t[]> root_level;
    std::uint8_t image[2 * block_size];
    to_disk(image, right);
    if (root) {
        root_level = allocate(block_size);
        if (!root_level) return fail(IdxError::add_root_memory, IdxStatus::failed);
        std::uint8_t* r = root_level.get();
        const Entry first = make_entry(f, old_node, value_of(left_largest.data()), key_of(left_largest.data()));
        const Entry second = make_entry(f, new_node, value_of(right_last.data()), key_of(right_last.data()));
        std::memcpy(entry_at(r, f, 1), first.data(), size);
        std::memcpy(entry_at(r, f, 2), second.data(), size);
        r[0] = 2;
        seal(r, f);
        to_disk(image + block_size, r);
    }
    f.next_free += root ? 2 : 1;
    if (auto st = write_blocks(f, new_node, image, root ? 2 : 1, IdxError::add_seek_new, IdxError::add_write_new);
        st != IdxStatus::ok)
        return st;
    if (into_right) {
        if (auto st = write_level(f, level, IdxError::add_seek_left, IdxError::add_write_left); st != IdxStatus::ok)
            return st;
        std::memcpy(left, right, block_size);
        l.node = new_node;
        l.dirty = false;
    } else {
        l.dirty = true;
    }

    if (!root) {
        std::uint8_t* parent = f.path[std::size_t(level - 1)].buffer.get();
        const int p = f.position[std::size_t(level - 1)];
        take_pair(entry_at(parent, f, p), left_largest.data(), f);
        f.path[std::size_t(level - 1)].dirty = true;
        const Entry added = make_entry(f, new_node, value_of(right_largest.data()), key_of(right_largest.data()));
        return insert_entry(f, level - 1, p + 1, added);
    }

    // The path moves one level down under the new root.
    if (f.path[max_levels - 1].dirty)
        if (auto st = write_level(f, max_levels - 1, IdxError::node_seek_back, IdxError::node_write_back);
            st != IdxStatus::ok)
            return st;
    f.path[max_levels - 1] = Level{};
    for (int d = max_levels - 1; d > 0; --d) {
        f.path[std::size_t(d)] = std::move(f.path[std::size_t(d - 1)]);
        f.position[std::size_t(d)] = f.position[std::size_t(d - 1)];
    }
    f.path[0] = Level{new_node + 1, std::move(root_level), false};
    f.root = new_node + 1;
    if (f.deepest < max_levels - 1) ++f.deepest;
    return IdxStatus::ok;
}

IdxStatus insert_entry(IndexFile& f, int level, int i, const Entry& e) {
    std::uint8_t* node = f.path[std::size_t(level)].buffer.get();
    const int n = node[0];
    if (n >= f.max_entries) return split(f, level, i, e);
    place(node, f, i, e);
    f.path[std::size_t(level)].dirty = true;
    // A new largest pair is carried into the parent, one level up only.
    if (i == n + 1 && level > 0) {
        std::uint8_t* parent = f.path[std::size_t(level - 1)].buffer.get();
        take_pair(entry_at(parent, f, f.position[std::size_t(level - 1)]), e.data(), f);
        f.path[std::size_t(level - 1)].dirty = true;
    }
    return IdxStatus::ok;
}

} // namespace

IdxStatus idx_add(IndexHandle handle, std::span<const std::uint8_t> key, std::int32_t value) {
    IndexFile* f = open_slot(handle);
    if (!f) return IdxStatus::failed;
    if (key.size() != std::size_t(f->key_length)) return fail(IdxError::bad_key_size, IdxStatus::failed);
    if (value <= 0) return fail(IdxError::add_value, IdxStatus::bad_value);

    std::uint32_t node = f->root;
    int level = 0;
    int j = 1;
    bool all_full = true;
    for (;; ++level) {
        if (auto st = descend_to(*f, level, node); st != IdxStatus::ok) return st;
        std::uint8_t* n = f->path[std::size_t(level)].buffer.get();
        all_full = all_full && n[0] >= f->max_entries;
        const bool leaf = is_leaf(n);
        const int c = leaf ? n[0] : n[0] - 1;
        j = 1;
        while (j <= c && compare_pair(*f, entry_at(n, *f, j), key.data(), value) < 0) ++j;
        if (leaf) {
            if (j <= c && compare_pair(*f, entry_at(n, *f, j), key.data(), value) == 0) return IdxStatus::ok;
            break;
        }
        f->position[std::size_t(level)] = j;
        node = child_of(entry_at(n, *f, j));
    }
    // A split reaching a root that already has 32 levels below would need a 33rd.
    if (all_full && level == max_levels - 1) return fail(IdxError::add_too_deep, IdxStatus::failed);

    const IdxStatus st = insert_entry(*f, level, j, make_entry(*f, 0, value, key.data()));
    if (st != IdxStatus::ok) discard_cache(*f);
    return st;
}

} // namespace kiv
