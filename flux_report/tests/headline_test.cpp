// The flux to publish: which side, the mean and its error, the median shift.
#include "headline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace flux_report;

namespace {

// Fills only the fields the headline reads; the time is fixed, and LINMIN and LINMAX stay NaN
// unless given, so in most cases the linear figure is not known.
IntervalRow row(double run_min, double run_max, double srmin, double srmax, double lin_min = NAN,
                double lin_max = NAN) {
    IntervalRow r{};
    r.time = 10.0;
    r.run_min = run_min;
    r.run_max = run_max;
    r.shift_run_min = srmin;
    r.shift_run_max = srmax;
    r.lin_min = lin_min;
    r.lin_max = lin_max;
    return r;
}

// One deployment and what headline_of must make of it: the side, the running mean with its
// standard error and count, the median shift, and the mean of the side not taken.
struct Case {
    const char* name;
    std::vector<IntervalRow> rows;
    bool release;
    double mean, standard_error;
    long n;
    double best_shift;
    double other_mean;
};

}  // namespace

TEST(Headline, TakesTheSideMostIntervalsAreOn) {
    const Case cases[] = {
        {"uptake", {row(-20, 1, -0.5, -1.2), row(-18, 2, -0.5, -1.0), row(-22, 3, -0.6, -0.1)},
         false, -20.0, 2.0 / std::sqrt(3.0), 3, -0.5, 2.0},
        {"release", {row(-2, 24, -1.9, -0.75), row(-3, 26, -0.1, -0.75), row(-1, 25, -2.0, -0.81)},
         true, 25.0, 1.0 / std::sqrt(3.0), 3, -0.75, -2.0},
        // Two releases of three: release; the uptake interval's RUNMAX counts too.
        {"mixed", {row(-2, 24, -1.9, -0.5), row(-30, 4, -0.5, -0.2), row(-1, 26, -2.0, -0.6)},
         true, 18.0, std::sqrt(148.0 / 3.0), 3, -0.5, -11.0},
        // One release, one uptake: not most, so uptake.
        {"tie", {row(-2, 24, -1.9, -0.5), row(-30, 4, -0.5, -0.2)}, false, -16.0, 14.0, 2, -1.2, 14.0},
        // A NaN row judges nothing and is left out of the mean.
        {"NaN rows", {row(NAN, NAN, NAN, NAN), row(-10, 1, -0.25, -1), row(-12, 2, -0.75, -1), row(NAN, 3, NAN, -1)},
         false, -11.0, 1.0, 2, -0.5, 2.0},
        {"one interval", {row(-5, 1, -0.5, -1)}, false, -5.0, NAN, 1, -0.5, 1.0},
        {"no finite row", {row(NAN, NAN, NAN, NAN)}, false, NAN, NAN, 0, NAN, NAN},
    };
    // Worked for "mixed": RUNMAX 24, 4 and 26 give a mean of 18 and squared deviations 36 + 196 +
    // 64 = 296, so the standard error is sqrt(296 / 2 / 3); the SRMAX median of -0.5, -0.2 and
    // -0.6 is -0.5, and the RUNMIN mean is -11. In "NaN rows" the other side's 2.0 is (1 + 2 + 3)
    // / 3, so a row with only RUNMAX finite still counts there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Headline h = headline_of(c.rows);
        EXPECT_EQ(h.release, c.release);
        EXPECT_EQ(h.running.n, c.n);
        if (std::isnan(c.mean)) EXPECT_TRUE(std::isnan(h.running.mean));
        else EXPECT_NEAR(h.running.mean, c.mean, 1e-9);
        if (std::isnan(c.standard_error)) EXPECT_TRUE(std::isnan(h.running.standard_error));
        else EXPECT_NEAR(h.running.standard_error, c.standard_error, 1e-9);
        if (std::isnan(c.best_shift)) EXPECT_TRUE(std::isnan(h.best_shift));
        else EXPECT_NEAR(h.best_shift, c.best_shift, 1e-12);
        if (std::isnan(c.other_mean)) EXPECT_TRUE(std::isnan(h.other.mean));
        else EXPECT_NEAR(h.other.mean, c.other_mean, 1e-9);
    }
}

// The cases pin the rule: RUNMAX must be positive and larger in magnitude than RUNMIN, and a NaN
// RUNMAX makes the interval not a release.
TEST(Headline, ReleaseOfOneIntervalNeedsAPositiveLargerRunmax) {
    EXPECT_FALSE(interval_is_release(row(-16, 3, 0, 0)));
    EXPECT_TRUE(interval_is_release(row(-2, 25, 0, 0)));
    EXPECT_TRUE(interval_is_release(row(1, 4, 0, 0)));     // both positive
    EXPECT_FALSE(interval_is_release(row(-5, -1, 0, 0)));  // |RUNMAX| smaller and negative
    EXPECT_FALSE(interval_is_release(row(-5, 5, 0, 0)));   // equal magnitudes: not more
    EXPECT_FALSE(interval_is_release(row(-5, NAN, 0, 0)));
}

TEST(Headline, LinearFigureAndSelectionFollowTheSameSide) {
    std::vector<IntervalRow> rows = {row(-2, 24, -1.9, -0.5, -3, 20), row(-3, 26, -0.1, -0.7, -4, 22),
                                     row(-1, 28, -2.0, -0.9, -5, 30)};
    const Headline all = headline_of(rows);
    ASSERT_TRUE(all.release);
    EXPECT_NEAR(all.linear.mean, 24.0, 1e-9);
    // The selection keeps the deployment's side even when the kept rows alone would not decide it.
    const Headline some = headline_of(rows, {false, true, false});
    EXPECT_TRUE(some.release);
    EXPECT_EQ(some.running.n, 1);
    EXPECT_NEAR(some.running.mean, 26.0, 1e-12);
    EXPECT_NEAR(some.best_shift, -0.7, 1e-12);
}

// Only finite values count: {1, 2, 3} gives 2, {1, 2, 3, 4} averages its middle pair to 2.5, and
// nothing finite gives NaN.
TEST(MedianOf, SkipsNonFiniteValues) {
    EXPECT_DOUBLE_EQ(median_of({3, NAN, 1, 2}), 2.0);
    EXPECT_DOUBLE_EQ(median_of({4, 1, INFINITY, 2, 3}), 2.5);
    EXPECT_TRUE(std::isnan(median_of({NAN})));
}
