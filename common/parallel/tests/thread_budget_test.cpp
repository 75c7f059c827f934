/*
 * Checks the budget rule three ways. First, thread_budget_from against a table of values with a
 * machine count of 8. Second, thread_budget reading FLUX_THREADS and falling back to
 * usable_processors once it is unset. Third, that the fallback follows a narrowed affinity mask.
 */
#include "thread_budget.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sched.h>

#include "platform.h"

using namespace flux;

namespace {

TEST(ThreadBudget, WholeNumbersFromOneElseTheMachines) {
    const struct {
        const char* value;
        unsigned budget;
    } cases[] = {{"1", 1}, {"2", 2}, {"16", 16}, {"", 8}, {"0", 8}, {"-2", 8}, {"two", 8}, {"3x", 8}, {" 1", 8},
                 {"1234567", 8}};
    // Anything but plain digits worth at least 1 gives the machine's 8. "1234567" is refused on
    // its seven digits before any parsing.
    for (const auto& c : cases) EXPECT_EQ(thread_budget_from(c.value, 8), c.budget) << '"' << c.value << '"';
}

TEST(ThreadBudget, ReadsTheEnvironment) {
    ASSERT_EQ(setenv("FLUX_THREADS", "1", 1), 0);
    EXPECT_EQ(platform::environment_value("FLUX_THREADS"), "1");
    EXPECT_EQ(thread_budget(), 1u);
    ASSERT_EQ(unsetenv("FLUX_THREADS"), 0);
    EXPECT_EQ(platform::environment_value("FLUX_THREADS"), "");
    EXPECT_EQ(thread_budget(), platform::usable_processors());
}

// The default follows the affinity mask, not the machine's processor count.
TEST(ThreadBudget, DefaultIsTheProcessorsOfTheAffinityMask) {
    cpu_set_t old;
    ASSERT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &old)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned narrowed = thread_budget();
    // Restored before the checks, so a failed expectation still leaves the process on its old
    // processors.
    ASSERT_EQ(sched_setaffinity(0, sizeof old, &old), 0);
    EXPECT_EQ(narrowed, 1u);
    EXPECT_EQ(platform::usable_processors(), static_cast<unsigned>(CPU_COUNT(&old)));
}

}  // namespace
