// The figures read from a report's flux_summary.csv and the batch's two
// summaries made from them: whole texts compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_summary.h"
#include "summary_table.h"

using namespace flux_batch;

namespace {

// The report's own heading; two passing intervals of three.
constexpr const char* REPORT_SUMMARY =
    "record,time_h,side,flux_running,flux_running_se,best_shift_s,flux_linear,flux_other_side,intervals,"
    "mag_cm_s,steady_state_pct,changed_pct,long_gaps,flag_edge,flag_steady_state,flag_changed,flag_long_gap,"
    "flag_weak_current,passes_all\n"
    "deployment,,uptake,-17.0683,0.7526,-0.50,-16.9000,3.1000,3,,,,,,,,,,\n"
    "deployment_passing,,uptake,-17.5000,0.9000,-0.50,-17.0000,3.0000,2,,,,,,,,,,\n"
    "interval,10.0417,uptake,-16.10,,-0.50,-16.00,3.00,,5.000,10.0,0.50,0,0,0,0,0,0,1\n"
    "interval,10.1250,uptake,-18.90,,-0.50,-18.00,3.00,,5.000,40.0,0.50,0,0,1,0,0,0,0\n"
    "interval,10.2083,uptake,-16.20,,-0.50,-16.10,3.00,,5.000,10.0,0.50,0,0,0,0,0,0,1\n";

// The figures come from the "deployment" row, not "deployment_passing". There are three interval
// rows, two with passes_all 1, so 2 / 3 gives 66.7 at one decimal.
TEST(ReportSummary, TakesTheDeploymentRowAndCountsPassingIntervals) {
    const auto f = read_report_summary(REPORT_SUMMARY);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->side, "uptake");
    EXPECT_EQ(f->flux, "-17.0683");
    EXPECT_EQ(f->standard_error, "0.7526");
    EXPECT_EQ(f->lag_s, "-0.50");
    EXPECT_EQ(f->intervals, "3");
    EXPECT_EQ(f->interval_rows, 3);
    EXPECT_EQ(f->passing_rows, 2);
    EXPECT_EQ(passing_percent(*f), "66.7");
}

// Refused cases: an empty text, a heading without the report's columns, and the report's heading
// with no row below it.
TEST(ReportSummary, RefusesTextsWithoutItsColumnsOrRow) {
    for (const std::string& text : {std::string(), std::string("a,b,c\n1,2,3\n"),
                                   std::string(REPORT_SUMMARY).substr(0, std::string(REPORT_SUMMARY).find('\n') + 1)})
        EXPECT_FALSE(read_report_summary(text).has_value()) << text;
    // CR LF lines read alike.
    std::string crlf;
    // Every line end becomes CR LF, and the text must still read with the same passing count.
    for (char c : std::string(REPORT_SUMMARY)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_TRUE(read_report_summary(crlf).has_value());
    EXPECT_EQ(read_report_summary(crlf)->passing_rows, 2);
}

// A folder with warnings, figures and a space in its name, and a failed folder without figures.
// These test escaping in the CSV and the HTML.
std::vector<FolderResult> two_folders() {
    FolderResult good;
    good.folder = "season/site 1";
    good.figures = read_report_summary(REPORT_SUMMARY);
    for (Step s : ALL_STEPS) good.steps[s].state = "0";
    good.steps[Step::rotate].state = "not asked";
    good.steps[Step::check].state = "1";
    good.status = FolderResult::Status::warnings;
    good.warnings = {"flux_check: 0 failures, 1 warning, 0 notes: status 1", "a <second>"};
    FolderResult bad;
    bad.folder = "site2";
    bad.status = FolderResult::Status::failed;
    for (Step s : ALL_STEPS) bad.steps[s].state = "not run";
    bad.steps[Step::check].state = "2";
    bad.failure = "flux_check: raw.dat: \"NaN\" is not a number, line 9";
    return {good, bad};
}

// The warnings are joined with "; " and quoted because they hold commas. The failure's quotes are
// doubled inside a quoted field. The failed folder's figure columns stay empty. The step columns
// run check, scrubber, rotate, TAVRIN, report.
TEST(SummaryTable, CsvHasOneRowPerFolderInTheOrderGiven) {
    EXPECT_EQ(summary_csv(two_folders()),
              "folder,status,side,flux_mmol_m2_d,flux_se_mmol_m2_d,lag_s,intervals,intervals_passing_pct,"
              "flux_check,scrubber,flux_rotate,TAVRIN,flux_report,failure,warnings\n"
              "season/site 1,warnings,uptake,-17.0683,0.7526,-0.50,3,66.7,1,0,not asked,0,0,,"
              "\"flux_check: 0 failures, 1 warning, 0 notes: status 1; a <second>\"\n"
              "site2,failed,,,,,,,2,not run,not run,not run,not run,"
              "\"flux_check: raw.dat: \"\"NaN\"\" is not a number, line 9\",\n");
}

// The space in the link's path becomes %20 while the shown name keeps it. Quotes and angle
// brackets in the text are escaped, so no raw "<second>" remains.
TEST(SummaryTable, IndexLinksEachReportAndEscapesText) {
    const std::string html = summary_html(two_folders());
    EXPECT_NE(html.find("<tr class=\"warnings\"><td><a href=\"season/site%201/flux_report.html\">season/site 1</a>"
                        "</td><td>warnings</td><td>uptake</td><td>-17.0683</td>"),
              std::string::npos)
        << html;
    // A failed folder has no report to link.
    EXPECT_NE(html.find("<tr class=\"failed\"><td>site2</td>"), std::string::npos);
    EXPECT_NE(html.find("&quot;NaN&quot;"), std::string::npos);
    EXPECT_NE(html.find("a &lt;second&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<second>"), std::string::npos);
}

TEST(SummaryTable, ReportLinks) {
    EXPECT_EQ(report_link("site1"), "site1/flux_report.html");
    EXPECT_EQ(report_link("/data/2024 #3/"), "/data/2024%20%233/flux_report.html");
    EXPECT_EQ(report_link("C:\\data\\s1"), "file:///C:/data/s1/flux_report.html");
    EXPECT_EQ(report_link("50%"), "50%25/flux_report.html");
}

}  // namespace
