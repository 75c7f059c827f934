/*
 * Computes one interval's statistics in three passes that must run in this order: sums in
 * ascending sample order, then means, the mean-vector magnitude and direction from those sums,
 * then deviation sums and variances, which read the means.
 */
#include "interval_stats.h"

#include <limits>

#include "text_records.h"

namespace flux {

double direction_degrees(double mean_x, double mean_y) {
    // A zero mean vector has no direction; the run goes on with NaN.
    if (mean_x == 0.0 && mean_y == 0.0) return std::numeric_limits<double>::quiet_NaN();
    // Pi is taken as acos(-1).
    const double pi = checked_acos(-1.0);
    double d = checked_atan(mean_x / mean_y) / pi * 180.0;
    // The angle runs from +y toward +x, kept in [0, 360): x = -1, y = 1 gives -45 + 360 = 315; x =
    // 1, y = -1 gives -45 + 180 = 135; y = 0 gives 90 or 270 by the sign of x.
    if (mean_y > 0.0) return mean_x >= 0.0 ? d : d + 360.0;
    if (mean_y < 0.0) return d + 180.0;
    return mean_x > 0.0 ? 90.0 : 270.0;
}

IntervalSums interval_sums(const IntervalSeries& series, std::int32_t n) {
    IntervalSums sums;
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
        sums.x = sums.x + series.x[k];
        sums.y = sums.y + series.y[k];
        sums.z = sums.z + series.z[k];
        sums.time = sums.time + series.time[k];
        sums.oxygen = sums.oxygen + series.oxygen[k];
    }
    return sums;
}

void form_interval_means(const IntervalSums& sums, std::int32_t n, IntervalStats& s) {
    const double count = static_cast<double>(n);
    // The reset zeroes the deviation sums that form_variances adds into.
    s = IntervalStats{};
    s.interval_mean_time = sums.time / count;
    s.mean_x = sums.x / count;
    s.mean_y = sums.y / count;
    s.mean_z = sums.z / count;
    s.mean_o2 = sums.oxygen / count;
    // Speed deviations are taken from this magnitude of the mean vector, not from a mean of the
    // per-sample speeds.
    s.mag = checked_sqrt(s.mean_x * s.mean_x + s.mean_y * s.mean_y);
    s.dir = direction_degrees(s.mean_x, s.mean_y);
}

namespace {

// Deviation sums in ascending sample order, then the variances.
void form_variances(const IntervalSeries& series, std::int32_t n, IntervalStats& s) {
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
        const double dz = series.z[k] - s.mean_z;
        const double ds = series.speed[k] - s.mag;
        const double d_o = series.oxygen[k] - s.mean_o2;
        s.sum_dz2 = s.sum_dz2 + dz * dz;
        s.sum_dspeed2 = s.sum_dspeed2 + ds * ds;
        s.sum_do2 = s.sum_do2 + d_o * d_o;
    }
    // n - 1 gives the sample variance.
    const double divisor = static_cast<double>(n) - 1.0;
    s.var_z = s.sum_dz2 / divisor;
    s.var_speed = s.sum_dspeed2 / divisor;
    s.var_o2 = s.sum_do2 / divisor;
}

}  // namespace

IntervalStats interval_stats(const IntervalSeries& series, std::int32_t n) {
    IntervalStats s;
    form_interval_means(interval_sums(series, n), n, s);
    form_variances(series, n, s);
    return s;
}

}  // namespace flux
