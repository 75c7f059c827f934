/*
 * Checks that a thread budget is taken from a value only when it is a plain whole number from one
 * up, with no blanks or trailing characters, and otherwise falls back to the machine count given;
 * thread_budget follows FLUX_THREADS while it is set and the hardware thread count once it is
 * unset.
 */
#include "thread_budget.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform.h"

using namespace flux;

namespace {

TEST(ThreadBudget, WholeNumbersFromOneElseTheMachines) {
    const struct {
        const char* value;
        unsigned budget;
    } cases[] = {{"1", 1}, {"2", 2}, {"16", 16}, {"", 8}, {"0", 8}, {"-2", 8}, {"two", 8}, {"3x", 8}, {" 1", 8},
                 {"1234567", 8}};
    for (const auto& c : cases) EXPECT_EQ(thread_budget_from(c.value, 8), c.budget) << '"' << c.value << '"';
}

TEST(ThreadBudget, ReadsTheEnvironment) {
    ASSERT_EQ(setenv("FLUX_THREADS", "1", 1), 0);
    EXPECT_EQ(platform::environment_value("FLUX_THREADS"), "1");
    EXPECT_EQ(thread_budget(), 1u);
    ASSERT_EQ(unsetenv("FLUX_THREADS"), 0);
    EXPECT_EQ(platform::environment_value("FLUX_THREADS"), "");
    EXPECT_EQ(thread_budget(), platform::hardware_threads());
}

}  // namespace
