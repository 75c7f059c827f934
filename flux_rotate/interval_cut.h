// The flux program's intervals, cut as it cuts them: samples taken in order
// by the start and end times of records 34 and 35 (place_in_time), counted
// into intervals of derive_interval's samples; a sample past the end time
// ends the cutting, and the last, incomplete interval is none.
//   n = 3, times 1 2 3 4 5 6 7, start 2 -> 1: none, 2 3 4: interval 0,
//   5 6 7: interval 1
#pragma once

#include <cstdint>
#include <vector>

#include "rotation.h"
#include "run_configuration.h"

namespace flux_rotate {

constexpr std::int64_t NO_INTERVAL = -1;

class IntervalCut {
public:
    IntervalCut(const flux::FluxSettings& settings, std::int32_t samples_per_interval)
        : settings_(settings), n_(samples_per_interval) {}
    // The interval (from 0) the next sample, of time t, joins, or NO_INTERVAL.
    // Whether that interval is complete shows only at the end: complete_intervals.
    std::int64_t place(double t);
    std::int64_t complete_intervals() const { return taken_ / n_; }

private:
    flux::FluxSettings settings_;
    std::int64_t n_;
    std::int64_t taken_ = 0;
    bool ended_ = false;
};

// The mean velocity of each interval, and its first and last sample time.
// Samples marked missing are left out of the means.
struct IntervalMean {
    Velocity sum;
    std::int64_t count = 0;
    double first_time = 0.0, last_time = 0.0;
    Velocity mean() const;
};

class IntervalMeans {
public:
    void add(std::int64_t interval, double t, const Velocity& v, bool missing);
    // The complete intervals' entries, the rest dropped.
    std::vector<IntervalMean> complete(std::int64_t intervals) const;

private:
    std::vector<IntervalMean> all_;
};

}  // namespace flux_rotate
