// The batch's two summaries, one row per folder in the order given:
// flux_batch_summary.csv for a paper's table and scripts, and
// flux_batch_index.html, the same table with each folder linked to its report.
// CSV columns (empty where not known; a field holding a comma or a quote is
// quoted, its quotes doubled):
//   folder, status (ok, warnings, failed), side, flux_mmol_m2_d, flux_se_mmol_m2_d,
//   lag_s, intervals, intervals_passing_pct, flux_check, scrubber, flux_rotate,
//   TAVRIN, flux_report (each step's exit status, "not run", "not asked",
//   "skipped", "not started" or "signal N"), failure, warnings ("; " between)
#pragma once

#include <string>
#include <vector>

#include "folder_chain.h"

namespace flux_batch {

std::string summary_csv(const std::vector<FolderResult>& results);

// The same rows as a page; each folder with a report links it (report_link).
std::string summary_html(const std::vector<FolderResult>& results);

// A field for CSV: as it is, or quoted when it holds a comma, quote or line end.
std::string csv_field(const std::string& text);
// Text for HTML: & < > " escaped.
std::string html_text(const std::string& text);
// The link to a folder's report page, relative as the folder was given:
//   "site 1" -> "site%201/flux_report.html"   "C:\d\s1" -> "file:///C:/d/s1/flux_report.html"
std::string report_link(const std::string& folder);

}  // namespace flux_batch
