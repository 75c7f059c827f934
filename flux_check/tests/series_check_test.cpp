// The series checks on one fixture per ordinary mistake: each must be named
// with its level at its line (or record), and a clean series must give
// nothing to warn about. The line-keeping reader must take the same samples
// as read_free does, and name the lines they came from.
#include "series_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "free_reader.h"
#include "run_folder.h"
#include "series_reading.h"

namespace flux_check {
namespace {

// One team for every check of this test program, as a run of the checker has.
flux::Team& team() {
    // Built once on the first call and reused by every later check, so all tests share the one
    // team.
    static flux::Team t(2);
    return t;
}

}  // namespace

namespace {

// With interval_seconds of 10 in flux_settings, each interval holds 8 × 10 = 80 samples. The
// fixtures below are sized against that.
constexpr int RATE = 8;  // samples per second of every fixture

// One raw sample line of a calm, clean flow; `x` overrides X.
std::string raw_line(int i, double x = NAN) {
    char r[160];
    // The time is in hours and starts at hour 100, so consecutive samples are 1/8 s apart. For
    // example, i = 8 gives 100 + 8/28800 hours, one second past hour 100.
    const double t = 100.0 + i / (3600.0 * RATE);
    // NaN is the marker for no override, so X follows 5.0 + 0.3 sin(i) unless a value is given.
    // Each line has eight fields, matching the eight heading names.
    std::snprintf(r, sizeof r, "%.8f %.4f %.4f %.4f %.4f %.4f 0 10.0\n", t, std::isnan(x) ? 5.0 + 0.3 * std::sin(i) : x,
                  -2.0 + 0.2 * std::cos(i), 0.1 * std::sin(0.5 * i), 250.0 + std::sin(0.1 * i), 240.0);
    return r;
}

// A heading and `n` samples; `line` may change the text of sample line k (line k + 1).
std::string raw_series(int n, const std::function<std::string(int, std::string)>& line = nullptr) {
    // The heading is 24 characters with its CRLF, which the no-heading fixture cuts off with
    // substr(24). Sample k is therefore on line k + 1.
    std::string s = "TIME X Y Z O21 O22 N T\r\n";
    for (int i = 1; i <= n; ++i) s += line ? line(i, raw_line(i)) : raw_line(i);
    return s;
}

flux::ScrubberSettings scrubber_settings(const std::string& raw, const std::string& cleaned) {
    flux::ScrubberSettings s;
    s.input_file_name = raw;
    s.output_file_name = cleaned;
    s.sample_rate_numerator = RATE;
    s.sample_rate_divisor = 1;
    s.span_start_hours = 0.0;
    s.span_end_hours = 100000.0;
    s.mean_window_seconds = 2;
    s.oxygen_sd_factor = 5.0;
    s.acceleration_limit = 2.56;
    s.iteration_count = 3;
    s.max_gap_seconds = 1.0;
    return s;
}

flux::FluxSettings flux_settings(const std::string& input) {
    flux::FluxSettings s;
    s.flux_input_file_name = input;
    s.results_file_name = "results.dat";
    s.sample_rate_hz = RATE;
    s.interval_seconds = 10;
    s.oxygen_select = 1;
    s.vertical_select = 0;
    s.running_window_seconds = 2;
    return s;
}

// Matches the level and the place exactly. A finding at the same place but another level does not
// count.
bool has(const Findings& f, Level level, const std::string& where) {
    for (const Finding& x : f.all())
        if (x.level == level && x.where == where) return true;
    return false;
}

// Levels are printed as their integer values. The text is both the failure message and what the
// tests search for phrases.
std::string listing(const Findings& f) {
    std::string s;
    for (const Finding& x : f.all())
        s += std::to_string(static_cast<int>(x.level)) + " " + x.where + ": " + x.text + "\n";
    return s;
}

// Checks the raw series (and the cleaned series it gives) in a folder.
Findings check_raw(const test_support::RunFolder& folder, const std::string& text,
                   const std::function<void(flux::ScrubberSettings&, flux::FluxSettings&)>& adjust = nullptr) {
    // Each call writes raw.dat anew. The cleaned series path is given to both programs' settings
    // so the rates and names can be cross-checked.
    folder.write("raw.dat", text);
    flux::ScrubberSettings s = scrubber_settings(folder.path("raw.dat"), folder.path("clean.dat"));
    flux::FluxSettings fl = flux_settings(folder.path("clean.dat"));
    // Applied after the defaults, so a fixture changes only the one setting it is about.
    if (adjust) adjust(s, fl);
    Findings f;
    // The flux settings are passed in, so the raw check also compares them with the scrubber's.
    check_raw_series(s, &fl, f, team());
    return f;
}

struct Mistake {
    const char* name;
    std::string raw;
    Level level;
    // Empty means the finding is placed at the raw file's path. "line N" gets that path prefixed;
    // anything else is compared as it stands.
    std::string where;  // "line N", or a record of ConfigTAVRIN.Dat
    std::function<void(flux::ScrubberSettings&, flux::FluxSettings&)> adjust = nullptr;
    // An empty text is found at position 0 of any listing, so it adds no condition.
    std::string text = "";  // the finding says it, when given
};

std::vector<Mistake> mistakes() {
    // Turns every '.' into ',' and every space into the separator, so "5.3000 -2.0000" becomes
    // "5,3000;-2,0000". Tabs still split values, though wrongly, while semicolons leave an
    // unreadable value (see CountsValuesAsAFreeFormReadSeesThem).
    auto decimal_commas = [](char separator) {
        return [separator](int, std::string l) {
            for (char& c : l)
                if (c == '.') c = ',';
                else if (c == ' ') c = separator;
            return l;
        };
    };
    return {
        {"decimal commas with semicolons", raw_series(400, decimal_commas(';')), Level::failure, "line 2"},
        {"decimal commas with tabs", raw_series(400, decimal_commas('\t')), Level::warning, "line 2"},
        // Past the first rounds of plain records, so that lines are counted across them.
        {"NaN for a missing sample", raw_series(30000,
                                                [](int i, std::string l) {
                                                    return i == 25000 ? "100.5 NaN 1 2 250 240 0 10\n" : l;
                                                }),
         Level::warning, "line 25001"},
        {"no heading line", raw_series(400).substr(24), Level::warning, "line 1"},
        {"rates that disagree", raw_series(400), Level::warning, "ConfigTAVRIN.Dat record 33",
         [](flux::ScrubberSettings&, flux::FluxSettings& fl) { fl.sample_rate_hz = 16; }},
        {"scrubber's rate disagrees", raw_series(400), Level::warning, "ConfigTAVRIN.Dat record 6/7",
         [](flux::ScrubberSettings& s, flux::FluxSettings&) { s.sample_rate_numerator = 32; }},
        {"velocities of -100 cm/s", raw_series(400,
                                               [](int i, std::string l) { return i >= 30 ? raw_line(i, -100.5) : l; }),
         Level::failure, "line 31"},
        {"isolated -99.0 in a fast flow", raw_series(400,
                                                     [](int i, std::string) {
                                                         return raw_line(i, i == 40 ? -99.0 : -96.0 + std::sin(i));
                                                     }),
         Level::warning, "line 41"},
        {"spiky horizontal noise", raw_series(400,
                                              [](int i, std::string) { return raw_line(i, i % 2 ? 30.0 : -30.0); }),
         Level::warning, "ConfigTAVRIN.Dat record 24"},
        {"a line with seven values", raw_series(30000,
                                                [](int i, std::string l) {
                                                    return i == 20000 ? "100.6 1 2 3 250 240 0\n" : l;
                                                }),
         Level::warning, "line 20001"},
        {"a last line without its line end", raw_series(400) + "100.9 1 2 3 250 240 0 10", Level::warning,
         "line 402"},
        {"a missing field at the end", raw_series(400) + "100.9 1 2 3 250\n", Level::warning, "line 402"},
        {"too few samples for an interval", raw_series(70), Level::failure, ""},
        // Z of 0.3 cm/s under a current of about 5.4 cm/s: 5.6 %, a tilt.
        {"a mean vertical velocity of a tilt", raw_series(400,
                                                        [](int i, std::string) {
                                                            // Every sample has X 5, Y -2 and Z 0.3 with no
                                                            // noise. The finding has no line, only the file, and
                                                            // must contain "likely tilted".
                                                            char z[160];
                                                            std::snprintf(z, sizeof z, "%.8f 5.0 -2.0 0.3 250 240 0 10\n",
                                                                          100.0 + i / (3600.0 * RATE));
                                                            return std::string(z);
                                                        }),
         Level::warning, "", nullptr, "likely tilted"},
        {"a long run of missing velocity", raw_series(400,
                                                      [](int i, std::string l) {
                                                          return i >= 100 && i < 120 ? raw_line(i, -99.0) : l;
                                                      }),
         Level::note, "line 101"},
    };
}

TEST(SeriesCheckTest, EachMistakeIsNamedAtItsLine) {
    // Each mistake gets a fresh folder, so no file from one fixture reaches the next.
    for (const Mistake& m : mistakes()) {
        test_support::RunFolder folder;
        const Findings f = check_raw(folder, m.raw, m.adjust);
        const std::string file = folder.path("raw.dat");
        const std::string where =
            m.where.empty() ? file : m.where.rfind("line ", 0) == 0 ? file + " " + m.where : m.where;
        EXPECT_TRUE(has(f, m.level, where)) << m.name << "\n" << listing(f);
        EXPECT_NE(listing(f).find(m.text), std::string::npos) << m.name << "\n" << listing(f);
        // The status must be at least that of the expected level (2, 1 or 0). Other findings may
        // raise it further.
        EXPECT_GE(f.status(), m.level == Level::failure ? 2 : m.level == Level::warning ? 1 : 0) << m.name;
    }
}

TEST(SeriesCheckTest, CleanSeriesGivesNothingToWarnAbout) {
    test_support::RunFolder folder;
    const Findings f = check_raw(folder, raw_series(2000));
    // Status 0 still allows notes, such as the interval count checked next.
    EXPECT_EQ(f.status(), 0) << listing(f);
    // The intervals it will give: 2000 samples of 80 make 25.
    EXPECT_NE(listing(f).find("25 intervals of 80 samples; 0 samples are left over"), std::string::npos)
        << listing(f);
}

TEST(SeriesCheckTest, MissingOrEmptyRawSeriesIsAFailure) {
    test_support::RunFolder folder;
    flux::ScrubberSettings s = scrubber_settings(folder.path("raw.dat"), folder.path("clean.dat"));
    Findings missing;
    // A null flux settings pointer leaves out the cross-checks against the flux program. A missing
    // file and an empty one must each fail at the raw file's path.
    check_raw_series(s, nullptr, missing, team());
    EXPECT_TRUE(has(missing, Level::failure, folder.path("raw.dat"))) << listing(missing);
    folder.write("raw.dat", "");
    Findings empty;
    check_raw_series(s, nullptr, empty, team());
    EXPECT_TRUE(has(empty, Level::failure, folder.path("raw.dat"))) << listing(empty);
}

// Eight names, so O21MEAN is value 7 and O22(uM) is value 6.
const char CLEANED_HEADING[] =
    " TIME(HOURS)    X(CM/S)    Y(CM/S)    Z(CM/S)     O21(uM)     O22(uM)     O21MEAN     O22MEAN\r\n";

// Constant X, Y and oxygen, with only Z varying. Each field is written at a fixed width with a
// leading space.
std::string cleaned_line(int i) {
    char r[128];
    std::snprintf(r, sizeof r, "%12.8f %10.6f %10.6f %10.6f %11.5f %11.5f %11.5f %11.5f\r\n",
                  100.0 + i / (3600.0 * RATE), 5.0, -2.0, 0.1 * std::sin(i), 250.0, 240.0, 250.0, 240.0);
    return r;
}

TEST(SeriesCheckTest, FluxSeriesSelectorsAreNamedByTheHeading) {
    test_support::RunFolder folder;
    std::string text = CLEANED_HEADING;
    for (int i = 1; i <= 400; ++i) text += cleaned_line(i);
    folder.write("other.dat", text);
    flux::FluxSettings fl = flux_settings(folder.path("other.dat"));
    // Selector 0 against this heading should give a warning at record 37 naming value 7 and a note
    // at record 38.
    fl.oxygen_select = 0;
    Findings f;
    check_flux_series(fl, nullptr, f, team());
    EXPECT_TRUE(has(f, Level::warning, "ConfigTAVRIN.Dat record 37")) << listing(f);
    EXPECT_NE(listing(f).find("value 7 = O21MEAN"), std::string::npos) << listing(f);
    EXPECT_TRUE(has(f, Level::note, "ConfigTAVRIN.Dat record 38")) << listing(f);
    // Selector 1 names value 6 as the second sensor and leaves the status at 0.
    fl.oxygen_select = 1;
    Findings six;
    check_flux_series(fl, nullptr, six, team());
    EXPECT_EQ(six.status(), 0) << listing(six);
    EXPECT_NE(listing(six).find("value 6 = O22(uM), the second sensor"), std::string::npos) << listing(six);
}

TEST(SeriesCheckTest, FluxSeriesEndingAtAsterisksIsNamed) {
    test_support::RunFolder folder;
    std::string text = CLEANED_HEADING;
    // X of -100.5 in an F10.6 field, as the cleaned series writes it.
    const std::string wide =
        " 100.0001000 ********** -2.000000   0.100000   250.00000   240.00000   250.00000   240.00000\r\n";
    for (int i = 1; i <= 400; ++i) text += i == 5 ? wide : cleaned_line(i);
    folder.write("other.dat", text);
    Findings f;
    check_flux_series(flux_settings(folder.path("other.dat")), nullptr, f, team());
    EXPECT_TRUE(has(f, Level::warning, folder.path("other.dat") + " line 6")) << listing(f);
    // Four samples make no interval of 80.
    EXPECT_TRUE(has(f, Level::failure, folder.path("other.dat"))) << listing(f);
}

TEST(SeriesCheckTest, AbsentCleanedSeriesIsANoteAndAStaleOneOnlyNoted) {
    test_support::RunFolder folder;
    const flux::ScrubberSettings s = scrubber_settings(folder.path("raw.dat"), folder.path("clean.dat"));
    Findings absent;
    // Given the scrubber settings, a missing cleaned series is only a note with status 0.
    check_flux_series(flux_settings(folder.path("clean.dat")), &s, absent, team());
    EXPECT_TRUE(has(absent, Level::note, folder.path("clean.dat"))) << listing(absent);
    EXPECT_EQ(absent.status(), 0) << listing(absent);
    // An empty file left by an earlier run: scrubber writes it anew.
    folder.write("clean.dat", CLEANED_HEADING);
    Findings stale;
    check_flux_series(flux_settings(folder.path("clean.dat")), &s, stale, team());
    EXPECT_EQ(stale.status(), 0) << listing(stale);
    // Without the scrubber settings the heading-only file is judged as it stands: with no samples,
    // the status is 2.
    Findings direct;
    check_flux_series(flux_settings(folder.path("clean.dat")), nullptr, direct, team());
    EXPECT_EQ(direct.status(), 2) << listing(direct);
}

// ---- the line-keeping reader --------------------------------------------------

struct Taken : SeriesVisitor {
    std::vector<std::int64_t> lines_seen;
    std::vector<int> counts;
    std::vector<std::int64_t> sample_lines;
    std::vector<std::vector<double>> samples;
    // Must be set before reading, since sample() copies exactly this many values from v.
    int width = 0;
    void line(const SeriesLine& l) override {
        lines_seen.push_back(l.number);
        counts.push_back(l.values);
    }
    // Records the line where each sample begins. A sample spread over several lines is named at
    // its first line.
    void sample(std::int64_t, std::int64_t line, const double* v) override {
        sample_lines.push_back(line);
        samples.emplace_back(v, v + width);
    }
};

TEST(SeriesReadingTest, TakesWhatReadFreeTakesAndNamesItsLines) {
    struct Case {
        const char* text;
        int width;
        std::vector<std::int64_t> sample_lines;
        SeriesEnd::Reason reason;
        std::int64_t stop_line;
    };
    const Case cases[] = {
        {"H\n1 2 3\n4 5 6\n", 3, {2, 3}, SeriesEnd::Reason::complete, 0},
        {"H\n1 2\n3 4 5\n6 7 8\n", 3, {2, 4}, SeriesEnd::Reason::complete, 0},
        {"H\n\n1,2,3\r\n4 2*5\n", 3, {3, 4}, SeriesEnd::Reason::complete, 0},
        {"H\n1 2 3\n4 x 6\n7 8 9\n", 3, {2}, SeriesEnd::Reason::unreadable_value, 3},
        {"H\n1 2 3\n4 5\n", 3, {2}, SeriesEnd::Reason::incomplete_sample, 3},
        {"H\n1 2 3\n4 5 6", 3, {2}, SeriesEnd::Reason::unterminated_line, 3},
        {"H\n1 2 3\n\x1a\n4 5 6\n", 3, {2}, SeriesEnd::Reason::end_marker, 3},
    };
    for (const Case& c : cases) {
        test_support::RunFolder folder;
        const std::string path = folder.write("s.dat", c.text);
        // What read_free itself takes.
        flux::InputFile* plain = flux::open_existing(path, 8);
        // Skips the heading the same way read_series does, so both readers start at the first
        // sample line.
        flux::skip_record(plain);
        std::vector<std::vector<double>> expected;
        // Stops at the first status that is not ok, so expected holds only the samples before any
        // trouble.
        for (double v[3] = {}; flux::read_free(plain, v, c.width) == flux::ReadStatus::ok;)
            expected.emplace_back(v, v + c.width);
        Taken taken;
        taken.width = c.width;
        // The file is opened anew for read_series, since plain has already been read to its end.
        const SeriesEnd end = read_series(flux::open_existing(path, 8), c.width, true, taken, team());
        EXPECT_EQ(taken.samples, expected) << c.text;
        EXPECT_EQ(taken.sample_lines, c.sample_lines) << c.text;
        EXPECT_EQ(end.reason, c.reason) << c.text;
        EXPECT_EQ(end.stop_line, c.stop_line) << c.text;
    }
}

// Runs of plain lines, lines that are not plain, and a sample that spans far
// more lines than are held ahead: every sample as read_free takes it, at its line.
TEST(SeriesReadingTest, KeepsLinesOverLongMixedFiles) {
    std::string text = "heading\n";
    std::vector<std::int64_t> lines;
    std::int64_t line = 1;
    for (int i = 0; i < 30000; ++i) {
        if (i == 12000) {
            text += std::string(200000, '\n');
            line += 200000;
        }
        char r[96];
        // Rows with i % 7 below 3 use commas and CRLF, and the rest use spaces and LF. Runs of
        // three and four lines alternate throughout the file.
        std::snprintf(r, sizeof r, i % 7 < 3 ? "%d.5,%d,-3.25\r\n" : "%d.5 %d -3.25\n", i, i % 11);
        text += r;
        lines.push_back(++line);
    }
    test_support::RunFolder folder;
    const std::string path = folder.write("s.dat", text);
    flux::InputFile* plain = flux::open_existing(path, 8);
    flux::skip_record(plain);
    std::vector<std::vector<double>> expected;
    for (double v[3] = {}; flux::read_free(plain, v, 3) == flux::ReadStatus::ok;) expected.emplace_back(v, v + 3);
    Taken taken;
    taken.width = 3;
    const SeriesEnd end = read_series(flux::open_existing(path, 8), 3, false, taken, team());
    EXPECT_EQ(taken.samples, expected);
    // The sample after the blank lines is named at its own line, not at the first blank one.
    EXPECT_EQ(taken.sample_lines, lines);
    EXPECT_EQ(end.reason, SeriesEnd::Reason::complete);
    // 1 heading + 200000 blank lines + 30000 samples = 230001 lines.
    EXPECT_EQ(end.lines, line);
    EXPECT_TRUE(end.lines_exact);
}

TEST(SeriesReadingTest, CountsValuesAsAFreeFormReadSeesThem) {
    EXPECT_EQ(count_free_values("1 2\t3"), 3);
    EXPECT_EQ(count_free_values("1, 2 ,3"), 3);
    EXPECT_EQ(count_free_values("1,,3"), 3);  // a null between commas
    // The repeat count gives 2.5 three times, plus 1, making four values.
    EXPECT_EQ(count_free_values("3*2.5 1"), 4);
    // The slash ends the reading of the line, so values after it are not counted.
    EXPECT_EQ(count_free_values("1 2 / 3 4"), 2);
    // Each comma splits a number, so "1,5" counts as two values.
    EXPECT_EQ(count_free_values("1,5\t2,5"), 4);  // decimal commas split numbers
    EXPECT_EQ(first_unreadable_value("1 NaN 3"), "NaN");
    EXPECT_EQ(first_unreadable_value("1,5;2,5"), "5;2");
    // An exponent and a repeat count are both readable, so nothing is named.
    EXPECT_EQ(first_unreadable_value("1 2e1 3*4"), "");
}

}  // namespace
}  // namespace flux_check
