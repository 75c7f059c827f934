// The real flux_report binary where its page, its summary or their temporary
// files are one of the run's files: it names both, writes nothing and changes
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "configuration_text.h"
#include "report_runner.h"

using namespace report_test;

namespace {

// The configuration with one setting's field replaced at its record's
// column, the rest of every record kept.
void set_setting(const fs::path& run, const std::string& setting, const std::string& value) {
    // Walks to the record by counting newlines (records count from 1) and keeps a trailing CR so
    // CRLF endings survive. It pads a short line with spaces to reach the field, then pads or cuts
    // the value to the field's width: with column 24 and width 8, characters 23 to 30 of the line
    // are replaced.
    const flux::ConfigurationRecord& r = test_support::configuration_record(setting);
    std::string text = read_file(run / "ConfigTAVRIN.Dat");
    std::size_t at = 0;
    for (int k = 1; k < r.record; ++k) at = text.find('\n', at) + 1;
    std::size_t end = text.find('\n', at);
    if (end > at && text[end - 1] == '\r') --end;
    std::string line = text.substr(at, end - at);
    const auto column = static_cast<std::size_t>(r.column - 1), width = static_cast<std::size_t>(r.width);
    line.resize(std::max(line.size(), column + width), ' ');
    std::string field = value;
    field.resize(width, ' ');
    line.replace(column, width, field);
    text.replace(at, end - at, line);
    write_file(run / "ConfigTAVRIN.Dat", text);
}

// Every entry of the folder: a link by its target, a file by its bytes.
std::map<std::string, std::string> snapshot(const fs::path& run) {
    // A symbolic link is recorded by its target rather than followed, so a link to an absent file
    // can be recorded and a changed link shows up in the comparison.
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::directory_iterator(run)) {
        const std::string name = e.path().filename().string();
        entries[name] = e.is_symlink() ? "link to " + fs::read_symlink(e.path()).string() : read_file(e.path());
    }
    return entries;
}

}  // namespace

// A clash ends with status 2, one line naming the report's file (with its
// full path) and the run's file, and the folder exactly as it was. A fault
// in a record only the despiking program reads, and a stale link at the
// temporary name to a file of no run, do not stop the report.
TEST(FluxReportOwnFiles, NeverWritesOverAFileOfTheRun) {
    // Each message names the report's file by one of these phrases, then its full path, then ") is
    // " and the run's file.
    const std::string report = "the report flux_report.html (";
    const std::string temporary = "the temporary file flux_report.html.partial (";
    const std::string summary = "the summary flux_summary.csv (";
    const std::string summary_temporary = "the summary's temporary file flux_summary.csv.partial (";
    struct Case {
        const char* what;
        std::function<void(const fs::path& run)> make;
        std::string own;       // the report's file named, "" when the report is written
        std::string run_file;  // the run's file named
        std::vector<std::string> removed = {};  // gone after a written report
    } cases[] = {
        {"results table (record 32) named flux_report.html",
         [](const fs::path& run) {
             // Moving the table and pointing record 32 at its new name puts the run's own results
             // table where the report would be written.
             fs::rename(run / "results.dat", run / "flux_report.html");
             set_setting(run, "results_file_name", "flux_report.html");
         },
         report, "the results table (record 32) \"flux_report.html\""},
        {"flux input series (record 29) named flux_report.html",
         [](const fs::path& run) {
             write_file(run / "flux_report.html", "series\r\n1 2 3 4 5 6\r\n");
             set_setting(run, "flux_input_file_name", "flux_report.html");
         },
         report, "the flux input series (record 29) \"flux_report.html\""},
        {"raw series (record 4) named flux_report.html, not there yet",
         [](const fs::path& run) { set_setting(run, "input_file_name", "flux_report.html"); }, report,
         "the raw series (record 4) \"flux_report.html\""},
        {"cleaned series (record 19) named ./flux_report.html",
         [](const fs::path& run) {
             write_file(run / "flux_report.html", "cleaned\r\n1 2 3 4 5 6\r\n");
             // The name is given as ./flux_report.html, and the message quotes it as it stands in
             // the record.
             set_setting(run, "output_file_name", "./flux_report.html");
         },
         report, "the cleaned series (record 19) \"./flux_report.html\""},
        {"stale temporary file a hard link to the cleaned series (record 19)",
         [](const fs::path& run) {
             write_file(run / "out.dat", "cleaned\r\n1 2 3 4 5 6\r\n");
             // No setting changes here: out.dat is taken as the cleaned series and the message
             // names the run's file by that name, so the clash is a shared file rather than a
             // shared name.
             fs::create_hard_link(run / "out.dat", run / "flux_report.html.partial");
         },
         temporary, "the cleaned series (record 19) \"out.dat\""},
        {"flux_report.html a symbolic link to results.dat",
         [](const fs::path& run) { fs::create_symlink("results.dat", run / "flux_report.html"); }, report,
         "the results table (record 32) \"results.dat\""},
        {"flux_report.html a hard link to WARNING_LOG.DAT",
         [](const fs::path& run) {
             // The warning log has no record number, so its message carries none.
             write_file(run / "WARNING_LOG.DAT", "warnings\r\n");
             fs::create_hard_link(run / "WARNING_LOG.DAT", run / "flux_report.html");
         },
         report, "the warning log \"WARNING_LOG.DAT\""},
        {"link planted at the temporary name to results.dat",
         [](const fs::path& run) { fs::create_symlink("results.dat", run / "flux_report.html.partial"); }, temporary,
         "the results table (record 32) \"results.dat\""},
        {"results table (record 32) named flux_summary.csv",
         [](const fs::path& run) {
             fs::rename(run / "results.dat", run / "flux_summary.csv");
             set_setting(run, "results_file_name", "flux_summary.csv");
         },
         summary, "the results table (record 32) \"flux_summary.csv\""},
        {"flux_summary.csv a symbolic link to cumflux.out",
         [](const fs::path& run) { fs::create_symlink("cumflux.out", run / "flux_summary.csv"); }, summary,
         "the cumulative flux file \"cumflux.out\""},
        {"link planted at the summary's temporary name to results.dat",
         [](const fs::path& run) { fs::create_symlink("results.dat", run / "flux_summary.csv.partial"); },
         summary_temporary, "the results table (record 32) \"results.dat\""},
        {"bad integer in record 6, read only by the despiking program",
         [](const fs::path& run) { set_setting(run, "sample_rate_numerator", "abc"); }, "", ""},
        {"link at the temporary name to an absent file of no run",
         [](const fs::path& run) { fs::create_symlink("elsewhere.dat", run / "flux_report.html.partial"); }, "", "",
         {"flux_report.html.partial"}},
    };
    // Each case gets a new RunFolder, so nothing one case plants is seen by the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFolder folder("run_16hz");
        c.make(folder.run);
        // The snapshot is taken after make, so the planted files belong to the state before and
        // only the report's own effect is compared.
        const std::map<std::string, std::string> before = snapshot(folder.run);
        auto r = folder.run_report();
        std::map<std::string, std::string> after = snapshot(folder.run);
        // A report that is written prints only its page's path. Once the page and the summary are
        // taken out, the folder must match the old one less any name in removed, such as the stale
        // link at the temporary name.
        if (c.own.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, (folder.run / "flux_report.html").string() + "\n");
            ASSERT_EQ(after.count("flux_report.html"), 1u);
            EXPECT_NE(after["flux_report.html"].find("<svg class=\"panel\" id=\"flux-panel\""), std::string::npos);
            after.erase("flux_report.html");
            ASSERT_EQ(after.count("flux_summary.csv"), 1u);
            // rfind from position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(after["flux_summary.csv"].rfind("record,time_h,side,", 0), 0u);
            after.erase("flux_summary.csv");
            std::map<std::string, std::string> expected = before;
            for (const std::string& name : c.removed) expected.erase(name);
            EXPECT_EQ(after, expected);
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(count_of(r.err, "\n"), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("flux_report: ", 0), 0u) << r.err;
        // "the report flux_report.html (" -> "flux_report.html"
        const std::string named = c.own.substr(0, c.own.size() - 2);
        // The file name is the last word of the phrase: "the summary's temporary file
        // flux_summary.csv.partial (" gives flux_summary.csv.partial, and the run's path is joined
        // to it inside the parentheses.
        const std::string own_name = named.substr(named.rfind(' ') + 1);
        EXPECT_NE(r.err.find(c.own + (folder.run / own_name).string() + ") is " + c.run_file), std::string::npos)
            << r.err;
        // Any write, removal or relinking in the folder fails this, even of the planted files.
        EXPECT_EQ(after, before);
    }
}
