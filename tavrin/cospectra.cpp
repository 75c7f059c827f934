#include "cospectra.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "exact_quotient.h"
#include "platform.h"
#include "running_mean.h"
#include "time_units.h"

namespace flux {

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
        out[m] = s / (static_cast<double>(n) / rate) * SECONDS_PER_DAY;
    }
}

// ---------------------------------------------------------------------------
// Block scan: one interval per lane. The four stages of the running mean
// are followed exactly per lane; the product of position k is added to the
// window's sum as soon as both means of k are known, in ascending k.
// ---------------------------------------------------------------------------

namespace {

using Lanes = double __attribute__((vector_size(SCAN_LANES * sizeof(double))));

__attribute__((always_inline)) inline Lanes load(const double* p) {
    Lanes v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
__attribute__((always_inline)) inline Lanes splat(double x) {
    Lanes v;
    for (int l = 0; l < SCAN_LANES; ++l) v[l] = x;
    return v;
}

template <bool ExactInverse>
__attribute__((always_inline)) inline Lanes add_product(Lanes s, Lanes zp, Lanes op, Lanes rate_or_inverse) {
    if constexpr (ExactInverse)
        return s + (zp * op) * rate_or_inverse;
    else
        return s + (zp * op) / rate_or_inverse;
}

// sum / count, bit for bit; Fused: without the division (exact_quotient.h), rc is 1.0 / count.
template <bool Fused>
__attribute__((always_inline)) inline Lanes mean_of(Lanes sum, Lanes count, Lanes rc) {
    if constexpr (Fused)
        return exact_quotient_lanes<Lanes, SCAN_LANES>(sum, count, rc);
    else
        return sum / count;
}

template <bool ExactInverse, bool Fused>
__attribute__((always_inline)) inline Lanes scan_one_window(const double* zt, const double* ot, std::int32_t n, std::int32_t w, Lanes r) {
    constexpr int L = SCAN_LANES;
    const std::int32_t h = w / 2;
    Lanes sz = splat(0.0), so = splat(0.0), acc = splat(0.0);
    auto emit = [&](std::int32_t k, Lanes mz, Lanes mo) {  // k is 1-based
        Lanes zp = load(zt + (k - 1) * L) - mz;
        Lanes op = load(ot + (k - 1) * L) - mo;
        acc = add_product<ExactInverse>(acc, zp, op, r);
    };
    // Head.
    for (std::int32_t j = 1; j <= h + 1; ++j) {
        sz = sz + load(zt + (j - 1) * L);
        so = so + load(ot + (j - 1) * L);
    }
    {
        Lanes c = splat(static_cast<double>(h + 1)), rc = splat(1.0 / static_cast<double>(h + 1));
        emit(1, mean_of<Fused>(sz, c, rc), mean_of<Fused>(so, c, rc));
    }
    // Growth.
    for (std::int32_t j = h + 2; j <= w; ++j) {
        sz = sz + load(zt + (j - 1) * L);
        so = so + load(ot + (j - 1) * L);
        Lanes c = splat(static_cast<double>(j)), rc = splat(1.0 / static_cast<double>(j));
        emit(j - h, mean_of<Fused>(sz, c, rc), mean_of<Fused>(so, c, rc));
    }
    // Steady part.
    const Lanes full = splat(static_cast<double>(w)), rfull = splat(1.0 / static_cast<double>(w));
    for (std::int32_t j = w + 1; j <= n; ++j) {
        sz = (sz + load(zt + (j - 1) * L)) - load(zt + (j - w - 1) * L);
        so = (so + load(ot + (j - 1) * L)) - load(ot + (j - w - 1) * L);
        emit(j - h, mean_of<Fused>(sz, full, rfull), mean_of<Fused>(so, full, rfull));
    }
    // Tail.
    for (std::int32_t q = 1; q <= h; ++q) {
        sz = sz - load(zt + (n - w + q - 1) * L);
        so = so - load(ot + (n - w + q - 1) * L);
        Lanes c = splat(static_cast<double>(w - q)), rc = splat(1.0 / static_cast<double>(w - q));
        emit(n - h + q, mean_of<Fused>(sz, c, rc), mean_of<Fused>(so, c, rc));
    }
    return acc;
}

struct ScanArguments {
    const double* zt;
    const double* ot;
    std::int32_t n;
    bool exact_inverse;
    double rate, inverse;
    const std::int32_t* ladder;
    std::size_t windows;
    double* out;
};

__attribute__((always_inline)) inline void scan_block_body(const ScanArguments& a) {
    const double duration = static_cast<double>(a.n) / a.rate;
    // Values whose sums could be non-finite or tiny keep the division, and so
    // does a processor without fused multiply-add, where std::fma is slow.
    const std::size_t values = static_cast<std::size_t>(a.n) * SCAN_LANES;
    const bool fused = __builtin_cpu_supports("fma") && exact_quotient_covers(a.zt, values) &&
                       exact_quotient_covers(a.ot, values);
    for (std::size_t m = 0; m < a.windows; ++m) {
        const std::int32_t w = a.ladder[m];
        const Lanes inverse = splat(a.inverse), rate = splat(a.rate);
        Lanes acc = a.exact_inverse ? (fused ? scan_one_window<true, true>(a.zt, a.ot, a.n, w, inverse)
                                             : scan_one_window<true, false>(a.zt, a.ot, a.n, w, inverse))
                                    : (fused ? scan_one_window<false, true>(a.zt, a.ot, a.n, w, rate)
                                             : scan_one_window<false, false>(a.zt, a.ot, a.n, w, rate));
        for (int l = 0; l < SCAN_LANES; ++l)
            a.out[m * SCAN_LANES + l] = acc[l] / duration * SECONDS_PER_DAY;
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

void scan_block(const ScanBlock& block, std::int32_t n, const RateDivider& rate,
                const std::vector<std::int32_t>& ladder, double* out, InstructionSet set) {
    // Every ladder window is at most n (L = 2 with n = 2 at the least), so
    // the four stages never reach outside the interval.
    scan_kernel(set)({block.z.data(), block.o2.data(), n, rate.exact_inverse, rate.rate, rate.inverse, ladder.data(),
                      ladder.size(), out});
}

void scan_block(const ScanBlock& block, std::int32_t n, const RateDivider& rate,
                const std::vector<std::int32_t>& ladder, double* out) {
    scan_block(block, n, rate, ladder, out, best_instruction_set());
}

// ---------------------------------------------------------------------------
// Scanner: the reading thread fills blocks, hands full ones to the workers
// and moves scanned results into the table by interval index.
// ---------------------------------------------------------------------------

namespace {

std::unique_ptr<ScanBlock> new_block(const CospectraScanner& s) {
    auto b = std::make_unique<ScanBlock>();
    b->z.assign(static_cast<std::size_t>(s.n) * SCAN_LANES, 0.0);
    b->o2.assign(static_cast<std::size_t>(s.n) * SCAN_LANES, 0.0);
    b->out.assign(s.ladder.size() * SCAN_LANES, 0.0);
    return b;
}

// Moves the results of every scanned block into the table; the blocks are kept for reuse.
void store_scanned(CospectraScanner& s) {
    for (std::unique_ptr<ScanBlock>& block : collect_scanned(s.workers)) {
        for (std::size_t lane = 0; lane < block->interval.size(); ++lane) {
            std::vector<double>& column = s.table[static_cast<std::size_t>(block->interval[lane])];
            for (std::size_t m = 0; m < s.ladder.size(); ++m) column[m] = block->out[m * SCAN_LANES + lane];
        }
        block->interval.clear();
        s.spare.push_back(std::move(block));
    }
}

}  // namespace

void start_scanner(CospectraScanner& s, std::int32_t n, double rate, int threads) {
    s.n = n;
    s.divider = make_rate_divider(rate);
    s.ladder = scan_window_ladder(rate, n);
    // Every block the run can hold at once (one filling, one waiting, one
    // being scanned), taken now: memory that cannot be had then fails the run
    // before any output is opened, not in the middle of it.
    const int blocks = threads > 1 ? 3 : 1;
    for (int b = 0; b < blocks; ++b) s.spare.push_back(new_block(s));
    // The workers read only these settings, which stay fixed for the run.
    start_workers(s.workers, threads, [n, divider = s.divider, ladder = s.ladder](ScanBlock& b) {
        scan_block(b, n, divider, ladder, b.out.data());
    });
}

void scan_interval(CospectraScanner& s, const double* z, const double* o2) {
    if (!s.filling) {
        store_scanned(s);
        if (!s.spare.empty()) {
            s.filling = std::move(s.spare.back());
            s.spare.pop_back();
        } else {
            s.filling = new_block(s);
        }
    }
    ScanBlock& b = *s.filling;
    const auto lane = b.interval.size();
    b.interval.push_back(static_cast<std::int32_t>(s.table.size()));
    s.table.emplace_back(s.ladder.size(), 0.0);
    for (std::int32_t k = 0; k < s.n; ++k) {
        b.z[static_cast<std::size_t>(k) * SCAN_LANES + lane] = z[k];
        b.o2[static_cast<std::size_t>(k) * SCAN_LANES + lane] = o2[k];
    }
    if (b.interval.size() == SCAN_LANES) submit_block(s.workers, std::move(s.filling));
}

void finish_scanner(CospectraScanner& s) {
    // Unused lanes hold an earlier interval's values or zeros; their results are dropped.
    if (s.filling && !s.filling->interval.empty()) submit_block(s.workers, std::move(s.filling));
    finish_workers(s.workers);
    store_scanned(s);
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
    if (k == 0) return;
    for (std::size_t m = 0; m < ladder.size(); ++m) {
        values.clear();
        values.push_back(real_value(1.0 / (static_cast<double>(ladder[m]) / rate)));
        for (std::size_t i = 0; i < k; ++i) values.push_back(real_value(table[i][m]));
        write_fields(file, row, values.data(), values.size());
    }
}

}  // namespace flux
