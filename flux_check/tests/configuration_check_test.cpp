// The configuration check on one configuration per ordinary mistake: each
// must be named with its record and the right level, and the template must
// pass without a warning.
#include "configuration_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "configuration_text.h"
#include "run_folder.h"

using flux_check::CheckedConfiguration;
using flux_check::Findings;
using flux_check::Level;

namespace {

// A run folder that is the working folder while the object lives.
class WorkingFolder {
public:
    // check_configuration takes no path, and the file is written as ConfigTAVRIN.Dat in the run
    // folder, so the tests make that folder current. folder_ is declared before home_, so it
    // exists before the chdir; if getcwd fails, home_ stays "/".
    WorkingFolder() {
        char here[4096];
        if (getcwd(here, sizeof here) != nullptr) home_ = here;
        if (chdir(folder_.dir().c_str()) != 0) ADD_FAILURE() << "cannot enter " << folder_.dir();
    }
    // Runs before folder_ is destroyed, so the test leaves the folder first; a failed chdir marks
    // the test failed without aborting it.
    ~WorkingFolder() {
        if (chdir(home_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << home_;
    }
    const test_support::RunFolder& folder() const { return folder_; }

private:
    test_support::RunFolder folder_;
    std::string home_ = "/";
};

// A sound deployment: 16 samples per second, intervals of 10 s.
test_support::ConfigurationValues sound_values() {
    // Only the flux start and end hours are set here; every other setting comes from
    // sound_deployment.
    return test_support::sound_deployment({{"flux_start_time_hours", "10"}, {"flux_end_time_hours", "20"}});
}

// One mistake: the configuration as changed, and the finding expected of it.
struct Case {
    const char* name;
    test_support::ConfigurationValues changes;       // settings replaced, by name
    std::vector<std::pair<int, std::string>> lines;  // whole records replaced, by number
    int record_count;                                // records written
    std::vector<std::string> files;                  // made in the folder beside the configuration
    Level level;
    std::string where;  // of the expected finding
    std::string text;   // a part of its text
    // status is compared with findings.status() over all findings, so a case can expect a warning
    // yet status 2 when another finding is a failure, as value_starting_in_the_label does.
    int status;         // of all the findings together
};

// Builds the file text: each change replaces the setting of that name or, when none exists, is
// appended. configuration_text then writes record_count records, and whole records are swapped by
// number afterwards.
std::string configuration(const Case& c) {
    test_support::ConfigurationValues values = sound_values();
    for (const auto& [name, value] : c.changes) {
        auto it = values.begin();
        while (it != values.end() && it->first != name) ++it;
        if (it == values.end())
            values.emplace_back(name, value);
        else
            it->second = value;
    }
    std::istringstream in(test_support::configuration_text(values, c.record_count));
    std::string text, line;
    // k counts from 1, matching record numbers; if two entries name the same record, the later one
    // wins.
    for (int k = 1; std::getline(in, line); ++k) {
        for (const auto& [record, replaced] : c.lines)
            if (record == k) line = replaced + "\r";
        // Every line, the last included, ends with "\n".
        text += line + "\n";
    }
    return text;
}

// Writes one line per finding, with the level as its enum number; used as the message when an
// expectation fails.
std::string dump(const Findings& f) {
    std::string s;
    for (const auto& x : f.all()) s += std::to_string(static_cast<int>(x.level)) + " " + x.where + ": " + x.text + "\n";
    return s;
}

// The number of records written by default; the too-few cases write 30 and 20 instead, and their
// text expects TAVRIN to read records 1 to 39.
constexpr int ALL = 39;
const std::string R = "ConfigTAVRIN.Dat record ";

// Built once, on the first call. Traced for the first two cases: a 27-character input name is cut
// to its first 20 characters, "site1_lander_raw_exp". With only the full name on disk, that file
// is missing, which is a failure with status 2. The case that also creates the cut name instead
// gets a warning that the cut file is read, with status 1. Note-level cases expect status 0.
const std::vector<Case>& cases() {
    // clang-format off
    static const std::vector<Case> all = {
        // Names of 20 characters at most.
        {"raw_name_cut_and_cut_name_missing", {{"input_file_name", "site1_lander_raw_export.dat"}}, {}, ALL,
         {"site1_lander_raw_export.dat"}, Level::failure, R + "4", "opens \"site1_lander_raw_exp\"", 2},
        {"raw_name_cut_and_cut_name_present", {{"input_file_name", "site1_lander_raw_export.dat"}}, {}, ALL,
         {"site1_lander_raw_exp"}, Level::warning, R + "4", "exists, and is read instead", 1},
        {"cleaned_name_cut", {{"output_file_name", "site1_lander_clean_export.dat"}}, {}, ALL, {},
         Level::warning, R + "19", "writes \"site1_lander_clean_e\"", 1},
        {"flux_input_cut_as_scrubber_writes_it",
         {{"output_file_name", "site1_lander_clean_export.dat"}, {"flux_input_file_name", "site1_lander_clean_export.dat"}},
         {}, ALL, {}, Level::warning, R + "29", "scrubber writes it under that name first", 1},
        {"name_starting_in_the_label", {}, {{19, "Cleaned series file clean.dat"}}, ALL, {}, Level::warning,
         R + "19", "writes \"an.dat\"", 1},
        {"results_name_blank", {{"results_file_name", ""}}, {}, ALL, {}, Level::failure, R + "32", "no file name", 2},
        // Values outside their field.
        {"value_starting_in_the_label", {}, {{36, "Interval (s)         1800"}}, ALL, {}, Level::warning, R + "36",
         "\"1800\" stands at columns 22-25", 2},
        {"value_in_the_label_field_blank", {}, {{6, "Rate numerator 16"}}, ALL, {}, Level::warning, R + "6",
         "\"16\" at columns 16-17 stands in the label's columns", 2},
        {"value_after_a_tab", {}, {{33, "Sample rate (Hz)\t16"}}, ALL, {}, Level::warning, R + "33",
         "a tab counts as one column", 2},
        {"selector_one_column_late", {{"oxygen_select", " 1"}}, {}, ALL, {}, Level::warning, R + "37",
         "O2 from value 7 of a sample", 1},
        {"selector_two_digits", {{"vertical_select", "11"}}, {}, ALL, {}, Level::warning, R + "38",
         "only column 24 is read", 1},
        {"number_past_the_field", {{"running_window_seconds", "12345"}}, {}, ALL, {}, Level::warning, R + "39",
         "TAVRIN reads 1234", 1},
        {"decimal_comma", {{"acceleration_limit", "2,56"}}, {}, ALL, {}, Level::warning, R + "24",
         "scrubber reads 2.0", 1},
        // Fields the programs cannot read: message 64, which names no record.
        {"integer_written_as_real", {{"interval_seconds", "10.0"}}, {}, ALL, {}, Level::failure, R + "36",
         "columns 24-31 hold \"10.0\", which is not a whole number", 2},
        {"letter_in_a_real_field", {{"oxygen_sd_factor", "five"}}, {}, ALL, {}, Level::failure, R + "23",
         "message 64", 2},
        {"letter_in_an_unused_field", {{"unused_fields[0]", "x"}}, {}, ALL, {}, Level::failure, R + "9",
         "scrubber ends", 2},
        // Too few records: message 24.
        {"too_few_for_tavrin", {}, {}, 30, {}, Level::failure, R + "31", "TAVRIN reads records 1 to 39", 2},
        {"too_few_for_either", {}, {}, 20, {}, Level::failure, R + "21", "both end", 2},
        // Refusals, in the programs' own words.
        {"rate_divisor_zero", {{"sample_rate_divisor", "0"}}, {}, ALL, {}, Level::failure, R + "7", "message 164", 2},
        {"scrubber_rate_below_one", {{"sample_rate_numerator", "1"}, {"sample_rate_divisor", "2"}}, {}, ALL, {},
         Level::failure, R + "6", "\"sample rate 1 / 2 = 0 samples per second, below 1\"", 2},
        {"mean_window_zero", {{"mean_window_seconds", "0"}}, {}, ALL, {}, Level::failure, R + "22",
         "\"mean window 0 s x 16 samples per second = 0 samples, below 1\"", 2},
        {"tavrin_rate_below_one", {{"sample_rate_hz", "0.5"}}, {}, ALL, {}, Level::failure, R + "33",
         "\"sample rate 0.5 Hz is below 1\"", 2},
        {"interval_zero", {{"interval_seconds", "0"}}, {}, ALL, {}, Level::failure, R + "36",
         "\"interval of 0 s is below 1\"", 2},
        {"interval_too_long", {{"interval_seconds", "100000"}}, {}, ALL, {}, Level::failure, R + "36",
         "\"interval of 100000 s at 16 Hz gives 1600000 samples, outside 2 .. 1000000\"", 2},
        // Settings that run, but maybe not as meant.
        {"rates_that_disagree", {{"sample_rate_hz", "32"}}, {}, ALL, {}, Level::warning, R + "33",
         "TAVRIN takes 32 samples per second (record 33), scrubber 16 (records 6 and 7: 16 / 1)", 1},
        {"end_before_start", {{"flux_start_time_hours", "12"}, {"flux_end_time_hours", "11"}}, {}, ALL, {},
         Level::failure, R + "35", "no interval", 2},
        {"empty_span", {{"span_start_hours", "5"}, {"span_end_hours", "5"}}, {}, ALL, {}, Level::warning, R + "21",
         "despikes no sample", 1},
        {"running_window_without_a_sample", {{"running_window_seconds", "0"}}, {}, ALL, {}, Level::warning, R + "39",
         "not a number", 1},
        {"start_time_off", {{"flux_start_time_hours", "0"}}, {}, ALL, {}, Level::note, R + "34", "switches", 0},
        {"running_window_beyond_interval", {{"running_window_seconds", "60"}}, {}, ALL, {}, Level::note, R + "39",
         "TAVRIN takes 10 s", 0},
    };
    // clang-format on
    return all;
}

class Mistake : public ::testing::TestWithParam<Case> {};

// A case passes when any finding matches its level and place exactly and contains its text; the
// overall status is checked separately from that match.
TEST_P(Mistake, IsNamedWithItsRecord) {
    const Case& c = GetParam();
    WorkingFolder here;
    here.folder().write("ConfigTAVRIN.Dat", configuration(c));
    // Extra files hold only a heading line, which is enough for them to exist.
    for (const std::string& name : c.files) here.folder().write(name, "heading\r\n");
    Findings findings;
    flux_check::check_configuration(findings);
    bool found = false;
    for (const auto& f : findings.all())
        found = found || (f.level == c.level && f.where == c.where && f.text.find(c.text) != std::string::npos);
    EXPECT_TRUE(found) << dump(findings);
    EXPECT_EQ(findings.status(), c.status) << dump(findings);
}

// Each case is named by its name field, which gtest requires to contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Configuration, Mistake, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(ConfigurationCheck, SoundConfigurationReadsAsTheProgramsRead) {
    WorkingFolder here;
    // configuration() reads only the changes, lines and record_count of this Case; its level,
    // place and text are unused.
    here.folder().write("ConfigTAVRIN.Dat", configuration(Case{"sound", {}, {}, ALL, {}, Level::note, "", "", 0}));
    Findings findings;
    const CheckedConfiguration c = flux_check::check_configuration(findings);
    EXPECT_EQ(findings.status(), 0) << dump(findings);
    // Asserted so that the fields of an unreadable side are not compared.
    ASSERT_TRUE(c.scrubber_readable && c.flux_readable);
    // The name field keeps its full 20 columns, so "raw.dat" carries 13 trailing blanks.
    EXPECT_EQ(c.scrubber.input_file_name, "raw.dat             ");
    EXPECT_EQ(c.cleaning.settings.samples_per_second, 16);
    // The mean window in samples is seconds times samples per second, as the mean_window_zero text
    // shows, so 32 is a 2 s window at 16 per second.
    EXPECT_EQ(c.cleaning.settings.mean_window_samples, 32);
    EXPECT_EQ(c.flux.interval_seconds, 10);
    // 10 s at 16 samples per second gives 160.
    EXPECT_EQ(c.interval.samples, 160);
    EXPECT_EQ(c.oxygen_value, 6);
    EXPECT_EQ(c.vertical_value, 4);
    const std::vector<std::string> lines = flux_check::record_lines_text(c);
    // One text line per record that either program reads, with lines[1] describing record 6.
    ASSERT_EQ(lines.size(), std::size(flux::SCRUBBER_RECORDS) + std::size(flux::FLUX_RECORDS));
    EXPECT_EQ(lines[1], "record  6  rate numerator       16            scrubber: 16 / 1 = 16 samples per second");
    EXPECT_EQ(lines.back(), "record 39  running window (s)   2             running mean over 2 s");
}

TEST(ConfigurationCheck, TemplateGivesNoWarning) {
    // Read in binary so that the template's bytes, line ends included, reach the checker
    // unchanged.
    std::ifstream in(TEMPLATE_PATH, std::ios::binary);
    ASSERT_TRUE(in) << TEMPLATE_PATH;
    std::ostringstream text;
    text << in.rdbuf();
    WorkingFolder here;
    here.folder().write("ConfigTAVRIN.Dat", text.str());
    Findings findings;
    const CheckedConfiguration c = flux_check::check_configuration(findings);
    EXPECT_EQ(findings.status(), 0) << dump(findings);
    EXPECT_EQ(c.cleaning.settings.samples_per_second, 64);
    // 57600 samples at 64 per second is a 900 s interval.
    EXPECT_EQ(c.interval.samples, 57600);
    EXPECT_EQ(c.flux.sample_rate_hz, 64.0);
}

// With no configuration written, the check still returns, with one failure that names the file
// alone and neither side readable.
TEST(ConfigurationCheck, MissingConfigurationIsAFailureNotAnEnd) {
    WorkingFolder here;
    Findings findings;
    const CheckedConfiguration c = flux_check::check_configuration(findings);
    ASSERT_EQ(findings.all().size(), 1u) << dump(findings);
    EXPECT_EQ(findings.all()[0].level, Level::failure);
    EXPECT_EQ(findings.all()[0].where, "ConfigTAVRIN.Dat");
    EXPECT_NE(findings.all()[0].text.find("file not found"), std::string::npos);
    EXPECT_FALSE(c.scrubber_readable || c.flux_readable);
}

// A last record without its line end is not a record: TAVRIN lacks record 39.
TEST(ConfigurationCheck, UnterminatedLastRecordIsMissing) {
    // The expected status of 2 is not checked here; only configuration() reads this Case.
    std::string text = configuration(Case{"cut", {}, {}, ALL, {}, Level::note, "", "", 2});
    // Dropping the last two bytes removes the CR LF of record 39, so that record has no line end.
    // Scrubber, which needs fewer records than TAVRIN, still reads the file, while TAVRIN cannot.
    text.resize(text.size() - 2);
    WorkingFolder here;
    here.folder().write("ConfigTAVRIN.Dat", text);
    Findings findings;
    const CheckedConfiguration c = flux_check::check_configuration(findings);
    EXPECT_TRUE(c.scrubber_readable);
    EXPECT_FALSE(c.flux_readable);
    ASSERT_FALSE(findings.all().empty());
    const auto& last = findings.all().back();
    EXPECT_EQ(last.where, "ConfigTAVRIN.Dat record 39");
    EXPECT_NE(last.text.find("record 39 has no line end"), std::string::npos) << last.text;
}

}  // namespace
