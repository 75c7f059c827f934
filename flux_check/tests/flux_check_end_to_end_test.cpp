// Runs the real checking program in a deployment folder per ordinary
// mistake: each is named with its record or line, the status follows the
// worst finding, and no file of the folder changes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "configuration_text.h"
#include "program_run.h"
#include "run_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr int RATE = 16;
constexpr int SAMPLES = 2000;  // 12 intervals of 10 s and 80 samples left over

std::string configuration(const test_support::ConfigurationValues& changes = {}) {
    return test_support::configuration_text(test_support::sound_deployment(changes));
}

// One raw sample line: small smooth velocities and oxygen.
std::string sample_line(int i) {
    char line[160];
    const double t = 10.0 + i / (3600.0 * RATE);
    std::snprintf(line, sizeof line, "%.8f %.4f %.4f %.4f %.3f %.3f 0 0\r\n", t, 5.0 + 0.01 * (i % 7),
                  1.0 + 0.01 * (i % 5), 0.1 * ((i % 3) - 1), 250.0 + 0.1 * (i % 11), 240.0 + 0.1 * (i % 13));
    return line;
}

// The raw series: the heading, then SAMPLES lines; `change` may rewrite line
// k (counted from 1, the heading being line 1).
std::string raw_series(const std::function<void(int, std::string&)>& change = {}) {
    std::string text = "TIME X Y Z O21 O22 N T\r\n";
    for (int i = 0; i < SAMPLES; ++i) {
        std::string line = sample_line(i);
        if (change) change(i + 2, line);
        text += line;
    }
    return text;
}

struct Case {
    const char* name;
    test_support::ConfigurationValues changes;
    std::function<void(int, std::string&)> series_change;
    int status;
    std::string expected;  // a line of the report, "  <kind>  <where>"
};

std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const std::string& dir) {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) {
            std::FILE* f = std::fopen(e.path().c_str(), "rb");
            std::string text;
            char buf[65536];
            std::size_t k;
            while (f && (k = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, k);
            if (f) std::fclose(f);
            files[e.path().string()] = {text, e.last_write_time()};
        }
    return files;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"sound", {}, {}, 0, ""},
        {"decimal_commas_semicolons", {}, [](int, std::string& l) {
             for (char& c : l) c = c == '.' ? ',' : c == ' ' ? ';' : c;
         }, 2, "  failure  raw.dat line 2"},
        {"decimal_commas_tabs", {}, [](int, std::string& l) {
             for (char& c : l) c = c == '.' ? ',' : c == ' ' ? '\t' : c;
         }, 2, "  warning  raw.dat line 2"},  // and a column of asterisks: the failure
        {"nan_for_a_missing_sample", {}, [](int k, std::string& l) {
             if (k == 901) l = "10.1 NaN NaN NaN 250 240 0 0\r\n";
         }, 1, "  warning  raw.dat line 901"},
        {"no_heading_line", {}, {}, 1, "  warning  raw.dat line 1"},
        {"rates_that_disagree", {{"sample_rate_hz", "32"}}, {}, 1, "  warning  ConfigTAVRIN.Dat record 33"},
        {"name_cut_at_20_characters", {{"input_file_name", "site1_lander_raw_export.dat"}}, {}, 2,
         "  failure  ConfigTAVRIN.Dat record 4"},
        {"oxygen_of_the_running_mean", {{"oxygen_select", "0"}}, {}, 1, "  warning  ConfigTAVRIN.Dat record 37"},
        {"selector_beyond_its_column", {{"oxygen_select", " 1"}}, {}, 1, "  warning  ConfigTAVRIN.Dat record 37"},
        {"integer_written_as_real", {{"interval_seconds", "10.0"}}, {}, 2, "  failure  ConfigTAVRIN.Dat record 36"},
        {"velocity_too_wide_for_the_cleaned_file", {}, [](int k, std::string& l) {
             if (k == 500) l.replace(l.find(' '), 7, " -123.4");
         }, 2, "  failure  raw.dat line 500"},
        // A fast flow, X about -97 cm/s, where -99.0 is a real velocity.
        {"missing_marker_amid_valid_data", {}, [](int k, std::string& l) {
             l.replace(l.find(' ') + 1, 6, k == 700 ? "-99.0000" : "-97.0" + l.substr(l.find(' ') + 3, 3));
         }, 1, "  warning  raw.dat line 700"},
    };
    return all;
}

// Failure listings show the case's name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Deployment : public ::testing::TestWithParam<Case> {};

TEST_P(Deployment, IsCheckedWithoutATouch) {
    const Case& c = GetParam();
    test_support::RunFolder f;
    f.write("ConfigTAVRIN.Dat", configuration(c.changes));
    std::string raw = raw_series(c.series_change);
    if (std::string(c.name) == "no_heading_line") raw = raw.substr(raw.find('\n') + 1);
    const std::string raw_name = std::string(c.name) == "name_cut_at_20_characters" ? "site1_lander_raw_export.dat" : "raw.dat";
    f.write(raw_name, raw);
    const auto before = snapshot(f.dir());
    const test_support::ProgramRun r = test_support::run_program(FLUX_CHECK_PATH, f);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    if (!c.expected.empty()) {
        EXPECT_NE(r.out.find(c.expected + "\n"), std::string::npos) << r.out;
    }
    if (c.status == 0) {
        EXPECT_EQ(r.out.find("  warning  "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("  failure  "), std::string::npos) << r.out;
    }
    EXPECT_EQ(snapshot(f.dir()), before) << "a file was made or changed";
}

INSTANTIATE_TEST_SUITE_P(Mistakes, Deployment, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A series that comes through a pipe is read as it comes: noted, never a
// failure, and the pipe is left for scrubber.
TEST(SeriesFromStandardInput, IsNotedNotFailed) {
    test_support::RunFolder f;
    f.write("ConfigTAVRIN.Dat", configuration({{"input_file_name", "/dev/stdin"}}));
    const test_support::ProgramRun r = test_support::run_program(
        FLUX_CHECK_PATH, f, {.input = raw_series(), .input_from = test_support::StandardInput::pipe});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("  note     /dev/stdin\n           the series of record 4 is read as it comes"),
              std::string::npos)
        << r.out;
}

// What the checker says of the sound deployment holds: scrubber and TAVRIN
// then run it with status 0 and give the intervals it announced.
TEST(SoundDeployment, RunsAsAnnounced) {
    test_support::RunFolder f;
    f.write("ConfigTAVRIN.Dat", configuration());
    f.write("raw.dat", raw_series());
    const test_support::ProgramRun check = test_support::run_program(FLUX_CHECK_PATH, f);
    ASSERT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(test_support::run_program(SCRUBBER_PATH, f).status, 0);
    EXPECT_EQ(test_support::run_program(TAVRIN_PATH, f).status, 0);
    // After scrubber, the series TAVRIN reads is there and checked too.
    const test_support::ProgramRun again = test_support::run_program(FLUX_CHECK_PATH, f);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_NE(again.out.find("clean.dat"), std::string::npos) << again.out;
}

TEST(Arguments, HelpVersionAndUnknown) {
    test_support::RunFolder f;
    const auto run = [&](const std::string& args) {
        return test_support::run_program("/bin/sh", f,
                                         {.input = "exec '" + std::string(FLUX_CHECK_PATH) + "' " + args + "\n"});
    };
    const test_support::ProgramRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: flux_check"), std::string::npos) << help.out;
    const test_support::ProgramRun version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("flux_check ", 0), 0u) << version.out;
    const test_support::ProgramRun unknown = run("--frobnicate");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "flux_check: unknown argument \"--frobnicate\"; see flux_check --help\n");
}

}  // namespace
