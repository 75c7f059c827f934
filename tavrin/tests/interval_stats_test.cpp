#include "interval_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace flux;

TEST(Direction, Quadrants) {
    const struct { double x, y, dir; } cases[] = {
        {1, 1, 45.0},    {1, -1, 135.0},   {-1, -1, 225.0}, {-1, 1, 315.0},  {0, -1, 180.0},
        {1, 0, 90.0},    {-1, 0, 270.0},   {0, 1, 0.0},     {1e-9, 1, 5.729577951308233e-08},
    };
    for (const auto& c : cases) EXPECT_NEAR(direction_degrees(c.x, c.y), c.dir, 1e-12) << c.x << "," << c.y;
    // Just past +x toward -y, and its mirror, to one decimal as the row shows them.
    EXPECT_NEAR(direction_degrees(1.0, -0.01), 90.57, 0.01);
    EXPECT_NEAR(direction_degrees(-1.0, 0.01), 270.57, 0.01);
    EXPECT_TRUE(std::isnan(direction_degrees(0.0, 0.0)));
    EXPECT_TRUE(std::isnan(direction_degrees(-0.0, 0.0)));
}

namespace {

IntervalSeries series_of(const std::vector<double>& x, double y, double z, double o2) {
    IntervalSeries s;
    size_interval_series(s, static_cast<std::int32_t>(x.size()));
    for (std::size_t k = 0; k < x.size(); ++k) {
        s.time[k] = 1.0 + static_cast<double>(k);
        s.x[k] = x[k];
        s.y[k] = y;
        s.z[k] = z;
        s.oxygen[k] = o2;
        s.speed[k] = std::sqrt(x[k] * x[k] + y * y);
    }
    return s;
}

}  // namespace

TEST(IntervalStats, SpeedSpreadIsAboutTheMeanVector) {
    // Samples alternating (3, 4) and (-3, 4) cm/s: every speed is 5 cm/s,
    // but the spread is taken about the magnitude of the mean vector, 4 cm/s.
    const IntervalStats s = interval_stats(series_of({0.03, -0.03, 0.03, -0.03}, 0.04, 0.0, 250.0), 4);
    EXPECT_EQ(s.interval_mean_time, 2.5);
    EXPECT_EQ(s.mean_x, 0.0);
    EXPECT_DOUBLE_EQ(s.mag, 0.04);
    EXPECT_EQ(s.dir, 0.0);
    EXPECT_NEAR(std::sqrt(s.var_speed) * 100.0, std::sqrt(4.0 / 3.0), 1e-12);
    EXPECT_EQ(s.var_z, 0.0);
    EXPECT_EQ(s.var_o2, 0.0);
}

TEST(IntervalStats, OnlyTheFirstNSamplesCountAndSumsKeepSampleOrder) {
    // 1e16 + 1 + 1 in sample order loses both ones; a pairwise or reversed
    // sum would keep them. The fourth sample lies beyond n and is ignored.
    IntervalSeries s = series_of({0.0, 0.0, 0.0, 0.0}, 0.0, 0.0, 0.0);
    const double o2[4] = {1e16, 1.0, 1.0, 1e9};
    for (std::size_t k = 0; k < 4; ++k) s.oxygen[k] = o2[k];
    const IntervalSums sums = interval_sums(s, 3);
    EXPECT_EQ(sums.oxygen, 1e16);
    EXPECT_EQ(sums.time, 6.0);
    const IntervalStats st = interval_stats(s, 3);
    EXPECT_EQ(st.mean_o2, 1e16 / 3.0);
    EXPECT_TRUE(std::isnan(st.dir));
    // Deviations about the mean, divisor n - 1.
    const double m = 1e16 / 3.0, d0 = 1e16 - m, d1 = 1.0 - m;
    EXPECT_EQ(st.var_o2, ((0.0 + d0 * d0) + d1 * d1 + d1 * d1) / 2.0);
}
