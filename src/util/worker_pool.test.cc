#include "util/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "util/failure.h"

namespace eqvora {
namespace {

TEST(WorkerPool, EveryTaskRunsOnceIntoItsSlot) {
    std::vector<int> slots(1000, 0);
    parallel_for(slots.size(), [&](std::size_t i) { slots[i] += static_cast<int>(i); });
    for (std::size_t i = 0; i < slots.size(); ++i) ASSERT_EQ(slots[i], static_cast<int>(i));
    parallel_for(0, [](std::size_t) { FAIL(); });
}

TEST(WorkerPool, FailureInATaskReachesTheCaller) {
    std::atomic<int> ran{0};
    try {
        parallel_for(10000, [&](std::size_t i) {
            ran.fetch_add(1);
            if (i == 40) EQ_FAIL("task failed");
        });
        FAIL() << "no failure";
    } catch (const InternalFailure& e) {
        EXPECT_EQ(e.message(), "task failed");
    }
    EXPECT_LT(ran.load(), 10000);  // the remaining tasks were skipped
}

}  // namespace
}  // namespace eqvora
