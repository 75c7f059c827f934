// Quality flags of each interval, each from one test with a default
// threshold (the README gives the references):
//   edge          the best shift lies at the edge of the shift search
//   steady state  Foken and Wichura (1996): the whole interval's covariance
//                 of ZPRIME and O2PRIME against the mean covariance of its
//                 six sub-intervals (each about its own means) differs by
//                 more than 30 %
//   filled        more than 5 % of the interval's samples were filled or
//                 replaced by scrubber
//   long gap      a missing run longer than allowed (WARNING_LOG.DAT) lies
//                 in the interval
//   weak current  MAG below 1.0 cm/s
// A test whose input is missing is unknown, never raised.
#pragma once

#include <cstddef>
#include <vector>

#include "report_tables.h"

namespace flux_report {

constexpr int STEADY_STATE_PARTS = 6;
constexpr double STEADY_STATE_LIMIT_PERCENT = 30.0;
constexpr double FILLED_SHARE_LIMIT = 0.05;
constexpr double WEAK_CURRENT_CM_S = 1.0;

// Covariance of pairs fed one at a time, about their own means (divided by
// n - 1); NaN below two pairs. Non-finite pairs are left out.
class Covariance {
public:
    void add(double x, double y);
    double value() const;

private:
    long long n_ = 0;
    double mean_x_ = 0.0, mean_y_ = 0.0, co_moment_ = 0.0;
};

// The steady-state test of one interval of `rows` rows, fed in order: row i
// belongs to sub-interval i * 6 / rows. percent() is
// 100 |mean of the six covariances - whole covariance| / |whole covariance|,
// NaN when a covariance is missing or the whole one is 0.
// Example: z' = o' = (1, -1) repeated gives 0 %; a trend in both halves of
// the interval that sub-intervals remove gives far above 30 %.
class SteadyStateTest {
public:
    explicit SteadyStateTest(long long rows);
    void add(double z_prime, double o2_prime);
    double percent() const;

private:
    long long rows_, seen_ = 0;
    Covariance whole_;
    Covariance parts_[STEADY_STATE_PARTS];
};

// The time span [begin, end) in hours of each interval from the mean times:
// half an interval either side, cut at the midpoints between neighbours.
// Example: times 10.125, 10.375 at 900 s give [10.0, 10.25), [10.25, 10.5).
struct TimeSpan {
    double begin, end;
};
std::vector<TimeSpan> interval_spans(const std::vector<double>& mean_times, int interval_seconds);

// The interval whose span holds time t, or -1.
long interval_at(const std::vector<TimeSpan>& spans, double t);

// What scrubber did to an interval's samples; samples 0 when not known.
struct SampleChanges {
    long long samples = 0;
    long long filled = 0;    // X was the missing marker
    long long replaced = 0;  // a value was changed (a spike)
    double share() const;    // (filled + replaced) / samples, NaN when samples is 0
};

// A run longer than allowed, from WARNING_LOG.DAT.
struct LongGap {
    double start_hours;
    double seconds;
};

struct IntervalFlags {
    double best_shift = 0.0;            // seconds, of the headline's side
    bool edge = false;
    double steady_state_percent = 0.0;  // NaN when not known
    bool steady_state = false;
    double changed_share = 0.0;         // NaN when not known
    bool changed = false;
    long long_gaps = -1;                // -1 when not known
    double long_gap_seconds = 0.0;
    bool long_gap = false;
    bool weak_current = false;
    bool passes() const { return !edge && !steady_state && !changed && !long_gap && !weak_current; }
};

struct FlagInputs {
    double sample_rate_hz = 0.0;
    bool release = false;                       // the headline's side: SRMAX, else SRMIN
    std::vector<double> steady_state_percent;   // per interval, empty when not known
    std::vector<SampleChanges> changes;         // per interval, empty when not known
    bool long_gaps_known = false;
    std::vector<LongGap> long_gaps;
    std::vector<TimeSpan> spans;                // per interval, for the long gaps
};

// The flags of every row of the table.
std::vector<IntervalFlags> interval_flags(const std::vector<IntervalRow>& rows, const FlagInputs& in);

}  // namespace flux_report
