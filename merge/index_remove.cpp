// idx_remove: descend by keys, trying the next child when equal keys span
// several children, delete the pair from its leaf and repair the path:
// emptied nodes are abandoned, an interior node left with one child gives
// way to it, and a removed largest pair makes the new largest climb. Nodes
// are never merged and abandoned blocks never reused.
#include "merge/index_file.hpp"

#include <cstring>

namespace kiv {

using namespace index_detail;

namespace {

// Abandons the node at a level: it is neither written nor used again.
void abandon(IndexFile& f, int level) {
    f.path[std::size_t(level)].node = 0;
    f.path[std::size_t(level)].dirty = false;
}

// Carries a new largest pair (key and value of `pair`) up from the entry
// `p` of `level`: a separator takes it and the climb stops; a last entry
// keeps its own and passes it on.
void climb(IndexFile& f, int level, int p, const std::uint8_t* pair) {
    for (;;) {
        std::uint8_t* n = f.path[std::size_t(level)].buffer.get();
        if (p != n[0]) {
            std::memcpy(entry_at(n, f, p) + 4, pair + 4, std::size_t(f.entry_size) - 4);
            f.path[std::size_t(level)].dirty = true;
            return;
        }
        if (level == 0) return;
        --level;
        p = f.position[std::size_t(level)];
    }
}

void delete_entry(IndexFile& f, int level, int i) {
    for (;;) {
        Level& l = f.path[std::size_t(level)];
        std::uint8_t* n = l.buffer.get();
        const int count = n[0];
        const std::size_t size = std::size_t(f.entry_size);

        if (count == 1) {
            if (level == 0) {
                // The index is empty: start again at node 1, abandon the rest.
                f.root = 1;
                f.next_free = 2;
                for (int d = 1; d < max_levels; ++d) abandon(f, d);
                l.node = 1;
                std::memset(n, 0, 16);
                l.dirty = true;
                return;
            }
            abandon(f, level);
            --level;
            i = f.position[std::size_t(level)];
            continue;
        }

        if (!is_leaf(n) && count <= 2) {
            std::uint8_t remaining[max_entry_size];
            std::memcpy(remaining, entry_at(n, f, i == 1 ? 2 : 1), size);
            abandon(f, level);
            if (level == 0) {
                f.root = child_of(remaining);
                return;
            }
            // The parent's entry now leads to the remaining child. Its pair
            // bounds the whole subtree, which lost no larger pair unless the
            // removed entry was the last; only then does a new largest climb.
            const int p = f.position[std::size_t(level - 1)];
            std::uint8_t* parent = f.path[std::size_t(level - 1)].buffer.get();
            put32(entry_at(parent, f, p), child_of(remaining));
            f.path[std::size_t(level - 1)].dirty = true;
            if (i == count) climb(f, level - 1, p, remaining);
            return;
        }

        std::memmove(entry_at(n, f, i), entry_at(n, f, i + 1), std::size_t(count - i) * size);
        n[0] = std::uint8_t(count - 1);
        seal(n, f);
        l.dirty = true;
        if (i == count && level > 0) climb(f, level - 1, f.position[std::size_t(level - 1)], entry_at(n, f, count - 1));
        return;
    }
}

IdxStatus remove_at(IndexFile& f, int level, std::uint32_t node, const std::uint8_t* key, std::int32_t value) {
    if (level >= max_levels) return fail(IdxError::node_too_deep, IdxStatus::failed);
    if (auto st = read_node(f, level, node); st != IdxStatus::ok) return st;
    std::uint8_t* n = f.path[std::size_t(level)].buffer.get();
    const int count = n[0];
    if (level == 0 && count == 0) return fail(IdxError::remove_empty, IdxStatus::not_found);

    if (is_leaf(n)) {
        for (int j = 1; j <= count; ++j) {
            const std::uint8_t* e = entry_at(n, f, j);
            const int by_key = compare_keys(f, key_of(e), key);
            if (by_key > 0) break;
            if (by_key == 0 && value_of(e) == value) {
                delete_entry(f, level, j);
                return IdxStatus::ok;
            }
        }
        return fail(IdxError::remove_not_found, IdxStatus::not_found);
    }

    for (int j = 1; j <= count; ++j) {
        const int by_key = compare_keys(f, key_of(entry_at(n, f, j)), key);
        if (by_key < 0 && j < count) continue;
        f.position[std::size_t(level)] = j;
        const IdxStatus st = remove_at(f, level + 1, child_of(entry_at(n, f, j)), key, value);
        // Equal keys can span several children: on a miss below an equal
        // separator the next child is tried. Any other failure ends the search.
        if (st != IdxStatus::not_found || by_key != 0 || j == count) return st;
        if (auto again = read_node(f, level, node); again != IdxStatus::ok) return again;
        n = f.path[std::size_t(level)].buffer.get();
    }
    return fail(IdxError::remove_not_found, IdxStatus::not_found);
}

} // namespace

IdxStatus idx_remove(IndexHandle handle, std::span<const std::uint8_t> key, std::int32_t value) {
    IndexFile* f = open_slot(handle);
    if (!f) return IdxStatus::failed;
    if (key.size() != std::size_t(f->key_length)) return fail(IdxError::bad_key_size, IdxStatus::failed);
    const IdxStatus st = remove_at(*f, 0, f->root, key.data(), value);
    if (st == IdxStatus::failed || st == IdxStatus::short_write) discard_cache(*f);
    return st;
}

} // namespace kiv
