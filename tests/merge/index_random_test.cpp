// The index against an in-memory multimap: thousands of random adds and
// removes with many duplicate keys, the file closed and reopened between
// batches, every find answer compared, and the tree on disk walked to check
// its order, its separators and its counts.
#include "tests/merge/index_fixture.hpp"

#include <cstring>
#include <map>
#include <random>
#include <set>

using namespace idx_test;
using kiv::IdxStatus;

namespace {

using Key = std::vector<std::uint8_t>;
using Pairs = std::set<std::pair<Key, std::int32_t>>;

struct Config {
    const char* name;
    int key_length;
    char kind;
    std::uint32_t key_range; // keys drawn from 0 .. key_range - 1
    std::int32_t value_range;
    int batches;
    int ops_per_batch;
};

void PrintTo(const Config& c, std::ostream* os) {
    *os << c.name;
}

// Keys are laid out so that byte order is numeric order, or as doubles.
Key make_key(const Config& c, std::uint32_t k) {
    // Half steps are exact in a double and cover both signs: k = 0 gives -100.0, k = 200 gives 0.0
    // and k = 201 gives 0.5.
    if (c.kind != 'C') {
        const auto d = kiv::idx_double_key(double(k) * 0.5 - 100.0);
        return {d.begin(), d.end()};
    }
    Key key(std::size_t(c.key_length), 0x20);
    // The low byte goes last, over a fill of 0x20; with one-byte keys only that byte is kept, so
    // key_range + 1, the highest k asked for, must stay below 256.
    for (std::size_t i = 0; i < key.size() && i < 4; ++i) key[key.size() - 1 - i] = std::uint8_t(k >> (8 * i));
    return key;
}

bool key_less(const Config& c, const Key& a, const Key& b) {
    if (c.kind == 'C') return a < b;
    double x = 0, y = 0;
    std::uint64_t bx = 0, by = 0;
    // Bytes 7 down to 0 build the number, as the key stores its lowest byte first; comparing the
    // stored bytes from the front would not give numeric order.
    for (int i = 7; i >= 0; --i) {
        bx = bx << 8 | a[std::size_t(i)];
        by = by << 8 | b[std::size_t(i)];
    }
    std::memcpy(&x, &bx, 8);
    std::memcpy(&y, &by, 8);
    return x < y;
}

// Walks the tree on disk, collecting the leaves' pairs in order and checking
// counts and that each separator bounds its child's subtree from above.
struct Walker {
    const Config& c;
    const std::vector<std::uint8_t>& file;
    std::size_t key_length;
    unsigned max_entries;
    std::vector<std::pair<Key, std::int32_t>> pairs;
    std::set<std::uint32_t> seen;

    bool pair_less(const std::pair<Key, std::int32_t>& a, const std::pair<Key, std::int32_t>& b) {
        if (key_less(c, a.first, b.first)) return true;
        if (key_less(c, b.first, a.first)) return false;
        return a.second < b.second;
    }

    void walk(std::uint32_t node, int depth) {
        // The root is depth 0, so this allows 32 levels, the most the index itself will follow.
        ASSERT_LT(depth, 32);
        ASSERT_TRUE(seen.insert(node).second) << "node " << node << " reached twice";
        const auto n = disk_node(file, node, key_length);
        if (n.leaf()) {
            ASSERT_LE(n.count, max_entries);
            for (const auto& e : n.entries) pairs.emplace_back(e.key, e.value);
            return;
        }
        // An interior node stores count + 1 entries, so its count must stay one below the maximum:
        // 41 where a leaf may hold 42.
        ASSERT_LT(n.count, max_entries);
        for (std::size_t j = 0; j < n.entries.size(); ++j) {
            const std::size_t before = pairs.size();
            walk(n.entries[j].child, depth + 1);
            // An ASSERT in the inner call returns only from that call, so the failure has to be
            // passed up by hand.
            if (::testing::Test::HasFatalFailure()) return;
            if (j + 1 == n.entries.size()) break;
            const std::pair<Key, std::int32_t> sep{n.entries[j].key, n.entries[j].value};
            // Equal is allowed: a separator may match the highest pair of its subtree, and it may
            // stay above it once that pair is removed.
            for (std::size_t p = before; p < pairs.size(); ++p)
                ASSERT_FALSE(pair_less(sep, pairs[p])) << "separator below its subtree";
            ASSERT_GT(pairs.size(), before) << "empty child";
        }
    }
};

// Call only after the index is closed, since close is what brings the header's root and next free
// numbers up to date.
void check_file(const Config& c, const fs::path& path, const Pairs& model) {
    const auto file = read_bytes(path);
    ASSERT_GE(file.size(), 1024u);
    const std::uint32_t root = le32(file, 0);
    const std::uint32_t next_free = le32(file, 4);
    ASSERT_EQ(file.size() % 512, 0u);
    ASSERT_LE(next_free, file.size() / 512);
    Walker w{c, file, std::size_t(file[12]), file[14], {}, {}};
    w.walk(root, 0);
    if (::testing::Test::HasFatalFailure()) return;
    for (std::uint32_t node : w.seen) ASSERT_LT(node, next_free);
    std::vector<std::pair<Key, std::int32_t>> want(model.begin(), model.end());
    // The model sorts by key bytes, which is the index's order for 'C' keys but not for doubles,
    // so those are sorted again by number and then value.
    if (c.kind != 'C')
        std::stable_sort(want.begin(), want.end(), [&](const auto& a, const auto& b) { return w.pair_less(a, b); });
    ASSERT_EQ(w.pairs, want);
}

// The answer idx_find must give for a key.
void check_find(const Config& c, kiv::IndexHandle h, const Pairs& model, const Key& key) {
    // The first pair whose key is not below the target.
    const std::pair<Key, std::int32_t>* first = nullptr;
    // A full scan, because the model's byte order is no use for doubles; among equal keys the
    // smallest value wins, so pairs (7, 30) and (7, 20) make 7 answer with 20.
    for (const auto& p : model)
        if (!key_less(c, p.first, key) && (!first || key_less(c, p.first, first->first) ||
                                           (!key_less(c, first->first, p.first) && p.second < first->second)))
            first = &p;
    std::int32_t value = -1;
    const IdxStatus st = kiv::idx_find(h, key, value);
    if (model.empty()) {
        ASSERT_EQ(st, IdxStatus::not_found);
    } else if (!first) {
        ASSERT_EQ(st, IdxStatus::past_end);
    } else {
        const bool equal = !key_less(c, key, first->first);
        ASSERT_EQ(st, equal ? IdxStatus::ok : IdxStatus::greater_found);
        ASSERT_EQ(value, first->second);
    }
}

class IndexRandomTest : public IndexTest, public ::testing::WithParamInterface<Config> {};

TEST_P(IndexRandomTest, AgreesWithMultimap) {
    const Config& c = GetParam();
    ASSERT_EQ(kiv::idx_create(path, c.name, c.key_length, c.kind), IdxStatus::ok);
    std::mt19937 engine(20261222u + std::uint32_t(c.key_length));
    auto rng = [&] { return std::uint32_t(engine()); };
    Pairs model;
    // The same pairs as model in no particular order, so that a random one can be picked by
    // position.
    std::vector<std::pair<Key, std::int32_t>> present; // for picking removals
    for (int batch = 0; batch < c.batches; ++batch) {
        const auto h = reopen();
        // Early batches grow the index, later ones shrink it, one drains it.
        const double add_share = batch + 1 == c.batches ? 0.0 : batch < c.batches / 2 ? 0.7 : 0.35;
        // The last batch ignores its operation count and runs until the break below finds nothing
        // present. With ten batches, 0 to 4 add with a share of 0.7, 5 to 8 with 0.35 and batch 9
        // with 0.0.
        for (int op = 0; op < c.ops_per_batch || add_share == 0.0; ++op) {
            const bool add = present.empty() || std::uniform_real_distribution<double>(0, 1)(engine) < add_share;
            if (add) {
                const Key key = make_key(c, rng() % c.key_range);
                const std::int32_t value = std::int32_t(1 + rng() % std::uint32_t(c.value_range));
                ASSERT_EQ(kiv::idx_add(h, key, value), IdxStatus::ok);
                // Adding a pair already there answers ok but stores nothing, so present must not
                // get it twice.
                if (model.emplace(key, value).second) present.emplace_back(key, value);
            } else {
                // One removal in eight names a random pair, present or not, to exercise not_found
                // too.
                const bool missing = rng() % 8 == 0;
                if (missing) {
                    const Key key = make_key(c, rng() % c.key_range);
                    const std::int32_t value = std::int32_t(1 + rng() % std::uint32_t(c.value_range));
                    const bool there = model.count({key, value}) != 0;
                    const IdxStatus st = kiv::idx_remove(h, key, value);
                    ASSERT_EQ(st, there ? IdxStatus::ok : IdxStatus::not_found);
                    if (there) {
                        model.erase({key, value});
                        std::erase(present, std::pair<Key, std::int32_t>{key, value});
                    }
                } else {
                    const std::size_t at = rng() % present.size();
                    const auto victim = present[at];
                    // Order does not matter here, so the last pair fills the gap instead of the
                    // rest being shifted.
                    present[at] = present.back();
                    present.pop_back();
                    ASSERT_EQ(kiv::idx_remove(h, victim.first, victim.second), IdxStatus::ok);
                    model.erase(victim);
                }
            }
            if (op % 7 == 0) {
                // Reaches up to key_range + 1, two past the highest key drawn for adding, so
                // past_end can come up as well.
                check_find(c, h, model, make_key(c, rng() % (c.key_range + 2)));
                if (::testing::Test::HasFatalFailure()) return;
            }
            if (present.empty() && add_share == 0.0) break;
        }
        // Sweeps the keys evenly: for a range of 900 the step is 1 + 9 = 10, giving 0, 10, and so
        // on up to 900.
        for (std::uint32_t k = 0; k < c.key_range + 1; k += 1 + c.key_range / 97) {
            check_find(c, h, model, make_key(c, k));
            if (::testing::Test::HasFatalFailure()) return;
        }
        close(h);
        check_file(c, path, model);
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_TRUE(model.empty());
    const auto file = read_bytes(path);
    // A drained index is back at its starting state: root in node 1, node 2 next free.
    EXPECT_EQ(le32(file, 0), 1u);
    EXPECT_EQ(le32(file, 4), 2u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, IndexRandomTest,
                         ::testing::Values(Config{"four", 4, 'C', 900, 40, 10, 3000},
                                           Config{"wide", 100, 'C', 400, 12, 10, 1500},
                                           Config{"one", 1, 'C', 250, 400, 8, 2500},
                                           Config{"double", 8, 'N', 600, 25, 8, 2500}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
