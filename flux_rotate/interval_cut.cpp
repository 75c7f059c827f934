/*
 * Assigns samples to fixed-size intervals and sums their velocities per interval.
 * IntervalCut::place asks place_in_time whether each time is skipped, taken or ends the run, and
 * numbers the taken samples by integer division of a running count. IntervalMeans::add grows its
 * table to the returned index and sums the velocities not marked missing. complete then trims the
 * table to the complete intervals.
 */
#include "interval_cut.h"

#include <algorithm>

#include "interval_settings.h"

namespace flux_rotate {

std::int64_t IntervalCut::place(double t) {
    if (ended_) return NO_INTERVAL;
    switch (flux::place_in_time(settings_, t)) {
        case flux::SampleTime::skipped:
            return NO_INTERVAL;
        case flux::SampleTime::ends_run:
            ended_ = true;
            return NO_INTERVAL;
        case flux::SampleTime::taken:
            break;
    }
    // The post-increment numbers samples from 0. With n_ 3, the first three taken samples give
    // 0/3, 1/3 and 2/3, all interval 0, and the fourth gives 1.
    return taken_++ / n_;
}

Velocity IntervalMean::mean() const {
    if (count == 0) return {};
    const auto c = static_cast<double>(count);
    return {sum.u / c, sum.v / c, sum.w / c};
}

void IntervalMeans::add(std::int64_t interval, double t, const Velocity& v, bool missing) {
    if (interval == NO_INTERVAL) return;
    const auto k = static_cast<std::size_t>(interval);
    if (all_.size() <= k) {
        all_.resize(k + 1);
        all_[k].first_time = t;
    }
    IntervalMean& m = all_[k];
    m.last_time = t;
    if (missing) return;
    m.sum.u += v.u;
    m.sum.v += v.v;
    m.sum.w += v.w;
    ++m.count;
}

std::vector<IntervalMean> IntervalMeans::complete(std::int64_t intervals) const {
    const auto n = std::min(all_.size(), static_cast<std::size_t>(intervals));
    return {all_.begin(), all_.begin() + static_cast<std::ptrdiff_t>(n)};
}

}  // namespace flux_rotate
