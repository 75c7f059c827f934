/*
 * Tests the readers of the flux program's text outputs. parse_field sorts a fixed field into
 * value, overflow, non-finite or unreadable. read_cospectra cuts fields by column.
 * read_results_table keeps the complete rows of a cut-short file and names missing and empty
 * files. read_cumulative thins a long curve while keeping spikes, and draws overflow stretches and
 * stray times as breaks. Each test writes its input into a scratch folder through TempFolder and
 * reads it back by full path.
 */
#include "report_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "run_folder.h"

using namespace flux_report;

namespace {

// A scratch folder whose write returns the full path of the file written.
struct TempFolder {
    test_support::RunFolder folder;
    // Taken once at construction, so tests can build paths of files that were never written.
    std::string dir = folder.dir();
    std::string write(const std::string& name, const std::string& content) const {
        folder.write(name, content);
        return folder.path(name);
    }
};

std::string cumulative_row(double t, double cum) {
    char buf[80];
    // Five 13-character fields plus CRLF make 67 characters, within the 80-byte buffer. Only TIME
    // and CUMFLUX vary.
    std::snprintf(buf, sizeof buf, " %12.8f %12.8f %12.8f %12.8f %12.8f\r\n", t, cum, 0.5, 0.25, 2.0);
    return buf;
}

const char* CUMULATIVE_HEADING = "         TIME      CUMFLUX        COVAR       ZPRIME      O2PRIME\r\n";

}  // namespace

// Only the value cases check the parsed number; the other kinds are judged by kind alone.
TEST(ParseField, KindsOfFields) {
    struct Case {
        const char* text;
        FieldKind kind;
        double value;
    } cases[] = {
        {"  -61.86", FieldKind::value, -61.86},
        {"-.50", FieldKind::value, -0.5},
        {"  0.00003755", FieldKind::value, 0.00003755},
        {"********", FieldKind::overflow, 0},
        {" NaN    ", FieldKind::non_finite, 0},
        {" Infinity", FieldKind::non_finite, 0},
        {"-Infinity", FieldKind::non_finite, 0},
        {"        ", FieldKind::unreadable, 0},
        {" 1.2.3  ", FieldKind::unreadable, 0},
        {" **1.5  ", FieldKind::unreadable, 0},
    };
    // The streamed text puts the failing field between quotes, so leading and trailing blanks stay
    // visible.
    for (const Case& c : cases) {
        Field f = parse_field(c.text);
        EXPECT_EQ(f.kind, c.kind) << '"' << c.text << '"';
        if (c.kind == FieldKind::value) {
            EXPECT_DOUBLE_EQ(f.value, c.value) << c.text;
        }
    }
}

// Fields are cut by column, so asterisks glued to a number and a value that
// fills its whole field are both read right.
TEST(ReadCospectra, FixedColumnsWithGluedFields) {
    TempFolder folder;
    // The layout is a 10-character FREQ column, then 9-character interval columns.
    // "276.63331198.3823*********" is therefore 276.6333, 1198.3823 and an overflow field with no
    // blanks between them.
    std::string path = folder.write("Cospectra.out",
                                    "      FREQ  10.0010  10.0031  10.0052\r\n"
                                    "  3.750000 276.63331198.3823*********\r\n"
                                    "  2.500000   NaN    -10.5000   1.0000\r\n");
    Cospectra c = read_cospectra(path);
    EXPECT_TRUE(c.file.problem.empty()) << c.file.problem;
    ASSERT_EQ(c.interval_times.size(), 3u);
    EXPECT_DOUBLE_EQ(c.interval_times[2], 10.0052);
    ASSERT_EQ(c.frequencies.size(), 2u);
    EXPECT_DOUBLE_EQ(c.frequencies[1], 2.5);
    // fluxes is indexed [interval][frequency]. fluxes[1][0] is the second column of the 3.75 row.
    EXPECT_DOUBLE_EQ(c.fluxes[0][0], 276.6333);
    EXPECT_DOUBLE_EQ(c.fluxes[1][0], 1198.3823);
    // The asterisk field becomes NaN in the table and is counted as overflow below, not as a
    // number.
    EXPECT_TRUE(std::isnan(c.fluxes[2][0]));
    EXPECT_TRUE(std::isnan(c.fluxes[0][1]));
    EXPECT_DOUBLE_EQ(c.fluxes[1][1], -10.5);
    // The skipped counts separate asterisks (overflow) from the NaN text (non-finite).
    EXPECT_EQ(c.file.skipped.overflow, 1);
    EXPECT_EQ(c.file.skipped.non_finite, 1);
}

// A results table cut inside its last row: the complete rows are kept and the
// damage is named; a missing file is named as missing.
TEST(ReadResultsTable, CutShortAndMissing) {
    TempFolder folder;
    std::string heading =
        "        TIME   X-VEL   Y-VEL   Z-VEL   Z-STD     MAG MAG-STD   DIR      O2  O2-STD   FLUX-L   FLUX-R   "
        "LINMIN   RUNMIN   LINMAX   RUNMAX    SLMIN SRMIN SLMAX SRMAX\r\n";
    std::string row =
        "    100.0650   0.096   0.379   0.047   0.553   0.390   2.661  14.2 239.880   0.493   -70.42   -67.06  "
        "-148.88  -142.20   177.39   184.38    -0.38 -0.38 -0.50 -0.50\r\n";
    // Pins the row length so that the 90-character cut at the next line falls inside a row.
    ASSERT_EQ(row.size(), 165u);
    // A heading, one whole row, and then 90 characters of a second row with no line end.
    std::string path = folder.write("results.dat", heading + row + row.substr(0, 90));
    ResultsTable t = read_results_table(path);
    EXPECT_TRUE(t.file.present);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(t.rows[0].time, 100.065);
    // speed comes from the MAG column (0.390), not from Z-STD or MAG-STD next to it. direction
    // comes from DIR.
    EXPECT_DOUBLE_EQ(t.rows[0].speed, 0.390);
    EXPECT_DOUBLE_EQ(t.rows[0].direction, 14.2);
    EXPECT_DOUBLE_EQ(t.rows[0].flux_linear, -70.42);
    EXPECT_DOUBLE_EQ(t.rows[0].flux_running, -67.06);
    EXPECT_DOUBLE_EQ(t.rows[0].lin_min, -148.88);
    EXPECT_DOUBLE_EQ(t.rows[0].run_min, -142.20);
    EXPECT_DOUBLE_EQ(t.rows[0].lin_max, 177.39);
    EXPECT_DOUBLE_EQ(t.rows[0].run_max, 184.38);
    EXPECT_NE(t.file.problem.find("cut short"), std::string::npos) << t.file.problem;

    // A missing file is reported as not present, and the system's reason text is kept in problem.
    ResultsTable gone = read_results_table(folder.dir + "/absent.dat");
    EXPECT_FALSE(gone.file.present);
    EXPECT_NE(gone.file.problem.find("No such file"), std::string::npos) << gone.file.problem;

    // An empty file is present but still named as a problem, unlike a missing one.
    ResultsTable empty = read_results_table(folder.write("empty.dat", ""));
    EXPECT_TRUE(empty.file.present);
    EXPECT_NE(empty.file.problem.find("empty"), std::string::npos) << empty.file.problem;
}

// A long cumulative file: a one-row spike survives thinning, a stretch of
// asterisk rows is a gap in the curve, never a run of zeros, and a stray
// sample time far off the record is not joined to its neighbours.
TEST(ReadCumulative, SpikeSurvivesAndOverflowIsAGap) {
    TempFolder folder;
    std::string text = CUMULATIVE_HEADING;
    // One row per second, with time in hours (i/3600), starting at 10.0.
    constexpr int ROWS = 20000;
    for (int i = 0; i < ROWS; ++i) {
        double t = 10.0 + i / 3600.0;
        // Rows 12000 to 12499 hold asterisks in CUMFLUX and COVAR: 500 overflow rows.
        if (i >= 12000 && i < 12500) {
            char row[80];
            std::snprintf(row, sizeof row, " %12.8f ************ ************   0.25000000   2.00000000\r\n", t);
            text += row;
            continue;
        }
        if (i == 3000) t = 2.5;  // stray time, hours before the record
        // Row 7001 jumps to 900 while its neighbours sit near 7.0. Thinning must not average it
        // away.
        text += cumulative_row(t, i == 7001 ? 900.0 : 0.001 * i);
    }
    std::string path = folder.write("cumflux.out", text);
    // With 100 as the second argument, the test below allows at most 410 plotted points out of
    // 20000 rows.
    CumulativeCurve curve = read_cumulative(path, 100);
    EXPECT_TRUE(curve.file.problem.empty()) << curve.file.problem;
    EXPECT_EQ(curve.file.records, ROWS);
    // 500 and not 1000, because the COVAR asterisks on the same rows are never parsed.
    EXPECT_EQ(curve.file.skipped.overflow, 500);  // CUMFLUX only: COVAR is not read
    EXPECT_LE(curve.points.size(), 400u + 10u);
    bool spike = false, zero_in_gap = false, stray = false;
    int breaks = 0;
    for (std::size_t i = 0; i < curve.points.size(); ++i) {
        const PlotPoint& p = curve.points[i];
        if (is_break(p)) {
            ++breaks;
            continue;
        }
        if (p.x == 2.5) {  // the stray point stands alone
            stray = true;
            EXPECT_TRUE(i > 0 && is_break(curve.points[i - 1]));
            EXPECT_TRUE(i + 1 < curve.points.size() && is_break(curve.points[i + 1]));
        }
        if (p.y == 900.0) spike = true;
        // Any drawn point strictly inside the overflow stretch would mean the gap was filled
        // rather than broken.
        if (p.x > 10.0 + 12000 / 3600.0 && p.x < 10.0 + 12499 / 3600.0) zero_in_gap = true;
    }
    EXPECT_TRUE(spike);
    EXPECT_TRUE(stray);
    EXPECT_FALSE(zero_in_gap);
    // Three breaks in all: one on each side of the stray point and one for the overflow stretch.
    EXPECT_EQ(breaks, 3);
    // first_time is the first row's time, 10.0, even though the stray row at 2.5 is earlier.
    EXPECT_DOUBLE_EQ(curve.first_time, 10.0);
}

TEST(ReadCumulative, UnterminatedLastRowIsNamedAndTheRestKept) {
    TempFolder folder;
    std::string text = CUMULATIVE_HEADING + cumulative_row(1.0, 0.5) + cumulative_row(2.0, 0.75);
    // Only the first 30 characters of the third row, with no line end: the file ends mid-record.
    std::string path = folder.write("cumflux.out", text + cumulative_row(3.0, 1.0).substr(0, 30));
    CumulativeCurve curve = read_cumulative(path, 1000);
    // The partial third row is not counted as a record.
    EXPECT_EQ(curve.file.records, 2);
    ASSERT_EQ(curve.points.size(), 2u);
    EXPECT_DOUBLE_EQ(curve.points[1].y, 0.75);
    EXPECT_NE(curve.file.problem.find("cut short"), std::string::npos) << curve.file.problem;
}
