// What a scientist reads first in the report's header: the run's total flux
// from each cumulative file, as an amount and as a daily rate, and the
// intervals whose best running-mean shift lies at the edge of the shift
// search (the sensor lag may then lie beyond it).
#pragma once

#include <cstddef>
#include <vector>

#include "report_tables.h"

namespace flux_report {

struct DeploymentTotal {
    double total;    // mmol m-2, NaN when the file does not give it
    double days;     // the record's duration, NaN when unknown
    double per_day;  // total / days, mmol m-2 d-1
    bool rebuilt;    // the last CUMFLUX overflowed; total carried on by COVAR
};

// The total of one cumulative file over a record of `record_rows` samples at
// `sample_rate_hz`: the last CUMFLUX, carried on by COVAR / rate over rows
// whose CUMFLUX is unreadable. Example at 16 Hz: a last row CUMFLUX of
// -2.5 over 1382400 rows (one day) gives total -2.5, days 1, per_day -2.5;
// with the last two rows' CUMFLUX as asterisks, their COVAR of 0.16 and 0.32
// add 0.03 to the CUMFLUX before them.
DeploymentTotal deployment_total(const CumulativeCurve& curve, long long record_rows, double sample_rate_hz);

// The shift time at the edge of the search, -trunc(2 rate) / rate seconds:
// -2.0 at 64 Hz and at 10 Hz, -14 / 7.3 = -1.918 at 7.3 Hz.
double shift_search_edge(double sample_rate_hz);

// Rows of the results table whose SRMIN, as printed to two decimals, is the
// edge of the search. Example at 64 Hz: SRMIN values -2.00, -1.98, 0.00 give
// the first row only.
std::vector<std::size_t> rows_at_shift_edge(const ResultsTable& table, double sample_rate_hz);

}  // namespace flux_report
