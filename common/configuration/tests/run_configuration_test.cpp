/*
 * Tests the fixed-field configuration readers by calling read_flux_records and
 * read_scrubber_records directly on files written into a scratch run folder. Each test builds the
 * configuration text from name and value pairs, opens it on the configuration unit and checks the
 * filled settings. One test walks both record tables and reads each field at its first and last
 * column through a map of getters keyed by record name. The death tests check that a short file or
 * a malformed number ends the run with status 24 or 64.
 */
#include "run_configuration.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "configuration_records.h"
#include "configuration_text.h"
#include "run_folder.h"

using namespace flux;
using test_support::configuration_text;
using test_support::RunFolder;

namespace {

// The RunFolder member lives as long as the InFolder, so the file stays in place while the reader
// runs; open() can be called again for a fresh file object.
struct InFolder {
    RunFolder folder;
    explicit InFolder(const std::string& content) { folder.write(CONFIGURATION_FILE_NAME, content); }
    InputFile* open() const { return open_existing(folder.path(CONFIGURATION_FILE_NAME), CONFIGURATION_UNIT); }
};

// Every setting as text, by its name in the record table.
using Reading = std::function<std::string()>;

// std::to_string gives six decimals, so 7 becomes "7.000000"; the expected and the read numbers
// both pass through it, so integer and floating fields compare in one form.
std::string number(double v) { return std::to_string(v); }

}  // namespace

TEST(RunConfiguration, FluxRecords) {
    // Forty records cover flux records 29 to 39. "trailing" lies past the 20-column name field and
    // is dropped, an empty end time reads as 0, and leading blanks in numbers are skipped.
    InFolder f(configuration_text({{"flux_input_file_name", "clean.dat"},
                                   {"results_file_name", "results.dat         trailing"},
                                   {"sample_rate_hz", "  64"},
                                   {"flux_start_time_hours", "10.5"},
                                   {"flux_end_time_hours", ""},
                                   {"interval_seconds", "     900"},
                                   {"oxygen_select", "12"},
                                   {"vertical_select", "2"},
                                   {"running_window_seconds", "1800"}},
                                  40));
    FluxSettings s;
    read_flux_records(f.open(), s);
    // Text fields come back blank-padded to their full 20 characters.
    EXPECT_EQ(s.flux_input_file_name, "clean.dat           ");
    EXPECT_EQ(s.results_file_name, "results.dat         ");
    EXPECT_EQ(s.sample_rate_hz, 64.0);
    EXPECT_EQ(s.flux_start_time_hours, 10.5);
    EXPECT_EQ(s.flux_end_time_hours, 0.0);
    EXPECT_EQ(s.interval_seconds, 900);
    EXPECT_EQ(s.oxygen_select, 1);  // only column 24 is read
    EXPECT_EQ(s.vertical_select, 2);
    EXPECT_EQ(s.running_window_seconds, 1800);
}

// Twenty-six records are the fewest the scrubber reader needs. "1.5E1" and "1.0E4" check that
// exponents are read.
TEST(RunConfiguration, ScrubberRecords) {
    InFolder f(configuration_text({{"input_file_name", "raw.dat"},
                                   {"sample_rate_numerator", "64"},
                                   {"sample_rate_divisor", "4"},
                                   {"unused_fields[0]", "1.5E1"},
                                   {"output_file_name", "out.dat"},
                                   {"span_start_hours", "1.0015"},
                                   {"span_end_hours", "1.0E4"},
                                   {"mean_window_seconds", "2"},
                                   {"oxygen_sd_factor", "3"},
                                   {"acceleration_limit", "0.5"},
                                   {"iteration_count", "3"},
                                   {"max_gap_seconds", "1"}},
                                  26));
    ScrubberSettings s;
    read_scrubber_records(f.open(), s);
    EXPECT_EQ(s.input_file_name, "raw.dat             ");
    EXPECT_EQ(s.sample_rate_numerator, 64);
    EXPECT_EQ(s.sample_rate_divisor, 4);
    EXPECT_EQ(s.unused_fields[0], 15.0f);
    EXPECT_EQ(s.output_file_name, "out.dat             ");
    EXPECT_EQ(s.span_start_hours, 1.0015);
    EXPECT_EQ(s.span_end_hours, 1e4);
    EXPECT_EQ(s.mean_window_seconds, 2);
    EXPECT_EQ(s.oxygen_sd_factor, 3.0);
    EXPECT_EQ(s.acceleration_limit, 0.5);
    EXPECT_EQ(s.iteration_count, 3);
    EXPECT_EQ(s.max_gap_seconds, 1.0);
}

// The shared record table against the reader: a value at the first column of
// its field and one ending at its last column are read whole, and a digit
// just past the field is not.
TEST(RunConfiguration, RecordTableMatchesTheReader) {
    FluxSettings fs;
    ScrubberSettings ss;
    // The getters capture fs and ss by reference, so each one returns the value left by the latest
    // read, as text.
    const std::map<std::string, Reading> readings = {
        {"flux_input_file_name", [&] { return fs.flux_input_file_name; }},
        {"results_file_name", [&] { return fs.results_file_name; }},
        {"sample_rate_hz", [&] { return number(fs.sample_rate_hz); }},
        {"flux_start_time_hours", [&] { return number(fs.flux_start_time_hours); }},
        {"flux_end_time_hours", [&] { return number(fs.flux_end_time_hours); }},
        {"interval_seconds", [&] { return number(fs.interval_seconds); }},
        {"oxygen_select", [&] { return number(fs.oxygen_select); }},
        {"vertical_select", [&] { return number(fs.vertical_select); }},
        {"running_window_seconds", [&] { return number(fs.running_window_seconds); }},
        {"input_file_name", [&] { return ss.input_file_name; }},
        {"sample_rate_numerator", [&] { return number(ss.sample_rate_numerator); }},
        {"sample_rate_divisor", [&] { return number(ss.sample_rate_divisor); }},
        {"unused_fields[0]", [&] { return number(ss.unused_fields[0]); }},
        {"unused_fields[1]", [&] { return number(ss.unused_fields[1]); }},
        {"unused_fields[2]", [&] { return number(ss.unused_fields[2]); }},
        {"unused_fields[3]", [&] { return number(ss.unused_fields[3]); }},
        {"unused_fields[4]", [&] { return number(ss.unused_fields[4]); }},
        {"unused_fields[5]", [&] { return number(ss.unused_fields[5]); }},
        {"unused_fields[6]", [&] { return number(ss.unused_fields[6]); }},
        {"output_file_name", [&] { return ss.output_file_name; }},
        {"span_start_hours", [&] { return number(ss.span_start_hours); }},
        {"span_end_hours", [&] { return number(ss.span_end_hours); }},
        {"mean_window_seconds", [&] { return number(ss.mean_window_seconds); }},
        {"oxygen_sd_factor", [&] { return number(ss.oxygen_sd_factor); }},
        {"acceleration_limit", [&] { return number(ss.acceleration_limit); }},
        {"iteration_count", [&] { return number(ss.iteration_count); }},
        {"max_gap_seconds", [&] { return number(ss.max_gap_seconds); }},
    };
    // For a field of width w, at_start puts its first character in the field's first column.
    // at_end fills all w columns and adds a '9' just past them. For a width-20 text field that is
    // 19 'c's, 'd' and '9', and the expected value is the first 20 characters. For a number of
    // width 8, it is 7 blanks, "7" and "9", and the expected value is 7.
    auto check = [&](const ConfigurationRecord& r, bool flux_program) {
        SCOPED_TRACE(r.name);
        const auto w = static_cast<std::size_t>(r.width);
        const bool text = r.kind == RecordValue::text;
        // First column, then last column with a digit just past the field.
        const std::string at_start = text ? std::string(1, 'a').append(w - 1, 'b') : "7";
        const std::string at_end = text ? std::string(w - 1, 'c') + "d9" : std::string(w - 1, ' ') + "79";
        const std::string want_start = text ? at_start : number(7);
        const std::string want_end = text ? at_end.substr(0, w) : number(7);
        for (const auto& [value, want] : {std::pair{at_start, want_start}, std::pair{at_end, want_end}}) {
            // Resetting before every read keeps a value left by an earlier record from passing as
            // this one's.
            fs = FluxSettings{};
            ss = ScrubberSettings{};
            InFolder f(configuration_text({{r.name, value}}, 40));
            if (flux_program)
                read_flux_records(f.open(), fs);
            else
                read_scrubber_records(f.open(), ss);
            // Stops at once if a table record has no getter, before at() would throw.
            ASSERT_TRUE(readings.count(r.name));
            EXPECT_EQ(readings.at(r.name)(), want) << "field text \"" << value << "\"";
        }
    };
    for (const ConfigurationRecord& r : SCRUBBER_RECORDS) check(r, false);
    for (const ConfigurationRecord& r : FLUX_RECORDS) check(r, true);
    // Each table name was found in the map, and the counts match. So the map holds no getter the
    // tables lack, as long as the table names are distinct.
    EXPECT_EQ(readings.size(), std::size(SCRUBBER_RECORDS) + std::size(FLUX_RECORDS));
}

// 26 records is too few for the flux reader, which needs record 39 (status 24). "900." in an
// integer field and letters in a float field that is never used both end the run with status 64.
// Dropping the text's final two characters leaves the scrubber's last record short (status 24).
TEST(RunConfigurationDeath, Failures) {
    FluxSettings fs;
    ScrubberSettings ss;
    InFolder short_file(configuration_text({}, 26));
    EXPECT_EXIT(read_flux_records(short_file.open(), fs), testing::ExitedWithCode(24), "severe \\(24\\)");
    InFolder point(configuration_text({{"interval_seconds", "900."}}, 40));
    EXPECT_EXIT(read_flux_records(point.open(), fs), testing::ExitedWithCode(64), "severe \\(64\\)");
    InFolder unused_letter(configuration_text({{"unused_fields[0]", "abc"}}, 26));
    EXPECT_EXIT(read_scrubber_records(unused_letter.open(), ss), testing::ExitedWithCode(64), "severe \\(64\\)");
    std::string unterminated = configuration_text({}, 26);
    unterminated.resize(unterminated.size() - 2);
    InFolder last_unterminated(unterminated);
    EXPECT_EXIT(read_scrubber_records(last_unterminated.open(), ss), testing::ExitedWithCode(24), "severe \\(24\\)");
}
