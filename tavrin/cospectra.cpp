/*
 * Builds the window ladder for the cospectra, scans one interval against it and writes the table.
 * scan_window_ladder calls next_scan_window from L = 2 until a window reaches n.
 * scan_windows_plain then takes, for each ladder window, the running means of z and O2 and sums
 * per_rate of the products of their deviations. write_cospectra writes a heading of interval mean
 * times, then one record per window holding its frequency and every interval's flux.
 */
#include "cospectra.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rate_division.h"
#include "running_mean.h"
#include "time_units.h"

namespace flux {

// Three growth rules are picked by the window's size relative to rate. At 64 Hz, 10 goes to 11; 64
// goes to 64 + trunc(16) = 80; 640 still takes the quarter-second step to 656; 656 goes to
// trunc(656 + 64) = 720. At 2 Hz trunc(0.5) is 0, so the step is raised to 1.
std::int32_t next_scan_window(std::int32_t window, double rate) {
    const double l = static_cast<double>(window);
    if (l < rate) return window + 1;
    if (l <= 10.0 * rate) {
        // Below 4 Hz a quarter second is less than one sample: step by one.
        auto step = static_cast<std::int32_t>(std::trunc(rate * 0.25));
        return window + std::max<std::int32_t>(step, 1);
    }
    return static_cast<std::int32_t>(std::trunc(l + rate));
}

std::vector<std::int32_t> scan_window_ladder(double rate, std::int32_t n) {
    std::vector<std::int32_t> ladder;
    std::int32_t l = 2;
    // The do-while pushes 2 before any test, so n <= 2 still yields the one-window ladder {2}.
    do {
        ladder.push_back(l);
        l = next_scan_window(l, rate);
    } while (l < n);
    return ladder;
}

void scan_windows_plain(const double* z, const double* o2, std::int32_t n, double rate,
                        const std::vector<std::int32_t>& ladder, double* out) {
    std::vector<double> rz(static_cast<std::size_t>(n)), ro(static_cast<std::size_t>(n));
    const RateDivider divider = make_rate_divider(rate);
    for (std::size_t m = 0; m < ladder.size(); ++m) {
        running_mean(z, n, ladder[m], rz.data());
        running_mean(o2, n, ladder[m], ro.data());
        double s = 0.0;
        for (std::int32_t i = 0; i < n; ++i) {
            const double zp = z[i] - rz[static_cast<std::size_t>(i)];
            const double op = o2[i] - ro[static_cast<std::size_t>(i)];
            s = s + per_rate(zp * op, divider);
        }
        // The sum is divided by the interval length in seconds (57,600 samples at 64 Hz is 900 s)
        // and scaled by SECONDS_PER_DAY.
        out[m] = s / (static_cast<double>(n) / rate) * SECONDS_PER_DAY;
    }
}
void write_cospectra(OutputFile* file, const std::vector<double>& mean_times,
                     const std::vector<std::vector<double>>& table, const std::vector<std::int32_t>& ladder,
                     double rate) {
    const std::size_t k = mean_times.size();
    // One record per line whatever the number of intervals.
    const std::string count = std::to_string(std::max<std::size_t>(k, 1));
    const Layout heading = parse_layout("1X,\"     FREQ\"," + count + "F9.4");
    const Layout row = parse_layout("1X,F9.6," + count + "F9.4");
    std::vector<FieldValue> values;
    values.reserve(k + 1);
    for (double t : mean_times) values.push_back(real_value(t));
    write_fields(file, heading, values.data(), values.size());
    // With no intervals only the heading is written.
    if (k == 0) return;
    for (std::size_t m = 0; m < ladder.size(); ++m) {
        values.clear();
        // The frequency is rate / L: at 64 Hz, L = 64 gives 1.0 and L = 640 gives 0.1.
        values.push_back(real_value(1.0 / (static_cast<double>(ladder[m]) / rate)));
        for (std::size_t i = 0; i < k; ++i) values.push_back(real_value(table[i][m]));
        write_fields(file, row, values.data(), values.size());
    }
}

}  // namespace flux
