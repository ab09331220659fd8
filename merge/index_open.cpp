// The life of an index file: idx_create writes a fresh header and empty
// root, idx_open fills a slot from the header, idx_flush writes dirty nodes
// back, idx_close flushes, rewrites the header when the root or the next
// free node moved, and frees the slot whatever happens.
#include "merge/index_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstring>

namespace kiv {

using namespace index_detail;

// Validates and writes new index files, and moves a slot of the shared library table between free
// and in use. An open slot holds the descriptor, the header values and a per-level node cache,
// which later calls reach through the handle. Flushing runs in two stages, cached nodes first and
// then the blocks held by the buffer beneath them. Closing depends on that order, because the
// header may name a new root only once the nodes it leads to have been written.
IdxStatus idx_create(const std::filesystem::path& path, std::string_view description, int key_length, char key_kind) {
    const char kind = char(std::toupper(static_cast<unsigned char>(key_kind)));
    if (kind != 'C' && kind != 'N' && kind != 'D') return fail(IdxError::create_kind, IdxStatus::failed);
    // Kinds N and D ignore the key_length argument and use 8 bytes; both are stored as kind 1, so
    // a reopened file cannot tell them apart.
    const int length = kind == 'C' ? key_length : 8;
    if (length <= 0 || length > max_key_length) return fail(IdxError::create_key_length, IdxStatus::failed);
    // The memory comes back zeroed, so the second block already is the empty root, node 1 with an
    // entry count of 0.
    auto buffer = allocate(2 * block_size);
    if (!buffer) return fail(IdxError::create_memory, IdxStatus::failed);

    std::uint8_t* h = buffer.get();
    put32(h + hdr_root, 1);
    put32(h + hdr_next_free, 2);
    h[hdr_key_length] = std::uint8_t(length);
    h[hdr_max_entries] = std::uint8_t(504 / (length + 8));
    h[hdr_key_kind] = kind == 'C' ? 0 : 1;
    h[hdr_entry_size] = std::uint8_t(length + 8);
    // The text ends at its first NUL, as the stored form does.
    const std::size_t text = std::min(description.find('\0'), description.size());
    if (text == 0 || text > max_description) return fail(IdxError::create_description, IdxStatus::bad_description);
    std::memcpy(h + hdr_description, description.data(), text);

    // O_TRUNC destroys an existing file, so every argument check has to come before this call.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return fail(IdxError::create_file, IdxStatus::failed);
    const IdxStatus st = write_at(fd, 0, h, 2 * block_size, IdxError::create_write, IdxError::create_write);
    // Closed before either result is examined, so the descriptor is released on a failed write
    // too.
    const bool closed = ::close(fd) == 0;
    if (st != IdxStatus::ok) return fail(IdxError::create_write, IdxStatus::short_write);
    if (!closed) return fail(IdxError::create_write, IdxStatus::short_write);
    return IdxStatus::ok;
}

namespace {

// The header fields must describe nodes that fit a block and a root inside the file.
bool header_sound(const std::uint8_t* h) {
    const int length = h[hdr_key_length];
    const std::uint32_t root = get32(h + hdr_root);
    const std::uint32_t next_free = get32(h + hdr_next_free);
    if (length == 0 || length > max_key_length) return false;
    if (h[hdr_key_kind] == 1 && length != 8) return false;
    if (h[hdr_entry_size] != length + 8) return false;
    // Node checks use this value as their limit on entry counts, so it must match the key length
    // exactly: length 8 gives 16-byte entries and 504 / 16 = 31.
    if (h[hdr_max_entries] != 504 / (length + 8)) return false;
    return root >= 1 && root < next_free;
}

} // namespace

IdxStatus idx_open(const std::filesystem::path& path, IndexHandle& handle) {
    // Set first, so that every failing return leaves the caller with no_index.
    handle = no_index;
    auto& slots = library().slots;
    int free_slot = -1;
    for (int i = 0; i < slot_count && free_slot < 0; ++i)
        if (!slots[std::size_t(i)].in_use) free_slot = i;
    if (free_slot < 0) return fail(IdxError::open_no_slot, IdxStatus::failed);

    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return fail(IdxError::open_file, IdxStatus::failed);
    auto header = allocate(block_size);
    if (!header) {
        ::close(fd);
        return fail(IdxError::open_memory, IdxStatus::failed);
    }
    if (read_at(fd, 0, header.get(), block_size, IdxError::open_short_header, IdxError::open_short_header) !=
        IdxStatus::ok) {
        ::close(fd);
        return IdxStatus::failed;
    }
    const std::uint8_t* h = header.get();
    // Tested ahead of header_sound, which only distinguishes kind 1 from the rest, so an unknown
    // kind gets its own error code.
    if (h[hdr_key_kind] > 1) {
        ::close(fd);
        return fail(IdxError::open_key_kind, IdxStatus::bad_header);
    }
    if (!header_sound(h)) {
        ::close(fd);
        return fail(IdxError::open_damaged_header, IdxStatus::bad_header);
    }

    // The slot is touched only after every check has passed; a failed open therefore leaves it
    // free.
    IndexFile& f = slots[std::size_t(free_slot)];
    f.fd = fd;
    f.in_use = true;
    // The second copy of root and next_free lets idx_close tell whether the header needs
    // rewriting.
    f.root = f.root_at_open = get32(h + hdr_root);
    f.next_free = f.next_free_at_open = get32(h + hdr_next_free);
    f.key_length = h[hdr_key_length];
    f.entry_size = h[hdr_entry_size];
    f.max_entries = h[hdr_max_entries];
    f.double_key = h[hdr_key_kind] == 1;
    f.blocks.slots = std::min(library().buffer_slots, buffer_blocks);
    struct stat st {};
    f.blocks.disk_size = ::fstat(fd, &st) == 0 ? std::uint64_t(st.st_size) : 0;
    discard_cache(f);
    // With -1 the loops over loaded levels in read_node and idx_flush run zero times until a first
    // node is read.
    f.deepest = -1;
    handle = free_slot;
    return IdxStatus::ok;
}

IdxStatus idx_flush(IndexHandle handle) {
    IndexFile* f = open_slot(handle);
    if (!f) return IdxStatus::failed;
    IdxStatus first = IdxStatus::ok;
    for (int level = f->deepest; level >= 0; --level) {
        Level& l = f->path[std::size_t(level)];
        if (!l.dirty) continue;
        if (first == IdxStatus::ok) first = write_level(*f, level, IdxError::flush_seek, IdxError::flush_write);
        l.dirty = false;
    }
    // The blocks the buffer holds were written as far as the node cache
    // knows; they reach the disk now, failure or not above.
    const IdxStatus held = write_back(*f, IdxError::flush_seek, IdxError::flush_write);
    // A failure from the node stage outranks one from the buffer stage.
    return first != IdxStatus::ok ? first : held;
}

IdxStatus idx_close(IndexHandle handle) {
    IndexFile* f = open_slot(handle);
    if (!f) return IdxStatus::failed;
    IdxStatus st = idx_flush(handle);
    // After a failed flush the header on disk keeps its old root and next free block.
    if (st == IdxStatus::ok && (f->root != f->root_at_open || f->next_free != f->next_free_at_open)) {
        std::uint8_t words[8];
        // Root and next free block go out as one 8-byte write at offset 0, so hdr_root and
        // hdr_next_free must remain 0 and 4.
        put32(words, f->root);
        put32(words + 4, f->next_free);
        if (write_at(f->fd, 0, words, sizeof words, IdxError::close_header, IdxError::close_header) != IdxStatus::ok)
            st = fail(IdxError::close_header, IdxStatus::short_write);
    }
    for (Level& l : f->path) {
        l.buffer.reset();
        l.node = 0;
        l.dirty = false;
    }
    f->deepest = -1;
    release_blocks(*f);
    // A close error is reported only when nothing failed earlier, so the first cause is kept.
    if (::close(f->fd) != 0 && st == IdxStatus::ok) st = fail(IdxError::close_file, IdxStatus::failed);
    f->fd = -1;
    // From here idx_open may hand out the same number again, so a handle kept after closing can
    // refer to a different file.
    f->in_use = false;
    return st;
}

} // namespace kiv
