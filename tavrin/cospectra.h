// Cospectra: for every interval, the zero-lag running-mean flux repeated with
// a ladder of running-mean windows, each standing for the frequency f / L.
//
// The ladder starts at L = 2 and grows by one sample below one second, by a
// quarter second (at least one sample) up to ten seconds, and by one second
// beyond; it stops before the interval length (L = 2 is always scanned).
// At 64 Hz: 2, 3, ..., 64, 80, 96, ..., 640, 656, 720, 784, ...; with
// 57,600-sample intervals that is 989 windows.
//
// The scan of an interval is the most expensive step of the flux program.
// Its results are only written at the end of the run, so intervals are
// gathered in blocks of SCAN_LANES and scanned together, one interval per
// vector lane: every lane gives exactly the bits of a plain scan of its own
// interval. Full blocks may be scanned on worker threads (scan_workers.h);
// the results are the same whatever the number of threads.
//
// Two facts keep the block scan short without changing a bit:
//  - Until a window is full its running sum is the prefix sum of the series,
//    the same for every window, and so is the mean: S_j / j. These means are
//    formed once per block, and the head and growth of every window only
//    read them (window 6 at position 2 reads the prefix mean of positions
//    1..5, window 8 the one of 1..6).
//  - Windows are scanned a few at a time in lockstep: step t of the steady
//    part of every window takes away the same value v_t, and the values each
//    window adds lie close together, so a block is read from memory once per
//    group rather than once per window, and the groups' sums run side by side.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "instruction_sets.h"
#include "rate_division.h"
#include "scan_workers.h"
#include "text_records.h"

namespace flux {

std::int32_t next_scan_window(std::int32_t window, double rate);
std::vector<std::int32_t> scan_window_ladder(double rate, std::int32_t n);

// The plain scan of one interval: running means by the shared routine, then
// the product pass; out[m] is the flux of ladder[m] in mmol m-2 d-1.
void scan_windows_plain(const double* z, const double* o2, std::int32_t n, double rate,
                        const std::vector<std::int32_t>& ladder, double* out);

// Working room of one scanning thread: the prefix means of a block, the
// prefix sums at each ladder window and the reciprocals of the counts.
struct ScanScratch {
    std::vector<double> prefix_mean_z, prefix_mean_o2;  // [(j - 1) * SCAN_LANES + lane] = S_j / j
    std::vector<double> full_sum_z, full_sum_o2;        // [m * SCAN_LANES + lane] = S at ladder[m]
    std::vector<double> reciprocal;                     // [c] = 1.0 / c, c = 1 .. n
};
ScanScratch make_scan_scratch(std::int32_t n, std::size_t windows);

// Gathers intervals into blocks for the scan. The table of results grows by
// one column per interval; a column is complete once finish_scanner returns.
struct CospectraScanner {
    std::int32_t n = 0;
    RateDivider divider;
    std::vector<std::int32_t> ladder;
    std::vector<std::vector<double>> table;  // table[interval][m]

    std::unique_ptr<ScanBlock> filling;
    std::vector<std::unique_ptr<ScanBlock>> spare;
    std::vector<ScanScratch> scratch;    // one per scanning thread
    std::vector<std::size_t> piece_start;  // piece p scans windows piece_start[p] .. piece_start[p + 1] - 1
    ScanWorkers workers;
};

// threads counts the calling thread; 0 or 1 scans every block on the caller.
void start_scanner(CospectraScanner& s, std::int32_t n, double rate, int threads);
// Copies the interval's z and O2 series (n values each) into the scan.
void scan_interval(CospectraScanner& s, const double* z, const double* o2);
// Scans whatever is left and stops the workers; the table is then complete.
void finish_scanner(CospectraScanner& s);

// Scans one block (exposed for tests and benchmarks) with the kernel of the
// best instruction set this processor runs, or of the given one; scratch
// comes from make_scan_scratch(n, ladder.size()).
void scan_block(const ScanBlock& block, std::int32_t n, const RateDivider& rate,
                const std::vector<std::int32_t>& ladder, ScanScratch& scratch,
                double* out /* [m * SCAN_LANES + lane] */);
void scan_block(const ScanBlock& block, std::int32_t n, const RateDivider& rate,
                const std::vector<std::int32_t>& ladder, ScanScratch& scratch, double* out, InstructionSet set);
// The same for the windows ladder[first] .. ladder[end - 1] alone (out[m * SCAN_LANES + lane]
// for those m): every window's flux is independent of the others.
void scan_block_windows(const ScanBlock& block, std::int32_t n, const RateDivider& rate,
                        const std::vector<std::int32_t>& ladder, std::size_t first, std::size_t end,
                        ScanScratch& scratch, double* out, InstructionSet set);
// Cuts the ladder into `pieces` runs of windows of about equal work, each
// starting on a multiple of eight (the windows scanned together): returns
// pieces + 1 starts, the last being ladder.size().
//   scan_pieces({2, 3, ..., 17}, 100, 2) == {0, 8, 16}
//   scan_pieces({2, 3, 4, 5}, 100, 2) == {0, 4, 4}
std::vector<std::size_t> scan_pieces(const std::vector<std::int32_t>& ladder, std::int32_t n, int pieces);

// Writes Cospectra.out: the heading of interval mean times, then one record
// per window with its frequency and the flux of every interval.
void write_cospectra(OutputFile* file, const std::vector<double>& interval_mean_times,
                     const std::vector<std::vector<double>>& table, const std::vector<std::int32_t>& ladder,
                     double rate);

}  // namespace flux
