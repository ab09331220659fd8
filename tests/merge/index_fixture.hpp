// Shared by the index tests: a scratch directory, raw access to an index
// file's blocks, and 4-byte keys spelled as numbers.
#pragma once

#include "merge/index.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace idx_test {

namespace fs = std::filesystem;

// A big-endian 4-byte key, so that byte order and numeric order agree.
inline std::array<std::uint8_t, 4> key4(std::uint32_t k) {
    return {std::uint8_t(k >> 24), std::uint8_t(k >> 16), std::uint8_t(k >> 8), std::uint8_t(k)};
}

// Each byte goes through at(), so an offset past the end throws and fails the test instead of
// reading stray memory.
inline std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b.at(at)) | std::uint32_t(b.at(at + 1)) << 8 | std::uint32_t(b.at(at + 2)) << 16 |
           std::uint32_t(b.at(at + 3)) << 24;
}

using kiv::test::read_bytes;
using kiv::test::write_bytes;

// A node as it stands on disk.
struct DiskNode {
    unsigned count = 0;
    struct Entry {
        std::uint32_t child;
        std::int32_t value;
        std::vector<std::uint8_t> key;
    };
    std::vector<Entry> entries; // count entries in a leaf, count + 1 in an interior node
    // Block 0 of the file is the header, so a child number of 0 can only mean "no child" and marks
    // a leaf; an empty node, such as the root of a new index, counts as a leaf too.
    bool leaf() const { return entries.empty() || entries[0].child == 0; }
};

inline DiskNode disk_node(const std::vector<std::uint8_t>& file, std::uint32_t node, std::size_t key_length) {
    const std::size_t base = std::size_t(node) * 512;
    // An entry is a 4-byte child, a 4-byte value and the key, 12 bytes for 4-byte keys, so node
    // 2's third entry starts at 1024 + 4 + 24 = 1052.
    const std::size_t e = key_length + 8;
    DiskNode n;
    n.count = file.at(base);
    const bool interior = n.count > 0 && le32(file, base + 4) != 0;
    const unsigned stored = interior ? n.count + 1 : n.count;
    for (unsigned j = 0; j < stored; ++j) {
        const std::size_t at = base + 4 + j * e;
        DiskNode::Entry entry{
            le32(file, at), std::int32_t(le32(file, at + 4)),
            std::vector<std::uint8_t>(file.begin() + long(at + 8), file.begin() + long(at + 8 + key_length))};
        n.entries.push_back(entry);
    }
    return n;
}

class IndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        path = dir / "test.idx";
    }
    void TearDown() override {
        // Results are ignored because a test may leave a damaged index here, or a no_index from a
        // failed reopen.
        for (kiv::IndexHandle h : open_handles) (void)kiv::idx_close(h);
    }
    kiv::IndexHandle create_open(int key_length = 4, char kind = 'C') {
        EXPECT_EQ(kiv::idx_create(path, "test", key_length, kind), kiv::IdxStatus::ok);
        return reopen();
    }
    kiv::IndexHandle reopen() {
        kiv::IndexHandle h = kiv::no_index;
        EXPECT_EQ(kiv::idx_open(path, h), kiv::IdxStatus::ok);
        open_handles.push_back(h);
        return h;
    }
    void close(kiv::IndexHandle h) {
        EXPECT_EQ(kiv::idx_close(h), kiv::IdxStatus::ok);
        // Forgotten here so that TearDown does not close the handle again after its slot has gone
        // to another open.
        std::erase(open_handles, h);
    }
    // Declared before dir, which takes its path from it when the members are initialised in order.
    kiv::test::TempDir temp{"kiv-index"};
    fs::path dir = temp.path();
    fs::path path;
    std::vector<kiv::IndexHandle> open_handles;
};

} // namespace idx_test
