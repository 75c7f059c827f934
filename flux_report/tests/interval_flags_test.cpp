// The per-interval flags and the evidence read for them from a run's files.
#include "interval_flags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "interval_evidence.h"
#include "run_folder.h"
#include "summary_csv.h"

using namespace flux_report;

namespace {

// Every row is uptake (RUNMIN -10 against RUNMAX 1) and has LINMIN and LINMAX unknown, so only the
// speed and the two shifts vary between tests.
IntervalRow row(double time, double speed, double srmin, double srmax = -0.5) {
    IntervalRow r{};
    r.time = time;
    r.speed = speed;
    r.run_min = -10;
    r.run_max = 1;
    r.shift_run_min = srmin;
    r.shift_run_max = srmax;
    r.lin_min = r.lin_max = NAN;
    return r;
}

// One record of the cumulative file: TIME, a zero CUMFLUX, COVAR as the product z * o, then ZPRIME
// and O2PRIME; five 13-character fields plus CRLF fit the 80-byte buffer.
std::string cumulative_row(double t, double z, double o) {
    char buf[80];
    std::snprintf(buf, sizeof buf, " %12.8f %12.8f %12.8f %12.8f %12.8f\r\n", t, 0.0, z * o, z, o);
    return buf;
}

const char* CUMULATIVE_HEADING = "         TIME      CUMFLUX        COVAR       ZPRIME      O2PRIME\r\n";

}  // namespace

// The alternating samples have zero mean in every 100-sample sub-interval and a constant product
// of 2, so the whole and its parts agree except for their n - 1. Inside each sub-interval the
// trend spans only a sixth of its range, which cuts its variance about 36-fold, so there the
// negative products of the opposite ±0.05 alternation take over.
TEST(SteadyStateTest, WholeAgainstTheSixSubIntervals) {
    struct Case {
        const char* name;
        std::vector<double> z, o;
        bool flagged;
    };
    std::vector<double> alternating_z, alternating_o, trend_z, trend_o;
    for (int i = 0; i < 600; ++i) {
        alternating_z.push_back(i % 2 ? 1.0 : -1.0);
        alternating_o.push_back(i % 2 ? 2.0 : -2.0);
        // A slow common trend carries the whole interval's covariance; each
        // sub-interval's own means remove most of it.
        trend_z.push_back(i / 600.0 + (i % 2 ? 0.05 : -0.05));
        trend_o.push_back(i / 600.0 - (i % 2 ? 0.05 : -0.05));
    }
    const Case cases[] = {{"stationary", alternating_z, alternating_o, false}, {"trend", trend_z, trend_o, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SteadyStateTest t(static_cast<long long>(c.z.size()));
        for (std::size_t i = 0; i < c.z.size(); ++i) t.add(c.z[i], c.o[i]);
        EXPECT_EQ(t.percent() > STEADY_STATE_LIMIT_PERCENT, c.flagged) << t.percent();
    }
    SteadyStateTest stationary(600);
    for (std::size_t i = 0; i < 600; ++i) stationary.add(alternating_z[i], alternating_o[i]);
    // Only the n - 1 of the smaller sub-intervals differs: 600/599 against 100/99.
    EXPECT_NEAR(stationary.percent(), 100.0 * (100.0 / 99.0 - 600.0 / 599.0) / (600.0 / 599.0), 1e-9);
    // No covariance: not known rather than 0 % or infinite.
    SteadyStateTest flat(12);
    for (int i = 0; i < 12; ++i) flat.add(1.0, 2.0);
    EXPECT_TRUE(std::isnan(flat.percent()));
}

TEST(IntervalSpans, HalfAnIntervalEachSideCutBetweenNeighbours) {
    const std::vector<TimeSpan> s = interval_spans({10.125, 10.375, NAN, 11.0}, 900);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_DOUBLE_EQ(s[0].begin, 10.0);
    EXPECT_DOUBLE_EQ(s[0].end, 10.25);
    EXPECT_DOUBLE_EQ(s[1].begin, 10.25);
    EXPECT_DOUBLE_EQ(s[1].end, 10.5);
    EXPECT_TRUE(std::isnan(s[2].begin));
    EXPECT_DOUBLE_EQ(s[3].begin, 10.875);
    EXPECT_EQ(interval_at(s, 10.0), 0);
    EXPECT_EQ(interval_at(s, 10.25), 1);
    EXPECT_EQ(interval_at(s, 10.6), -1);
    EXPECT_EQ(interval_at(s, 11.1), 3);
    EXPECT_EQ(interval_at(s, NAN), -1);
}

TEST(IntervalFlags, EachTestAtItsThreshold) {
    // 64 Hz: the search edge is -2.00 s.
    std::vector<IntervalRow> rows = {row(10.125, 3.0, -0.5),  row(10.375, 3.0, -2.0), row(10.625, 0.99, -0.5),
                                     row(10.875, 1.0, -0.5),  row(11.125, 3.0, -0.5), row(11.375, 3.0, -0.5),
                                     row(11.625, NAN, NAN)};
    FlagInputs in;
    in.sample_rate_hz = 64;
    in.steady_state_percent = {10, 10, 10, 10, 30.5, 30.0, NAN};
    in.changes = {{1000, 30, 20}, {1000, 0, 0}, {1000, 0, 0}, {1000, 51, 0}, {1000, 0, 0}, {0, 0, 0}, {1000, 0, 0}};
    in.long_gaps_known = true;
    // The third starts in interval 0 and runs on into interval 1.
    in.long_gaps = {{10.20, 3.0}, {11.40, 40.0}, {10.2499, 10.0}};
    std::vector<double> times;
    for (const IntervalRow& r : rows) times.push_back(r.time);
    in.spans = interval_spans(times, 900);
    // The last row has NaN speed, shift and percent and still passes: evidence that is not known
    // raises no flag.
    const std::vector<IntervalFlags> f = interval_flags(rows, in);
    ASSERT_EQ(f.size(), rows.size());
    struct Expect {
        bool edge, steady, changed, gap, weak, passes;
    };
    const Expect want[] = {{false, false, false, true, false, false}, {true, false, false, true, false, false},
                           {false, false, false, false, true, false}, {false, false, true, false, false, false},
                           {false, true, false, false, false, false}, {false, false, false, true, false, false},
                           {false, false, false, false, false, true}};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(f[k].edge, want[k].edge);
        EXPECT_EQ(f[k].steady_state, want[k].steady);
        EXPECT_EQ(f[k].changed, want[k].changed);
        EXPECT_EQ(f[k].long_gap, want[k].gap);
        EXPECT_EQ(f[k].weak_current, want[k].weak);
        EXPECT_EQ(f[k].passes(), want[k].passes);
    }
    EXPECT_TRUE(std::isnan(f[5].changed_share));  // no samples: not known
    // Interval 0 counts the gaps starting at 10.20 and 10.2499, 3 + 10 s. The 10 s gap ends past
    // 10.25 h and so flags interval 1 as well, and the gap at 11.40 flags interval 5.
    EXPECT_EQ(f[0].long_gaps, 2);
    EXPECT_DOUBLE_EQ(f[0].long_gap_seconds, 13.0);
    // A release deployment judges the edge by SRMAX.
    in.release = true;
    // Interval 0 is now at the edge by SRMAX, while interval 1, at -2.0 only in SRMIN, is not.
    rows[0].shift_run_max = -2.0;
    EXPECT_TRUE(interval_flags(rows, in)[0].edge);
    EXPECT_FALSE(interval_flags(rows, in)[1].edge);
}

TEST(SummaryCsv, DeploymentRowsThenOneRowPerInterval) {
    std::vector<IntervalRow> rows = {row(10.125, 3.0, -0.5), row(10.375, 0.5, -2.0)};
    rows[0].run_min = -20;
    rows[1].run_min = -18;
    FlagInputs in;
    in.sample_rate_hz = 64;
    const std::vector<IntervalFlags> f = interval_flags(rows, in);
    // In the deployment rows, RUNMIN -20 and -18 give a mean of -19 with deviations ±1, so the
    // standard error is sqrt(2 / 1) / sqrt(2) = 1, and the SRMIN median is -1.25. Only interval 0
    // passes, because interval 1 is at the edge and weak, so the passing row is -20 with no
    // standard error for a single value. Tests given no evidence leave their cells empty.
    EXPECT_EQ(summary_csv(rows, f),
              "record,time_h,side,flux_running,flux_running_se,best_shift_s,flux_linear,flux_other_side,intervals,"
              "mag_cm_s,steady_state_pct,changed_pct,long_gaps,flag_edge,flag_steady_state,flag_changed,"
              "flag_long_gap,flag_weak_current,passes_all\n"
              "deployment,,uptake,-19.0000,1.0000,-1.25,,1.0000,2,,,,,,,,,,\n"
              "deployment_passing,,uptake,-20.0000,,-0.50,,1.0000,1,,,,,,,,,,\n"
              "interval,10.1250,uptake,-20.00,,-0.50,,1.00,,3.000,,,,0,,,,0,1\n"
              "interval,10.3750,uptake,-18.00,,-2.00,,1.00,,0.500,,,,1,,,,1,0\n");
}

// cumfluxSHIFT.out holds samples - lag rows per interval: a steady interval
// then one whose covariance is all trend.
TEST(IntervalEvidence, SteadyStateRowsArePlacedByEachIntervalsLag) {
    test_support::RunFolder folder;
    std::string text = CUMULATIVE_HEADING;
    // 2 Hz, 62 samples: SRMIN -0.50 is a lag of 1 (61 rows), -1.00 of 2 (60 rows).
    for (int i = 0; i < 61; ++i) text += cumulative_row(i, i % 2 ? 1.0 : -1.0, i % 2 ? 2.0 : -2.0);
    // In the second interval z and o share the i / 60 trend, so its covariance is all trend and
    // the sub-intervals lose it.
    for (int i = 0; i < 60; ++i) text += cumulative_row(100 + i, i / 60.0 + (i % 2 ? 0.01 : -0.01), i / 60.0);
    folder.write("cumfluxSHIFT.out", text);
    std::vector<IntervalRow> rows = {row(1, 3, -0.5), row(2, 3, -1.0)};
    const std::vector<long long> counts = shift_rows_per_interval(rows, 62, 2.0);
    ASSERT_EQ(counts, (std::vector<long long>{61, 60}));
    // The 121 rows are cut in order: the first 61 go to interval 0 and the next 60 to interval 1.
    SteadyStateEvidence e = read_steady_state(folder.path("cumfluxSHIFT.out"), counts);
    EXPECT_EQ(e.problem, "");
    ASSERT_EQ(e.percent.size(), 2u);
    EXPECT_LT(e.percent[0], STEADY_STATE_LIMIT_PERCENT);
    EXPECT_GT(e.percent[1], STEADY_STATE_LIMIT_PERCENT);

    // Rows that do not add up to the intervals' counts: nothing is placed.
    e = read_steady_state(folder.path("cumfluxSHIFT.out"), {61, 59});
    EXPECT_TRUE(std::isnan(e.percent[0]));
    // The counts 61 + 59 = 120 fall one short of the 121 rows in the file.
    EXPECT_NE(e.problem.find("1 rows more"), std::string::npos) << e.problem;
    // A missing SRMIN stops the placement at that interval.
    rows[0].shift_run_min = NAN;
    e = read_steady_state(folder.path("cumfluxSHIFT.out"), shift_rows_per_interval(rows, 62, 2.0));
    // Without interval 0's count the later rows cannot be placed either, so both percents stay
    // NaN; the problem numbers intervals from 1.
    EXPECT_TRUE(std::isnan(e.percent[0]) && std::isnan(e.percent[1]));
    EXPECT_NE(e.problem.find("interval 1 has no readable SRMIN"), std::string::npos) << e.problem;
}

TEST(IntervalEvidence, FilledAndReplacedSamplesFromRawAgainstCleaned) {
    test_support::RunFolder folder;
    // Four samples in interval 0 (t < 10.5), two in interval 1: sample 2 was
    // missing (filled), sample 3's Z a spike (replaced), sample 6's O22
    // replaced; the rest are kept to the cleaned field's last decimal.
    folder.write("raw.dat",
                 "T X Y Z O1 O2 C TEMP\n"
                 "10.1 1.0000 2.0 0.1234 250.1 251.2 97 8.1\n"
                 "10.2 -99.0 0 0 250.1 251.2 97 8.1\n"
                 "10.3 1.0 2.0 9.5 250.1 251.2 97 8.1\n"
                 "10.4,1.0,2.0,0.1,250.1,251.2,97,8.1\n"
                 "10.6 1.0 2.0 0.1\n250.1 251.2 97 8.1\n"
                 "10.7 1.0 2.0 0.1 250.1 280.0 97 8.1\n");
    folder.write("clean.dat",
                 " TIME(HOURS)    X(CM/S)    Y(CM/S)    Z(CM/S)     O21(uM)     O22(uM)     O21MEAN     O22MEAN\n"
                 " 10.10000000   1.000000   2.000000   0.123400   250.10000   251.20000   250.10000   251.20000\n"
                 " 10.20000000   1.000000   2.000000   0.123400   250.10000   251.20000   250.10000   251.20000\n"
                 " 10.30000000   1.000000   2.000000   0.111700   250.10000   251.20000   250.10000   251.20000\n"
                 " 10.40000000   1.000000   2.000000   0.100000   250.10000   251.20000   250.10000   251.20000\n"
                 " 10.60000000   1.000000   2.000000   0.100000   250.10000   251.20000   250.10000   251.20000\n"
                 " 10.70000000   1.000000   2.000000   0.100000   250.10000   251.20000   250.10000   251.20000\n");
    const std::vector<TimeSpan> spans = {{10.0, 10.5}, {10.5, 11.0}};
    // Interval 0 takes the samples at 10.1 to 10.4 and interval 1 those at 10.6 and 10.7. The
    // comma-separated record and the one split over two lines are each still read as one sample.
    ChangeEvidence e = read_sample_changes(folder.path("raw.dat"), folder.path("clean.dat"), spans);
    EXPECT_EQ(e.problem, "");
    ASSERT_EQ(e.per_interval.size(), 2u);
    EXPECT_EQ(e.per_interval[0].samples, 4);
    EXPECT_EQ(e.per_interval[0].filled, 1);
    EXPECT_EQ(e.per_interval[0].replaced, 1);
    EXPECT_EQ(e.per_interval[1].samples, 2);
    EXPECT_EQ(e.per_interval[1].filled, 0);
    EXPECT_EQ(e.per_interval[1].replaced, 1);

    // A cleaned series shorter than the raw one is named; what was read stays.
    folder.write("short.dat", " TIME(HOURS)\n 10.10000000   1.000000   2.000000   0.123400   250.10000   251.20000"
                              "   250.10000   251.20000\n");
    // short.dat holds one sample after its heading, so the raw series runs on past it; the count
    // read so far stays in per_interval.
    e = read_sample_changes(folder.path("raw.dat"), folder.path("short.dat"), spans);
    EXPECT_NE(e.problem.find("short.dat ends after 1 samples"), std::string::npos) << e.problem;
    EXPECT_EQ(e.per_interval.at(0).samples, 1);
    // Unlike a short cleaned file, one that cannot be opened gives no intervals at all.
    e = read_sample_changes(folder.path("raw.dat"), folder.path("gone.dat"), spans);
    EXPECT_TRUE(e.per_interval.empty());
    EXPECT_NE(e.problem.find("cannot be opened"), std::string::npos);
}

TEST(IntervalEvidence, LongGapsOfTheWarningLog) {
    test_support::RunFolder folder;
    folder.write("WARNING_LOG.DAT", "           2 INTERPOLATION VIOLATIONS WRITTEN TO WARNING_LOG.DAT\n"
                                    " STARTTIME(HR) LENGTH(S)\n"
                                    "     10.08911       2.5\n"
                                    "     11.04266       7.2\n");
    // Two heading lines come first, then one gap per record, given as its start in hours and its
    // length in seconds.
    LongGapEvidence e = read_long_gaps(folder.path("WARNING_LOG.DAT"));
    EXPECT_TRUE(e.known);
    EXPECT_EQ(e.problem, "");
    ASSERT_EQ(e.gaps.size(), 2u);
    EXPECT_DOUBLE_EQ(e.gaps[1].start_hours, 11.04266);
    EXPECT_DOUBLE_EQ(e.gaps[1].seconds, 7.2);
    // A missing log is "not known", which differs from a log that lists no gaps.
    EXPECT_FALSE(read_long_gaps(folder.path("none.DAT")).known);
}
