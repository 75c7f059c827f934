/*
 * Implements the per-interval quality tests and the time bookkeeping behind them. Covariance keeps
 * running means and a co-moment, one pair at a time. SteadyStateTest feeds each row into a
 * whole-interval Covariance and into one of six sub-interval ones, then compares the two results.
 * interval_spans turns mean times into [begin, end) spans and interval_at maps a sample time back
 * to its span. interval_flags combines each table row with the steady-state percents, scrubber
 * changes, long gaps and spans into one IntervalFlags per row.
 */
#include "interval_flags.h"

#include <algorithm>
#include <cmath>

#include "deployment_totals.h"

namespace flux_report {

void Covariance::add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    ++n_;
    // Running update: dx uses the old x mean while the co-moment term uses the new y mean, which
    // gives the exact co-moment. Example: pairs (1, 1) then (-1, -1) give co-moment 0 and then 2,
    // so the value is 2 / 1 = 2.
    const double dx = x - mean_x_;
    mean_x_ += dx / static_cast<double>(n_);
    mean_y_ += (y - mean_y_) / static_cast<double>(n_);
    co_moment_ += dx * (y - mean_y_);
}

double Covariance::value() const { return n_ < 2 ? NAN : co_moment_ / static_cast<double>(n_ - 1); }

SteadyStateTest::SteadyStateTest(long long rows) : rows_(rows) {}

void SteadyStateTest::add(double z_prime, double o2_prime) {
    if (rows_ <= 0) return;
    // Sub-interval from the row's position, seen_ * 6 / rows. Example: with 12 rows, rows 0-1 go
    // to part 0 and rows 10-11 to part 5. Rows beyond the expected count stay in the last part.
    const long long part = std::min<long long>(seen_ * STEADY_STATE_PARTS / rows_, STEADY_STATE_PARTS - 1);
    ++seen_;
    whole_.add(z_prime, o2_prime);
    parts_[part].add(z_prime, o2_prime);
}

double SteadyStateTest::percent() const {
    const double whole = whole_.value();
    double sum = 0.0;
    for (const Covariance& c : parts_) sum += c.value();
    // A sub-interval with fewer than two finite pairs is NaN, which makes the sum and so the
    // result NaN.
    if (!std::isfinite(whole) || !std::isfinite(sum) || whole == 0.0) return NAN;
    return 100.0 * std::fabs(sum / STEADY_STATE_PARTS - whole) / std::fabs(whole);
}

std::vector<TimeSpan> interval_spans(const std::vector<double>& t, int interval_seconds) {
    // Half an interval in hours: seconds / 3600 / 2, so 900 s gives 0.125 h.
    const double half = interval_seconds / 7200.0;
    std::vector<TimeSpan> spans(t.size(), TimeSpan{NAN, NAN});
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (!std::isfinite(t[k])) continue;
        double begin = t[k] - half, end = t[k] + half;
        // Neighbours cut the span only when they are finite and in increasing order, so an
        // out-of-order neighbour does not shrink or invert the span.
        if (k > 0 && std::isfinite(t[k - 1]) && t[k - 1] < t[k]) begin = std::max(begin, 0.5 * (t[k - 1] + t[k]));
        if (k + 1 < t.size() && std::isfinite(t[k + 1]) && t[k + 1] > t[k])
            end = std::min(end, 0.5 * (t[k] + t[k + 1]));
        spans[k] = {begin, end};
    }
    return spans;
}

long interval_at(const std::vector<TimeSpan>& spans, double t) {
    if (!std::isfinite(t)) return -1;
    // Spans are in time order, so a binary search finds the candidate.
    std::size_t lo = 0, hi = spans.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        // Finds the first span whose end lies after t. A span with a non-finite end is treated as
        // not before t, so the search stops there.
        if (std::isfinite(spans[mid].end) && spans[mid].end <= t) lo = mid + 1;
        else hi = mid;
    }
    // Accepted only if t lies inside that span. Otherwise every span is scanned in order, and the
    // first one holding t wins.
    if (lo < spans.size() && spans[lo].begin <= t && t < spans[lo].end) return static_cast<long>(lo);
    // Out of order times: look at every span.
    for (std::size_t k = 0; k < spans.size(); ++k)
        if (spans[k].begin <= t && t < spans[k].end) return static_cast<long>(k);
    return -1;
}

double SampleChanges::share() const {
    return samples > 0 ? static_cast<double>(filled + replaced) / static_cast<double>(samples) : NAN;
}

std::vector<IntervalFlags> interval_flags(const std::vector<IntervalRow>& rows, const FlagInputs& in) {
    std::vector<IntervalFlags> flags(rows.size());
    const double edge = shift_search_edge(in.sample_rate_hz);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        IntervalFlags& f = flags[k];
        const IntervalRow& r = rows[k];
        // The edge test below compares this shift and the search edge after rounding both to
        // hundredths. Example: -2.004 and -2.0 both round to -200 and count as at the edge.
        f.best_shift = in.release ? r.shift_run_max : r.shift_run_min;
        // Compared as printed: the shifts have two decimals.
        f.edge = std::isfinite(f.best_shift) && std::isfinite(edge) &&
                 std::round(f.best_shift * 100.0) == std::round(edge * 100.0);
        f.steady_state_percent = k < in.steady_state_percent.size() ? in.steady_state_percent[k] : NAN;
        // NaN compares false, so an unknown percent or share raises no flag.
        f.steady_state = f.steady_state_percent > STEADY_STATE_LIMIT_PERCENT;
        f.changed_share = k < in.changes.size() ? in.changes[k].share() : NAN;
        f.changed = f.changed_share > FILLED_SHARE_LIMIT;
        f.weak_current = std::isfinite(r.speed) && r.speed < WEAK_CURRENT_CM_S;
        if (in.long_gaps_known && k < in.spans.size()) {
            // Counting starts at 0 only when the gaps and spans are known; otherwise long_gaps
            // stays -1, meaning unknown.
            f.long_gaps = 0;
            const TimeSpan s = in.spans[k];
            for (const LongGap& g : in.long_gaps) {
                // The run starts after its start time and lasts its length.
                const double end = g.start_hours + g.seconds / 3600.0;
                // Any overlap counts: the run starts before the span ends and ends at or after the
                // span begins. The 9.9-10.4 h run overlaps [10.0, 10.25).
                if (g.start_hours < s.end && end >= s.begin) {
                    ++f.long_gaps;
                    f.long_gap_seconds += g.seconds;
                }
            }
            f.long_gap = f.long_gaps > 0;
        }
    }
    return flags;
}

}  // namespace flux_report
