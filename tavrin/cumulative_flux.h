// The two cumulative flux files: one row per velocity sample with the product
// of the running-mean fluctuations and a run-long cumulative sum of the
// products divided by the sample rate.
//   cumflux.out       pairs velocity sample i with O2 sample i (lag 0)
//   cumfluxSHIFT.out  pairs velocity sample i with O2 sample i + k, k the
//                     lag of the interval's smallest running-mean flux
// Row layout 1X,F12.8 five times: TIME, CUMFLUX, COVAR, ZPRIME, O2PRIME.
// Example at 2 Hz, z' = (0.1, 0.2), O2' = (3, 4), total 0 before:
//   lag 0 gives p = 0.3 and 0.8, totals 0.15 and 0.55 (two rows);
//   lag 1 gives p = 0.1 * 4 = 0.4, total 0.2 (one row, the time of sample 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rate_division.h"
#include "ordered_blocks.h"
#include "team.h"
#include "text_records.h"

namespace flux {

struct CumulativeFile {
    // Rows are rendered on the team (ordered_blocks.h has the rules); a team
    // of one thread renders each row straight into the file. Room for the
    // totals of an interval of n samples is taken here, before the file is opened.
    CumulativeFile(Team& team, std::int32_t n);

    OutputFile* file = nullptr;
    double cumulative_flux = 0.0;  // never reset: runs across intervals
    Team& team;
    std::vector<double> totals;  // the interval's running totals, with more than one thread
    OrderedBlocks rendering;     // the rows' text by blocks
};

void write_cumulative_heading(OutputFile* file);

constexpr std::size_t CUMULATIVE_ROW_WIDTH = 65;
// One row's 65 bytes, without the line end, as the layout above writes them:
//   (1.0, 0.15, 0.3, 0.1, 3.0) -> "   1.00000000   0.15000000   0.30000000   0.10000000   3.00000000"
void render_cumulative_row(char* row, double t, double total, double p, double z_prime, double o2_prime);

// Rows i = 1..n-lag of one interval of n samples, from the running-mean
// fluctuations z' and O2' (estimate_fluxes leaves them in its workspace), each
// product divided by the rate and extending the run-long total. The same
// bytes whatever the team.
void write_cumulative_rows(CumulativeFile& cum, const double* time, const double* z_prime, const double* o2_prime,
                           std::int32_t n, const RateDivider& divider, std::int32_t lag);

}  // namespace flux
