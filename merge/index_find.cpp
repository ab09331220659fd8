// idx_find: one descent from the root comparing keys only. Among equal keys
// the first entry, the one with the smallest value, answers; an absent key
// answers with the next greater key's value.
#include "merge/index_file.hpp"

namespace kiv {

using namespace index_detail;

IdxStatus idx_find(IndexHandle handle, std::span<const std::uint8_t> key, std::int32_t& value) {
    IndexFile* f = open_slot(handle);
    if (!f) return IdxStatus::failed;
    if (key.size() != std::size_t(f->key_length)) return fail(IdxError::bad_key_size, IdxStatus::failed);

    std::uint32_t node = f->root;
    for (int level = 0;; ++level) {
        if (auto st = descend_to(*f, level, node); st != IdxStatus::ok) return st;
        std::uint8_t* n = f->path[std::size_t(level)].buffer.get();
        if (level == 0 && n[0] == 0) return fail(IdxError::find_empty, IdxStatus::not_found);
        const bool leaf = is_leaf(n);
        const int c = leaf ? n[0] : n[0] - 1;
        int j = 1;
        while (j <= c && compare_keys(*f, key_of(entry_at(n, *f, j)), key.data()) < 0) ++j;
        if (!leaf) {
            node = child_of(entry_at(n, *f, j)); // j = c + 1 is the rightmost entry
            continue;
        }
        if (j > c) return fail(IdxError::find_past_end, IdxStatus::past_end);
        const std::uint8_t* e = entry_at(n, *f, j);
        value = value_of(e);
        if (compare_keys(*f, key_of(e), key.data()) == 0) return IdxStatus::ok;
        return fail(IdxError::find_greater, IdxStatus::greater_found);
    }
}

} // namespace kiv
