// Runs the real scrubber binary in a temporary folder and compares whole files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "configuration_text.h"
#include "program_run.h"
#include "run_folder.h"

namespace fs = std::filesystem;

namespace {

// count_line prints this after a 12-wide count. The same line opens the warning log and closes the
// console output.
const char* const COUNT_TEXT = " INTERPOLATION VIOLATIONS WRITTEN TO WARNING_LOG.DAT";
// The output file's first line. It and every row end in "\r\n", whereas the console lines and the
// prompt end in "\n".
const char* const HEADING =
    " TIME(HOURS)    X(CM/S)    Y(CM/S)    Z(CM/S)     O21(uM)     O22(uM)     O21MEAN     O22MEAN\r\n";
const char* const PROMPT = " Enter a command, or press Enter to continue\n";

// Each field is written verbatim as a configuration value, so tests can supply text that is out of
// range or not a number.
struct Settings {
    std::string input = "raw.dat";
    std::string numerator = "1", divisor = "1";
    std::string output = "out.dat";
    std::string span_start = "0.5", span_end = "10.0";
    std::string window = "3", factor = "1", limit = "0.5", iterations = "2", max_gap = "0.5";
};

// Records 1 to 26 from the settings; the flux records, when given, run to 39.
std::string config_text(const Settings& s, const test_support::ConfigurationValues& flux_records = {}) {
    // Keys are listed in record order. The unused fields get placeholder values, one of them
    // empty.
    test_support::ConfigurationValues values = {
        {"input_file_name", s.input},        {"sample_rate_numerator", s.numerator},
        {"sample_rate_divisor", s.divisor},  {"unused_fields[0]", "0"},
        {"unused_fields[1]", "1.5"},         {"unused_fields[2]", ""},
        {"unused_fields[3]", "2"},           {"unused_fields[4]", "0"},
        {"unused_fields[5]", "0"},           {"unused_fields[6]", "0"},
        {"output_file_name", s.output},      {"span_start_hours", s.span_start},
        {"span_end_hours", s.span_end},      {"mean_window_seconds", s.window},
        {"oxygen_sd_factor", s.factor},      {"acceleration_limit", s.limit},
        {"iteration_count", s.iterations},   {"max_gap_seconds", s.max_gap}};
    values.insert(values.end(), flux_records.begin(), flux_records.end());
    // Without flux records the file stops at record 26; with them it runs to
    // LAST_CONFIGURATION_RECORD.
    return test_support::configuration_text(values, flux_records.empty() ? 26 : flux::LAST_CONFIGURATION_RECORD);
}

// Mirrors the cleaned record: one 12.8 field, three 10.6 fields and four 11.5 fields, separated by
// single spaces.
std::string row(double t, double x, double y, double z, double o21, double o22, double m21, double m22) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%12.8f %10.6f %10.6f %10.6f %11.5f %11.5f %11.5f %11.5f\r\n", t, x, y, z, o21, o22,
                  m21, m22);
    return buf;
}

// Matches the console layout in remove_spikes: one blank, the label, the pass in four columns, two
// blanks, the count in eight columns, then the closing text.
std::string pass_line(int pass, int removed) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " ITERATION = %4d  %8d SPIKES REMOVED\n", pass, removed);
    return buf;
}

std::string count_line(int count, const char* end) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%12d%s%s", count, COUNT_TEXT, end);
    return buf;
}

// One row per gap violation follows the count and the column heading, all with "\r\n".
std::string log_text(const std::vector<std::string>& rows) {
    std::string s = count_line(static_cast<int>(rows.size()), "\r\n") + " STARTTIME(HR) LENGTH(S)\r\n";
    for (const std::string& r : rows) s += r + "\r\n";
    return s;
}

using Result = test_support::ProgramRun;

// Each Folder is a fresh directory. run starts the scrubber there with the given text on standard
// input.
struct Folder : test_support::RunFolder {
    Result run(const std::string& stdin_text = "") const {
        return test_support::run_program(SCRUBBER_PATH, *this, {.input = stdin_text});
    }
};

// ---- the main path -------------------------------------------------------------

TEST(ScrubberRun, FillsDespikesAndWritesEveryFile) {
    Folder f;
    f.write("ConfigTAVRIN.Dat", config_text(Settings{}));
    // Sample 2 missing; x of sample 5 and o21 of sample 5 are spikes; sample 7
    // lies after the span. The seventh and eighth values never reach the output.
    f.write("raw.dat",
            "TIME X Y Z O21 O22 N T\r\n"
            "1.0 1.0 2.0 3.0 10 20 1 0.5\r\n"
            "2.0 -99.0 0 0 10 20 2 0.5\r\n"
            "3.0\t3.0\t4.0\t5.0\t10\t20\t3\t0.5\r\n"
            "4.0, 4.0, 5.0, 6.0, 10, 20, 4, 0.5\r\n"
            "5.0 200 5 6 100 20 5\r\n 0.5\r\n"
            "6.0 6 5 6 10 20 6 0.5 extra values 1 2 3\r\n"
            "20.0 -99 5 6 10 20 7 0.5\r\n");
    // If the old file were written over without being cut to length, trailing 'o' bytes would
    // remain and the comparison below would fail.
    f.write("out.dat", std::string(5000, 'o'));  // an older, longer file is replaced whole
    // The raw file mixes separators: spaces, tabs, and commas with spaces. Sample 5 continues on
    // the next line, and sample 6 carries extra words past its eighth value; the expected rows
    // show all of these are read as whole samples.
    Result r = f.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // At 1 Hz with limit 0.5, pass 1 replaces x of sample 5 (|0.04 - 2.00| x 1 = 1.96) and x of
    // sample 7 (|0.06 - (-0.99)| = 1.05), giving 2. Pass 2 finds none. The one-second gap at
    // sample 2 is longer than 0.5 s, so one violation is reported.
    EXPECT_EQ(r.out, pass_line(1, 2) + pass_line(2, 0) + count_line(1, "\n"));
    // Filled on the line 1 -> 3; o21 spike replaced by its running mean (window
    // of 3: 10,10,10,40,40,40,10) since 60 > 1 x sd (36.7); sample 6's 30 is
    // not; the x spike takes (4 + 6) / 2; the x of sample 7 is tested against
    // sample 6 (the last in span) and, being the last sample, takes x of 6.
    EXPECT_EQ(f.read("out.dat"), std::string(HEADING) + row(1, 1, 2, 3, 10, 20, 10, 20) +
                                     row(2, 2, 3, 4, 10, 20, 10, 20) + row(3, 3, 4, 5, 10, 20, 10, 20) +
                                     row(4, 4, 5, 6, 10, 20, 40, 20) + row(5, 5, 5, 6, 40, 20, 40, 20) +
                                     row(6, 6, 5, 6, 10, 20, 40, 20) + row(20, 6, 5, 6, 10, 20, 10, 20));
    // The only row gives start hour 1.00000, sample 1's time before the gap, and a length of 1.0
    // s, one sample at 1 Hz.
    EXPECT_EQ(f.read("WARNING_LOG.DAT"), log_text({"      1.00000       1.0"}));
}

// Only hour 2 lies inside 1.5..2.5. With one in-span sample the oxygen statistics are not formed,
// so no 0/0 deviation is taken and the run ends with status 0. Window 1 makes each mean equal its
// own sample, which is why 99 stays.
TEST(ScrubberRun, OneInSpanSampleCompletes) {
    Folder f;
    Settings s;
    s.span_start = "1.5";
    s.span_end = "2.5";
    s.window = "1";
    s.iterations = "1";
    f.write("ConfigTAVRIN.Dat", config_text(s));
    f.write("raw.dat", "h\r\n1 1 1 1 10 20 0 0\r\n2 1 1 1 99 20 0 0\r\n3 1 1 1 10 20 0 0\r\n");
    Result r = f.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, pass_line(1, 0) + count_line(0, "\n"));
    EXPECT_EQ(f.read("out.dat"), std::string(HEADING) + row(1, 1, 1, 1, 10, 20, 10, 20) +
                                     row(2, 1, 1, 1, 99, 20, 99, 20) + row(3, 1, 1, 1, 10, 20, 10, 20));
}

// ---- bad input ----------------------------------------------------------------------

struct SampleFileCase {
    const char* name;
    std::string raw;
    std::string rows;  // expected cleaned rows after the heading
};
void PrintTo(const SampleFileCase& c, std::ostream* os) { *os << c.name; }

class SampleFiles : public ::testing::TestWithParam<SampleFileCase> {};

// Reading stops before the first sample that cannot be read whole. The samples before it are
// cleaned and written, and the run still exits with status 0 and logs no violations.
TEST_P(SampleFiles, ReadsUpToTheFirstIncompleteSample) {
    const SampleFileCase& c = GetParam();
    Folder f;
    Settings s;
    s.window = "1";
    s.iterations = "1";
    f.write("ConfigTAVRIN.Dat", config_text(s));
    f.write("raw.dat", c.raw);
    Result r = f.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, pass_line(1, 0) + count_line(0, "\n"));
    EXPECT_EQ(f.read("out.dat"), HEADING + c.rows);
    EXPECT_EQ(f.read("WARNING_LOG.DAT"), log_text({}));
}

// With window 1, the O21MEAN and O22MEAN columns repeat o21 and o22, as TWO_ROWS shows.
const std::string TWO_SAMPLES = "1 1 2 3 10 20 0 0\r\n2 1 2 3 10 20 0 0\r\n";
const std::string TWO_ROWS = row(1, 1, 2, 3, 10, 20, 10, 20) + row(2, 1, 2, 3, 10, 20, 10, 20);

// In the last case, "2*" is the repeat form for two nulls (x and y), and ",," leaves o21 null. In
// sample 2, "/" ends the sample with every remaining value null.
INSTANTIATE_TEST_SUITE_P(
    BadInput, SampleFiles,
    ::testing::Values(SampleFileCase{"heading_only", "heading\r\n", ""},
                      SampleFileCase{"last_sample_cut_short", "h\r\n" + TWO_SAMPLES + "3 1 2 3 10\r\n", TWO_ROWS},
                      SampleFileCase{"letter_inside_samples",
                                     "h\r\n" + TWO_SAMPLES + "3 1 2 3x 10 20 0 0\r\n4 1 2 3 10 20 0 0\r\n", TWO_ROWS},
                      SampleFileCase{"unterminated_last_line", "h\r\n" + TWO_SAMPLES + "3 1 2 3 10 20 0 0",
                                     TWO_ROWS},
                      // A null leaves 0.0; the seventh value may be of any size.
                      SampleFileCase{"null_values", "h\r\n1,2*,3,,20,1e300,0\r\n2 1 2 3 10 /\r\n",
                                     row(1, 0, 0, 3, 0, 20, 0, 20) + row(2, 1, 2, 3, 10, 0, 10, 0)}),
    [](const ::testing::TestParamInfo<SampleFileCase>& info) { return std::string(info.param.name); });

// Status 29 names unit 8 and the raw file's path. Neither output exists afterwards, so the raw
// file is opened before either output is created.
TEST(ScrubberRun, MissingRawFileCreatesNoOutput) {
    Folder f;
    f.write("ConfigTAVRIN.Dat", config_text(Settings{}));
    Result r = f.run();
    EXPECT_EQ(r.status, 29);
    EXPECT_EQ(r.err, "scrubber: severe (29): file not found, unit 8, file " + f.path("raw.dat") + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(f.exists("out.dat"));
    EXPECT_FALSE(f.exists("WARNING_LOG.DAT"));
}

// With no heading line, the read ends at status 24. WARNING_LOG.DAT is already there and empty,
// while out.dat keeps its earlier text.
TEST(ScrubberRun, RawFileWithoutHeadingWritesNothing) {
    Folder f;
    f.write("ConfigTAVRIN.Dat", config_text(Settings{}));
    f.write("raw.dat", "");
    f.write("out.dat", "earlier cleaned series\r\n");
    Result r = f.run();
    EXPECT_EQ(r.status, 24);
    EXPECT_EQ(r.err,
              "scrubber: severe (24): end-of-file during read, unit 8, file " + f.path("raw.dat") + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(f.read("out.dat"), "earlier cleaned series\r\n");
    EXPECT_EQ(f.read("WARNING_LOG.DAT"), "");
}

struct ConfigCase {
    const char* name;
    std::string numerator, divisor, window;
    int status;
};
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class BadConfiguration : public ::testing::TestWithParam<ConfigCase> {};

// Both outputs are pre-filled so the test can show that neither is opened for writing when the
// configuration is rejected.
TEST_P(BadConfiguration, EndsBeforeAnyOutputIsTouched) {
    const ConfigCase& c = GetParam();
    Folder f;
    Settings s;
    s.numerator = c.numerator;
    s.divisor = c.divisor;
    s.window = c.window;
    f.write("ConfigTAVRIN.Dat", config_text(s));
    f.write("raw.dat", "h\r\n" + TWO_SAMPLES);
    f.write("out.dat", "old out\r\n");
    f.write("WARNING_LOG.DAT", "old log\r\n");
    Result r = f.run();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    // A zero divisor ends with the integer-divide message (164). Every other rejection is status
    // 78 with a one-line reason after the file path.
    if (c.status == 164) {
        EXPECT_EQ(r.err, "scrubber: severe (164): Program Exception - integer divide by zero\n");
    } else {
        const std::string prefix = "scrubber: severe (78): invalid configuration, unit 2030, file " +
                                   f.path("ConfigTAVRIN.Dat") + ": ";
        EXPECT_EQ(r.err.substr(0, prefix.size()), prefix);
        EXPECT_GT(r.err.size(), prefix.size() + 1);
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);  // one line
    }
    EXPECT_EQ(f.read("out.dat"), "old out\r\n");
    EXPECT_EQ(f.read("WARNING_LOG.DAT"), "old log\r\n");
}

// divisor_zero_before_window shows a zero divisor reported as 164 even with window 0. 64 x
// 33554432 = 2^31 is one past the largest int32. 64 x -33554433 = -2147483712 is below the
// smallest. -2147483648 / -1 also lies outside int32.
INSTANTIATE_TEST_SUITE_P(
    Settings, BadConfiguration,
    ::testing::Values(ConfigCase{"divisor_zero", "16", "0", "3", 164},
                      ConfigCase{"divisor_zero_before_window", "16", "0", "0", 164},
                      ConfigCase{"rate_below_one", "1", "2", "3", 78},
                      ConfigCase{"negative_rate", "16", "-1", "3", 78},
                      ConfigCase{"most_negative_over_minus_one", "-2147483648", "-1", "1", 78},
                      ConfigCase{"window_zero", "16", "1", "0", 78},
                      ConfigCase{"window_negative", "16", "1", "-2", 78},
                      ConfigCase{"window_overflows", "64", "1", "33554432", 78},
                      ConfigCase{"window_overflows_negative", "64", "1", "-33554433", 78}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

// 33554431 x 64 stays within int32 and the run completes with status 0, so the window's bound is
// exact.
TEST(BadConfigurationEdge, LargestWindowThatFitsRuns) {
    Folder f;
    Settings s;
    s.numerator = "64";
    s.window = "33554431";  // x 64 = 2,147,483,584
    f.write("ConfigTAVRIN.Dat", config_text(s));
    f.write("raw.dat", "h\r\n" + TWO_SAMPLES);
    Result r = f.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// ---- the sample limit -------------------------------------------------------------

constexpr long LIMIT = 7000000;

// The suite's files hold 7,000,000 samples and more, so they are built once in SetUpTestSuite and
// shared by every test through symlinks.
class SampleLimit : public ::testing::Test {
protected:
    // Zero samples up to the limit, written as the repeat form to keep the
    // file small; the last stored sample and the one after it are distinct.
    static void SetUpTestSuite() {
        shared_ = new Folder;
        std::string text = "heading\r\n";
        // 9 bytes for "heading\r\n", 5 per "8*0\r\n" line, plus slack for the final sample lines.
        text.reserve(9 + 5 * LIMIT + 64);
        for (long i = 1; i < LIMIT; ++i) text += "8*0\r\n";
        text += "7 1 2 3 4 5 6 7\r\n";
        shared_->write("exact.dat", text);
        // Past the limit, lines that make files if anything runs them; the
        // heading too, for a reader that starts the file again.
        series_with_commands_ = new std::string("touch made_by_heading" + text.substr(text.find('\r')));
        for (int k = 0; k < 200; ++k) *series_with_commands_ += "touch made_" + std::to_string(k) + "\r\n";
        *series_with_commands_ += "\r\n";
        // over.dat is exact.dat plus one sample, which must not appear in the output.
        text += "9 9 9 9 9 9 9 9\r\n";
        shared_->write("over.dat", text);
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
        delete series_with_commands_;
        series_with_commands_ = nullptr;
    }

    // Runs over the given series (or, with input_name other than raw.dat,
    // over what that name reads); returns the result after checking the output.
    Result run_limit(const char* series, const std::string& stdin_text, Folder& f,
                     const std::string& input_name = "raw.dat",
                     test_support::StandardInput how = test_support::StandardInput::file) {
        Settings s;
        s.input = input_name;
        s.window = "1";
        s.iterations = "1";
        f.write("ConfigTAVRIN.Dat", config_text(s));
        // Only raw.dat is linked to the shared file. Other names read from wherever the run's
        // standard input points.
        if (input_name == "raw.dat") fs::create_symlink(shared_->path(series), f.path("raw.dat"));
        Result r = test_support::run_program(SCRUBBER_PATH, f, {.input = stdin_text, .input_from = how});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        // Every stored sample is written; the one past the limit is not.
        const fs::path out = f.path("out.dat");
        const std::string zero_row = row(0, 0, 0, 0, 0, 0, 0, 0);
        // Window 1 makes the two mean columns equal o21 and o22, giving 4 and 5.
        const std::string last_row = row(7, 1, 2, 3, 4, 5, 4, 5);
        // Every row has the same width, so the size alone shows that exactly LIMIT rows follow the
        // heading.
        EXPECT_EQ(fs::file_size(out), std::string(HEADING).size() + zero_row.size() * LIMIT);
        std::ifstream in(out, std::ios::binary);
        std::string head(std::string(HEADING).size() + zero_row.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, HEADING + zero_row);
        std::string tail(last_row.size(), '\0');
        in.seekg(-static_cast<std::streamoff>(last_row.size()), std::ios::end);
        in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
        EXPECT_EQ(tail, last_row);
        return r;
    }

    static Folder* shared_;
    static std::string* series_with_commands_;
};
Folder* SampleLimit::shared_ = nullptr;
std::string* SampleLimit::series_with_commands_ = nullptr;

// Printed when reading stops at the limit, just before the first prompt.
const std::string WARNING = " Warning - did not reach end of file!\n";
const std::string AFTER_PAUSE = pass_line(1, 0) + count_line(0, "\n");

// Each answer to the pause, one run each: every run writes every stored
// sample and not the one past the limit (run_limit checks the file).
TEST_F(SampleLimit, ThePauseGoesOnOrRunsTheLineAndAsksAgain) {
    using test_support::StandardInput;
    // prompts counts how often PROMPT appears. line_run says whether ran_by_pause should exist
    // afterwards.
    const struct {
        const char* what;
        const char* series;
        const char* answer;
        StandardInput how;
        int prompts;
        bool line_run;
    } cases[] = {
        {"an empty line goes on", "over.dat", "\n", StandardInput::file, 1, false},
        {"the end of standard input goes on", "over.dat", "", StandardInput::file, 1, false},
        {"a file ending exactly at the limit still pauses", "exact.dat", "\n", StandardInput::file, 1, false},
        {"a command line is run, then the prompt repeats", "over.dat", "touch ran_by_pause\n\n", StandardInput::file, 2,
         true},
        {"the same from a pipe", "over.dat", "touch ran_by_pause\n\n", StandardInput::pipe, 2, true},
    };
    // Each case runs in a fresh Folder, so a file left by one case cannot satisfy the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        Result r = run_limit(c.series, c.answer, f, "raw.dat", c.how);
        std::string prompts;
        for (int i = 0; i < c.prompts; ++i) prompts += PROMPT;
        EXPECT_EQ(r.out, WARNING + prompts + AFTER_PAUSE);
        // The file exists only when the answer held a command line. Empty input and an empty line
        // both go on without running anything.
        EXPECT_EQ(f.exists("ran_by_pause"), c.line_run);
    }
}

// The series read from standard input: the pause writes its prompt and goes
// on, and never runs a line of the data.
TEST_F(SampleLimit, SeriesFromStandardInputIsNeverRun) {
    using test_support::StandardInput;
    // name is the input file name written to the configuration. The series then comes through
    // standard input rather than raw.dat.
    const struct {
        const char* name;  // record 4
        StandardInput how;
    } cases[] = {{"/dev/stdin", StandardInput::pipe},  // zcat raw.gz | scrubber
                 {"/dev/stdin", StandardInput::file},  // scrubber < raw
                 {"../stdin", StandardInput::file}};   // scrubber < raw, record 4 naming raw
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.how == StandardInput::pipe ? " from a pipe" : " from a file"));
        Folder f;
        // No series file is linked; series_with_commands_ is given as standard input and also
        // serves as the series.
        Result r = run_limit(nullptr, *series_with_commands_, f, c.name, c.how);
        EXPECT_EQ(r.out, WARNING + PROMPT + AFTER_PAUSE);
        // No entry starting with "made_" may exist, which shows that none of the data lines,
        // including the heading, was run as a command.
        for (const auto& entry : fs::directory_iterator(f.dir()))
            EXPECT_NE(entry.path().filename().string().rfind("made_", 0), 0u) << entry.path();
    }
}

// ---- the cleaned file as the flux program's input ------------------------------------

#ifdef TAVRIN_PATH
TEST(ScrubberThenFluxProgram, CleanedSeriesIsReadable) {
    // The scrubber writes out.dat, and the flux program reads it through records 27 to 39 of the
    // same configuration file.
    Folder f;
    Settings s;
    s.numerator = "4";
    s.span_start = "0";
    s.span_end = "100";
    s.window = "2";
    s.iterations = "1";
    s.limit = "5";
    // Flux program: clean.dat at 4 Hz, intervals of 10 s (40 samples).
    const test_support::ConfigurationValues flux = {
        {"flux_input_file_name", "out.dat"}, {"results_file_name", "results.dat"}, {"sample_rate_hz", "     4.0"},
        {"flux_start_time_hours", "     0.0"}, {"flux_end_time_hours", "     0.0"}, {"interval_seconds", "      10"},
        {"oxygen_select", "1"}, {"vertical_select", "2"}, {"running_window_seconds", "   5"}};
    f.write("ConfigTAVRIN.Dat", config_text(s, flux));
    std::string raw = "TIME X Y Z O21 O22 N T\r\n";
    // Times step by 1/14400 hour, which is 0.25 s or 4 Hz. Each sample with i % 7 == 3 has x =
    // -99, leaving gaps for the filler.
    for (int i = 0; i < 100; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "%.8f %.3f %.3f %.3f %.3f %.3f 0 0\r\n", 10.0 + i / 14400.0,
                      (i % 7 == 3) ? -99.0 : 3.0 + (i % 5) * 0.1, 1.0 - (i % 3) * 0.2, 0.1 * ((i % 4) - 1.5),
                      250.0 + (i % 6) * 0.3, 240.0 - (i % 5) * 0.2);
        raw += line;
    }
    f.write("raw.dat", raw);
    Result r = f.run();
    ASSERT_EQ(r.status, 0) << r.err;
    // Runs in the same folder, so the flux program finds the same ConfigTAVRIN.Dat and the
    // scrubber's out.dat.
    const Result flux_run = test_support::run_program(TAVRIN_PATH, f);
    EXPECT_EQ(flux_run.status, 0) << flux_run.err;
    EXPECT_EQ(flux_run.err, "");
    // 100 samples make two whole intervals of 40: one progress line each.
    const std::string& progress = flux_run.out;
    EXPECT_EQ(std::count(progress.begin(), progress.end(), '\n'), 2) << progress;
    EXPECT_TRUE(f.exists("results.dat"));
}
#endif

}  // namespace
