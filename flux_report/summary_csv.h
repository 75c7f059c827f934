// flux_summary.csv, the report's figures for scripts: a heading line, two
// deployment rows (all intervals; those passing every flag) and one row per
// interval with its flags. Columns (empty where a value is not known):
//   record             deployment, deployment_passing or interval
//   time_h             interval mean time, hours
//   side               uptake (RUNMIN, SRMIN) or release (RUNMAX, SRMAX)
//   flux_running       running-mean flux at the best shift, mmol m-2 d-1
//                      (the mean over the intervals in deployment rows)
//   flux_running_se    its standard error (deployment rows)
//   best_shift_s       the best shift (the median in deployment rows)
//   flux_linear        LINMIN or LINMAX by the same side
//   flux_other_side    RUNMAX when uptake, RUNMIN when release
//   intervals          intervals with a finite flux (deployment rows)
//   mag_cm_s, steady_state_pct, changed_pct, long_gaps
//   flag_edge, flag_steady_state, flag_changed, flag_long_gap,
//   flag_weak_current, passes_all   1 or 0
// Lines end in LF; numbers have a point and no thousands separator.
#pragma once

#include <string>
#include <vector>

#include "headline.h"
#include "interval_flags.h"

namespace flux_report {

std::string summary_csv(const std::vector<IntervalRow>& rows, const std::vector<IntervalFlags>& flags);

// The intervals that pass every flag.
std::vector<bool> passing_intervals(const std::vector<IntervalFlags>& flags);

}  // namespace flux_report
