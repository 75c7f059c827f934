/*
 * Checks the cumulative flux rows: the total running across intervals, the pairing of each
 * vertical fluctuation with the oxygen one lag samples later, the division by a rate that is no
 * power of two, the fast row renderer against the general layout writer, and that several threads
 * write the same bytes as one. Each case writes through its own Team and CumulativeFile into a
 * temporary run folder, then compares the file's text.
 */
#include "cumulative_flux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "flux_estimation.h"
#include "interval_series.h"
#include "run_folder.h"

using namespace flux;

namespace {

// The rows of an interval from the fluctuations the flux estimate leaves in its workspace.
void write_rows(CumulativeFile& cum, const IntervalSeries& series, const FluxWorkspace& ws, std::int32_t lag) {
    // Takes the interval length and divider from the workspace, so a test sets both through
    // size_flux_workspace.
    write_cumulative_rows(cum, series.time.data(), ws.z_prime_running.data(), ws.o2_prime_running.data(), ws.n,
                          ws.divider, lag);
}

}  // namespace

namespace {

// One interval of two samples at 2 Hz with the running-mean fluctuations set.
struct TwoSamples {
    IntervalSeries series;
    FluxWorkspace ws;
    // Two samples half a second apart at 2 Hz with a one-sample running window; the fluctuations
    // are then overwritten so that every product is known: 0.1 times 3 and 0.2 times 4.
    TwoSamples() {
        size_interval_series(series, 2);
        series.time = {1.0, 1.5};
        size_flux_workspace(ws, 2, 2.0, 1);
        ws.z_prime_running = {0.1, 0.2};
        ws.o2_prime_running = {3.0, 4.0};
    }
};

std::string row(const char* t, const char* total, const char* p, const char* z, const char* o2) {
    return std::string(" ") + t + " " + total + " " + p + " " + z + " " + o2 + "\r\n";
}

const char* const HEADING = "         TIME      CUMFLUX        COVAR       ZPRIME      O2PRIME\r\n";

}  // namespace

TEST(CumulativeFlux, RowsPairTheLaggedOxygenAndTheTotalRunsAcrossIntervals) {
    test_support::RunFolder folder;
    const TwoSamples iv;
    struct Case {
        const char* file;
        std::int32_t lag;
        std::string want;
    };
    // p / f is added to the total: 0.3 / 2, then 0.8 / 2; with lag 1 only
    // sample 1 has a partner, O2 of sample 2.
    const Case cases[] = {
        {"lag0.out", 0,
         std::string(HEADING) +
             row("  1.00000000", "  0.15000000", "  0.30000000", "  0.10000000", "  3.00000000") +
             row("  1.50000000", "  0.55000000", "  0.80000000", "  0.20000000", "  4.00000000") +
             row("  1.00000000", "  0.70000000", "  0.30000000", "  0.10000000", "  3.00000000") +
             row("  1.50000000", "  1.10000000", "  0.80000000", "  0.20000000", "  4.00000000")},
        {"lag1.out", 1,
         std::string(HEADING) +
             row("  1.00000000", "  0.20000000", "  0.40000000", "  0.10000000", "  4.00000000") +
             row("  1.00000000", "  0.40000000", "  0.40000000", "  0.10000000", "  4.00000000")},
        {"lag2.out", 2, HEADING},  // no sample has a partner
    };
    for (const Case& c : cases) {
        Team team(1);
        // Each case gets a new CumulativeFile, so its total starts at zero; within a case the same
        // object carries the total from the first interval into the second, so 0.55 plus 0.15
        // gives 0.7.
        CumulativeFile cum(team, iv.ws.n);
        cum.file = open_for_writing(folder.path(c.file), 43);
        write_cumulative_heading(cum.file);
        write_rows(cum, iv.series, iv.ws, c.lag);  // the same interval twice
        write_rows(cum, iv.series, iv.ws, c.lag);
        flush_all();
        EXPECT_EQ(folder.read(c.file), c.want) << "lag " << c.lag;
    }
}

TEST(CumulativeFlux, RateThatIsNoPowerOfTwoDivides) {
    // At 3 Hz the product is divided, not multiplied by a rounded 1/3: the
    // two differ in the last bit for 0.1 * 3.
    test_support::RunFolder folder;
    TwoSamples iv;
    // Resizing the workspace at 3 Hz keeps the series' times; because the second sample is zeroed,
    // its row adds nothing and the total stays at 0.1.
    size_flux_workspace(iv.ws, 2, 3.0, 1);
    iv.ws.z_prime_running = {0.1, 0.0};
    iv.ws.o2_prime_running = {3.0, 0.0};
    Team team(1);
    CumulativeFile cum(team, iv.ws.n);
    cum.file = open_for_writing(folder.path("cumflux.out"), 43);
    write_rows(cum, iv.series, iv.ws, 0);
    flush_all();
    // Compared bit for bit with the true quotient of the product by 3.
    EXPECT_EQ(cum.cumulative_flux, (0.1 * 3.0) / 3.0);
    EXPECT_EQ(folder.read("cumflux.out"),
              row("  1.00000000", "  0.10000000", "  0.30000000", "  0.10000000", "  3.00000000") +
                  row("  1.50000000", "  0.10000000", "  0.00000000", "  0.00000000", "  0.00000000"));
}

TEST(CumulativeFlux, RowIsTheLayoutsRecordForAnyValues) {
    // The row writer against the general layout path, on the rows' own range,
    // any bit pattern, ties, overflow and the words.
    test_support::RunFolder folder;
    // Five F12.8 fields, each after one space: the record the row renderer must reproduce.
    const Layout layout = parse_layout("1X,F12.8,1X,F12.8,1X,F12.8,1X,F12.8,1X,F12.8");
    OutputFile* by_layout = open_for_writing(folder.path("layout.out"), 43);
    OutputFile* by_row = open_for_writing(folder.path("row.out"), 44);
    std::mt19937_64 rng(65);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double inf = std::numeric_limits<double>::infinity();
    const double fixed_values[] = {0.0, -0.0, 5e-9, -5e-9, 1.0 / 512, -99.999999995, 999.999999995, 1000.0,
                                   std::nan(""), inf, -inf, 4.9e-324};
    // Each value comes from one of four sources: magnitudes up to 1100, past the widest value the
    // field holds; tiny values near rounding to zero; any 64-bit pattern; and the listed edges,
    // such as ties at the eighth decimal, infinities and NaN.
    for (int r = 0; r < 200000; ++r) {
        double v[5];
        for (double& x : v) {
            switch (rng() % 4) {
                case 0: x = unit(rng) * 1100.0; break;
                case 1: x = unit(rng) * 1e-6; break;
                case 2: {
                    const std::uint64_t bits = rng();
                    std::memcpy(&x, &bits, sizeof x);
                    break;
                }
                default: x = fixed_values[rng() % std::size(fixed_values)]; break;
            }
        }
        const FieldValue values[5] = {real_value(v[0]), real_value(v[1]), real_value(v[2]), real_value(v[3]),
                                      real_value(v[4])};
        write_fields(by_layout, layout, values, 5);
        // The renderer fills exactly CUMULATIVE_ROW_WIDTH bytes of reserved record space, and
        // end_record closes the record at their end.
        char* rec = record_space(by_row, CUMULATIVE_ROW_WIDTH);
        render_cumulative_row(rec, v[0], v[1], v[2], v[3], v[4]);
        end_record(by_row, rec + CUMULATIVE_ROW_WIDTH);
    }
    flush_all();
    const std::string want = folder.read("layout.out"), got = folder.read("row.out");
    ASSERT_EQ(got.size(), want.size());
    // mismatch gives the offset of the first differing byte, which locates the bad row.
    EXPECT_TRUE(got == want) << "first difference at byte " << std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
}

TEST(CumulativeFlux, RowsRenderedByBlocksAreTheRowsOfOneThread) {
    // Three intervals of 10,000 samples at 3 Hz (a divided rate) at lags 0,
    // 7 and 9,999: every thread count writes the same bytes and ends on the
    // same total.
    test_support::RunFolder folder;
    IntervalSeries series;
    FluxWorkspace ws;
    const std::int32_t n = 10000;
    size_interval_series(series, n);
    size_flux_workspace(ws, n, 3.0, 5);
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (std::int32_t i = 0; i < n; ++i) {
        series.time[i] = 10.0 + i / 10800.0;
        ws.z_prime_running[i] = unit(rng) * 0.01;
        ws.o2_prime_running[i] = unit(rng) * 2.0;
    }
    std::string want;
    double want_total = 0.0;
    for (int threads : {1, 2, 3, 5, 8}) {
        const std::string name = std::to_string(threads) + "threads.out";
        Team team(threads);
        CumulativeFile cum(team, n);
        cum.file = open_for_writing(folder.path(name), 43);
        // One object serves all three lags, so the total runs through the three intervals in
        // order.
        for (std::int32_t lag : {0, 7, 9999}) write_rows(cum, series, ws, lag);
        flush_all();
        const std::string got = folder.read(name);
        // The one-thread run is the reference; every other thread count must match its bytes and
        // its final total bit for bit.
        if (threads == 1) {
            want = got;
            want_total = cum.cumulative_flux;
            // Lag 0 writes n rows, lag 7 writes n - 7 and lag 9999 writes one, 19,994 rows of 67
            // bytes: five fields of one space and twelve characters, then CR LF.
            EXPECT_EQ(want.size(), (3u * n - 7 - 9999) * 67);
        } else {
            EXPECT_TRUE(got == want) << threads << " threads";
            EXPECT_EQ(cum.cumulative_flux, want_total);
        }
    }
}
