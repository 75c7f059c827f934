// The report page: one self-contained HTML file with a header table that
// leads with the flux to publish, five inline SVG panels, a table of the
// intervals' flags and a note on what could not be drawn. No script, no
// external resource: it opens offline in any browser.
#pragma once

#include <string>
#include <vector>

#include "headline.h"
#include "interval_flags.h"
#include "report_tables.h"

namespace flux_report {

struct ReportInput {
    std::string input_file_name;    // series the flux program read
    std::string results_file_name;  // its results table
    double sample_rate_hz = 0.0;
    int interval_seconds = 0;
    int running_window_seconds = 0;  // as configured; limited to the interval here
    ResultsTable results;
    Cospectra cospectra;
    CumulativeCurve cumulative;        // cumflux.out
    CumulativeCurve cumulative_shift;  // cumfluxSHIFT.out
    std::string deployment_name;       // the run folder's name, for the title
    std::string oxygen_sensor;         // which oxygen column records 37/38 and the heading give
    std::vector<IntervalFlags> flags;  // per results row
    std::vector<SampleChanges> changes;  // per results row, empty when not known
    std::vector<LongGap> long_gaps;
    std::vector<std::string> flag_notes;  // why a test could not be made
    std::string rotation;  // the first two lines of flux_rotate's rotation.dat; empty when there is none
};


std::string render_report(const ReportInput& in);

}  // namespace flux_report
