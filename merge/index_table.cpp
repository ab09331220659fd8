// The handle table: the ten slots and the last-error word are the index
// library's only state, kept here in one record.
#include "merge/index_file.hpp"

#include <bit>
#include <cstring>

namespace kiv {
namespace index_detail {

IndexLibrary& library() {
    static IndexLibrary state;
    return state;
}

IdxStatus fail(IdxError code, IdxStatus status) {
    library().last_error.store(code, std::memory_order_relaxed);
    return status;
}

IndexFile* open_slot(IndexHandle handle) {
    if (handle < 0 || handle >= slot_count || !library().slots[std::size_t(handle)].in_use) {
        fail(IdxError::bad_handle, IdxStatus::failed);
        return nullptr;
    }
    return &library().slots[std::size_t(handle)];
}

} // namespace index_detail

IdxError idx_error() {
    return index_detail::library().last_error.load(std::memory_order_relaxed);
}

std::array<std::uint8_t, 8> idx_double_key(double key) {
    const auto bits = std::bit_cast<std::uint64_t>(key);
    std::array<std::uint8_t, 8> out{};
    for (std::size_t i = 0; i < 8; ++i) out[i] = std::uint8_t(bits >> (8 * i));
    return out;
}

} // namespace kiv
