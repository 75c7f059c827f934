// The flux to publish: the deployment's running-mean flux at the best shift,
// sign-aware. The results table's best shift (SRMIN) and cumfluxSHIFT.out
// follow RUNMIN, the smallest flux over the shifts, which is right for uptake
// only; when most intervals release oxygen (RUNMAX > 0 and |RUNMAX| >
// |RUNMIN|), the largest flux and its shift (RUNMAX, SRMAX) are the best.
#pragma once

#include <cstddef>
#include <vector>

#include "report_tables.h"

namespace flux_report {

struct MeanAndError {
    double mean;            // NaN when n = 0
    double standard_error;  // NaN when n < 2
    long n;
};
// Mean of the finite values and its standard error (sample standard
// deviation over sqrt(n)).
MeanAndError mean_and_error(const std::vector<double>& values);

// Median of the finite values; NaN when there is none.
double median_of(std::vector<double> values);

// An interval is a release when RUNMAX > 0 and |RUNMAX| > |RUNMIN|
// (both finite). Examples: (-16, 3) no; (-2, 25) yes; (1, 4) yes; (-5, NaN) no.
bool interval_is_release(const IntervalRow& row);

// True when more than half of the intervals with finite RUNMIN and RUNMAX
// are releases: the headline then takes RUNMAX, LINMAX and SRMAX.
bool deployment_is_release(const std::vector<IntervalRow>& rows);

struct Headline {
    bool release = false;     // RUNMAX side (else RUNMIN side)
    MeanAndError running;     // RUNMIN or RUNMAX over the intervals
    double best_shift;        // median of SRMIN or SRMAX, seconds (NaN when none)
    MeanAndError other;       // the other side (RUNMAX when uptake), shown beside it
    MeanAndError linear;      // LINMIN or LINMAX by the same rule
};

// The headline over the rows selected by `use` (all rows when empty).
// Example: RUNMIN -20, -18, -22 and RUNMAX 1, 2, 3 (uptake) give
// running = -20 +- 1.15 (n 3), other = 2 +- 0.58.
Headline headline_of(const std::vector<IntervalRow>& rows, const std::vector<bool>& use = {});

}  // namespace flux_report
