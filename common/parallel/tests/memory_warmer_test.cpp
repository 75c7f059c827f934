/*
 * Tests MemoryWarmer over memory from platform::reserve_memory. With a worker, announced stretches
 * get backed while the caller writes into them, a request past the length stops at the length, and
 * written values survive. With zero or one thread nothing is backed.
 */
#include "memory_warmer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform.h"

using namespace flux;

namespace {

// Waits until the team has backed at least n elements, or a few seconds passed.
bool warmed_to(MemoryWarmer& w, std::int64_t n) {
    // Backing happens on the worker, so this polls every millisecond, up to 5000 times, instead of
    // checking once.
    for (int i = 0; i < 5000 && w.warmed() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return w.warmed() >= n;
}

}  // namespace

TEST(MemoryWarmer, BacksOnlyWhatIsAnnouncedAndKeepsWhatIsWritten) {
    constexpr std::int64_t n = 1 << 20;
    auto* a = static_cast<double*>(platform::reserve_memory(n * sizeof(double)));
    auto* b = static_cast<double*>(platform::reserve_memory(n * sizeof(double)));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    {
        Team team(2);
        MemoryWarmer w(team, {a, b}, sizeof(double), n);
        EXPECT_EQ(w.warmed(), 0);
        // The caller writes while the worker backs the same stretch.
        w.warm_up_to(n / 2);
        for (std::int64_t i = 0; i < n / 2; ++i) a[i] = static_cast<double>(i), b[i] = -static_cast<double>(i);
        ASSERT_TRUE(warmed_to(w, n / 2));
        w.warm_up_to(4 * n);  // capped at the length
        ASSERT_TRUE(warmed_to(w, n));
        EXPECT_EQ(w.warmed(), n);
    }
    // Read after the warmer is gone: the written half holds its values and the other half reads as
    // 0.0.
    bool kept = true;
    for (std::int64_t i = 0; i < n; ++i)
        kept = kept && a[i] == (i < n / 2 ? static_cast<double>(i) : 0.0) && b[i] == (i < n / 2 ? -static_cast<double>(i) : 0.0);
    EXPECT_TRUE(kept);
    platform::release_memory(a, n * sizeof(double));
    platform::release_memory(b, n * sizeof(double));
}

TEST(MemoryWarmer, OneThreadStartsNothing) {
    double a[16] = {};
    for (int threads : {0, 1}) {
        Team team(threads);
        MemoryWarmer w(team, {a}, sizeof(double), 16);
        w.warm_up_to(16);
        // Without a worker, warm_up_to backs nothing here, so warmed() stays 0.
        EXPECT_EQ(w.warmed(), 0);
    }
}
