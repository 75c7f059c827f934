#include "scan_kernel.h"

#include <algorithm>

#include "exact_quotient.h"
#include "time_units.h"

namespace flux {

// ---------------------------------------------------------------------------
// Block scan: one interval per lane. Per window of w samples (h = w / 2) the
// products of positions k = 1..n are added in ascending k, as in the plain
// scan, in three runs:
//   growth  k = 1 .. w - h      means S_(k+h) / (k + h), the prefix means;
//   steady  k = w - h + 1 .. n - h, step j = k + h: S = (S + v_j) - v_(j-w),
//           mean S / w, starting from the prefix sum S_w;
//   tail    k = n - h + 1 .. n, step q = k - n + h: S = S - v_(n-w+q),
//           mean S / (w - q).
// The head and growth of the shared running mean are exactly the prefix sum
// (added in increasing order to 0.0), which is what lets windows share them.
// ---------------------------------------------------------------------------

namespace {

constexpr int L = SCAN_LANES;
// Every lane of a position, and half of them: a copy whose registers hold
// four doubles scans the two halves of the lanes one after the other, since
// GCC splits the wide type's fused multiply-adds into scalar ones there.
using Lanes = double __attribute__((vector_size(SCAN_LANES * sizeof(double))));
using HalfLanes = double __attribute__((vector_size(SCAN_LANES / 2 * sizeof(double))));
template <class V>
constexpr int WIDTH = sizeof(V) / sizeof(double);

template <class V = Lanes>
__attribute__((always_inline)) inline V load(const double* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
__attribute__((always_inline)) inline void store(double* p, Lanes v) { __builtin_memcpy(p, &v, sizeof v); }
static_assert(L == 8);
template <class V = Lanes>
__attribute__((always_inline)) inline V splat(double x) {
    if constexpr (WIDTH<V> == 8)
        return V{x, x, x, x, x, x, x, x};
    else
        return V{x, x, x, x};
}
// *p in every lane, inside a loop. Where the copy has AVX registers, one
// broadcast load: GCC builds the splat of a loaded value lane by lane, as
// the fused quotient reads it, with eight masked loads under AVX-512F.
// Clang makes the splat one broadcast load already (and checks the asm's
// operand before the copy's instruction set applies), so it takes the splat.
template <class V, bool Avx>
__attribute__((always_inline)) inline V broadcast(const double* p) {
#if defined(__GNUC__) && !defined(__clang__)
    if constexpr (Avx) {
        V v;
        asm("vbroadcastsd %1, %0" : "=v"(v) : "m"(*p));
        return v;
    }
#endif
    return splat<V>(*p);
}
constexpr std::ptrdiff_t ROW = SCAN_ROW;
// Row k (1-based) of the lanes' rows or the prefix means, from the lane rows points at.
__attribute__((always_inline)) inline const double* row(const double* rows, std::int32_t k) {
    return rows + static_cast<std::ptrdiff_t>(k - 1) * ROW;
}
// The two series of a row.
template <class V = Lanes>
__attribute__((always_inline)) inline V z_of(const double* row) {
    return load<V>(row);
}
template <class V = Lanes>
__attribute__((always_inline)) inline V o2_of(const double* row) {
    return load<V>(row + L);
}

// Deferred: the sum gathers the products as they are and is scaled by 1 / f
// once at the end (see deferred_scaling_covers); otherwise each product is
// divided by the rate r as it is added.
template <bool Deferred, class V>
__attribute__((always_inline)) inline V add_product(V s, V zp, V op, V r) {
    if constexpr (Deferred)
        return s + zp * op;
    else
        return s + (zp * op) / r;
}

// True when every value is zero or of magnitude in [2^-200, 2^200]. With a
// rate f = 2^e (1 <= f <= 2^60), the sum of products scaled once at the end,
// (sum of p) * 2^-e, then has the bits of the sum of p * 2^-e, because
// scaling by a power of two commutes with rounding wherever no result is
// subnormal or overflows:
//  - every running sum of such values is a multiple of 2^-252 (ulp of
//    2^-200), so non-zero and at least 2^-252 in magnitude, and below 2^232;
//    its mean by a count below 2^31 is at least 2^-283, a multiple of 2^-335;
//  - a fluctuation, value minus mean, is zero or at least 2^-335 and below
//    2^233; a product is zero or at least 2^-670 and below 2^466, a multiple of
//    2^-722; so is every rounded sum of products (rounding to a coarser grid
//    keeps multiples of the finer one): zero or at least 2^-722, below 2^500;
//  - scaled by 2^-e >= 2^-60 all of these stay normal, and nothing overflows.
//   deferred_scaling_covers({0.0, -3.5, 1e-50}) == true; {1e-70} and {1e70} are not.
bool deferred_scaling_covers(const double* v, std::size_t count) { return zero_or_within(v, count, 0x1p-200, 0x1p200); }

// sum / count, bit for bit; Fused: without the division (exact_quotient.h), rc is 1.0 / count.
template <bool Fused, class V>
__attribute__((always_inline)) inline V mean_of(V sum, V count, V rc) {
    if constexpr (Fused)
        return exact_quotient_lanes<V, WIDTH<V>>(sum, count, rc);
    else
        return sum / count;
}

struct ScanArguments {
    const double* rows;
    std::int32_t n;
    bool exact_inverse;
    double rate, inverse;
    const std::int32_t* ladder;
    std::size_t windows;
    ScanScratch* scratch;
    double* out;
};

// Prefix means S_j / j of both series and the prefix sums at each ladder window.
__attribute__((always_inline)) inline void form_prefixes(const ScanArguments& a) {
    ScanScratch& s = *a.scratch;
    Lanes sz = splat(0.0), so = splat(0.0);
    std::size_t m = 0;
    for (std::int32_t j = 1; j <= a.n; ++j) {
        sz = sz + z_of(row(a.rows, j));
        so = so + o2_of(row(a.rows, j));
        const Lanes c = splat(static_cast<double>(j));
        double* mean = s.prefix_mean.data() + static_cast<std::size_t>(j - 1) * ROW;
        store(mean, sz / c);
        store(mean + L, so / c);
        for (; m < a.windows && a.ladder[m] == j; ++m) {
            store(s.full_sum.data() + m * ROW, sz);
            store(s.full_sum.data() + m * ROW + L, so);
        }
    }
}

// The running state of one window, over the lanes a V holds. The offsets
// are in doubles from the row a step reads for every window alike, so one
// base address and one offset per window reach every value a step reads.
template <class V>
struct Window {
    std::int32_t w, h;
    std::ptrdiff_t ahead, behind;  // growth: to row k + h of the means; steady: rows j, k; tail: rows old, k
    V sz, so, acc, count, reciprocal;
};

// Steps i = lo .. hi of one run over G windows, window g's run ending at
// end[g]: in lockstep while every window is still in its run, then each window
// alone, so every window takes its own steps in ascending order.
template <int G, class W, class Step>
__attribute__((always_inline)) inline void run_steps(W (&x)[G], std::int32_t lo, std::int32_t hi,
                                                     const std::int32_t (&end)[G], Step step) {
    std::int32_t common = hi;
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) common = std::min(common, end[g]);
    for (std::int32_t i = lo; i <= common; ++i)
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) step(x[g], i);
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g)
        for (std::int32_t i = std::max(lo, common + 1); i <= std::min(hi, end[g]); ++i) step(x[g], i);
}

// Positions per tile: a band's windows all take a tile's steps before any
// takes the next tile's, so the positions they read stay in the second-level
// cache (a band at 64 Hz reads about 600 KB per tile) instead of streaming
// all the lanes once per group.
constexpr std::int32_t TILE = 1024;
// Windows per band: their state stays in memory between tiles.
constexpr std::size_t BAND = 32;

// One run (growth, steady or tail) of every window of a band, tile by tile,
// G windows in lockstep: end(x) is the last step of window x's run. The band
// holds `parts` runs of `count` windows, part p on the lanes from p * width:
// step(x, i, p * width) takes step i of x. The parts take a tile's steps one
// after the other, so a copy that scans the lanes in parts reads each tile
// from the second-level cache once.
template <int G, class W, class End, class Step>
__attribute__((always_inline)) inline void run_tiled(W* band, std::size_t count, int parts, int width, End end,
                                                     Step step) {
    std::int32_t last = 0;
    for (std::size_t m = 0; m < count; ++m) last = std::max(last, end(band[m]));
    for (std::int32_t lo = 1; lo <= last; lo += TILE) {
        const std::int32_t hi = std::min(last, lo + TILE - 1);
        for (int part = 0; part < parts; ++part) {
            const std::size_t lane0 = static_cast<std::size_t>(part * width);
            for (std::size_t m0 = 0; m0 + G <= count; m0 += G) {
                W* const group = band + static_cast<std::size_t>(part) * count + m0;
                // Locals rather than the band's memory, so the state stays in registers.
                W x[G];
                std::int32_t e[G];
                bool any = false;
#pragma GCC unroll 8
                for (int g = 0; g < G; ++g) {
                    x[g] = group[g];
                    e[g] = end(x[g]);
                    any |= e[g] >= lo;
                }
                if (!any) continue;
                run_steps<G>(x, lo, hi, e, [&](W& y, std::int32_t i) { step(y, i, lane0); });
#pragma GCC unroll 8
                for (int g = 0; g < G; ++g) group[g] = x[g];
            }
        }
    }
}

// Ladder pieces start on a multiple of this (scan_pieces); every copy's
// group size divides it.
constexpr int GROUP = 8;

// The windows ladder[m0] .. ladder[m0 + count - 1] (count <= BAND, a multiple
// of G) on every lane, WIDTH<V> lanes at a time, G windows at a time in
// lockstep; each window's products still reach its sum in ascending position.
template <class V, int G, bool Avx, bool Deferred, bool Fused>
__attribute__((always_inline)) inline void scan_band(const ScanArguments& a, std::size_t m0, std::size_t count) {
    const ScanScratch& s = *a.scratch;
    const double* means = s.prefix_mean.data();
    const double* rows = a.rows;
    const std::int32_t n = a.n;
    const V r = splat<V>(a.rate);
    constexpr int PARTS = L / WIDTH<V>;
    Window<V> band[BAND * PARTS];
    for (std::size_t i = 0; i < count * PARTS; ++i) {
        const std::size_t m = i % count, lane0 = i / count * WIDTH<V>;
        Window<V>& x = band[i];
        x.w = a.ladder[m0 + m];
        x.h = x.w / 2;
        x.acc = splat<V>(0.0);
        const double* full = s.full_sum.data() + (m0 + m) * ROW + lane0;
        x.sz = z_of<V>(full);
        x.so = o2_of<V>(full);
        x.ahead = x.h * ROW;
        x.count = splat<V>(static_cast<double>(x.w));
        x.reciprocal = splat<V>(s.counts[2 * static_cast<std::size_t>(x.w) + 1]);
    }
    // Growth: k = 1 .. w - h. A growth step holds only the window's sum in
    // registers, so twice as many windows take it in lockstep.
    auto growth = [&](Window<V>& x, std::int32_t k, std::size_t lane0) {
        const double* here = row(rows + lane0, k);
        const double* mean = row(means + lane0, k) + x.ahead;
        x.acc = add_product<Deferred>(x.acc, z_of<V>(here) - z_of<V>(mean), o2_of<V>(here) - o2_of<V>(mean), r);
    };
    auto growth_end = [](const Window<V>& x) { return x.w - x.h; };
    if (count % (2 * G) == 0)
        run_tiled<2 * G>(band, count, PARTS, WIDTH<V>, growth_end, growth);
    else
        run_tiled<G>(band, count, PARTS, WIDTH<V>, growth_end, growth);
    // Steady: t = 1 .. n - w takes away v_t in every window; it adds row
    // j = w + t and reads row k = j - h.
    for (std::size_t i = 0; i < count * PARTS; ++i) {
        Window<V>& x = band[i];
        x.ahead = x.w * ROW;
        x.behind = (x.w - x.h) * ROW;
    }
    run_tiled<G>(
        band, count, PARTS, WIDTH<V>, [n](const Window<V>& x) { return n - x.w; },
        [&](Window<V>& x, std::int32_t t, std::size_t lane0) {
            const double* old = row(rows + lane0, t);
            x.sz = (x.sz + z_of<V>(old + x.ahead)) - z_of<V>(old);
            x.so = (x.so + o2_of<V>(old + x.ahead)) - o2_of<V>(old);
            const double* here = old + x.behind;
            x.acc = add_product<Deferred>(x.acc, z_of<V>(here) - mean_of<Fused>(x.sz, x.count, x.reciprocal),
                                          o2_of<V>(here) - mean_of<Fused>(x.so, x.count, x.reciprocal), r);
        });
    // Tail: q = 1 .. h takes away row old = n - w + q and reads row
    // k = n - h + q; the count is w - q.
    for (std::size_t i = 0; i < count * PARTS; ++i) {
        Window<V>& x = band[i];
        x.ahead = (n - x.w) * ROW;
        x.behind = (n - x.h) * ROW;
    }
    run_tiled<G>(
        band, count, PARTS, WIDTH<V>, [](const Window<V>& x) { return x.h; },
        [&](Window<V>& x, std::int32_t q, std::size_t lane0) {
            const double* first = row(rows + lane0, q);
            x.sz = x.sz - z_of<V>(first + x.ahead);
            x.so = x.so - o2_of<V>(first + x.ahead);
            // The count and its reciprocal from the table: two loads, no
            // arithmetic, and no register held for the count.
            const double* pair = s.counts.data() + 2 * static_cast<std::ptrdiff_t>(x.w - q);
            const V c = broadcast<V, Avx>(pair), rc = broadcast<V, Avx>(pair + 1);
            const double* here = first + x.behind;
            x.acc = add_product<Deferred>(x.acc, z_of<V>(here) - mean_of<Fused>(x.sz, c, rc),
                                          o2_of<V>(here) - mean_of<Fused>(x.so, c, rc), r);
        });

    const double duration = static_cast<double>(n) / a.rate;
    for (std::size_t i = 0; i < count * PARTS; ++i) {
        const std::size_t m = i % count, lane0 = i / count * WIDTH<V>;
        const V sum = Deferred ? band[i].acc * a.inverse : band[i].acc;
        for (int l = 0; l < WIDTH<V>; ++l)
            a.out[(m0 + m) * L + lane0 + static_cast<std::size_t>(l)] = sum[l] / duration * SECONDS_PER_DAY;
    }
}

// Bands of windows; the few left over after the last full group of a band are
// scanned one by one (each group size is one more copy of the kernel).
template <class V, int G, bool Avx, bool Deferred, bool Fused>
__attribute__((always_inline)) inline void scan_windows_in_groups(const ScanArguments& a) {
    static_assert(GROUP % G == 0 && BAND % G == 0);
    for (std::size_t m = 0; m < a.windows; m += BAND) {
        const std::size_t count = std::min(BAND, a.windows - m);
        const std::size_t grouped = count / G * G;
        if (grouped > 0) scan_band<V, G, Avx, Deferred, Fused>(a, m, grouped);
        if (grouped < count) scan_band<V, 1, Avx, Deferred, Fused>(a, m + grouped, count - grouped);
    }
}

template <class V, int G, bool Avx>
__attribute__((always_inline)) inline void scan_lanes_body(const ScanArguments& a) {
    form_prefixes(a);
    // Values whose sums could be non-finite or tiny keep the division, and so
    // does a processor without fused multiply-add, where std::fma is slow.
    const std::size_t values = static_cast<std::size_t>(a.n) * ROW;
    const bool fused = has_fused_multiply_add() && exact_quotient_covers(a.rows, values);
    // Where the scaling cannot be deferred, dividing by a power-of-two rate
    // gives the bits of multiplying by its inverse (rate_division.h).
    // Deferring asks for values the fused quotient covers too; a processor
    // without fused multiply-add divides throughout.
    if (fused && a.exact_inverse && a.inverse >= 0x1p-60 && deferred_scaling_covers(a.rows, values)) {
        scan_windows_in_groups<V, G, Avx, true, true>(a);
    } else {
        fused ? scan_windows_in_groups<V, G, Avx, false, true>(a) : scan_windows_in_groups<V, G, Avx, false, false>(a);
    }
}

// One copy of the kernel per instruction set. flatten pulls the lane
// helpers into each copy, so they are compiled for the copy's set and no
// wide vector crosses a call.
// The group size follows the registers, at five vectors a window: four
// windows fill 32 under AVX-512 and two fill 16 under AVX2 (with four, GCC
// keeps sums in memory and the scan slows down: measured).
__attribute__((target("avx512f"), flatten)) void scan_lanes_avx512f(const ScanArguments& a) {
    scan_lanes_body<Lanes, 4, true>(a);
}
__attribute__((target("avx2,fma"), flatten)) void scan_lanes_avx2(const ScanArguments& a) {
    scan_lanes_body<HalfLanes, 2, true>(a);
}
__attribute__((flatten)) void scan_lanes_baseline(const ScanArguments& a) { scan_lanes_body<Lanes, 1, false>(a); }

void (*scan_kernel(InstructionSet set))(const ScanArguments&) {
    switch (set) {
        case InstructionSet::avx512f: return scan_lanes_avx512f;
        case InstructionSet::avx2: return scan_lanes_avx2;
        case InstructionSet::baseline: break;
    }
    return scan_lanes_baseline;
}

}  // namespace

IntervalLanes make_interval_lanes(std::int32_t n, std::size_t windows) {
    IntervalLanes b;
    b.rows.assign(static_cast<std::size_t>(n) * ROW, 0.0);
    b.out.assign(windows * L, 0.0);
    return b;
}

void put_scan_interval(IntervalLanes& lanes, int lane, const double* z, const double* o2, std::int32_t n) {
    double* p = lanes.rows.data() + lane;
    for (std::int32_t k = 0; k < n; ++k, p += ROW) {
        p[0] = z[k];
        p[L] = o2[k];
    }
}

ScanScratch make_scan_scratch(std::int32_t n, std::size_t windows) {
    ScanScratch s;
    s.prefix_mean.assign(static_cast<std::size_t>(n) * ROW, 0.0);
    s.full_sum.assign(windows * ROW, 0.0);
    s.counts.assign(2 * (static_cast<std::size_t>(n) + 1), 0.0);
    for (std::int32_t c = 1; c <= n; ++c) {
        s.counts[2 * static_cast<std::size_t>(c)] = static_cast<double>(c);
        s.counts[2 * static_cast<std::size_t>(c) + 1] = 1.0 / static_cast<double>(c);
    }
    return s;
}

void scan_lanes_windows(const IntervalLanes& lanes, std::int32_t n, const RateDivider& rate,
                        const std::vector<std::int32_t>& ladder, std::size_t first, std::size_t end,
                        ScanScratch& scratch, double* out, InstructionSet set) {
    // Every ladder window is at most n (L = 2 with n = 2 at the least), so
    // the runs never reach outside the interval.
    if (first >= end) return;
    scan_kernel(set)({lanes.rows.data(), n, rate.exact_inverse, rate.rate, rate.inverse,
                      ladder.data() + first, end - first, &scratch, out + first * L});
}

void scan_lanes(const IntervalLanes& lanes, std::int32_t n, const RateDivider& rate,
                const std::vector<std::int32_t>& ladder, ScanScratch& scratch, double* out, InstructionSet set) {
    scan_lanes_windows(lanes, n, rate, ladder, 0, ladder.size(), scratch, out, set);
}

void scan_lanes(const IntervalLanes& lanes, std::int32_t n, const RateDivider& rate,
                const std::vector<std::int32_t>& ladder, ScanScratch& scratch, double* out) {
    scan_lanes(lanes, n, rate, ladder, scratch, out, best_instruction_set());
}

double scan_window_work(std::int32_t w, std::int32_t n) {
    const double h = static_cast<double>(w / 2);
    return 3.0 * (static_cast<double>(n - w) + h) + (static_cast<double>(w) - h);
}

std::vector<std::size_t> scan_pieces(const std::vector<std::int32_t>& ladder, std::int32_t n, int pieces) {
    auto work = [n](std::int32_t w) { return scan_window_work(w, n); };
    double total = 0.0;
    for (std::int32_t w : ladder) total += work(w);
    std::vector<std::size_t> start{0};
    double done = 0.0;
    for (std::size_t m = 0; m < ladder.size(); ++m) {
        const auto p = static_cast<double>(start.size());
        // Pieces start on a group's first window, so that no piece leaves a
        // short group to be scanned one window at a time.
        if (static_cast<int>(start.size()) < pieces && m % GROUP == 0 && done >= total * p / pieces)
            start.push_back(m);
        done += work(ladder[m]);
    }
    while (static_cast<int>(start.size()) < pieces) start.push_back(ladder.size());
    start.push_back(ladder.size());
    return start;
}

}  // namespace flux
