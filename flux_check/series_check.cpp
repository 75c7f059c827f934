/*
 * Reads the raw series scrubber reads and the series TAVRIN reads through read_series, with a
 * visitor that gathers value counts per line, time steps, velocity sums and TAVRIN's cut into
 * intervals, then turns those facts into findings. For the raw series it also stores up to
 * MAX_SAMPLES samples, so scrubber's own gap filling and first despiking pass can run on them.
 * When record 29 names scrubber's output, the intervals and the tilt are judged on the raw samples
 * here. check_flux_series gathers its findings apart and, for a file scrubber writes anew, passes
 * them on only as notes, then checks which columns records 37 and 38 take.
 */
#include "series_check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cleaning_settings.h"
#include "file_aliases.h"
#include "interval_settings.h"
#include "missing_runs.h"
#include "platform.h"
#include "run_files.h"
#include "sample_series.h"
#include "series_heading.h"
#include "series_reading.h"
#include "spike_replacement.h"

namespace flux_check {

namespace {

constexpr int RAW_VALUES = 8;   // scrubber's read of one sample
constexpr int FLUX_VALUES = 7;  // TAVRIN's
constexpr int SERIES_UNIT = 8;
// Characters of a line a message quotes; longer lines are cut to this many, ending in "...".
constexpr std::size_t SHOWN_TEXT = 60;
// A configured rate more than 1 % from the rate the median time step gives is warned about: at 64
// Hz, anything outside 63.36 to 64.64 Hz.
constexpr double RATE_TOLERANCE = 0.01;
// A first despiking pass replacing more than 5 % of the X, Y and Z values in the span is warned
// about; at or below it is a note.
constexpr double SPIKE_SHARE_LIMIT = 0.05;
// -99.0 between neighbours this close to it looks like a real reading of a
// fast flow, not a missing one.
constexpr double FAST_FLOW_REACH = 30.0;
// Runs of missing X this long or shorter, between neighbours within FAST_FLOW_REACH of -99.0, are
// counted as likely real readings.
constexpr std::int64_t ISOLATED_RUN = 2;
// Lines with 64 or more values share the last count.
constexpr int COUNTS_KEPT = 64;  // value counts per line told apart
// A mean vertical velocity beyond this share of the mean horizontal speed is
// more likely a tilted instrument than real motion at the bed.
constexpr double TILT_SHARE = 0.02;

// The cleaned series' columns as scrubber's heading names them.
const char* const CLEANED_NAMES[RAW_VALUES] = {"TIME(HOURS)", "X(CM/S)", "Y(CM/S)", "Z(CM/S)",
                                               "O21(uM)",     "O22(uM)", "O21MEAN", "O22MEAN"};
const char* const CONFIGURATION = "ConfigTAVRIN.Dat";

// A line as a message shows it: quoted, tabs visible, cut to SHOWN_TEXT.
std::string shown(std::string_view text) {
    // Control characters become '?' and a tab becomes the two characters \t, so a quoted line
    // stays on one line of the report.
    std::string s;
    for (char c : text) {
        if (c == '\t')
            s += "\\t";
        else if (static_cast<unsigned char>(c) < 32 || c == 127)
            s += '?';
        else
            s += c;
        // Stops copying once past the limit, so a very long line is not copied whole.
        if (s.size() > SHOWN_TEXT) break;
    }
    // A 100-character line becomes its first 57 characters plus "...", 60 in all; a line of
    // exactly 60 is kept whole.
    if (s.size() > SHOWN_TEXT) s = s.substr(0, SHOWN_TEXT - 3) + "...";
    return "\"" + s + "\"";
}

// 7000000 -> "7,000,000"
std::string count_text(std::int64_t n) {
    // Groups the digits of the magnitude and puts the sign back at the end.
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit with a multiple of three digits after it: for "1234",
        // before the '2' (three follow), giving "1,234".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string plural(std::int64_t n, const char* one, const char* many) {
    return count_text(n) + " " + (n == 1 ? one : many);
}

std::string at_line(const std::string& name, std::int64_t line) { return name + " line " + std::to_string(line); }

std::string record_of(int record) { return std::string(CONFIGURATION) + " record " + std::to_string(record); }

// Two configured names for one file, as the programs' own alias check tells.
bool same_file(std::string_view a, std::string_view b) {
    // A blank name never matches, so an empty record is never taken for the same file as another;
    // after that, equal trimmed names or one file identity both count as a match.
    if (flux::trim_blanks(a).empty() || flux::trim_blanks(b).empty()) return false;
    return flux::trim_blanks(a) == flux::trim_blanks(b) ||
           flux::same_file(flux::identify_file(a), flux::identify_file(b));
}

// file is set only when the series was opened; absent and stream tell apart the cases the callers
// treat differently, and problem gives the reason for the report.
struct Opening {
    flux::InputFile* file = nullptr;
    bool absent = false;
    bool stream = false;  // standard input, a pipe or a device: the programs read it as it comes
    std::string problem;  // why it cannot be opened
};

// What the report says of a series that only comes as the program reads it.
std::string stream_note(const char* record, const char* program) {
    return std::string("the series of ") + record + " is read as it comes (standard input, a pipe or a device): " +
           program + " reads it, but it cannot be read ahead here, so it is not checked.";
}

// Opens a series as the programs do, after making sure their open cannot fail
// (open_existing ends the run on a missing file).
Opening open_series(std::string_view name) {
    // The checks go in order: no name, no such file, a stream, anything but a plain file, then a
    // trial open; each returns with no file.
    Opening o;
    if (name.empty()) {
        o.problem = "the record names no file";
        return o;
    }
    const auto id = flux::platform::name_identity(name);
    if (id.kind == flux::platform::NameIdentity::Kind::absent) {
        o.absent = true;
        o.problem = "no such file";
        return o;
    }
    if (id.kind == flux::platform::NameIdentity::Kind::stream) {
        o.stream = true;
        return o;
    }
    if (id.kind != flux::platform::NameIdentity::Kind::regular) {
        o.problem = "not a plain file (a folder, or a folder of its path is missing)";
        return o;
    }
    // The trial open returns a failure text instead of ending the run; it is closed at once and
    // open_existing opens the file afresh.
    const flux::platform::Opened opened = flux::platform::open_for_reading(name);
    if (opened.file == flux::platform::NO_FILE) {
        o.problem = flux::failure_text(opened.failure);
        return o;
    }
    flux::platform::close_file(opened.file);
    o.file = flux::open_existing(name, SERIES_UNIT);
    return o;
}

// "1,5" between values that blanks, tabs or ';' separate: a decimal comma.
bool has_decimal_comma(std::string_view line) {
    // First looks for a comma with a digit on each side; without one there is no decimal comma.
    bool digit_comma_digit = false;
    for (std::size_t i = 1; i + 1 < line.size() && !digit_comma_digit; ++i)
        digit_comma_digit = line[i] == ',' && std::isdigit(static_cast<unsigned char>(line[i - 1])) &&
                            std::isdigit(static_cast<unsigned char>(line[i + 1]));
    if (!digit_comma_digit) return false;
    // A tab or ';' anywhere means those separate values, so a comma between digits must be
    // decimal.
    if (line.find_first_of("\t;") != std::string_view::npos) return true;
    // Otherwise a blank between two characters that are neither blank nor comma means blanks
    // separate values: "1,5 2,5" is a decimal comma, while "1,5,2" and "1,5, 2" are not.
    for (std::size_t i = 1; i + 1 < line.size(); ++i)
        if (line[i] == ' ' && line[i - 1] != ' ' && line[i - 1] != ',' && line[i + 1] != ' ' && line[i + 1] != ',')
            return true;
    return false;
}

// TAVRIN's cut of samples into intervals of n accepted samples, by its own
// rule for the start and end times (place_in_time).
struct IntervalCount {
    // times drives place_in_time; n is the samples per interval; accepted and skipped count
    // samples in and before the time span; after the first sample past the end time, ended is set
    // and later samples are ignored.
    flux::FluxSettings times;
    std::int64_t n = 0;
    std::int64_t accepted = 0, skipped = 0;
    bool ended = false;
    std::int64_t end_line = 0;

    // Callers fill only times and n by brace initialization; the counts start at zero.
    void take(double t, std::int64_t line) {
        if (ended) return;
        switch (flux::place_in_time(times, t)) {
            case flux::SampleTime::skipped: ++skipped; return;
            case flux::SampleTime::ends_run:
                ended = true;
                end_line = line;
                return;
            case flux::SampleTime::taken: ++accepted; return;
        }
    }
};

// Samples per interval as TAVRIN forms them; 0 when it would refuse them.
std::int64_t interval_samples(const flux::FluxSettings& s) {
    // A refused derivation gives 0, which the callers take as no interval count at all.
    const flux::IntervalDerivation d = flux::derive_interval(s);
    return d.refusal == flux::IntervalDerivation::Refusal::none ? d.samples : 0;
}

// What the lines and samples of a series showed, for either program.
class SeriesFacts : public SeriesVisitor {
public:
    // Keeps for each value count the first line holding it; the text is kept to one character past
    // SHOWN_TEXT, so shown still marks it as cut.
    void line(const SeriesLine& l) override {
        const int c = std::min(l.values, COUNTS_KEPT);
        if (lines_with_[c]++ == 0) {
            first_line_with_[c] = l.number;
            first_text_with_[c] = std::string(l.text.substr(0, SHOWN_TEXT + 1));
        }
        // The memchr finds lines without any comma quickly before the slower decimal comma test.
        if (std::memchr(l.text.data(), ',', l.text.size()) != nullptr && has_decimal_comma(l.text)) {
            if (decimal_comma_lines_++ == 0) {
                decimal_comma_line_ = l.number;
                decimal_comma_text_ = std::string(l.text.substr(0, SHOWN_TEXT + 1));
            }
        }
    }

    // The first sample sets the start time; each later one adds its step from the one before,
    // hours turned into seconds: at 64 Hz a step of 1/230400 h is 0.015625 s.
    void sample(std::int64_t index, std::int64_t line, const double* v) override {
        if (index == 1) first_time_ = v[0];
        else steps_.push_back(static_cast<float>((v[0] - last_time_) * 3600.0));
        last_time_ = v[0];
        // Only samples whose X is not exactly -99.0 enter the tilt sums: Z summed, and the
        // horizontal speed from X and Y.
        if (v[1] != flux::MISSING_VALUE) {
            ++moving_;
            vertical_sum_ += v[3];
            horizontal_sum_ += std::sqrt(v[1] * v[1] + v[2] * v[2]);
        }
        // Intervals are counted only up to interval_limit_, which a raw series lowers at its first
        // row too wide for the cleaned series.
        if (intervals_ != nullptr && index <= interval_limit_) intervals_->take(v[0], line);
    }

    // The count of values most lines hold.
    int usual_count() const {
        // max_element returns the first of equal counts, so a tie goes to the fewer values; with
        // no lines at all it gives 0 with no line behind it.
        return static_cast<int>(std::max_element(lines_with_.begin(), lines_with_.end()) - lines_with_.begin());
    }

    std::array<std::int64_t, COUNTS_KEPT + 1> lines_with_{};
    std::array<std::int64_t, COUNTS_KEPT + 1> first_line_with_{};
    std::array<std::string, COUNTS_KEPT + 1> first_text_with_{};
    std::int64_t decimal_comma_lines_ = 0, decimal_comma_line_ = 0;
    std::string decimal_comma_text_;
    double first_time_ = 0.0, last_time_ = 0.0;
    std::vector<float> steps_;  // seconds between successive samples
    // Samples with a velocity (X not -99.0), their Z and horizontal speeds summed.
    std::int64_t moving_ = 0;
    double vertical_sum_ = 0.0, horizontal_sum_ = 0.0;
    IntervalCount* intervals_ = nullptr;
    std::int64_t interval_limit_ = 0;  // samples the intervals are cut from
};

// Where and why the reading ended, and the lines it never reached.
// `limit`: the most samples the program holds; where the reading stops past
// it, the program never gets there.
void report_reading(const std::string& name, const char* program, int needed, std::int64_t limit,
                    const SeriesEnd& end, Findings& f) {
    // The heading line is not a data line, so records are the lines after it; unread counts the
    // lines after the last one read.
    const std::int64_t records = end.lines - 1;
    const std::int64_t unread = end.lines - end.last_line;
    // When the reading stops beyond the samples a program holds, findings about the stop become
    // notes, since the program never reaches them.
    const bool past_limit = end.samples > limit;
    const std::string read =
        std::string(program) + " reads " +
        (past_limit ? plural(limit, "sample", "samples") + " (its limit) of the " + plural(end.samples, "sample", "samples")
                    : plural(end.samples, "sample", "samples")) +
        " from " + plural(records, "line", "lines") + " after the heading";
    const bool nothing = end.samples == 0;
    // The weight of a stop: a failure when no sample is read at all, a note past the limit, a
    // warning otherwise.
    auto report = [&](const std::string& where, const std::string& text) {
        if (nothing)
            f.fail(where, text + " Nothing at all is read: the run produces nothing.");
        else if (past_limit)
            f.note(where, text + " (This lies past the samples " + program + " holds, so it never gets there.)");
        else
            f.warn(where, text);
    };
    const std::string rest = unread > 0 ? "; the " + plural(unread, "line", "lines") + " after it are never read."
                                        : ".";
    switch (end.reason) {
        case SeriesEnd::Reason::unreadable_value: {
            std::string why = shown(end.bad_value) + " is not a number: " + program + " stops reading here, after " +
                              plural(end.samples, "sample", "samples") + rest + " The line: " + shown(end.stop_text) +
                              ".";
            // Only the first matching hint is added: ';' before an all-asterisk value, before an n
            // or N as in NaN.
            if (end.bad_value.find(';') != std::string::npos)
                why += " ';' does not separate values (blanks, tabs or a comma do), and a decimal comma is read as"
                       " a separator: write numbers with a decimal point.";
            else if (end.bad_value.find('*') != std::string::npos && end.bad_value.find_first_not_of('*') ==
                                                                         std::string::npos)
                why += " Asterisks stand for a value too wide for its field.";
            else if (end.bad_value.find_first_of("nN") != std::string::npos)
                why += " A missing velocity is written -99.0 in X.";
            report(at_line(name, end.stop_line), why);
            break;
        }
        case SeriesEnd::Reason::incomplete_sample:
            report(at_line(name, end.stop_line),
                   "the data end inside a sample: it holds " + std::to_string(end.partial_values) + " of the " +
                       std::to_string(needed) + " values a sample takes, so it is not read. The line: " +
                       shown(end.stop_text) + ".");
            break;
        case SeriesEnd::Reason::unterminated_line:
            report(at_line(name, end.stop_line),
                   "the last line has no line end, so " + std::string(program) + " does not read it: " +
                       shown(end.stop_text) + ".");
            break;
        case SeriesEnd::Reason::end_marker:
            report(at_line(name, end.stop_line),
                   std::string("byte 26 (an end-of-file mark) ends the data here") + rest);
            break;
        case SeriesEnd::Reason::complete:
            // A complete reading with no sample is a failure; with samples it adds nothing but the
            // closing note.
            if (nothing) f.fail(name, "no sample after the heading: " + std::string(program) + " reads nothing.");
            break;
    }
    // Every reading ends with a note of what was read, whatever the reason it ended.
    f.note(name, read + (end.lines_exact ? "." : " (line numbers after a read spanning megabytes are approximate)."));
}

// Lines a free-form read takes differently from most: fewer values than a
// sample borrows from the next line; more pass over values; a decimal comma
// splits a number in two.
void report_lines(const std::string& name, int needed, const SeriesFacts& facts, const SeriesEnd& end,
                  Findings& f) {
    const int usual = facts.usual_count();
    // No line counted at all: nothing to report.
    if (facts.lines_with_[usual] == 0) return;
    // When most lines are short, every sample borrows from the next line, so this is warned once
    // for the whole file.
    if (usual < needed)
        f.warn(at_line(name, facts.first_line_with_[usual]),
               "most lines hold " + std::to_string(usual) + " values but a sample takes " + std::to_string(needed) +
                   ": every sample runs on into the next line and the rest of that line is passed over.");
    std::int64_t odd = 0, first = 0;
    int first_count = 0;
    // Sums the lines of every count but the usual one and keeps the count whose first line comes
    // earliest, so the warning quotes the first odd line in the file.
    for (int c = 0; c <= COUNTS_KEPT; ++c) {
        if (c == usual || facts.lines_with_[c] == 0) continue;
        odd += facts.lines_with_[c];
        if (first == 0 || facts.first_line_with_[c] < first) {
            first = facts.first_line_with_[c];
            first_count = c;
        }
    }
    // A last sample cut short is told of where the reading ends.
    const bool only_the_cut_sample =
        odd == 1 && end.reason == SeriesEnd::Reason::incomplete_sample && first == end.stop_line;
    if (odd > 0 && !only_the_cut_sample) {
        // Example with a sample of 8 values: a line of 6 takes its last 2 from the next line; a
        // line of 10 has its last 2 passed over.
        std::string effect =
            first_count == 0 ? "a blank line is passed over"
            : first_count < needed
                ? "the sample takes its last " + std::to_string(needed - first_count) +
                      " value(s) from the next line, whose other values are passed over, so later columns may shift"
                : "the values after the " + std::to_string(needed) + "th are passed over silently";
        f.warn(at_line(name, first),
               "this line holds " + std::to_string(first_count) + " values where most hold " +
                   std::to_string(usual) + ": " + effect + ". " + plural(odd, "line is", "lines are") +
                   " like this. The line: " + shown(facts.first_text_with_[first_count]) + ".");
    }
    if (facts.decimal_comma_lines_ > 0)
        f.warn(at_line(name, facts.decimal_comma_line_),
               "a decimal comma: a comma separates values, so \"1,5\" is read as the two values 1 and 5. " +
                   plural(facts.decimal_comma_lines_, "line holds", "lines hold") +
                   " one. The line: " + shown(facts.decimal_comma_text_) + ".");
}

// A first line of numbers alone is still taken as the heading.
void report_heading(const std::string& name, const char* program, const SeriesEnd& end, Findings& f) {
    // Two or more values, all readable as numbers, mark the first line as a sample rather than a
    // heading.
    if (count_free_values(end.heading) >= 2 && first_unreadable_value(end.heading).empty())
        f.warn(at_line(name, 1), "the first line looks like a sample, not a heading: " + std::string(program) +
                                     " passes over the first line whatever it holds, so this sample is lost. The"
                                     " line: " +
                                     shown(end.heading) + ".");
}

// The span, the median step and the rate it implies, against the configured rates.
struct ConfiguredRate {
    double hz;
    std::string where;
    std::string what;
};

void report_rate(const std::string& name, const SeriesFacts& facts, const std::vector<ConfiguredRate>& rates,
                 Findings& f) {
    // With fewer than two samples there is no step to judge.
    if (facts.steps_.empty()) return;
    std::vector<float> steps = facts.steps_;
    // nth_element puts the middle step in place; with an even count it takes the upper of the two
    // middle ones, without averaging: of four steps, the third smallest.
    auto mid = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), mid, steps.end());
    const double median = *mid;
    const double span = (facts.last_time_ - facts.first_time_) * 3600.0;
    // Written as !(median > 0) so a median that is not a number is also warned about.
    if (!(median > 0.0)) {
        f.warn(name, "the time does not advance from most samples to the next (median step " + fixed(median, 6) +
                         " s): time must be decimal hours, written with enough decimals.");
        return;
    }
    // A median step of 0.015625 s gives 1 / 0.015625 = 64 Hz.
    const double implied = 1.0 / median;
    f.note(name, "time from " + fixed(facts.first_time_, 6) + " h to " + fixed(facts.last_time_, 6) + " h (" +
                     fixed(span, 1) + " s); median step " + fixed(median, 6) + " s, a rate of " +
                     fixed(implied, 3) + " Hz.");
    // A rate of 0 or less is left out, so a rate the configuration could not give is not compared.
    for (const ConfiguredRate& r : rates)
        if (r.hz > 0.0 && std::fabs(implied - r.hz) > RATE_TOLERANCE * r.hz)
            f.warn(r.where, r.what + " is " + fixed(r.hz, 3) + " Hz, but the time steps of " + name + " give " +
                                fixed(implied, 3) + " Hz (median step " + fixed(median, 6) +
                                " s): times are decimal hours; the rate or the times are wrong.");
}

void report_intervals(const std::string& name, const IntervalCount& c, const std::string& after, Findings& f) {
    // Callers pass only counts with n above 0. With 10,000 accepted samples and n = 3,840: 2
    // intervals, 2,320 left over.
    const std::int64_t intervals = c.accepted / c.n;
    const std::int64_t left = c.accepted % c.n;
    std::string text = "TAVRIN" + after + " gives " + plural(intervals, "interval", "intervals") + " of " +
                       count_text(c.n) + " samples; " + count_text(left) + " samples are left over";
    if (c.skipped > 0) text += ", " + count_text(c.skipped) + " are before the start time (record 34)";
    if (c.ended) text += "; the sample on line " + std::to_string(c.end_line) + " is past the end time (record 35)"
                         " and ends the run";
    text += ".";
    if (intervals == 0)
        f.fail(name, text + " No interval: TAVRIN writes no result.");
    else
        f.note(name, text);
}

// The mean vertical velocity (Z) against the mean horizontal speed: a tilted
// instrument shows part of the current as vertical motion and biases the flux.
void report_tilt(const std::string& name, const SeriesFacts& facts, Findings& f) {
    // No sample with a velocity: no mean to judge.
    if (facts.moving_ == 0) return;
    const auto n = static_cast<double>(facts.moving_);
    const double vertical = facts.vertical_sum_ / n, horizontal = facts.horizontal_sum_ / n;
    // Written as !(>) so equal shares and values that are not numbers give no warning; a mean Z of
    // 0.3 cm/s against 10 cm/s horizontal is 3 %, above 2 %, and warns.
    if (!(std::fabs(vertical) > TILT_SHARE * horizontal)) return;
    f.warn(name, "the mean vertical velocity (Z) is " + fixed(vertical, 3) + " cm/s, " +
                     fixed(100.0 * std::fabs(vertical) / horizontal, 1) + " % of the mean horizontal speed of " +
                     fixed(horizontal, 3) + " cm/s (more than 2 %): the instrument is likely tilted, and part of"
                     " the current shows in the flux. Run flux_rotate after scrubber (the planar fit, or"
                     " --double-rotation) and point record 29 at the series it writes.");
}

// ---- the raw series ---------------------------------------------------------

struct WideValue {
    // Both bounds are excluded: a value equal to either does not fit.
    const char* column;
    double low, high;  // a value at or beyond either does not fit
};
// The cleaned series' fields: F12.8, three F10.6, two F11.5.
constexpr WideValue CLEANED_FIELDS[6] = {{"time", -100.0, 1000.0},    {"X", -100.0, 1000.0},
                                         {"Y", -100.0, 1000.0},       {"Z", -100.0, 1000.0},
                                         {"O21", -10000.0, 100000.0}, {"O22", -10000.0, 100000.0}};

// Stores each held sample's time and velocities in the reserved series for the filling and
// despiking checks, and follows runs of missing X inside scrubber's span while the base class
// gathers the shared facts.
class RawFacts : public SeriesFacts {
public:
    RawFacts(flux::SampleSeries& series, const flux::CleaningSettings* cleaning)
        : series_(series), cleaning_(cleaning) {}

    void sample(std::int64_t index, std::int64_t line, const double* v) override {
        // Samples past the limit are neither stored nor counted into any of the facts; only the
        // line of the first is kept for the report.
        if (index > flux::MAX_SAMPLES) {
            if (index == flux::MAX_SAMPLES + 1) first_dropped_line_ = line;
            return;
        }
        // F12.8 leaves 3 characters before the point, so -99.x and 999.x fit and -100 or 1000 do
        // not; F11.5 leaves 5, giving -10000 and 100000. One wide row is counted once, however
        // many of its values are wide.
        for (int k = 0; k < 6; ++k)
            if (v[k] <= CLEANED_FIELDS[k].low || v[k] >= CLEANED_FIELDS[k].high) {
                if (wide_rows_++ == 0) {
                    wide_line_ = line;
                    wide_column_ = CLEANED_FIELDS[k].column;
                    wide_value_ = v[k];
                    // TAVRIN's reading of the cleaned series ends at this row.
                    interval_limit_ = index - 1;
                }
                break;
            }
        SeriesFacts::sample(index, line, v);
        // The index fits 32 bits because samples past MAX_SAMPLES returned above; sample_count
        // ends as the highest index stored.
        const auto j = static_cast<std::int32_t>(index);
        series_.time[j] = v[0];
        series_.x[j] = v[1];
        series_.y[j] = v[2];
        series_.z[j] = v[3];
        series_.sample_count = j;
        // Missing runs are followed only with cleaning settings and only for times inside
        // scrubber's span.
        if (cleaning_ != nullptr && flux::in_span(*cleaning_, v[0])) follow_missing(line, v[1]);
    }

    void finish() {
        // A run still open at the end is closed with no sample after it: it is checked against
        // record 26 but cannot count as isolated.
        if (run_ > 0) end_run(0.0, false);
    }

    std::int64_t first_dropped_line_ = 0;
    std::int64_t wide_rows_ = 0, wide_line_ = 0;
    const char* wide_column_ = "";
    double wide_value_ = 0.0;
    std::int64_t long_line_ = 0;       // the first run longer than record 26
    std::int64_t isolated_ = 0, isolated_line_ = 0;

private:
    // Runs of X = -99.0 as the filling takes them: from a sample of exactly
    // -99.0 on until the first X above it.
    void follow_missing(std::int64_t line, double x) {
        // Inside a run any X not above -99.0 extends it, so values below -99.0 lengthen a run but
        // only exactly -99.0 starts one.
        if (run_ > 0 && !(x > flux::MISSING_VALUE)) {
            ++run_;
            return;
        }
        // The X that ends a run is the run's following neighbour, and if not -99.0 it also becomes
        // the neighbour before the next run.
        if (run_ > 0) end_run(x, true);
        if (x == flux::MISSING_VALUE) {
            run_ = 1;
            run_line_ = line;
            return;
        }
        before_ = x;
        has_before_ = true;
    }

    void end_run(double after, bool has_after) {
        // Example: a run of 320 samples at 64 samples per second lasts 5 s; only the first run
        // longer than record 26 gives the line reported.
        const double seconds = static_cast<double>(run_) / cleaning_->samples_per_second;
        if (seconds > cleaning_->max_gap_seconds && long_line_ == 0) long_line_ = run_line_;
        // Isolated means at most two samples with known neighbours on both sides, each within 30
        // cm/s of -99.0, i.e. between -129 and -69: X of -98.5, -99.0, -99.0, -98.7 counts two
        // such samples.
        if (run_ <= ISOLATED_RUN && has_before_ && has_after &&
            std::fabs(before_ - flux::MISSING_VALUE) <= FAST_FLOW_REACH &&
            std::fabs(after - flux::MISSING_VALUE) <= FAST_FLOW_REACH) {
            if (isolated_ == 0) isolated_line_ = run_line_;
            isolated_ += run_;
        }
        run_ = 0;
    }

    flux::SampleSeries& series_;
    const flux::CleaningSettings* cleaning_;
    std::int64_t run_ = 0, run_line_ = 0;
    double before_ = 0.0;
    bool has_before_ = false;
};

// scrubber's cleaning settings; false when it would refuse them.
bool cleaning_of(const flux::ScrubberSettings& s, flux::CleaningSettings& c) {
    // The same derivation scrubber makes; any refusal leaves the cleaning checks out.
    const flux::CleaningDerivation d = flux::derive_cleaning(s);
    if (d.refusal != flux::CleaningDerivation::Refusal::none) return false;
    c = d.settings;
    return true;
}

void report_raw_values(const std::string& name, const RawFacts& facts, const SeriesEnd& end, Findings& f) {
    // More samples than scrubber holds is a warning; exactly its limit is only a note, since none
    // is lost.
    if (end.samples > flux::MAX_SAMPLES)
        f.warn(at_line(name, facts.first_dropped_line_),
               "scrubber holds at most 7,000,000 samples: it pauses at this line and drops the " +
                   plural(end.samples - flux::MAX_SAMPLES, "sample", "samples") +
                   " from here on. Split the record into parts of at most 7,000,000 samples.");
    else if (end.samples == flux::MAX_SAMPLES)
        f.note(at_line(name, end.last_line),
               "exactly 7,000,000 samples, scrubber's limit: it says it did not reach the end of the file and"
               " waits for Enter, although no sample is lost.");
    if (facts.wide_rows_ > 0)
        f.fail(at_line(name, facts.wide_line_),
               std::string(facts.wide_column_) + " = " + fixed(facts.wide_value_, 6) +
                   " does not fit its field in the cleaned series and is written as asterisks; TAVRIN's reading of"
                   " the cleaned series ends at the first such row. " +
                   plural(facts.wide_rows_, "sample does", "samples do") + " not fit.");
    if (facts.isolated_ > 0)
        f.warn(at_line(name, facts.isolated_line_),
               "X is exactly -99.0 amid a flow of about -99 cm/s: scrubber takes -99.0 for a missing sample and"
               " fills it from its neighbours. " +
                   plural(facts.isolated_, "sample is", "samples are") + " like this.");
}

// Missing runs against record 26 and the first despiking pass, by scrubber's
// own filling and despiking of the samples it holds.
void report_cleaning(const std::string& name, const RawFacts& facts, flux::SampleSeries& series,
                     const flux::CleaningSettings& cleaning, Findings& f) {
    std::vector<flux::GapViolation> violations;
    // Fills the stored series in place, so the despiking pass below works on the filled values.
    const flux::SpanSums sums = flux::fill_missing_runs(series, cleaning, violations);
    if (!violations.empty()) {
        double longest = 0.0;
        for (const auto& v : violations) longest = std::max(longest, v.length_seconds);
        // Reported at the first long run RawFacts saw, or at the file alone when it saw none.
        f.note(facts.long_line_ > 0 ? at_line(name, facts.long_line_) : name,
               plural(static_cast<std::int64_t>(violations.size()), "run", "runs") +
                   " of missing velocity (X = -99.0) last longer than record 26's " +
                   fixed(cleaning.max_gap_seconds, 2) + " s (the longest " + fixed(longest, 2) +
                   " s): scrubber fills them and lists them in WARNING_LOG.DAT.");
    }
    // No despiking pass configured, or no sample in the span: nothing to judge, and the share
    // below would divide by zero.
    if (cleaning.iteration_count < 1 || sums.span_count == 0) return;
    // Oxygen statistics left unformed: the pass replaces velocities only.
    const std::int32_t replaced = flux::despiking_pass(series, cleaning, flux::OxygenStatistics{});
    // X, Y and Z are despiked each on its own.
    const double share = static_cast<double>(replaced) / (3.0 * sums.span_count);
    const std::string text = "the first despiking pass replaces " + count_text(replaced) + " velocity values, " +
                             fixed(100.0 * share, 1) + " % of the X, Y and Z values of the " +
                             count_text(sums.span_count) + " samples in the span, at record 24's limit of " +
                             fixed(cleaning.acceleration_limit, 3) + " m/s2";
    if (share > SPIKE_SHARE_LIMIT)
        f.warn(record_of(24), text + ": the limit may not suit this site (ordinary noise of a fast flow is taken"
                                     " for spikes).");
    else
        f.note(record_of(24), text + ".");
}

// ---- the series TAVRIN reads -------------------------------------------------

enum class SeriesKind { cleaned, raw, other };

// value counts from 1; one beyond the heading's names is described in words.
std::string value_name(const std::vector<std::string>& names, int value) {
    return value <= static_cast<int>(names.size()) ? names[static_cast<std::size_t>(value - 1)]
                                                   : "a column the heading does not name";
}

void report_selectors(const flux::FluxSettings& cfg, SeriesKind kind, const std::vector<std::string>& names,
                      Findings& f) {
    // A select of 1 picks values 6 and 5; any other value picks 7 and 4.
    const int oxygen = cfg.oxygen_select == 1 ? 6 : 7;
    const int vertical = cfg.vertical_select == 1 ? 5 : 4;
    const std::string o = "record 37 = " + std::to_string(cfg.oxygen_select) + " takes oxygen from value " +
                          std::to_string(oxygen) + " = " + value_name(names, oxygen);
    const std::string w = "record 38 = " + std::to_string(cfg.vertical_select) +
                          " takes the vertical velocity from value " + std::to_string(vertical) + " = " +
                          value_name(names, vertical);
    // For a cleaned series value 6 is O22 and value 7 O21MEAN, so only 7 is warned about; a series
    // of unknown kind gets notes only.
    switch (kind) {
        case SeriesKind::cleaned:
            if (oxygen == 6)
                f.note(record_of(37), o + ", the second sensor. The first sensor (O21) cannot be chosen from a"
                                          " cleaned series.");
            else
                f.warn(record_of(37), o + ", the first sensor's running mean, not a measured value; the first"
                                          " sensor itself cannot be chosen from a cleaned series (value 6 is the"
                                          " second sensor, O22).");
            break;
        case SeriesKind::raw:
            if (oxygen == 6)
                f.note(record_of(37), o + ", the raw series' second oxygen sensor.");
            else
                f.warn(record_of(37), o + ", a value of the raw series that is not used as oxygen (value 6 is"
                                          " the second sensor).");
            break;
        case SeriesKind::other:
            f.note(record_of(37), o + ".");
            break;
    }
    // In a cleaned or raw series value 5 holds oxygen, so a vertical select of 1 is warned about.
    if (kind != SeriesKind::other && vertical == 5)
        f.warn(record_of(38), w + ", an oxygen value, not a velocity.");
    else
        f.note(record_of(38), w + ".");
}

// Findings of a file scrubber writes anew, as notes about what it holds now.
void add_as_notes(const Findings& from, Findings& to) {
    // Every finding becomes a note, and those that were warnings or failures say they describe the
    // file as it stands now.
    for (const Finding& x : from.all())
        to.note(x.where, x.level == Level::note ? x.text
                                                : x.text + " (As the file stands now: scrubber writes it anew.)");
}

}  // namespace

void check_raw_series(const flux::ScrubberSettings& scrubber, const flux::FluxSettings* flux, Findings& f,
                      flux::Team& team) {
    // The configured name, trimmed of blanks, is the name used in every finding about this file.
    const std::string name(flux::trim_blanks(scrubber.input_file_name));
    const Opening o = open_series(name);
    if (o.stream) {
        f.note(name, stream_note("record 4", "scrubber"));
        return;
    }
    if (o.file == nullptr) {
        // With no name the failure is placed at record 4 itself.
        f.fail(name.empty() ? record_of(4) : name,
               "the raw series (record 4) cannot be read: " + o.problem + "; scrubber stops at once.");
        return;
    }
    flux::CleaningSettings cleaning;
    const bool cleans = cleaning_of(scrubber, cleaning);
    // Holds up to MAX_SAMPLES samples for the filling and despiking run after the reading.
    flux::ReservedSeries reserved(flux::MAX_SAMPLES);
    RawFacts facts(reserved.series, cleans ? &cleaning : nullptr);
    IntervalCount intervals;
    // Intervals are counted here only when TAVRIN's settings were read and form intervals, and
    // record 29 names scrubber's output; the cleaned series does not exist yet, so the raw
    // samples' times are counted.
    const bool cut = flux != nullptr && interval_samples(*flux) > 0 &&
                     same_file(flux->flux_input_file_name, scrubber.output_file_name);
    if (cut) {
        intervals = {*flux, interval_samples(*flux)};
        facts.intervals_ = &intervals;
        // Starts at scrubber's limit; RawFacts lowers it at the first row too wide for the cleaned
        // series.
        facts.interval_limit_ = flux::MAX_SAMPLES;
    }
    const SeriesEnd end = read_series(o.file, RAW_VALUES, false, facts, team);
    // Closes a missing run still open at the end before the cleaning checks use the facts.
    facts.finish();
    if (end.empty) {
        f.fail(name, "the file is empty: scrubber finds no heading and stops (end of file).");
        return;
    }
    // The reports run in this order, and findings are printed in the order they are added.
    report_heading(name, "scrubber", end, f);
    report_reading(name, "scrubber", RAW_VALUES, flux::MAX_SAMPLES, end, f);
    report_lines(name, RAW_VALUES, facts, end, f);
    std::vector<ConfiguredRate> rates;
    if (cleans) rates.push_back({static_cast<double>(cleaning.samples_per_second), record_of(6) + "/7",
                                 "scrubber's rate (records 6 / 7)"});
    if (flux != nullptr) rates.push_back({flux->sample_rate_hz, record_of(33), "TAVRIN's rate (record 33)"});
    report_rate(name, facts, rates, f);
    report_raw_values(name, facts, end, f);
    if (cleans) report_cleaning(name, facts, reserved.series, cleaning, f);
    // Intervals and tilt are reported on the raw series only when TAVRIN reads scrubber's output
    // of it.
    if (cut) {
        report_intervals(name, intervals, " on the cleaned series", f);
        report_tilt(name, facts, f);
    }
}

void check_flux_series(const flux::FluxSettings& cfg, const flux::ScrubberSettings* scrubber, Findings& f,
                       flux::Team& team) {
    const std::string name(flux::trim_blanks(cfg.flux_input_file_name));
    // rewritten: record 29 names scrubber's output; raw: it names scrubber's input instead. Either
    // needs scrubber's settings.
    const bool rewritten = scrubber != nullptr && same_file(name, scrubber->output_file_name);
    const bool raw = scrubber != nullptr && !rewritten && same_file(name, scrubber->input_file_name);
    const SeriesKind kind = rewritten ? SeriesKind::cleaned : raw ? SeriesKind::raw : SeriesKind::other;
    const Opening o = open_series(name);
    // A stream is noted; with no file opened, only the record 37 and 38 choices are told, with no
    // column names.
    if (o.stream) f.note(name, stream_note("record 29", "TAVRIN"));
    if (o.file == nullptr && o.stream) {
        report_selectors(cfg, kind, {}, f);
        return;
    }
    if (o.file == nullptr) {
        // A missing file that scrubber will write, or any missing file when scrubber's settings
        // could not be read, is a note; any other case fails.
        if (o.absent && (rewritten || scrubber == nullptr))
            f.note(name, "not there yet: scrubber writes it (record 19) before TAVRIN reads it.");
        else
            f.fail(name.empty() ? record_of(29) : name,
                   "the series TAVRIN reads (record 29) cannot be read: " + o.problem + "; TAVRIN stops at once.");
        // A series scrubber writes gets scrubber's heading names even though it cannot be read
        // now.
        if (rewritten) {
            report_selectors(cfg, kind, {std::begin(CLEANED_NAMES), std::end(CLEANED_NAMES)}, f);
        } else {
            report_selectors(cfg, kind, {}, f);
        }
        return;
    }
    // Findings go to their own list first, so those of a series scrubber writes anew can be passed
    // on as notes.
    Findings found;
    SeriesFacts facts;
    IntervalCount intervals;
    const std::int64_t n = interval_samples(cfg);
    if (n > 0) {
        intervals = {cfg, n};
        facts.intervals_ = &intervals;
        // TAVRIN holds no sample limit here, so every sample it reads is counted into intervals.
        facts.interval_limit_ = std::numeric_limits<std::int64_t>::max();
    }
    const SeriesEnd end = read_series(o.file, FLUX_VALUES, true, facts, team);
    if (end.empty) {
        found.fail(name, "the file is empty: TAVRIN finds no heading and stops (end of file).");
    } else {
        report_heading(name, "TAVRIN", end, found);
        report_reading(name, "TAVRIN", FLUX_VALUES, std::numeric_limits<std::int64_t>::max(), end, found);
        report_lines(name, FLUX_VALUES, facts, end, found);
        report_rate(name, facts, {{cfg.sample_rate_hz, record_of(33), "TAVRIN's rate (record 33)"}}, found);
        if (n > 0) report_intervals(name, intervals, "", found);
        // For scrubber's output the tilt was judged on the raw series in check_raw_series.
        if (!rewritten) report_tilt(name, facts, found);
    }
    if (rewritten)
        add_as_notes(found, f);
    else
        for (const Finding& x : found.all()) {
            if (x.level == Level::failure) f.fail(x.where, x.text);
            else if (x.level == Level::warning) f.warn(x.where, x.text);
            else f.note(x.where, x.text);
        }
    // The heading of the file as read now; for a file scrubber writes anew it is replaced by
    // scrubber's own names.
    std::vector<std::string> names = flux::heading_names(end.heading);
    SeriesKind seen = kind;
    // A heading whose seventh name is O21MEAN counts as a cleaned series even when record 29 does
    // not name scrubber's output.
    if (rewritten || (names.size() >= 7 && names[6] == CLEANED_NAMES[6])) {
        seen = SeriesKind::cleaned;
        if (rewritten) names.assign(std::begin(CLEANED_NAMES), std::end(CLEANED_NAMES));
    }
    report_selectors(cfg, seen, names, f);
}

}  // namespace flux_check
