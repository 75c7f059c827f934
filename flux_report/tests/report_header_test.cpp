// The report's header on a small run made by the real programs: the two
// totals and the intervals at the shift search's edge are worked out here
// from the run's files themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "report_runner.h"

using namespace report_test;

namespace {

std::vector<std::string> records_of(const std::string& text) {
    std::vector<std::string> r;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        r.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return r;
}

std::string printed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    return s[0] == '-' ? "\u2212" + s.substr(1) : s;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

// 16 Hz, half an hour in 300 s intervals, an O2 sensor 3 s late: some
// intervals find their best running-mean shift at -2.00 s, others short of it.
TEST(ReportHeader, TotalsAreTheLastRowsAndEdgeIntervalsAreListed) {
    RunFolder folder("");
    const std::string in = "cd '" + folder.run.string() + "' && ";
    ASSERT_TRUE(run(in + "'" GENERATOR_PATH "' --rate 16 --hours 0.5 --interval 300 --window 10 --lag 3 --seed 5 "
                         ">/dev/null 2>&1"));
    ASSERT_TRUE(run(in + "echo | '" SCRUBBER_PATH "' >/dev/null"));
    ASSERT_TRUE(run(in + "'" TAVRIN_PATH "' >/dev/null"));
    auto r = folder.run_report();
    ASSERT_EQ(r.status, 0) << r.err;
    std::string page = folder.report();

    const std::string config = read_file(folder.run / "ConfigTAVRIN.Dat");
    std::size_t line33 = 0;
    for (int i = 1; i < 33; ++i) line33 = config.find('\n', line33) + 1;
    const double rate = std::stod(config.substr(line33 + 23, 8));
    ASSERT_EQ(rate, 16.0);

    std::vector<std::string> zero = records_of(read_file(folder.run / "cumflux.out"));
    std::vector<std::string> best = records_of(read_file(folder.run / "cumfluxSHIFT.out"));
    ASSERT_EQ(zero.size(), 1u + 16 * 1800);
    ASSERT_LT(best.size(), zero.size());
    const double days = static_cast<double>(zero.size() - 1) / rate / 86400.0;
    auto expected_total = [&](const std::vector<std::string>& rows, const char* name) {
        const double total = std::stod(rows.back().substr(14, 12));
        return printed(total, 4) + " mmol m\u207B\u00B2 = " + printed(total / days, 2) +
               " mmol m\u207B\u00B2 d\u207B\u00B9 over " + printed(days, 3) + " d (last CUMFLUX of " + name + ")";
    };
    EXPECT_NE(page.find("<th>Total flux, zero shift</th><td>" + expected_total(zero, "cumflux.out") + "</td>"),
              std::string::npos)
        << expected_total(zero, "cumflux.out");
    EXPECT_NE(page.find("<th>Total flux, best shift</th><td>" + expected_total(best, "cumfluxSHIFT.out") + "</td>"),
              std::string::npos)
        << expected_total(best, "cumfluxSHIFT.out");

    std::vector<std::string> table = records_of(read_file(folder.run / "results.dat"));
    std::string listed;
    int at_edge = 0, near_edge = 0;
    for (std::size_t i = 1; i < table.size(); ++i) {
        const std::string srmin = table[i].substr(146, 5);
        if (srmin == "-2.00") {
            listed += (at_edge++ ? ", " : "") + printed(std::stod(table[i].substr(0, 12)), 4) + " h";
        } else if (std::stod(srmin) <= -1.5) {
            ++near_edge;
        }
    }
    ASSERT_GT(at_edge, 0);
    ASSERT_GT(near_edge, 0);  // close to the edge is not at it
    const std::string edge = std::to_string(at_edge) + " of " + std::to_string(table.size() - 1) +
                             " intervals: " + listed + " (the sensor lag may lie beyond the search)";
    EXPECT_NE(page.find("<th>SRMIN at the search edge (\u22122.00 s)</th><td>" + edge + "</td>"), std::string::npos)
        << edge;
}
