#include "util/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "util/failure.h"
#include "util/interrupt.h"

namespace eqvora {
namespace {

TEST(WorkerPool, EveryTaskRunsOnceIntoItsSlot) {
    std::vector<int> slots(1000, 0);
    parallel_for(slots.size(), [&](std::size_t i) { slots[i] += static_cast<int>(i); });
    for (std::size_t i = 0; i < slots.size(); ++i) ASSERT_EQ(slots[i], static_cast<int>(i));
    parallel_for(0, [](std::size_t) { FAIL(); });
}

TEST(WorkerPool, FailureInATaskReachesTheCaller) {
    // Which of the other tasks still run is a race; that the failure reaches the caller is not.
    try {
        parallel_for(10000, [&](std::size_t i) {
            if (i == 40) EQ_FAIL("task failed");
        });
        FAIL() << "no failure";
    } catch (const InternalFailure& e) {
        EXPECT_EQ(e.message(), "task failed");
    }
}

TEST(WorkerTeam, StepsRunEveryTaskOnceBesideTheLeadOnTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    WorkerTeam::run([&](WorkerTeam& team) {
        // Many steps of different sizes, as a search makes them; the lead sees the previous step complete.
        std::vector<int> previous;
        for (std::size_t n : {0, 1, 7, 1000, 3, 250, 0, 64}) {
            std::vector<int> slots(n, 0);
            bool lead_ok = false;
            team.step(
                n, [&](std::size_t i) { slots[i] += static_cast<int>(i) + 1; },
                [&] {
                    lead_ok = std::this_thread::get_id() == caller;
                    for (std::size_t i = 0; i < previous.size(); ++i) {
                        lead_ok &= previous[i] == static_cast<int>(i) + 1;
                    }
                });
            EXPECT_TRUE(lead_ok) << n;
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(slots[i], static_cast<int>(i) + 1) << n;
            previous = slots;
        }
    });
}

TEST(WorkerPool, TeamsStartedInsideATaskOrBesideATeamComplete) {
    // The pool's threads serve one team at a time: the others run on their calling threads alone.
    std::vector<int> outer(8, 0);
    parallel_for(outer.size(), [&](std::size_t i) {
        std::vector<int> inner(100, 0);
        parallel_for(inner.size(), [&](std::size_t k) { inner[k] = 1; });
        outer[i] = std::accumulate(inner.begin(), inner.end(), 0);
    });
    EXPECT_EQ(outer, std::vector<int>(8, 100));
    std::atomic<int> total{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] { parallel_for(1000, [&](std::size_t) { total.fetch_add(1); }); });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(total.load(), 4000);
}

std::atomic<bool> interrupt_checked_elsewhere{false};
std::thread::id interrupt_owner;

bool record_interrupt_check() {
    if (std::this_thread::get_id() != interrupt_owner) interrupt_checked_elsewhere = true;
    return false;
}

TEST(WorkerPool, OnlyTheCallingThreadChecksForInterrupts) {
    // The interpreter may be asked about signals on the thread that started the work alone, also when a
    // task on a helper thread runs a team of its own.
    interrupt_owner = std::this_thread::get_id();
    set_interrupt_checker(&record_interrupt_check);
    std::atomic<int> total{0};
    // Slow enough outer tasks that the helpers take some of them.
    parallel_for(64, [&](std::size_t) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        parallel_for(100, [&](std::size_t) { total.fetch_add(1); });
    });
    set_interrupt_checker(nullptr);
    EXPECT_EQ(total.load(), 6400);
    EXPECT_FALSE(interrupt_checked_elsewhere.load());
}

TEST(WorkerTeam, ParallelForsOfTheDrivingThreadAreStepsOfItsTeam) {
    // with_team keeps one team; its parallel_for calls, nested teams included, run on it (a helper takes
    // part in each: the first task waits for one), and a parallel_for inside one of their tasks still
    // completes (on its thread alone).
    const std::thread::id caller = std::this_thread::get_id();
    const bool helpers = worker_count() > 1;
    const int total = with_team([&] {
        int sum = 0;
        for (int step = 0; step < 20; ++step) {
            std::vector<int> slots(200, 0);
            std::atomic<bool> helped{false};
            WorkerTeam::run([&](WorkerTeam&) {
                parallel_for(slots.size(), [&](std::size_t i) {
                    if (std::this_thread::get_id() != caller) helped.store(true);
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (i == 0 && helpers && !helped.load() &&
                           std::chrono::steady_clock::now() < deadline) {
                        std::this_thread::yield();
                    }
                    std::vector<int> inner(10, 0);
                    parallel_for(inner.size(), [&](std::size_t k) { inner[k] = 1; });
                    slots[i] = std::accumulate(inner.begin(), inner.end(), 0);
                });
            });
            EXPECT_EQ(helped.load(), helpers) << "step " << step;
            sum += std::accumulate(slots.begin(), slots.end(), 0);
        }
        return sum;
    });
    EXPECT_EQ(total, 20 * 200 * 10);
}

TEST(WorkerTeam, FailureOfTheLeadWinsOverTheTasks) {
    std::atomic<int> ran{0};
    try {
        WorkerTeam::run([&](WorkerTeam& team) {
            team.step(
                100000,
                [&](std::size_t) {
                    ran.fetch_add(1);
                    EQ_FAIL("task failed");
                },
                [] { EQ_FAIL("lead failed"); });
        });
        FAIL() << "no failure";
    } catch (const InternalFailure& e) {
        EXPECT_EQ(e.message(), "lead failed");
    }
    EXPECT_LT(ran.load(), 100000);
}

}  // namespace
}  // namespace eqvora
