// The figures of one deployment, read from the report's flux_summary.csv
// (columns by their heading names, so added columns do no harm):
//   the "deployment" row    -> side, flux, its standard error, the lag, intervals
//   the "interval" rows     -> how many there are and how many pass every flag
// Texts are kept as the report wrote them, so no digit changes on the way.
#pragma once

#include <optional>
#include <string>

namespace flux_batch {

struct DeploymentFigures {
    std::string side;              // uptake or release
    std::string flux;              // flux_running, mmol m-2 d-1
    std::string standard_error;    // flux_running_se
    std::string lag_s;             // best_shift_s (the median over the intervals)
    std::string intervals;         // intervals with a finite flux
    long interval_rows = 0;        // interval rows
    long passing_rows = 0;         // of them, passes_all = 1
};

// nullopt when the text has no heading naming the columns above or no
// deployment row.
std::optional<DeploymentFigures> read_report_summary(const std::string& csv);

// passing / rows as a percentage with one decimal ("83.3"); "" without rows.
std::string passing_percent(const DeploymentFigures& figures);

}  // namespace flux_batch
