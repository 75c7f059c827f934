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
using Lanes = double __attribute__((vector_size(SCAN_LANES * sizeof(double))));

__attribute__((always_inline)) inline Lanes load(const double* p) {
    Lanes v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
__attribute__((always_inline)) inline void store(double* p, Lanes v) { __builtin_memcpy(p, &v, sizeof v); }
static_assert(L == 8);
__attribute__((always_inline)) inline Lanes splat(double x) { return Lanes{x, x, x, x, x, x, x, x}; }
// Position k (1-based) of a position-major series.
__attribute__((always_inline)) inline Lanes at(const double* series, std::int32_t k) {
    return load(series + static_cast<std::ptrdiff_t>(k - 1) * L);
}

// Deferred: the sum gathers the products as they are and is scaled by 1 / f
// once at the end (see deferred_scaling_covers); otherwise each product is
// divided by the rate r as it is added.
template <bool Deferred>
__attribute__((always_inline)) inline Lanes add_product(Lanes s, Lanes zp, Lanes op, Lanes r) {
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
template <bool Fused>
__attribute__((always_inline)) inline Lanes mean_of(Lanes sum, Lanes count, Lanes rc) {
    if constexpr (Fused)
        return exact_quotient_lanes<Lanes, L>(sum, count, rc);
    else
        return sum / count;
}

struct ScanArguments {
    const double* zt;
    const double* ot;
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
        sz = sz + at(a.zt, j);
        so = so + at(a.ot, j);
        const Lanes c = splat(static_cast<double>(j));
        store(s.prefix_mean_z.data() + static_cast<std::size_t>(j - 1) * L, sz / c);
        store(s.prefix_mean_o2.data() + static_cast<std::size_t>(j - 1) * L, so / c);
        for (; m < a.windows && a.ladder[m] == j; ++m) {
            store(s.full_sum_z.data() + m * L, sz);
            store(s.full_sum_o2.data() + m * L, so);
        }
    }
}

// The running state of one window of a group.
struct Window {
    std::int32_t w, h;
    Lanes sz, so, acc, count, reciprocal;
};

// G windows of the ladder, from m0 on, scanned in lockstep where their runs
// overlap and one by one where they do not; each window's products still
// reach its sum in ascending position.
template <int G, bool Deferred, bool Fused>
__attribute__((always_inline)) inline void scan_group(const ScanArguments& a, std::size_t m0, Lanes r) {
    const ScanScratch& s = *a.scratch;
    const double* qz = s.prefix_mean_z.data();
    const double* qo = s.prefix_mean_o2.data();
    const double* zt = a.zt;
    const double* ot = a.ot;
    const std::int32_t n = a.n;
    Window win[G];
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
        Window& x = win[g];
        x.w = a.ladder[m0 + static_cast<std::size_t>(g)];
        x.h = x.w / 2;
        x.acc = splat(0.0);
        x.sz = load(s.full_sum_z.data() + (m0 + static_cast<std::size_t>(g)) * L);
        x.so = load(s.full_sum_o2.data() + (m0 + static_cast<std::size_t>(g)) * L);
        x.count = splat(static_cast<double>(x.w));
        x.reciprocal = splat(s.reciprocal[static_cast<std::size_t>(x.w)]);
    }
    // Ladder windows grow, so the first window has the shortest growth and
    // tail and the last the shortest steady run.
    auto growth_step = [&](Window& x, std::int32_t k, Lanes zk, Lanes ok) {
        x.acc = add_product<Deferred>(x.acc, zk - at(qz, k + x.h), ok - at(qo, k + x.h), r);
    };
    auto steady_step = [&](Window& x, std::int32_t t, Lanes z_old, Lanes o_old) {
        const std::int32_t j = x.w + t;
        x.sz = (x.sz + at(zt, j)) - z_old;
        x.so = (x.so + at(ot, j)) - o_old;
        const std::int32_t k = j - x.h;
        x.acc = add_product<Deferred>(x.acc, at(zt, k) - mean_of<Fused>(x.sz, x.count, x.reciprocal),
                                          at(ot, k) - mean_of<Fused>(x.so, x.count, x.reciprocal), r);
    };
    // The tail's count falls by one a step (whole numbers: exact).
    auto tail_step = [&](Window& x, std::int32_t q) {
        const std::int32_t old = n - x.w + q;
        x.sz = x.sz - at(zt, old);
        x.so = x.so - at(ot, old);
        x.count = x.count - 1.0;
        const Lanes rc = splat(s.reciprocal[static_cast<std::size_t>(x.w - q)]);
        const std::int32_t k = n - x.h + q;
        x.acc = add_product<Deferred>(x.acc, at(zt, k) - mean_of<Fused>(x.sz, x.count, rc),
                                          at(ot, k) - mean_of<Fused>(x.so, x.count, rc), r);
    };

    // Growth: k = 1 .. w - h.
    const std::int32_t growth_common = win[0].w - win[0].h;
    for (std::int32_t k = 1; k <= growth_common; ++k) {
        const Lanes zk = at(zt, k), ok = at(ot, k);
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) growth_step(win[g], k, zk, ok);
    }
#pragma GCC unroll 8
    for (int g = 1; g < G; ++g)
        for (std::int32_t k = growth_common + 1; k <= win[g].w - win[g].h; ++k) growth_step(win[g], k, at(zt, k), at(ot, k));

    // Steady: t = 1 .. n - w takes away v_t in every window.
    const std::int32_t steady_common = std::max(n - win[G - 1].w, 0);
    for (std::int32_t t = 1; t <= steady_common; ++t) {
        const Lanes z_old = at(zt, t), o_old = at(ot, t);
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) steady_step(win[g], t, z_old, o_old);
    }
#pragma GCC unroll 8
    for (int g = 0; g < G - 1; ++g)
        for (std::int32_t t = steady_common + 1; t <= n - win[g].w; ++t) steady_step(win[g], t, at(zt, t), at(ot, t));

    // Tail: q = 1 .. h.
    const std::int32_t tail_common = win[0].h;
    for (std::int32_t q = 1; q <= tail_common; ++q)
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) tail_step(win[g], q);
#pragma GCC unroll 8
    for (int g = 1; g < G; ++g)
        for (std::int32_t q = tail_common + 1; q <= win[g].h; ++q) tail_step(win[g], q);

    const double duration = static_cast<double>(n) / a.rate;
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
        const Lanes sum = Deferred ? win[g].acc * a.inverse : win[g].acc;
        for (int l = 0; l < L; ++l)
            a.out[(m0 + static_cast<std::size_t>(g)) * L + static_cast<std::size_t>(l)] =
                sum[l] / duration * SECONDS_PER_DAY;
    }
}

constexpr int GROUP = 8;

// Windows left over after the last full group are scanned one by one: a
// handful of the ladder, not worth a group size of their own (each size is
// one more copy of the kernel to compile).
template <bool Deferred, bool Fused>
__attribute__((always_inline)) inline void scan_windows_in_groups(const ScanArguments& a, Lanes r) {
    std::size_t m = 0;
    for (; m + GROUP <= a.windows; m += GROUP) scan_group<GROUP, Deferred, Fused>(a, m, r);
    for (; m < a.windows; ++m) scan_group<1, Deferred, Fused>(a, m, r);
}

__attribute__((always_inline)) inline void scan_block_body(const ScanArguments& a) {
    form_prefixes(a);
    // Values whose sums could be non-finite or tiny keep the division, and so
    // does a processor without fused multiply-add, where std::fma is slow.
    const std::size_t values = static_cast<std::size_t>(a.n) * L;
    const bool fused = has_fused_multiply_add() && exact_quotient_covers(a.zt, values) &&
                       exact_quotient_covers(a.ot, values);
    // Where the scaling cannot be deferred, dividing by a power-of-two rate
    // gives the bits of multiplying by its inverse (rate_division.h).
    // Deferring asks for values the fused quotient covers too; a processor
    // without fused multiply-add divides throughout.
    if (fused && a.exact_inverse && a.inverse >= 0x1p-60 && deferred_scaling_covers(a.zt, values) &&
        deferred_scaling_covers(a.ot, values)) {
        scan_windows_in_groups<true, true>(a, splat(a.rate));
    } else {
        const Lanes rate = splat(a.rate);
        fused ? scan_windows_in_groups<false, true>(a, rate) : scan_windows_in_groups<false, false>(a, rate);
    }
}

// One copy of the kernel per instruction set. flatten pulls the lane
// helpers into each copy, so they are compiled for the copy's set and no
// wide vector crosses a call.
__attribute__((target("avx512f"), flatten)) void scan_block_avx512f(const ScanArguments& a) { scan_block_body(a); }
__attribute__((target("avx2,fma"), flatten)) void scan_block_avx2(const ScanArguments& a) { scan_block_body(a); }
__attribute__((flatten)) void scan_block_baseline(const ScanArguments& a) { scan_block_body(a); }

void (*scan_kernel(InstructionSet set))(const ScanArguments&) {
    switch (set) {
        case InstructionSet::avx512f: return scan_block_avx512f;
        case InstructionSet::avx2: return scan_block_avx2;
        case InstructionSet::baseline: break;
    }
    return scan_block_baseline;
}

}  // namespace

ScanScratch make_scan_scratch(std::int32_t n, std::size_t windows) {
    ScanScratch s;
    const auto values = static_cast<std::size_t>(n) * L;
    s.prefix_mean_z.assign(values, 0.0);
    s.prefix_mean_o2.assign(values, 0.0);
    s.full_sum_z.assign(windows * L, 0.0);
    s.full_sum_o2.assign(windows * L, 0.0);
    s.reciprocal.assign(static_cast<std::size_t>(n) + 1, 0.0);
    for (std::int32_t c = 1; c <= n; ++c) s.reciprocal[static_cast<std::size_t>(c)] = 1.0 / static_cast<double>(c);
    return s;
}

void scan_block_windows(const ScanBlock& block, std::int32_t n, const RateDivider& rate,
                        const std::vector<std::int32_t>& ladder, std::size_t first, std::size_t end,
                        ScanScratch& scratch, double* out, InstructionSet set) {
    // Every ladder window is at most n (L = 2 with n = 2 at the least), so
    // the runs never reach outside the interval.
    if (first >= end) return;
    scan_kernel(set)({block.z.data(), block.o2.data(), n, rate.exact_inverse, rate.rate, rate.inverse,
                      ladder.data() + first, end - first, &scratch, out + first * L});
}

void scan_block(const ScanBlock& block, std::int32_t n, const RateDivider& rate,
                const std::vector<std::int32_t>& ladder, ScanScratch& scratch, double* out, InstructionSet set) {
    scan_block_windows(block, n, rate, ladder, 0, ladder.size(), scratch, out, set);
}

void scan_block(const ScanBlock& block, std::int32_t n, const RateDivider& rate,
                const std::vector<std::int32_t>& ladder, ScanScratch& scratch, double* out) {
    scan_block(block, n, rate, ladder, scratch, out, best_instruction_set());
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
