// Interval statistics: the sums, means, magnitude and direction of the mean
// horizontal current, and the deviation sums and variances behind the
// standard deviations of the results row (whose square roots are taken where
// the row is formed, so a NaN variance fails there, after the interval's
// cumulative rows are written).
#pragma once

#include <cstdint>

#include "interval_series.h"

namespace flux {

// Sums of the interval's samples, each in ascending sample order from 0.0.
struct IntervalSums {
    double time = 0.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double oxygen = 0.0;
};

struct IntervalStats {
    double interval_mean_time = 0.0;  // hours
    double mean_x = 0.0, mean_y = 0.0, mean_z = 0.0;  // m/s
    double mean_o2 = 0.0;                              // uM
    double mag = 0.0;  // m/s, length of the mean horizontal vector
    double dir = 0.0;  // degrees from +y toward +x, 0 up to 360; NaN when the mean is (0, 0)
    // Deviation sums, then variances (divisor N - 1).
    double sum_dz2 = 0.0, sum_dspeed2 = 0.0, sum_do2 = 0.0;
    double var_z = 0.0, var_speed = 0.0, var_o2 = 0.0;
};

// All statistics of the first n samples of the series: sums, means,
// magnitude, direction, then the deviation sums (z, speed about mag, O2) and
// the variances. Example: x alternating 0.03 and -0.03, y 0.04 -> mean_x 0,
// mag 0.04, dir 0, and speed deviations of 0.01 each.
IntervalStats interval_stats(const IntervalSeries& series, std::int32_t n);

// Sums of the first n samples.
IntervalSums interval_sums(const IntervalSeries& series, std::int32_t n);

// Means from the sums, magnitude and direction; deviations left at zero.
void form_interval_means(const IntervalSums& sums, std::int32_t n, IntervalStats& stats);

// Direction of the vector (mean_x, mean_y), measured from +y toward +x.
// Examples: (1, 1) -> 45, (1, -1) -> 135, (-1, -1) -> 225, (-1, 1) -> 315,
// (1, 0) -> 90, (0, -1) -> 180, (0, 0) -> NaN.
double direction_degrees(double mean_x, double mean_y);

}  // namespace flux
