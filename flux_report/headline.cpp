/*
 * Works out the flux to publish from the rows of the results table. It first decides by majority
 * vote over all rows whether the deployment releases or takes up oxygen. It then gathers that
 * side's running-mean, other-side, linear and shift values from the selected rows and summarises
 * them. mean_and_error and median_of both drop non-finite values before counting, so a NaN in one
 * column lowers only that column's n. headline_of calls deployment_is_release on every row, so the
 * chosen side does not depend on `use`.
 */
#include "headline.h"

#include <algorithm>
#include <cmath>

namespace flux_report {

MeanAndError mean_and_error(const std::vector<double>& values) {
    // Starts with both results NaN and n 0, so an input with no finite value comes back unchanged.
    MeanAndError r{NAN, NAN, 0};
    double sum = 0.0;
    for (double v : values)
        if (std::isfinite(v)) {
            sum += v;
            ++r.n;
        }
    if (r.n == 0) return r;
    r.mean = sum / static_cast<double>(r.n);
    // A single finite value gives a mean but no spread, so the standard error stays NaN.
    if (r.n < 2) return r;
    double squares = 0.0;
    for (double v : values)
        if (std::isfinite(v)) squares += (v - r.mean) * (v - r.mean);
    // Sample standard deviation (divided by n - 1) over sqrt(n). Example: -20, -18, -22 have mean
    // -20 and squares 8, so the deviation is 2 and the error is 2 / sqrt(3), about 1.15.
    r.standard_error = std::sqrt(squares / static_cast<double>(r.n - 1)) / std::sqrt(static_cast<double>(r.n));
    return r;
}

double median_of(std::vector<double> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
                 values.end());
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t h = values.size() / 2;
    // An odd count takes the middle value, an even count averages the two middle ones. Example:
    // sorted 1, 2, 5, 9 gives h 2 and (2 + 5) / 2 = 3.5.
    return values.size() % 2 ? values[h] : 0.5 * (values[h - 1] + values[h]);
}

bool interval_is_release(const IntervalRow& row) {
    return std::isfinite(row.run_min) && std::isfinite(row.run_max) && row.run_max > 0.0 &&
           std::fabs(row.run_max) > std::fabs(row.run_min);
}

bool deployment_is_release(const std::vector<IntervalRow>& rows) {
    long judged = 0, releases = 0;
    for (const IntervalRow& r : rows) {
        if (!std::isfinite(r.run_min) || !std::isfinite(r.run_max)) continue;
        ++judged;
        if (interval_is_release(r)) ++releases;
    }
    // Needs a strict majority of the judged intervals. A tie, or no interval with both values
    // finite (0 > 0 is false), counts as uptake.
    return 2 * releases > judged;
}

Headline headline_of(const std::vector<IntervalRow>& rows, const std::vector<bool>& use) {
    Headline h{};
    h.release = deployment_is_release(rows);
    std::vector<double> running, other, linear, shifts;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // An empty `use` keeps every row. A non-empty one keeps only rows marked true, and drops
        // every row past its end.
        if (!use.empty() && (i >= use.size() || !use[i])) continue;
        const IntervalRow& r = rows[i];
        running.push_back(h.release ? r.run_max : r.run_min);
        other.push_back(h.release ? r.run_min : r.run_max);
        linear.push_back(h.release ? r.lin_max : r.lin_min);
        shifts.push_back(h.release ? r.shift_run_max : r.shift_run_min);
    }
    h.running = mean_and_error(running);
    h.other = mean_and_error(other);
    h.linear = mean_and_error(linear);
    h.best_shift = median_of(shifts);
    return h;
}

}  // namespace flux_report
