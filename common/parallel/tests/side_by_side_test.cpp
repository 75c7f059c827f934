/*
 * Tests run_side_by_side. For 0, 1, 2 and 5 threads, each of 23 tasks runs once and is reported
 * once on the caller after it ends. Two tasks on two threads also run at the same time.
 */
#include "side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace flux;

// Every task runs once; every end is reported once, on the caller.
TEST(SideBySide, EachTaskOnceAndEveryEndReportedOnTheCaller) {
    for (unsigned threads : {0u, 1u, 2u, 5u}) {
        const auto caller = std::this_thread::get_id();
        std::vector<std::atomic<int>> ran(23);
        std::vector<int> reported(23, 0);
        bool off_caller = false;
        run_side_by_side(
            23, threads,
            [&](std::size_t k) {
                // Sleeps of 0 to 400 microseconds make tasks end out of index order.
                std::this_thread::sleep_for(std::chrono::microseconds(100 * (k % 5)));
                ran[k].fetch_add(1);
            },
            [&](std::size_t k) {
                if (std::this_thread::get_id() != caller) off_caller = true;
                // A report before the task's count reaches 1 would show finished running ahead of
                // its task.
                EXPECT_EQ(ran[k].load(), 1) << "reported before it ended";
                ++reported[k];
            });
        for (std::size_t k = 0; k < 23; ++k) {
            EXPECT_EQ(ran[k].load(), 1) << threads << " threads, task " << k;
            EXPECT_EQ(reported[k], 1) << threads << " threads, task " << k;
        }
        EXPECT_FALSE(off_caller);
    }
}

// Tasks run at once: two that each wait for the other to start both end.
TEST(SideBySide, TasksRunAtOnce) {
    std::atomic<int> started{0};
    std::atomic<bool> both_seen{true};
    run_side_by_side(
        2, 2,
        [&](std::size_t) {
            started.fetch_add(1);
            // The five-second limit turns a missing second thread into a failure rather than a
            // hang.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (started.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            if (started.load() < 2) both_seen = false;
        },
        [](std::size_t) {});
    EXPECT_TRUE(both_seen);
}
