// The report's header on runs made by the real programs: the flux to publish,
// the two cumulative totals and the intervals at the shift search's edge are
// worked out here from the run's files themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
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

// Generates a series with the given options, cleans it and computes the fluxes in the folder.
void run_chain(const RunFolder& folder, const std::string& options) {
    const std::string in = "cd '" + folder.run.string() + "' && ";
    ASSERT_TRUE(run(in + "'" GENERATOR_PATH "' " + options + " --truth truth.txt >/dev/null 2>&1"));
    ASSERT_TRUE(run(in + "echo | '" SCRUBBER_PATH "' >/dev/null"));
    ASSERT_TRUE(run(in + "'" TAVRIN_PATH "' >/dev/null"));
}

double column(const std::string& record, std::size_t first, std::size_t last) {
    return std::stod(record.substr(first - 1, last - first + 1));
}

// The headline as the page must print it, from the results table's columns:
// the mean +- standard error of the flux column and the median of the shift column.
struct Expected {
    std::string row, csv;
    double mean, shift;
};
Expected expected_headline(const std::vector<std::string>& table, std::size_t flux_first, std::size_t shift_first,
                           const char* shift_name, const char* side) {
    std::vector<double> flux, shift;
    for (std::size_t i = 1; i < table.size(); ++i) {
        flux.push_back(column(table[i], flux_first, flux_first + 7));
        shift.push_back(column(table[i], shift_first, shift_first + 4));
    }
    double sum = 0;
    for (double v : flux) sum += v;
    const double n = static_cast<double>(flux.size()), mean = sum / n;
    double squares = 0;
    for (double v : flux) squares += (v - mean) * (v - mean);
    const double se = std::sqrt(squares / (n - 1)) / std::sqrt(n);
    std::sort(shift.begin(), shift.end());
    const double median = shift.size() % 2 ? shift[shift.size() / 2]
                                           : 0.5 * (shift[shift.size() / 2 - 1] + shift[shift.size() / 2]);
    const std::string count = std::to_string(flux.size());
    Expected e;
    e.row = "<th>Flux to publish (running mean, best shift)</th><td>" + printed(mean, 2) + " \u00B1 " +
            printed(se, 2) + " mmol m\u207B\u00B2 d\u207B\u00B9 (" + count + " of " + count +
            " intervals) at a best shift of " + printed(median, 2) + " s (median of " + shift_name + ")</td>";
    char buf[200];
    std::snprintf(buf, sizeof buf, "deployment,,%s,%.4f,%.4f,%.2f,", side, mean, se, median);
    e.csv = buf;
    e.mean = mean;
    e.shift = median;
    return e;
}

double truth_value(const std::string& truth, const std::string& key) {
    const std::size_t at = truth.find(key + " ");
    return at == std::string::npos ? NAN : std::stod(truth.substr(at + key.size() + 1));
}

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
    EXPECT_NE(page.find("<th>Cumulative total, zero shift</th><td>" + expected_total(zero, "cumflux.out") + "</td>"),
              std::string::npos)
        << expected_total(zero, "cumflux.out");
    EXPECT_NE(page.find("<th>Cumulative total, RUNMIN&#8217;s shift</th><td>" + expected_total(best, "cumfluxSHIFT.out") + "</td>"),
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

// A planted release: the page leads with RUNMAX at SRMAX (positive, at the
// planted lag), says why, and the summary's deployment row holds the same.
TEST(ReportHeader, ReleaseLeadsWithThePositiveFluxAndItsLag) {
    RunFolder folder("");
    run_chain(folder, "--rate 16 --hours 1 --interval 600 --window 10 --flux 25 --lag 0.75 --seed 3");
    auto r = folder.run_report();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = folder.report();
    const Expected e = expected_headline(records_of(read_file(folder.run / "results.dat")), 129, 159, "SRMAX",
                                         "release");
    EXPECT_GT(e.mean, 20.0);
    EXPECT_DOUBLE_EQ(e.shift, -0.75);
    // The headline is the summary's first row.
    const std::size_t first_row = page.find("<tr", page.find("id=\"summary\""));
    EXPECT_EQ(page.find(e.row), page.find("<th>", first_row)) << e.row;
    EXPECT_NE(page.find("release: most intervals have RUNMAX &gt; 0"), std::string::npos);
    EXPECT_NE(page.find("follow RUNMIN, which assumes uptake; for this release they are not the best shift."),
              std::string::npos);
    EXPECT_NE(page.find("value 6 of clean.dat = O22(uM), the second sensor (record 37 = 1)"), std::string::npos);
    const std::string csv = read_file(folder.run / "flux_summary.csv");
    EXPECT_NE(csv.find("\n" + e.csv), std::string::npos) << e.csv << "\n" << csv;
}

// The bundled example (64 Hz, three hours, an uptake of 20 planted with a
// 0.5 s lag): RUNMIN at SRMIN leads, with the linear figure near -20 after it.
TEST(ReportHeader, BundledExampleLeadsWithTheUptake) {
    std::ifstream options_file(FLUX_EXAMPLE_OPTIONS);
    std::string options, line;
    while (std::getline(options_file, line)) options += " " + line.substr(0, line.find('#'));
    ASSERT_NE(options.find("--flux -20"), std::string::npos) << options;
    RunFolder folder("");
    run_chain(folder, options);
    auto r = folder.run_report();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = folder.report();
    const std::vector<std::string> table = records_of(read_file(folder.run / "results.dat"));
    const Expected e = expected_headline(table, 111, 147, "SRMIN", "uptake");
    const std::size_t first_row = page.find("<tr", page.find("id=\"summary\""));
    EXPECT_EQ(page.find(e.row), page.find("<th>", first_row)) << e.row;
    EXPECT_DOUBLE_EQ(e.shift, -0.5);
    // The running mean of a 2 s window keeps most of the planted -20; the
    // generator's own expectation says how much.
    const std::string truth = read_file(folder.run / "truth.txt");
    EXPECT_NEAR(e.mean, truth_value(truth, "expected_flux_running_best_shift"), 2.0);
    EXPECT_LT(e.mean, -15.0);
    const Expected linear = expected_headline(table, 102, 138, "SLMIN", "uptake");
    EXPECT_NEAR(linear.mean, -20.0, 2.0);
    EXPECT_NE(page.find("<th>Linear detrending, best shift (LINMIN)</th><td>" + printed(linear.mean, 2) + " \u00B1 "),
              std::string::npos);
    EXPECT_NE(page.find("uptake: the figure above is RUNMIN"), std::string::npos);
    const std::string csv = read_file(folder.run / "flux_summary.csv");
    EXPECT_NE(csv.find("\n" + e.csv), std::string::npos) << e.csv << "\n" << csv;
    // Every long gap of WARNING_LOG.DAT is counted and flagged in the interval it starts in.
    std::vector<double> gap_starts;
    std::ifstream log(folder.run / "WARNING_LOG.DAT");
    for (int k = 0; std::getline(log, line); ++k)
        if (k >= 2) gap_starts.push_back(std::stod(line.substr(1, 12)));
    ASSERT_GT(gap_starts.size(), 0u);
    std::size_t intervals = 0, flagged = 0;
    std::istringstream rows(csv);
    while (std::getline(rows, line)) {
        if (line.rfind("interval,", 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 19u) << line;
        const double t = std::stod(cells[1]);
        long expected = 0;
        for (double g : gap_starts) expected += (g >= t - 0.125 && g < t + 0.125) ? 1 : 0;
        EXPECT_EQ(cells[12], std::to_string(expected)) << line;
        EXPECT_EQ(cells[16], expected > 0 ? "1" : "0") << line;
        EXPECT_EQ(cells[18], cells[13] == "0" && cells[14] == "0" && cells[15] == "0" && cells[16] == "0" &&
                                     cells[17] == "0"
                                 ? "1"
                                 : "0")
            << line;
        ++intervals;
        flagged += expected > 0 ? 1 : 0;
    }
    EXPECT_EQ(intervals, table.size() - 1);
    EXPECT_GT(flagged, 0u);
}
