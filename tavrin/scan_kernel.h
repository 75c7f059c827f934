// The window scan of eight intervals at once, one interval per vector lane:
// every lane gives exactly the bits of scan_windows_plain (cospectra.h) on
// its own interval. It is the most expensive step of the flux program.
//
// The eight intervals side by side are IntervalLanes (a "block" elsewhere is
// a run of consecutive records handled as one job; a "piece" here is a run of
// ladder windows that one job scans; a "slot" is a thread's working room).
//
// Two facts keep the scan short without changing a bit:
//  - Until a window is full its running sum is the prefix sum of the series,
//    the same for every window, and so is the mean: S_j / j. These means are
//    formed once per set of lanes, and the head and growth of every window only
//    read them (window 6 at position 2 reads the prefix mean of positions
//    1..5, window 8 the one of 1..6).
//  - Windows are scanned a few at a time in lockstep: step t of the steady
//    part of every window takes away the same value v_t, and the values each
//    window adds lie close together, so the lanes are read from memory once per
//    group rather than once per window, and the groups' sums run side by side.
//    Bands of groups take their steps a tile of positions at a time, so what
//    they read stays in the second-level cache. A position's z and O2 lie
//    side by side on cache lines of their own, so one address per window
//    reaches both and no wide load straddles two lines.
// The kernel is compiled once per instruction set (instruction_sets.h); every
// copy gives the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cache_line_vector.h"
#include "instruction_sets.h"
#include "rate_division.h"

namespace flux {

constexpr int SCAN_LANES = 8;

// Doubles per row: a position's z of every lane, then its O2 of every lane,
// so that one address reaches both series.
constexpr int SCAN_ROW = 2 * SCAN_LANES;

// Up to SCAN_LANES intervals of n samples laid side by side, and their results.
struct IntervalLanes {
    CacheLineVector<double> rows;  // position-major: z at [k * SCAN_ROW + lane], O2 at [k * SCAN_ROW + SCAN_LANES + lane]
    std::vector<double> out;       // [m * SCAN_LANES + lane], filled by the scan
};
// Lanes of zeros for intervals of n samples and a ladder of `windows` windows.
IntervalLanes make_interval_lanes(std::int32_t n, std::size_t windows);
// Copies one interval's n values of z and O2 into the lane.
void put_scan_interval(IntervalLanes& lanes, int lane, const double* z, const double* o2, std::int32_t n);

// Working room of one scanning thread: the prefix means of the lanes, the
// prefix sums at each ladder window and the counts with their reciprocals.
struct ScanScratch {
    CacheLineVector<double> prefix_mean;  // rows as the lanes': at row j - 1, S_j / j
    CacheLineVector<double> full_sum;     // rows as the lanes': at row m, S at ladder[m]
    std::vector<double> counts;           // [2 * c] = c, [2 * c + 1] = 1.0 / c, c = 1 .. n
};
ScanScratch make_scan_scratch(std::int32_t n, std::size_t windows);

// Scans the lanes with the kernel of the best instruction set this processor
// runs, or of the given one; scratch comes from make_scan_scratch(n, ladder.size()).
void scan_lanes(const IntervalLanes& lanes, std::int32_t n, const RateDivider& rate,
                const std::vector<std::int32_t>& ladder, ScanScratch& scratch,
                double* out /* [m * SCAN_LANES + lane] */);
void scan_lanes(const IntervalLanes& lanes, std::int32_t n, const RateDivider& rate,
                const std::vector<std::int32_t>& ladder, ScanScratch& scratch, double* out, InstructionSet set);
// The same for the windows ladder[first] .. ladder[end - 1] alone (out[m * SCAN_LANES + lane]
// for those m): every window's flux is independent of the others.
void scan_lanes_windows(const IntervalLanes& lanes, std::int32_t n, const RateDivider& rate,
                        const std::vector<std::int32_t>& ladder, std::size_t first, std::size_t end,
                        ScanScratch& scratch, double* out, InstructionSet set);

// The cost of window w in an interval of n, in units of a growth step: the
// steady and tail steps (n - w + h) cost about three times a growth step (w - h).
double scan_window_work(std::int32_t w, std::int32_t n);
// Cuts the ladder into `pieces` runs of windows of about equal work, each
// starting on a multiple of eight (the windows scanned together): returns
// pieces + 1 starts, the last being ladder.size().
//   scan_pieces({2, 3, ..., 17}, 100, 2) == {0, 8, 16}
//   scan_pieces({2, 3, 4, 5}, 100, 2) == {0, 4, 4}
std::vector<std::size_t> scan_pieces(const std::vector<std::int32_t>& ladder, std::int32_t n, int pieces);

}  // namespace flux
