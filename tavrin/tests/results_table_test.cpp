/*
 * Writes a heading and one row through the results-table writer into a temporary folder, then
 * checks the row text field by field. The row converts velocities from m/s to cm/s and shows
 * variances as standard deviations. Each heading label must end in the last column of its field. A
 * second test checks that a NaN variance makes the row writer end the process with status 3 and a
 * sqrt domain message.
 */
#include "results_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "run_folder.h"

using namespace flux;

namespace {

// Field widths of the row, in order; fields are separated by one blank.
const int WIDTHS[20] = {12, 7, 7, 7, 7, 7, 7, 5, 7, 7, 8, 8, 8, 8, 8, 8, 8, 5, 5, 5};  // SLMIN is F8.2

// The variances are perfect squares so the row shows exact spreads: 0.0004 gives 0.02 m/s, shown
// as 2.000 cm/s, and 9.0 gives 3.000 uM.
IntervalStats sample_stats() {
    IntervalStats s;
    s.interval_mean_time = 10.123456;
    s.mean_x = 0.01234;
    s.mean_y = -0.02;
    s.mean_z = 0.001;
    s.mag = 0.05;
    s.dir = 123.4;
    s.mean_o2 = 250.5;
    s.var_z = 0.0004;      // 2 cm/s
    s.var_speed = 0.0001;  // 1 cm/s
    s.var_o2 = 9.0;        // 3 uM
    return s;
}

// The last three shifts fill 5-wide fields with two decimals, so -1.25 uses the whole width and
// 0.0 prints as " 0.00".
IntervalFluxes sample_fluxes() {
    IntervalFluxes f;
    f.flux_mean = 99.0;  // console only
    f.flux_linear = -12.3;
    f.flux_running = 5.0;
    f.lin_min = -20.0;
    f.run_min = -21.0;
    f.lin_max = 3.0;
    f.run_max = 4.0;
    f.shift_lin_min = -0.5;
    f.shift_run_min = -1.25;
    f.shift_lin_max = 0.0;
    f.shift_run_max = -2.0;
    return f;
}

// Splits only on CRLF and drops any text after the last CRLF, so a row written without its
// terminator would not be counted.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(text.substr(at, end - at));
    return out;
}

}  // namespace

TEST(ResultsTable, RowInUnitsWithStandardDeviationsAndHeadingAlignedOverIt) {
    test_support::RunFolder folder;
    OutputFile* file = open_for_writing(folder.path("results.dat"), 9);
    write_results_heading(file);
    write_results_row(file, sample_stats(), sample_fluxes());
    flush_all();
    const std::vector<std::string> lines = lines_of(folder.read("results.dat"));
    ASSERT_EQ(lines.size(), 2u);
    // Velocities and their spreads in cm/s, O2 spread in uM.
    const char* const fields[20] = {"     10.1235", "  1.234", " -2.000", "  0.100", "  2.000", "  5.000", "  1.000",
                                    "123.4",        "250.500", "  3.000", "  -12.30", "    5.00", "  -20.00", "  -21.00",
                                    "    3.00",     "    4.00", "   -0.50", "-1.25",   " 0.00",    "-2.00"};
    std::string want = fields[0];
    for (int k = 1; k < 20; ++k) want.append(" ").append(fields[k]);
    EXPECT_EQ(lines[1], want);
    // The 20 widths sum to 144, and the 19 separating blanks make 163.
    EXPECT_EQ(lines[1].size(), 163u);

    // Each label of the heading ends in the last column of its field.
    std::istringstream labels(lines[0]);
    std::string label;
    std::size_t field_end = 0, searched = 0;
    for (int k = 0; k < 20; ++k) {
        ASSERT_TRUE(labels >> label) << "field " << k + 1;
        // field_end is the column just past field k, where only the first field has no leading
        // blank: 12, then 12 + 7 + 1 = 20, then 28.
        field_end += static_cast<std::size_t>(WIDTHS[k]) + (k ? 1 : 0);
        // Searching from the end of the previous label stops a label that repeats, or is contained
        // in, an earlier one from matching too early.
        const std::size_t at = lines[0].find(label, searched);
        EXPECT_EQ(at + label.size(), field_end) << label;
        searched = at + label.size();
    }
    EXPECT_FALSE(labels >> label);
}

// The row is written in a child process, and only its exit status and stderr are compared.
TEST(ResultsTableDeath, NanVarianceEndsTheRunWithTheDomainError) {
    test_support::RunFolder folder;
    IntervalStats s = sample_stats();
    s.var_speed = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EXIT(
        {
            OutputFile* file = open_for_writing(folder.path("results.dat"), 9);
            write_results_row(file, s, sample_fluxes());
        },
        testing::ExitedWithCode(3), "sqrt: DOMAIN error");
}
