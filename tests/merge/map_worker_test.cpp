// The text map worker: steps done in order on its thread, a step that
// fails kept as the first failure with everything after it passed over
// (the map shows which steps were done), and more steps than its queue
// holds going through whole.
#include "merge/map_worker.hpp"
#include "tests/merge/merge_fixture.hpp"

#include <cstdlib>
#include <thread>
#include <vector>

using namespace merge_test;

namespace {

using kiv::MapOp;
using kiv::MapStep;
using kiv::MapWorker;
using kiv::TextMap;

class MapWorkerTest : public MergeTest {
protected:
    void SetUp() override {
        MergeTest::SetUp();
        if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "the worker needs a second core";
        setenv("TMP", tmp.c_str(), 1);
        ASSERT_TRUE(map.create());
        ASSERT_TRUE(map.open());
    }
    void TearDown() override {
        worker.stop();
        map.discard();
        unsetenv("TMP");
    }

    // The map's value for a text pointer, or -1 when it has none.
    std::int32_t value_of(std::uint32_t text_pointer) {
        std::int32_t value = 0;
        return map.find(text_pointer, value) ? value : -1;
    }

    TextMap map;
    MapWorker worker;
};

MapStep step(MapOp op, std::uint32_t text_pointer, std::int32_t value, std::int32_t entry) {
    return {op, 0, text_pointer, value, entry};
}

TEST_F(MapWorkerTest, FirstFailureIsKeptAndLaterStepsAreNotDone) {
    for (const std::uint32_t p : {10u, 20u, 30u}) ASSERT_TRUE(map.add(p, 1));
    struct Case {
        const char* name;
        MapStep failing; // comes third, after 20 got its output pointer
    };
    const Case cases[] = {
        {"a look-up that finds another value", step(MapOp::find, 10, 7, 2)},
        {"a look-up of a pointer the map lacks", step(MapOp::find, 15, 1, 2)},
        {"a removal of a pair the map lacks", step(MapOp::remove, 40, 1, 2)},
        {"an add of a value below 1", step(MapOp::add, 40, 0, 2)},
    };
    std::int32_t out = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(worker.start(map));
        ++out;
        const std::int32_t before = value_of(20);
        worker.post(step(MapOp::remove, 20, before, 1));
        worker.post(step(MapOp::add, 20, out, 1));
        worker.post(c.failing);
        worker.post(step(MapOp::remove, 30, 1, 3));
        worker.post(step(MapOp::add, 30, 999, 3));
        worker.drain();
        ASSERT_TRUE(worker.failed());
        EXPECT_EQ(worker.failure().entry, 2);
        EXPECT_EQ(worker.failure().op, c.failing.op);
        EXPECT_EQ(worker.failure().text_pointer, c.failing.text_pointer);
        worker.stop();
        // The steps before the failure were done, those after it were not.
        EXPECT_EQ(value_of(20), out);
        EXPECT_EQ(value_of(30), 1);
        EXPECT_EQ(value_of(10), 1);
    }
}

TEST_F(MapWorkerTest, MoreStepsThanTheQueueHolds) {
    // Five steps per pointer, 25 000 in all: the queue fills and wraps.
    constexpr std::uint32_t count = 5000;
    ASSERT_TRUE(worker.start(map));
    for (std::uint32_t p = 1; p <= count; ++p) {
        const std::int32_t e = std::int32_t(p);
        worker.post(step(MapOp::add, p * 16, 1, e));
        worker.post(step(MapOp::find, p * 16, 1, e));
        worker.post(step(MapOp::remove, p * 16, 1, e));
        worker.post(step(MapOp::add, p * 16, e + 1, e));
        worker.post(step(MapOp::find, p * 16, e + 1, e));
    }
    EXPECT_EQ(worker.posted(), 5u * count);
    worker.drain();
    EXPECT_FALSE(worker.failed());
    EXPECT_EQ(worker.sound_below(-1), -1); // nothing waits
    worker.stop();
    for (std::uint32_t p = 1; p <= count; ++p) ASSERT_EQ(value_of(p * 16), std::int32_t(p) + 1) << p;
}

} // namespace
