// Cospectra: for every interval, the zero-lag running-mean flux repeated with
// a ladder of running-mean windows, each standing for the frequency f / L.
//
// The ladder starts at L = 2 and grows by one sample below one second, by a
// quarter second (at least one sample) up to ten seconds, and by one second
// beyond; it stops before the interval length (L = 2 is always scanned).
// At 64 Hz: 2, 3, ..., 64, 80, 96, ..., 640, 656, 720, 784, ...; with
// 57,600-sample intervals that is 989 windows.
//
// This file holds the scan as defined, one interval at a time, and the
// writer of the table; scan_kernel.h scans eight intervals at once with the
// same bits, and cospectra_scanner.h gathers a run's intervals for it.
#pragma once

#include <cstdint>
#include <vector>

#include "text_records.h"

namespace flux {

std::int32_t next_scan_window(std::int32_t window, double rate);
std::vector<std::int32_t> scan_window_ladder(double rate, std::int32_t n);

// The plain scan of one interval: running means by the shared routine, then
// the product pass; out[m] is the flux of ladder[m] in mmol m-2 d-1.
void scan_windows_plain(const double* z, const double* o2, std::int32_t n, double rate,
                        const std::vector<std::int32_t>& ladder, double* out);

// Writes Cospectra.out: the heading of interval mean times, then one record
// per window with its frequency and the flux of every interval
// (table[interval][m]).
void write_cospectra(OutputFile* file, const std::vector<double>& interval_mean_times,
                     const std::vector<std::vector<double>>& table, const std::vector<std::int32_t>& ladder,
                     double rate);

}  // namespace flux
