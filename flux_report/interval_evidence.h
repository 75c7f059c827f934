// The evidence behind the per-interval flags, read from the run's files a
// block at a time (a day at 64 Hz is millions of rows; no file is held whole):
//   cumfluxSHIFT.out  ZPRIME and O2PRIME of each interval, for the
//                     steady-state test. An interval has one row per sample
//                     less its lag: n - round(-SRMIN x rate) rows.
//   raw and cleaned   side by side, sample by sample: an X of -99.0 in the
//   series            raw series was filled; a value that differs beyond the
//                     cleaned field's last decimal was replaced.
//   WARNING_LOG.DAT   the missing runs longer than allowed.
// Each returns what it could read and says why, when it could not.
#pragma once

#include <string>
#include <vector>

#include "interval_flags.h"

namespace flux_report {

struct SteadyStateEvidence {
    std::vector<double> percent;  // per interval; NaN where not known
    std::string problem;          // why some or all are not known; empty when all read
};

// rows_per_interval[k] < 0 stops the reading there (the rows that follow
// cannot be placed).
SteadyStateEvidence read_steady_state(const std::string& shift_file_name,
                                      const std::vector<long long>& rows_per_interval);

// The rows of cumfluxSHIFT.out per interval: samples - round(-SRMIN x rate),
// -1 where SRMIN is not known. Example at 64 Hz, 57600 samples: SRMIN -0.50
// gives 57568, -2.00 gives 57472.
std::vector<long long> shift_rows_per_interval(const std::vector<IntervalRow>& rows, long long samples,
                                               double sample_rate_hz);

struct ChangeEvidence {
    std::vector<SampleChanges> per_interval;  // empty when not known
    std::string problem;                      // why not known (a file missing, ...)
};

// Samples outside every span are not counted.
ChangeEvidence read_sample_changes(const std::string& raw_name, const std::string& cleaned_name,
                                   const std::vector<TimeSpan>& spans);

struct LongGapEvidence {
    bool known = false;
    std::vector<LongGap> gaps;
    std::string problem;
};

LongGapEvidence read_long_gaps(const std::string& warning_log_name);

}  // namespace flux_report
