// Gathers the intervals of a run for the window scan (scan_kernel.h) and
// writes Cospectra.out at the end. Intervals are copied into sets of
// SCAN_LANES (IntervalLanes); a full set is scanned in pieces (runs of ladder windows) on
// the run's team (team.h) while the caller reads on. The table is the same
// bits whatever the number of threads: every lane is scanned as it would be
// alone, and results are placed by interval number.
// Example: CospectraScanner scan(team, 57600, 64.0);  // before any output is opened
//          for each interval: scan.add_interval(z, o2, mean_time);
//          scan.finish_and_write(cospectra_file);
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "team.h"
#include "text_records.h"

namespace flux {

class CospectraScanner {
public:
    // Takes every set of lanes and working room the run holds at once, so memory
    // that cannot be had fails the run before any output is opened.
    CospectraScanner(Team& team, std::int32_t n, double rate);
    ~CospectraScanner();
    CospectraScanner(const CospectraScanner&) = delete;
    CospectraScanner& operator=(const CospectraScanner&) = delete;

    // Copies the interval's z and O2 series (n values each); its mean time heads its column.
    void add_interval(const double* z, const double* o2, double mean_time);
    // Scans whatever is left and writes the whole table to the file.
    void finish_and_write(OutputFile* file);
    // Scans whatever is left; the table is then table[interval][m], m along
    // the window ladder (cospectra.h), and stays until the scanner goes.
    const std::vector<std::vector<double>>& finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace flux
