// The keyword index on real files: the layout it writes, its split and
// removal rules, every status and detailed code the operations report, and
// the refusals that protect it from damaged files.
#include "tests/merge/index_fixture.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

using namespace idx_test;
using kiv::IdxError;
using kiv::IdxStatus;

namespace {

// Both ends are included and each key is its own value, so from must be at least 1: the index
// takes no value below that. A failed add ends only this helper, and the calling test goes on.
void add_all(kiv::IndexHandle h, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t k = from; k <= to; ++k) ASSERT_EQ(kiv::idx_add(h, key4(k), std::int32_t(k)), IdxStatus::ok) << k;
}

} // namespace

TEST_F(IndexTest, CreateWritesHeaderAndEmptyRoot) {
    struct Case {
        int length;
        char kind;
        std::uint8_t key_length, max_entries, key_kind;
    };
    // max_entries is what fits a 512-byte node after its first 4 bytes: 4 + 42 * 12 = 508 for
    // 4-byte keys, 4 + 4 * 108 = 436 for 100-byte ones. The numeric rows get 8-byte keys from
    // lengths 0 and 77 alike, and the kind letter may be lower case.
    const Case cases[] = {
        {4, 'C', 4, 42, 0}, {4, 'c', 4, 42, 0}, {100, 'C', 100, 4, 0},
        {1, 'C', 1, 56, 0}, {0, 'N', 8, 31, 1}, {77, 'd', 8, 31, 1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(kiv::idx_create(path, "FU", c.length, c.kind), IdxStatus::ok) << c.kind;
        const auto file = read_bytes(path);
        ASSERT_EQ(file.size(), 1024u);
        // Everything not set below must be zero, the whole of block 1 included: that is the empty
        // root.
        std::vector<std::uint8_t> want(1024, 0);
        // Root and next free node are 4-byte little-endian numbers at 0 and 4; block 0 is this
        // header, so nodes start at 1.
        want[0] = 1;
        want[4] = 2;
        want[12] = c.key_length;
        want[14] = c.max_entries;
        want[16] = c.key_kind;
        want[18] = std::uint8_t(c.key_length + 8);
        want[24] = 'F';
        want[25] = 'U';
        EXPECT_EQ(file, want) << c.length << c.kind;
    }
}

TEST_F(IndexTest, CreateRefusesBadArguments) {
    struct Case {
        int length;
        char kind;
        std::string description;
        fs::path where;
        IdxStatus status;
        IdxError code;
    };
    const fs::path nowhere = dir / "missing" / "x.idx";
    const Case cases[] = {
        {4, 'X', "d", path, IdxStatus::failed, IdxError::create_kind},
        {0, 'C', "d", path, IdxStatus::failed, IdxError::create_key_length},
        {101, 'C', "d", path, IdxStatus::failed, IdxError::create_key_length},
        {-3, 'C', "d", path, IdxStatus::failed, IdxError::create_key_length},
        {4, 'C', "", path, IdxStatus::bad_description, IdxError::create_description},
        {4, 'C', std::string(450, 'x'), path, IdxStatus::bad_description, IdxError::create_description},
        {4, 'C', "d", nowhere, IdxStatus::failed, IdxError::create_file},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kiv::idx_create(c.where, c.description, c.length, c.kind), c.status)
            << c.length << c.kind << c.description.size();
        EXPECT_EQ(kiv::idx_error(), c.code);
        EXPECT_FALSE(fs::exists(c.where));
    }
    // 449 characters is the limit, one less than the refused 450, and a zero byte still follows
    // the text at 24 + 449 = 473.
    const std::string longest(449, 'y');
    ASSERT_EQ(kiv::idx_create(path, longest, 4, 'C'), IdxStatus::ok);
    const auto file = read_bytes(path);
    EXPECT_EQ(std::string(file.begin() + 24, file.begin() + 24 + 449), longest);
    EXPECT_EQ(file[24 + 449], 0);
}

TEST_F(IndexTest, NewIndexIsEmpty) {
    const auto h = create_open();
    // A marker: a find that answers not_found must leave value alone.
    std::int32_t value = -5;
    EXPECT_EQ(kiv::idx_find(h, key4(1), value), IdxStatus::not_found);
    EXPECT_EQ(kiv::idx_error(), IdxError::find_empty);
    EXPECT_EQ(value, -5);
    EXPECT_EQ(kiv::idx_remove(h, key4(1), 1), IdxStatus::not_found);
    EXPECT_EQ(kiv::idx_error(), IdxError::remove_empty);
}

TEST_F(IndexTest, DuplicatePairsAndKeys) {
    const auto h = create_open();
    EXPECT_EQ(kiv::idx_add(h, key4(7), 30), IdxStatus::ok);
    EXPECT_EQ(kiv::idx_add(h, key4(7), 30), IdxStatus::ok);
    EXPECT_EQ(kiv::idx_add(h, key4(7), 20), IdxStatus::ok);
    EXPECT_EQ(kiv::idx_add(h, key4(7), 25), IdxStatus::ok);
    std::int32_t value = 0;
    EXPECT_EQ(kiv::idx_find(h, key4(7), value), IdxStatus::ok);
    EXPECT_EQ(value, 20);
    close(h);
    // Four adds leave three entries, because the repeated pair (7, 30) is stored once; equal keys
    // are ordered by value, which is why find answered 20 above.
    const auto leaf = disk_node(read_bytes(path), 1, 4);
    ASSERT_EQ(leaf.count, 3u);
    EXPECT_EQ(leaf.entries[0].value, 20);
    EXPECT_EQ(leaf.entries[1].value, 25);
    EXPECT_EQ(leaf.entries[2].value, 30);

    const auto again = reopen();
    EXPECT_EQ(kiv::idx_remove(again, key4(7), 20), IdxStatus::ok);
    EXPECT_EQ(kiv::idx_find(again, key4(7), value), IdxStatus::ok);
    EXPECT_EQ(value, 25);
    // Key 7 is still there with 25 and 30, but removal needs the exact pair.
    EXPECT_EQ(kiv::idx_remove(again, key4(7), 20), IdxStatus::not_found);
    EXPECT_EQ(kiv::idx_error(), IdxError::remove_not_found);
}

TEST_F(IndexTest, ValueMustBePositive) {
    const auto h = create_open();
    ASSERT_EQ(kiv::idx_add(h, key4(3), 9), IdxStatus::ok);
    for (std::int32_t bad : {0, -1, INT32_MIN}) {
        EXPECT_EQ(kiv::idx_add(h, key4(2), bad), IdxStatus::bad_value);
        EXPECT_EQ(kiv::idx_error(), IdxError::add_value);
    }
    close(h);
    const auto leaf = disk_node(read_bytes(path), 1, 4);
    ASSERT_EQ(leaf.count, 1u);
    EXPECT_EQ(leaf.entries[0].value, 9);
}

TEST_F(IndexTest, FindAnswersWithTheNextGreaterKey) {
    const auto h = create_open();
    for (std::uint32_t k : {10u, 20u, 30u}) ASSERT_EQ(kiv::idx_add(h, key4(k), std::int32_t(k) + 1), IdxStatus::ok);
    struct Case {
        std::uint32_t key;
        IdxStatus status;
        std::int32_t value;
        IdxError code;
    };
    // Values are key + 1, so 25 answers with 31 from key 30. The row for 10 expects ok together
    // with find_greater, so idx_error alone does not tell whether a find succeeded. Past the end,
    // value keeps its -1.
    const Case cases[] = {
        {5, IdxStatus::greater_found, 11, IdxError::find_greater},
        {10, IdxStatus::ok, 11, IdxError::find_greater},
        {25, IdxStatus::greater_found, 31, IdxError::find_greater},
        {31, IdxStatus::past_end, -1, IdxError::find_past_end},
    };
    for (const auto& c : cases) {
        std::int32_t value = -1;
        EXPECT_EQ(kiv::idx_find(h, key4(c.key), value), c.status) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
        EXPECT_EQ(kiv::idx_error(), c.code) << c.key;
    }
}

TEST_F(IndexTest, FirstLeafSplitByInsertionPosition) {
    // 42 entries fill a leaf of 4-byte keys; the 43rd splits it 22 + 21 when it
    // lands at position 21 or before, else 21 + 22.
    struct Case {
        std::uint32_t key; // the existing keys are 10, 20, ..., 420
        unsigned left, right;
    };
    // The cut falls between the old 21st and 22nd entries, 210 and 220, and the new key joins its
    // own side: 205 goes left, making 22 + 21, while 215 lies above 210 and goes right, making 21
    // + 22.
    const Case cases[] = {{5, 22, 21}, {205, 22, 21}, {215, 21, 22}, {425, 21, 22}};
    for (const auto& c : cases) {
        fs::remove(path);
        const auto h = create_open();
        for (std::uint32_t k = 10; k <= 420; k += 10) ASSERT_EQ(kiv::idx_add(h, key4(k), 1), IdxStatus::ok);
        ASSERT_EQ(kiv::idx_add(h, key4(c.key), 1), IdxStatus::ok);
        close(h);
        const auto file = read_bytes(path);
        ASSERT_EQ(file.size(), 4u * 512);
        // The old leaf stays node 1, its upper half becomes node 2 and the new root takes node 3,
        // so the file is the header plus three blocks.
        EXPECT_EQ(le32(file, 0), 3u) << "root";
        EXPECT_EQ(le32(file, 4), 4u) << "next free";
        const auto left = disk_node(file, 1, 4);
        const auto right = disk_node(file, 2, 4);
        const auto root = disk_node(file, 3, 4);
        EXPECT_EQ(left.count, c.left) << c.key;
        EXPECT_EQ(right.count, c.right) << c.key;
        ASSERT_EQ(root.count, 1u);
        // Count is 1 but two children are stored: the count leaves out the last entry.
        ASSERT_EQ(root.entries.size(), 2u);
        EXPECT_EQ(root.entries[0].child, 1u);
        EXPECT_EQ(root.entries[0].key, left.entries.back().key);
        EXPECT_EQ(root.entries[1].child, 2u);
        EXPECT_EQ(root.entries[1].key, right.entries.back().key);
        // Leaves are in order and the separator divides them.
        std::vector<std::uint8_t> previous;
        // previous starts empty, which compares below any key, and is kept across both leaves, so
        // the first key on the right must exceed the last on the left.
        for (const auto* n : {&left, &right})
            for (const auto& e : n->entries) {
                EXPECT_LT(previous, e.key);
                previous = e.key;
            }
        // After the last entry of a full-ish leaf a 32-bit zero follows.
        EXPECT_EQ(le32(file, 512 + 4 + c.left * 12), 0u);
    }
}

TEST_F(IndexTest, RemovingEverythingRestartsAtNodeOne) {
    auto h = create_open();
    add_all(h, 1, 200);
    close(h);
    auto file = read_bytes(path);
    EXPECT_GT(le32(file, 4), 4u);
    h = reopen();
    for (std::uint32_t k = 1; k <= 200; ++k)
        ASSERT_EQ(kiv::idx_remove(h, key4(k), std::int32_t(k)), IdxStatus::ok) << k;
    std::int32_t value = 0;
    EXPECT_EQ(kiv::idx_find(h, key4(1), value), IdxStatus::not_found);
    EXPECT_EQ(kiv::idx_error(), IdxError::find_empty);
    close(h);
    file = read_bytes(path);
    // Emptying resets the index rather than leaving an empty tree: root is node 1 again, with
    // count zero, and numbering restarts at 2.
    EXPECT_EQ(le32(file, 0), 1u);
    EXPECT_EQ(le32(file, 4), 2u);
    EXPECT_EQ(file[512], 0);

    h = reopen();
    ASSERT_EQ(kiv::idx_add(h, key4(77), 5), IdxStatus::ok);
    close(h);
    file = read_bytes(path);
    const auto root = disk_node(file, 1, 4);
    ASSERT_EQ(root.count, 1u);
    EXPECT_EQ(root.entries[0].value, 5);
}

TEST_F(IndexTest, RemovalKeepsOtherKeysReachable) {
    // Remove from the front, the back and the middle of a three-level tree.
    auto h = create_open();
    // Three levels at least: 3000 pairs need 72 leaves, and an interior node holds no more than 42
    // children.
    add_all(h, 1, 3000);
    for (std::uint32_t k = 1; k <= 3000; k += 3)
        ASSERT_EQ(kiv::idx_remove(h, key4(k), std::int32_t(k)), IdxStatus::ok) << k;
    // Takes out what the first loop left from 2900 up, so whole leaves at the right end become
    // empty.
    for (std::uint32_t k = 2900; k <= 3000; ++k)
        if (k % 3 != 1) {
            ASSERT_EQ(kiv::idx_remove(h, key4(k), std::int32_t(k)), IdxStatus::ok) << k;
        }
    close(h);
    h = reopen();
    for (std::uint32_t k = 1; k <= 3000; ++k) {
        std::int32_t value = 0;
        const IdxStatus st = kiv::idx_find(h, key4(k), value);
        const bool present = k % 3 != 1 && k < 2900;
        EXPECT_EQ(st == IdxStatus::ok, present) << k;
        if (present) {
            EXPECT_EQ(value, std::int32_t(k));
        }
    }
}

TEST_F(IndexTest, CloseRewritesHeaderOnlyWhenRootOrNextFreeMoved) {
    // Put a marker into bytes 0-7 behind the library's back: a close that
    // does not rewrite the header leaves it there.
    auto mark = [&](std::uint32_t root, std::uint32_t next) {
        auto file = read_bytes(path);
        for (int i = 0; i < 4; ++i) {
            file[std::size_t(i)] = std::uint8_t(root >> (8 * i));
            file[std::size_t(4 + i)] = std::uint8_t(next >> (8 * i));
        }
        write_bytes(path, file);
    };
    auto h = create_open();
    // 40 entries stay within the first leaf's 42, so root and next free do not move and the 99
    // must survive the close, while the leaf itself is still written.
    add_all(h, 1, 40);
    mark(1, 99);
    close(h);
    auto file = read_bytes(path);
    EXPECT_EQ(le32(file, 0), 1u);
    EXPECT_EQ(le32(file, 4), 99u);
    EXPECT_EQ(disk_node(file, 1, 4).count, 40u);

    mark(1, 2);
    h = reopen();
    // Key 43 splits the leaf, moving root to 3 and next free to 4; close must now write both over
    // the 99.
    add_all(h, 41, 43);
    mark(1, 99);
    close(h);
    file = read_bytes(path);
    EXPECT_EQ(le32(file, 0), 3u);
    EXPECT_EQ(le32(file, 4), 4u);
}

TEST_F(IndexTest, TenSlotsAndBadHandles) {
    ASSERT_EQ(kiv::idx_create(path, "x", 4, 'C'), IdxStatus::ok);
    for (int i = 0; i < 10; ++i) reopen();
    kiv::IndexHandle h = 123;
    EXPECT_EQ(kiv::idx_open(path, h), IdxStatus::failed);
    EXPECT_EQ(kiv::idx_error(), IdxError::open_no_slot);
    EXPECT_EQ(h, kiv::no_index);
    const kiv::IndexHandle freed = open_handles.front();
    close(freed);
    std::int32_t value = 0;
    for (kiv::IndexHandle bad : {freed, -1, 10, 1000}) {
        EXPECT_EQ(kiv::idx_find(bad, key4(1), value), IdxStatus::failed);
        EXPECT_EQ(kiv::idx_error(), IdxError::bad_handle);
        EXPECT_EQ(kiv::idx_add(bad, key4(1), 1), IdxStatus::failed);
        EXPECT_EQ(kiv::idx_close(bad), IdxStatus::failed);
    }
    EXPECT_EQ(reopen(), freed);
    // All ten slots are taken again, and that is reported before the missing file is noticed; only
    // after the close below does open_file appear.
    EXPECT_EQ(kiv::idx_open(dir / "nope.idx", h), IdxStatus::failed);
    EXPECT_EQ(kiv::idx_error(), IdxError::open_no_slot);
    close(open_handles.back());
    EXPECT_EQ(kiv::idx_open(dir / "nope.idx", h), IdxStatus::failed);
    EXPECT_EQ(kiv::idx_error(), IdxError::open_file);
}

TEST_F(IndexTest, DoubleKeysOrderAsNumbers) {
    const auto h = create_open(0, 'D');
    const double keys[] = {-1e9, -2.5, -0.0, 1e-9, 3.0, 1e300};
    for (double k : keys) ASSERT_EQ(kiv::idx_add(h, kiv::idx_double_key(k), 7), IdxStatus::ok);
    std::int32_t value = 0;
    EXPECT_EQ(kiv::idx_find(h, kiv::idx_double_key(-3.0), value), IdxStatus::greater_found);
    // 0.0 finds the stored -0.0 because keys compare as numbers; their bytes differ in the sign
    // bit.
    EXPECT_EQ(kiv::idx_find(h, kiv::idx_double_key(0.0), value), IdxStatus::ok);
    EXPECT_EQ(kiv::idx_find(h, kiv::idx_double_key(2.0), value), IdxStatus::greater_found);
    EXPECT_EQ(kiv::idx_find(h, kiv::idx_double_key(2e300), value), IdxStatus::past_end);
    const std::array<std::uint8_t, 4> short_key{};
    EXPECT_EQ(kiv::idx_find(h, short_key, value), IdxStatus::failed);
    EXPECT_EQ(kiv::idx_error(), IdxError::bad_key_size);
}

TEST_F(IndexTest, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t byte;
        IdxStatus open_status;
        IdxError code;
    };
    // Header damage is caught by idx_open; node damage shows only when a find reads the node. 60
    // ascending keys give leaf 1 with 21 entries, leaf 2 with 39 and root 3, so 512 is leaf 1's
    // count, 3 * 512 the root's, and 512 + 4 + 5 * 12 = 576 the child field of leaf 1's sixth
    // entry.
    const Case cases[] = {
        {"key kind", 16, 2, IdxStatus::bad_header, IdxError::open_key_kind},
        {"key length", 12, 0, IdxStatus::bad_header, IdxError::open_damaged_header},
        {"entry size", 18, 40, IdxStatus::bad_header, IdxError::open_damaged_header},
        {"maximum", 14, 200, IdxStatus::bad_header, IdxError::open_damaged_header},
        {"root", 0, 9, IdxStatus::bad_header, IdxError::open_damaged_header},
        {"leaf count", 512, 43, IdxStatus::ok, IdxError::node_damaged},
        {"child", 3 * 512 + 4, 40, IdxStatus::ok, IdxError::node_damaged},
        {"interior count", 3 * 512, 42, IdxStatus::ok, IdxError::node_damaged},
        // A leaf entry with a child: a split would take the leaf's upper half
        // for an interior node and follow its children.
        {"leaf entry with a child", 512 + 4 + 5 * 12, 3, IdxStatus::ok, IdxError::node_damaged},
    };
    for (const auto& c : cases) {
        fs::remove(path);
        auto h = create_open();
        add_all(h, 1, 60); // three nodes: leaves 1 and 2 under root 3
        close(h);
        auto file = read_bytes(path);
        file[c.offset] = c.byte;
        write_bytes(path, file);
        kiv::IndexHandle d = kiv::no_index;
        // idx_open is called directly because reopen would count a refusal as a failure.
        ASSERT_EQ(kiv::idx_open(path, d), c.open_status) << c.what;
        if (c.open_status != IdxStatus::ok) {
            EXPECT_EQ(kiv::idx_error(), c.code) << c.what;
            continue;
        }
        open_handles.push_back(d);
        std::int32_t value = 0;
        // Key 1 is the lowest, so the search goes through the root's first child to leaf 1 and
        // meets each kind of node damage.
        EXPECT_EQ(kiv::idx_find(d, key4(1), value), IdxStatus::failed) << c.what;
        EXPECT_EQ(kiv::idx_error(), c.code) << c.what;
    }
    // A file cut short before its root block.
    fs::remove(path);
    auto h = create_open();
    add_all(h, 1, 60);
    close(h);
    auto cut = read_bytes(path);
    // Keeps the header and both leaves but drops block 3, the root. Opening still succeeds, and
    // the find fails on reading the root.
    cut.resize(3 * 512);
    write_bytes(path, cut);
    h = reopen();
    std::int32_t value = 0;
    EXPECT_EQ(kiv::idx_find(h, key4(1), value), IdxStatus::failed);
    EXPECT_EQ(kiv::idx_error(), IdxError::node_read);
    close(h);

    write_bytes(path, std::vector<std::uint8_t>(100, 0));
    kiv::IndexHandle d = kiv::no_index;
    EXPECT_EQ(kiv::idx_open(path, d), IdxStatus::failed);
    EXPECT_EQ(kiv::idx_error(), IdxError::open_short_header);
}

namespace {

// Runs `body` in a child process whose files may not grow past `limit`
// bytes; a write beyond it fails instead of raising a signal. The child's
// exit status is the body's result.
int with_file_limit(rlim_t limit, const std::function<int()>& body) {
    // A separate process, because a lowered hard limit cannot be raised again without privilege
    // and would hold for the tests that follow.
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
        // _exit skips destructors and exit handlers, so the child does not remove the parent's
        // scratch directory or flush output buffered before the fork.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

} // namespace

TEST_F(IndexTest, ShortWritesAreReported) {
    // The 43rd entry splits the first leaf, whose new node lies past 1 KiB.
    ASSERT_EQ(kiv::idx_create(path, "w", 4, 'C'), IdxStatus::ok);
    // 1024 bytes are just the header and node 1: 42 adds fit, and the 43rd needs node 2 at offset
    // 1024.
    EXPECT_EQ(with_file_limit(1024,
                              [&] {
                                  // A failed EXPECT here would stay in the child, so each step
                                  // returns its own number instead.
                                  kiv::IndexHandle h = kiv::no_index;
                                  if (kiv::idx_open(path, h) != IdxStatus::ok) return 1;
                                  for (std::uint32_t k = 1; k <= 42; ++k)
                                      if (kiv::idx_add(h, key4(k), 1) != IdxStatus::ok) return 2;
                                  if (kiv::idx_add(h, key4(43), 1) != IdxStatus::short_write) return 3;
                                  if (kiv::idx_error() != IdxError::add_write_new) return 4;
                                  return kiv::idx_close(h) == IdxStatus::ok ? 0 : 5;
                              }),
              0);
    // The failed add discarded the cache: nothing of it reached the file.
    EXPECT_EQ(read_bytes(path).size(), 1024u);

    // A dirty leaf past the limit fails at flush; close then has nothing left to write.
    fs::remove(path);
    auto h = create_open();
    add_all(h, 1, 60);
    close(h);
    EXPECT_EQ(with_file_limit(1024,
                              [&] {
                                  kiv::IndexHandle g = kiv::no_index;
                                  if (kiv::idx_open(path, g) != IdxStatus::ok) return 1;
                                  // Key 100 goes to leaf 2, which has room, so the add changes
                                  // only memory and succeeds; the flush then has to write at
                                  // offset 1024, past the limit even though the block already
                                  // exists.
                                  if (kiv::idx_add(g, key4(100), 1) != IdxStatus::ok) return 2;
                                  if (kiv::idx_flush(g) != IdxStatus::short_write) return 3;
                                  if (kiv::idx_error() != IdxError::flush_write) return 4;
                                  return kiv::idx_close(g) == IdxStatus::ok ? 0 : 5;
                              }),
              0);
    // 22 entries from the split plus keys 44 to 60 make 39; a 40th would mean the failed write got
    // through.
    EXPECT_EQ(disk_node(read_bytes(path), 2, 4).count, 39u);
}

namespace {

// A file whose rightmost path is `levels` deep: every node on it is full
// (100-byte keys, four entries a node), the other children share one leaf.
std::vector<std::uint8_t> spine_file(std::uint32_t levels) {
    const std::size_t e = 108;
    // Node numbers run 1 to levels down the spine, then comes the shared leaf; with the header
    // that makes levels + 2 blocks.
    const std::uint32_t shared = levels + 1;
    std::vector<std::uint8_t> file(std::size_t(levels + 2) * 512, 0);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    put(0, 1);
    put(4, levels + 2);
    file[12] = 100;
    file[14] = 4;
    file[18] = 108;
    file[24] = 's';
    for (std::uint32_t node = 1; node <= levels + 1; ++node) {
        const std::size_t base = std::size_t(node) * 512;
        const bool leaf = node >= levels;
        file[base] = leaf ? 4 : 3;
        for (std::size_t j = 0; j < 4; ++j) {
            const std::size_t at = base + 4 + j * e;
            if (!leaf) put(at, j < 3 ? shared : node + 1);
            // Keys in a node are equal, so rising values 1 to 4 keep its pairs in order.
            put(at + 4, std::uint32_t(j + 1));
            // A key of 0xFF bytes is above both fills, so it takes the last child at every level
            // and ends in the deepest leaf.
            std::memset(&file[at + 8], leaf ? 2 : 1, 100);
        }
    }
    return file;
}

} // namespace

TEST_F(IndexTest, NoThirtyThirdLevel) {
    write_bytes(path, spine_file(32));
    auto h = reopen();
    std::array<std::uint8_t, 100> big{};
    big.fill(0xFF);
    std::int32_t value = 0;
    EXPECT_EQ(kiv::idx_find(h, big, value), IdxStatus::past_end);
    // The deepest leaf and every node above it are full, so this add would split all the way up
    // and need a 33rd level. It must be refused before anything reaches the file, which the
    // comparison after close checks.
    EXPECT_EQ(kiv::idx_add(h, big, 1), IdxStatus::failed);
    EXPECT_EQ(kiv::idx_error(), IdxError::add_too_deep);
    close(h);
    EXPECT_EQ(read_bytes(path), spine_file(32));

    // One level more and even a find stops, since it follows at most 32 levels.
    write_bytes(path, spine_file(33));
    h = reopen();
    EXPECT_EQ(kiv::idx_find(h, big, value), IdxStatus::failed);
    EXPECT_EQ(kiv::idx_error(), IdxError::node_too_deep);
}
