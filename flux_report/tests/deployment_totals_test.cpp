#include "deployment_totals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

using namespace flux_report;

namespace {

CumulativeCurve read_rows(const std::string& rows) {
    char tmpl[] = "/tmp/deployment_totals_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string path = dir + "/cumflux.out";
    std::ofstream(path, std::ios::binary)
        << "         TIME      CUMFLUX        COVAR       ZPRIME      O2PRIME\r\n" << rows;
    CumulativeCurve c = read_cumulative(path, 100);
    std::remove(path.c_str());
    ::rmdir(dir.c_str());
    return c;
}

ResultsTable with_srmin(std::initializer_list<double> shifts) {
    ResultsTable t;
    double time = 10.0;
    for (double s : shifts) {
        IntervalRow r{};
        r.time = time;
        r.shift_run_min = s;
        t.rows.push_back(r);
        time += 0.25;
    }
    return t;
}

}  // namespace

// The last CUMFLUX is the total; a day of rows at 16 Hz divides it by one.
TEST(DeploymentTotal, LastCumfluxOverTheRecordsDuration) {
    CumulativeCurve c = read_rows("  10.00000000  -1.25000000   0.50000000   0.00100000   0.20000000\r\n"
                                  "  10.00001736  -2.50000000  -0.40000000   0.00100000   0.20000000\r\n");
    DeploymentTotal t = deployment_total(c, 16LL * 86400, 16.0);
    EXPECT_EQ(t.total, -2.5);
    EXPECT_EQ(t.days, 1.0);
    EXPECT_EQ(t.per_day, -2.5);
    EXPECT_FALSE(t.rebuilt);
    // Half a day of rows doubles the rate.
    EXPECT_EQ(deployment_total(c, 8LL * 86400, 16.0).per_day, -5.0);
}

// CUMFLUX overflows its field from 1000 mmol m-2 on; the rows after the last
// readable one carry the total on by COVAR / rate, and an unreadable COVAR
// among them leaves the total unknown rather than wrong.
TEST(DeploymentTotal, OverflowedCumfluxIsCarriedOnByCovar) {
    const std::string readable = " 100.00000000 999.99000000   0.16000000   0.00100000   0.20000000\r\n";
    CumulativeCurve c = read_rows(readable +
                                  " 100.00001736 ************   0.16000000   0.00100000   0.20000000\r\n"
                                  " 100.00003472 ************   0.32000000   0.00100000   0.20000000\r\n");
    DeploymentTotal t = deployment_total(c, 3, 16.0);
    EXPECT_TRUE(t.rebuilt);
    EXPECT_DOUBLE_EQ(t.total, 999.99 + (0.16 + 0.32) / 16.0);
    EXPECT_EQ(c.file.skipped.overflow, 2);  // COVAR is not counted twice

    CumulativeCurve broken = read_rows(readable + " 100.00001736 ************ ************   0.00100000   0.20000000\r\n");
    EXPECT_TRUE(std::isnan(deployment_total(broken, 2, 16.0).total));
    EXPECT_TRUE(std::isnan(deployment_total(read_rows(""), 0, 16.0).total));
}

// The edge is -trunc(2 rate) / rate, compared as SRMIN is printed.
TEST(ShiftSearchEdge, RowsWhoseSrminIsTheEdge) {
    struct Case {
        double rate;
        ResultsTable table;
        std::vector<std::size_t> at_edge;
    } cases[] = {
        {64.0, with_srmin({-2.0, -1.98, 0.0, -2.0}), {0, 3}},
        {10.0, with_srmin({-1.9, -2.0}), {1}},
        {7.3, with_srmin({-2.0, -1.92, -1.78}), {1}},  // 14 lags of 1/7.3 s
        {16.0, with_srmin({NAN, -1.94}), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(rows_at_shift_edge(c.table, c.rate), c.at_edge) << c.rate;
    EXPECT_EQ(shift_search_edge(64.0), -2.0);
    EXPECT_NEAR(shift_search_edge(7.3), -14.0 / 7.3, 1e-15);
}
