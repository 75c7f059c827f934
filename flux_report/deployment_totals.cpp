/*
 * Works out the header figures of the report. deployment_total carries a cumulative file's last
 * CUMFLUX forward with COVAR / rate and spreads it over the record's days. shift_search_edge and
 * rows_at_shift_edge find the results rows whose SRMIN, rounded as printed, equals the edge of the
 * shift search.
 */
#include "deployment_totals.h"

#include <cmath>
#include <limits>

#include "time_units.h"

namespace flux_report {

namespace {
constexpr double NO_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double SHIFT_RANGE_SECONDS = 2.0;
}  // namespace

DeploymentTotal deployment_total(const CumulativeCurve& curve, long long record_rows, double sample_rate_hz) {
    // Every figure starts as NaN, and rebuilt as false. A rate that is zero, negative or NaN
    // returns them unchanged, since !(x > 0) is also true for NaN.
    DeploymentTotal t{NO_VALUE, NO_VALUE, NO_VALUE, false};
    if (!(sample_rate_hz > 0.0)) return t;
    t.total = curve.last_cumulative;
    if (curve.rows_after_last_cumulative > 0) {
        // The file's own running total adds COVAR / rate row by row.
        t.total = (std::isnan(curve.last_cumulative) ? 0.0 : curve.last_cumulative) +
                  curve.covar_after_last_cumulative / sample_rate_hz;
        t.rebuilt = true;
    }
    // A count of zero or less leaves days and per_day as NaN. A NaN total also gives a NaN
    // per_day.
    if (record_rows > 0) {
        t.days = static_cast<double>(record_rows) / sample_rate_hz / flux::SECONDS_PER_DAY;
        t.per_day = t.total / t.days;
    }
    return t;
}

double shift_search_edge(double sample_rate_hz) {
    if (!(sample_rate_hz > 0.0)) return NO_VALUE;
    return -(std::trunc(SHIFT_RANGE_SECONDS * sample_rate_hz) / sample_rate_hz);
}

std::vector<std::size_t> rows_at_shift_edge(const ResultsTable& table, double sample_rate_hz) {
    std::vector<std::size_t> rows;
    const double edge = shift_search_edge(sample_rate_hz);
    if (std::isnan(edge)) return rows;
    // Compared as printed: SRMIN has two decimals.
    const double printed_edge = std::round(edge * 100.0);
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const double srmin = table.rows[i].shift_run_min;
        // SRMIN values that are NaN or infinite never match the edge.
        if (std::isfinite(srmin) && std::round(srmin * 100.0) == printed_edge) rows.push_back(i);
    }
    return rows;
}

}  // namespace flux_report
