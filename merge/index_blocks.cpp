// The block buffer under the node cache: every block read or written goes
// through here, so an open index keeps copies of its recently used blocks
// and writes overwritten ones back in one sweep at flush and close.
//
// Why: the node cache keeps one node per level, and a caller whose keys are
// scattered (the merge's text maps take text pointers byte by byte, lowest
// byte first) reads a leaf and writes another back on nearly every call.
// Served by the system, those were some 630 000 block transfers a merge.
// The buffer changes nothing the library promises about the file: the node
// cache above it behaves as before, a block written here is what a read
// returns, and flush writes every held change back before it returns, so
// the file after idx_flush or idx_close is byte for byte what direct writes
// would have left. A write that grows the file goes to disk at once, so a
// full disk or a file size limit shows where it did before, with the same
// codes; only a rewrite inside the file that the system would refuse (it
// already holds the block) now fails at flush instead of at the eviction.
#include "merge/index_file.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace kiv::index_detail {

namespace {

BlockChunk* chunk_for(BlockBuffer& b, std::size_t slot, bool make) {
    if (b.slots == 0) return nullptr;
    auto& chunk = b.chunks[slot / chunk_blocks];
    if (!chunk && make) chunk.reset(new (std::nothrow) BlockChunk());
    return chunk.get();
}

// The slot a node may live in: nodes map onto the slots by their number, so
// an index of up to `slots` blocks is held whole.
std::size_t slot_of(const BlockBuffer& b, std::uint32_t node) {
    return b.slots == 0 ? 0 : node % b.slots;
}

std::uint8_t* slot_data(BlockChunk& c, std::size_t slot) {
    return c.data + (slot % chunk_blocks) * block_size;
}

// Keeps a copy of a block known to be the file's (or newer); a slot that
// holds another node's unwritten change is left alone.
void keep(BlockBuffer& b, std::uint32_t node, const std::uint8_t* data, bool dirty) {
    const std::size_t slot = slot_of(b, node);
    BlockChunk* c = chunk_for(b, slot, true);
    if (!c) return;
    const std::size_t i = slot % chunk_blocks;
    if (c->dirty[i] && c->node[i] != node) return;
    copy_block(slot_data(*c, slot), data);
    if (dirty && !c->dirty[i]) ++b.dirty_count;
    if (!dirty && c->dirty[i]) --b.dirty_count;
    c->node[i] = node;
    c->dirty[i] = dirty;
}

// Forgets a node's copy: after a failed transfer the file is what counts.
void forget(BlockBuffer& b, std::uint32_t node) {
    const std::size_t slot = slot_of(b, node);
    BlockChunk* c = chunk_for(b, slot, false);
    if (!c) return;
    const std::size_t i = slot % chunk_blocks;
    if (c->node[i] != node) return;
    if (c->dirty[i]) --b.dirty_count;
    c->node[i] = 0;
    c->dirty[i] = false;
}

} // namespace

IdxStatus read_block(IndexFile& f, std::uint32_t node, std::uint8_t* out, IdxError seek_code, IdxError read_code) {
    BlockBuffer& b = f.blocks;
    const std::size_t slot = slot_of(b, node);
    if (BlockChunk* c = chunk_for(b, slot, false); c && c->node[slot % chunk_blocks] == node) {
        copy_block(out, slot_data(*c, slot));
        return IdxStatus::ok;
    }
    if (auto st = read_at(f.fd, std::uint64_t(node) * block_size, out, block_size, seek_code, read_code);
        st != IdxStatus::ok)
        return st;
    keep(b, node, out, false);
    return IdxStatus::ok;
}

IdxStatus write_blocks(IndexFile& f, std::uint32_t node, const std::uint8_t* data, std::size_t count,
                       IdxError seek_code, IdxError write_code) {
    BlockBuffer& b = f.blocks;
    const std::uint64_t end = (std::uint64_t(node) + count) * block_size;
    bool held = end <= b.disk_size;
    for (std::size_t k = 0; k < count && held; ++k) {
        const std::size_t slot = slot_of(b, node + std::uint32_t(k));
        BlockChunk* c = chunk_for(b, slot, true);
        const std::size_t i = slot % chunk_blocks;
        held = c != nullptr && (!c->dirty[i] || c->node[i] == node + k);
    }
    if (held) {
        for (std::size_t k = 0; k < count; ++k) keep(b, node + std::uint32_t(k), data + k * block_size, true);
        return IdxStatus::ok;
    }
    // Growing the file, or no room to hold the blocks: to disk at once.
    const IdxStatus st =
        write_at(f.fd, std::uint64_t(node) * block_size, data, count * block_size, seek_code, write_code);
    for (std::size_t k = 0; k < count; ++k) {
        if (st == IdxStatus::ok) keep(b, node + std::uint32_t(k), data + k * block_size, false);
        else forget(b, node + std::uint32_t(k));
    }
    if (st == IdxStatus::ok) b.disk_size = std::max(b.disk_size, end);
    return st;
}

std::uint8_t* block_to_write(IndexFile& f, std::uint32_t node) {
    BlockBuffer& b = f.blocks;
    if ((std::uint64_t(node) + 1) * block_size > b.disk_size) return nullptr;
    const std::size_t slot = slot_of(b, node);
    BlockChunk* c = chunk_for(b, slot, true);
    if (!c) return nullptr;
    const std::size_t i = slot % chunk_blocks;
    if (c->dirty[i] && c->node[i] != node) return nullptr;
    if (!c->dirty[i]) ++b.dirty_count;
    c->node[i] = node;
    c->dirty[i] = true;
    return slot_data(*c, slot);
}

IdxStatus write_back(IndexFile& f, IdxError seek_code, IdxError write_code) {
    BlockBuffer& b = f.blocks;
    IdxStatus first = IdxStatus::ok;
    // Slots follow node numbers, so neighbouring dirty slots are neighbouring
    // blocks of the file (below `slots`): each run goes in one write.
    for (std::size_t slot = 0; slot < b.slots && b.dirty_count > 0;) {
        BlockChunk* c = chunk_for(b, slot, false);
        if (!c) {
            slot = (slot / chunk_blocks + 1) * chunk_blocks;
            continue;
        }
        std::size_t i = slot % chunk_blocks;
        if (!c->dirty[i]) {
            ++slot;
            continue;
        }
        const std::uint32_t start = c->node[i];
        std::size_t run = 1;
        while (i + run < chunk_blocks && slot + run < b.slots && c->dirty[i + run] && c->node[i + run] == start + run)
            ++run;
        if (first == IdxStatus::ok)
            first = write_at(f.fd, std::uint64_t(start) * block_size, slot_data(*c, slot), run * block_size, seek_code,
                             write_code);
        for (std::size_t k = 0; k < run; ++k) {
            c->dirty[i + k] = false;
            --b.dirty_count;
            // After a failure nothing more is written; what was not is dropped.
            if (first != IdxStatus::ok) c->node[i + k] = 0;
        }
        slot += run;
    }
    return first;
}

void release_blocks(IndexFile& f) {
    for (auto& c : f.blocks.chunks) c.reset();
    f.blocks.dirty_count = 0;
    f.blocks.disk_size = 0;
}

} // namespace kiv::index_detail
