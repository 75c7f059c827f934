#include "cumulative_flux.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_folder.h"

using namespace flux;

namespace {

// One interval of two samples at 2 Hz with the running-mean fluctuations set.
struct TwoSamples {
    IntervalSeries series;
    FluxWorkspace ws;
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
        CumulativeFile cum{open_for_writing(folder.path(c.file), 43)};
        write_cumulative_heading(cum.file);
        write_cumulative_rows(cum, iv.series, iv.ws, c.lag);  // the same interval twice
        write_cumulative_rows(cum, iv.series, iv.ws, c.lag);
        flush_all();
        EXPECT_EQ(folder.read(c.file), c.want) << "lag " << c.lag;
    }
}

TEST(CumulativeFlux, RateThatIsNoPowerOfTwoDivides) {
    // At 3 Hz the product is divided, not multiplied by a rounded 1/3: the
    // two differ in the last bit for 0.1 * 3.
    test_support::RunFolder folder;
    TwoSamples iv;
    size_flux_workspace(iv.ws, 2, 3.0, 1);
    iv.ws.z_prime_running = {0.1, 0.0};
    iv.ws.o2_prime_running = {3.0, 0.0};
    CumulativeFile cum{open_for_writing(folder.path("cumflux.out"), 43)};
    write_cumulative_rows(cum, iv.series, iv.ws, 0);
    flush_all();
    EXPECT_EQ(cum.cumulative_flux, (0.1 * 3.0) / 3.0);
    EXPECT_EQ(folder.read("cumflux.out"),
              row("  1.00000000", "  0.10000000", "  0.30000000", "  0.10000000", "  3.00000000") +
                  row("  1.50000000", "  0.10000000", "  0.00000000", "  0.00000000", "  0.00000000"));
}
