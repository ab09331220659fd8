// The block buffer under the node cache must not change a byte of the file:
// one random run of adds, removes, finds and flushes (keys scattered the
// way the merge's text pointers are) is played with the buffer off, with a
// buffer far smaller than the file (slots shared by many blocks) and with
// the usual one, and the file at every flush and close must be the same.
#include "merge/index_file.hpp"
#include "tests/merge/index_fixture.hpp"

#include <random>

using namespace idx_test;
using kiv::IdxStatus;

namespace {

struct Played {
    std::vector<std::vector<std::uint8_t>> files; // the file after each flush and close
    std::vector<IdxStatus> statuses;              // every operation's answer
    std::vector<std::int32_t> values;             // every find's value
};

class IndexBufferTest : public IndexTest {
protected:
    void TearDown() override {
        kiv::index_detail::library().buffer_slots = kiv::index_detail::buffer_blocks;
        IndexTest::TearDown();
    }

    // Key length 4 as the merge has it; 100 makes a file of thousands of blocks quickly.
    Played play(std::size_t slots, int key_length, int operations) {
        kiv::index_detail::library().buffer_slots = slots;
        fs::remove(path);
        Played run;
        EXPECT_EQ(kiv::idx_create(path, "buffer", key_length, 'C'), IdxStatus::ok);
        std::mt19937 engine(77u + unsigned(key_length));
        std::vector<std::uint8_t> key(std::size_t(key_length), 0x41);
        auto make_key = [&](std::uint32_t k) {
            // Lowest byte first, so neighbouring numbers land far apart.
            for (std::size_t i = 0; i < 4 && i < key.size(); ++i) key[i] = std::uint8_t(k >> (8 * i));
            return std::span<const std::uint8_t>(key);
        };
        kiv::IndexHandle h = reopen();
        for (int op = 0; op < operations; ++op) {
            const std::uint32_t r = std::uint32_t(engine());
            const std::uint32_t k = std::uint32_t(engine()) % 60000u;
            const std::int32_t v = std::int32_t(1 + r % 3);
            std::int32_t value = 0;
            switch (r % 16) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            case 6: run.statuses.push_back(kiv::idx_add(h, make_key(k), v)); break;
            case 7:
            case 8: run.statuses.push_back(kiv::idx_remove(h, make_key(k), v)); break;
            case 9:
            case 10:
            case 11:
            case 12:
                // The merge's step: look up, then take the pair out and put it back changed.
                run.statuses.push_back(kiv::idx_find(h, make_key(k), value));
                run.values.push_back(value);
                if (run.statuses.back() == IdxStatus::ok) {
                    run.statuses.push_back(kiv::idx_remove(h, make_key(k), value));
                    run.statuses.push_back(kiv::idx_add(h, make_key(k), value + 7));
                }
                break;
            case 13:
            case 14:
                run.statuses.push_back(kiv::idx_find(h, make_key(k), value));
                run.values.push_back(value);
                break;
            default:
                if (r % 97 == 15) {
                    run.statuses.push_back(kiv::idx_flush(h));
                    run.files.push_back(read_bytes(path));
                } else if (r % 89 == 15) {
                    close(h);
                    run.files.push_back(read_bytes(path));
                    h = reopen();
                }
            }
        }
        close(h);
        run.files.push_back(read_bytes(path));
        return run;
    }
};

TEST_F(IndexBufferTest, FileIsTheSameWithOrWithoutTheBuffer) {
    for (const int key_length : {4, 100}) {
        const int operations = key_length == 4 ? 60000 : 30000;
        const Played direct = play(0, key_length, operations);
        // The runs must reach past the buffer's slots for the sharing to matter.
        ASSERT_GT(direct.files.back().size(), 200u * 512);
        if (key_length == 100) {
            ASSERT_GT(direct.files.back().size(), kiv::index_detail::buffer_blocks * 512);
        }
        for (const std::size_t slots : {std::size_t(7), kiv::index_detail::buffer_blocks}) {
            const Played buffered = play(slots, key_length, operations);
            EXPECT_EQ(buffered.statuses, direct.statuses) << key_length << " " << slots;
            EXPECT_EQ(buffered.values, direct.values) << key_length << " " << slots;
            ASSERT_EQ(buffered.files.size(), direct.files.size());
            for (std::size_t i = 0; i < direct.files.size(); ++i)
                ASSERT_EQ(buffered.files[i], direct.files[i])
                    << "key length " << key_length << ", " << slots << " slots, file " << i;
        }
    }
}

} // namespace
