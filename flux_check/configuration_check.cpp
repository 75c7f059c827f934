/*
 * Predicts how scrubber and TAVRIN will read the configuration file and records failures, warnings
 * and notes in Findings, each tied to a record. check_configuration reads the records through the
 * platform seam, then checks every field of both programs' tables: names cut at their 20 columns,
 * numbers that will not parse, and numbers standing beside their fields. Only a table whose fields
 * all parse is handed, as an in-memory copy, to that program's own reader. Its derived settings
 * are then checked, and the two sampling rates are compared when both programs derive cleanly.
 * Every path ends in add_lines, which builds one RecordLine per table record for record_lines_text
 * to format.
 */
#include "configuration_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "configuration_records.h"
#include "free_reader.h"
#include "number_text.h"
#include "platform.h"
#include "run_files.h"

namespace flux_check {

using flux::ConfigurationRecord;
using flux::RecordValue;

namespace {

const std::string CONFIGURATION = flux::CONFIGURATION_FILE_NAME;
// Each taken from the last entry of its table. FLUX_FIRST_RECORD is the boundary program_of uses:
// lower records belong to scrubber, the rest to TAVRIN.
constexpr int SCRUBBER_LAST_RECORD = std::end(flux::SCRUBBER_RECORDS)[-1].record;
constexpr int FLUX_LAST_RECORD = std::end(flux::FLUX_RECORDS)[-1].record;
constexpr int FLUX_FIRST_RECORD = flux::FLUX_RECORDS[0].record;

std::string where(int record) { return CONFIGURATION + " record " + std::to_string(record); }
std::string quoted(std::string_view s) {
    std::string q(1, '"');
    q.append(s);
    q += '"';
    return q;
}
const char* program_of(const ConfigurationRecord& r) { return r.record < FLUX_FIRST_RECORD ? "scrubber" : "TAVRIN"; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// "column 24" or "columns 24-31", counted from 1; first is 0-based, end one past.
std::string columns(std::size_t first, std::size_t end) {
    // Positions are 0-based, with end one past. For example, (23, 24) gives "column 24" and (23,
    // 43) gives "columns 24-43". A span one wide or narrower names a single column.
    if (end <= first + 1) return "column " + std::to_string(first + 1);
    return "columns " + std::to_string(first + 1) + "-" + std::to_string(end);
}
// A record's column is 1-based, so a field at column 24, 20 wide, gives columns(23, 43), which is
// "columns 24-43".
std::string field_columns(const ConfigurationRecord& r) {
    return columns(static_cast<std::size_t>(r.column - 1), static_cast<std::size_t>(r.column - 1 + r.width));
}

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Shortest text that reads back as the same value, without an exponent
// where one is not needed; a whole number keeps ".0":  100000.0, 2.56, 1e-300.
template <typename Real>
std::string real_text(Real v) {
    char buf[128];
    // Zero and magnitudes from 1e-6 up to 1e16 use fixed notation. Anything else gets the shortest
    // general form, which may carry an exponent.
    const bool plain = v == 0 || (std::fabs(v) >= 1e-6 && std::fabs(v) < 1e16);
    const auto r = plain ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                         : std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // ".0" is added only when the text has no point, no exponent and no 'n', so "100000" becomes
    // "100000.0" while "1e-300", "inf" and "nan" stay as they are.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// Shortest text of a count or a length: 32, 0.5.
std::string plain_number(double v) {
    char buf[64];
    // Shortest form that reads back the same, so 32.0 gives "32".
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// ---- the file's records ----------------------------------------------------

struct ConfigurationFile {
    // Set only when opening fails. The reader is then never made and records stays empty.
    int open_failure = 0;  // message number of a failed open, 0 when opened
    bool read_failed = false;
    bool unterminated_tail = false;    // text after the last line end: not a record
    // Limited by the loop in read_configuration_file to LAST_CONFIGURATION_RECORD entries. Lines
    // past it are never read.
    std::vector<std::string> records;  // at most the last record either program reads
};

// The records as the programs split them (next_record), read through the
// platform seam so that no failure ends the process.
ConfigurationFile read_configuration_file() {
    ConfigurationFile out;
    const flux::platform::Opened opened = flux::platform::open_for_reading(CONFIGURATION);
    if (opened.file == flux::platform::NO_FILE) {
        out.open_failure = opened.failure;
        return out;
    }
    const flux::OwnedInput f =
        flux::input_over_handle(opened.file, flux::CONFIGURATION_UNIT, flux::full_path(CONFIGURATION), 4096);
    // Stops at the last record either program reads, or at the first result other than a got
    // record.
    while (out.records.size() < static_cast<std::size_t>(flux::LAST_CONFIGURATION_RECORD)) {
        std::string_view record;
        const flux::RecordResult r = flux::next_record(f.get(), record);
        // A read error also ends the loop on the next test, so records holds only what came before
        // it.
        if (r == flux::RecordResult::error) out.read_failed = true;
        if (r != flux::RecordResult::got) {
            // Held bytes without a line end are an unterminated last line
            // (with one, they are the end-of-file record, byte 26 alone).
            const std::string_view held = flux::held_unread(f.get());
            // Set only without a read failure, and only when the held bytes have no line end. A
            // held byte 26 with its line end is not counted.
            out.unterminated_tail = !out.read_failed && !held.empty() && held.find('\n') == std::string_view::npos;
            break;
        }
        out.records.emplace_back(record);
    }
    return out;
}

// The same records as a file held in memory, for the programs' own readers:
// they meet the same records and no device that could fail. Every record
// gets CR LF, so a CR that ended a record stays (one CR is dropped per line).
flux::OwnedInput held_file(const std::vector<std::string>& records) {
    std::string bytes;
    // Records never hold their line end here, so appending CR LF to each lets the readers drop
    // exactly one CR per line, as the comment above says.
    for (const std::string& r : records) bytes += r + "\r\n";
    return flux::input_over_bytes(bytes, flux::CONFIGURATION_UNIT, flux::full_path(CONFIGURATION));
}

// ---- one field ------------------------------------------------------------

// The field's columns as they stand (shorter when the record is).
std::string_view field_text(std::string_view record, const ConfigurationRecord& r) {
    const auto col = static_cast<std::size_t>(r.column - 1);
    // A record that ends before the field gives an empty view. One that ends inside it gives the
    // shorter rest, since substr clamps.
    return col < record.size() ? record.substr(col, static_cast<std::size_t>(r.width)) : std::string_view{};
}

// What the number parser is handed: the field up to a comma, as the reader cuts it.
std::string_view numeric_part(std::string_view field) { return field.substr(0, field.find(',')); }

// Reads the field as its program does; false where the program ends with message 64.
bool read_field(const ConfigurationRecord& r, std::string_view field, std::string& shown) {
    // Text always reads and is shown trimmed and quoted. Integers, reals and singles are parsed
    // from the part before any comma, as int32, double and float. On a failed parse, shown is left
    // untouched.
    switch (r.kind) {
        case RecordValue::text:
            shown = quoted(flux::trim_blanks(field));
            return true;
        case RecordValue::integer: {
            std::int32_t v = 0;
            if (!flux::parse_integer_field(numeric_part(field), v)) return false;
            shown = std::to_string(v);
            return true;
        }
        case RecordValue::real: {
            double v = 0.0;
            if (!flux::parse_real_field(numeric_part(field), 0, v)) return false;
            shown = real_text(v);
            return true;
        }
        case RecordValue::single: {
            float v = 0.0f;
            if (!flux::parse_single_field(numeric_part(field), 0, v)) return false;
            shown = real_text(v);
            return true;
        }
    }
    // Reached only by a kind outside the four listed.
    return false;
}

// For example, a field "1,5x" with integer kind shows the whole field, then that the comma leaves
// "1". It adds that the text is not a whole number, gives message 64's consequence and asks for a
// whole number.
void report_unreadable(const ConfigurationRecord& r, std::string_view field, Findings& findings) {
    const std::string_view part = numeric_part(field);
    std::string text = field_columns(r) + " hold " + quoted(trim_right(field));
    if (part.size() < field.size()) text += "; a comma ends the field there, leaving " + quoted(part);
    text += r.kind == RecordValue::integer ? ", which is not a whole number" : ", which is not a number";
    text += std::string(": ") + program_of(r) + " ends with \"input conversion error, unit 2030\" (message 64), " +
            "which names no record, before it opens any other file.";
    if (r.kind == RecordValue::integer) text += " Write a whole number without a decimal point.";
    findings.fail(where(r.record), text);
}

// ---- values standing outside their field ------------------------------------

struct Word {
    // Filled by word_at with the maximal run of non-blank characters around a position.
    std::size_t begin = 0, end = 0;  // 0-based, end one past
    std::string_view text;
};

Word word_at(std::string_view record, std::size_t i) {
    // Grows left and right from i over non-blank characters. Callers pass a position that holds a
    // non-blank character.
    Word w{i, i, {}};
    while (w.begin > 0 && !is_blank(record[w.begin - 1])) --w.begin;
    while (w.end < record.size() && !is_blank(record[w.end])) ++w.end;
    w.text = record.substr(w.begin, w.end - w.begin);
    return w;
}

bool is_number(std::string_view text) {
    double v = 0.0;
    // An empty word is never a number, even before the parser sees it.
    return !text.empty() && flux::parse_free_number(text, v);
}

// The selectors' consequence, so a misplaced digit shows what it changes.
std::string selection_text(int record, std::int32_t value) {
    // Only 1 selects value 6 for O2 and value 5 for velocity. Any other value gives 7 and 4.
    // Records other than 37 and 38 get an empty text.
    if (record == 37) return value == 1 ? "O2 from value 6 of a sample" : "O2 from value 7 of a sample";
    if (record == 38)
        return value == 1 ? "vertical velocity from value 5 of a sample" : "vertical velocity from value 4 of a sample";
    return {};
}

std::string read_as(const ConfigurationRecord& r, std::string_view field) {
    std::string shown;
    // An unreadable field gives an empty text, which check_number_place takes as already reported.
    if (!read_field(r, field, shown)) return {};
    std::string text = std::string(program_of(r)) + " reads " + shown;
    std::int32_t v = 0;
    if ((r.record == 37 || r.record == 38) && flux::parse_integer_field(numeric_part(field), v))
        text += ": " + selection_text(r.record, v);
    return text;
}

std::string tab_remark(std::string_view record, std::size_t before) {
    // Says a tab counts as one column only when a tab precedes the given position.
    return record.substr(0, before).find('\t') != std::string_view::npos ? " (a tab counts as one column)" : "";
}

// A number that starts before the field, runs past it, holds a decimal comma,
// or stands beside a blank field: the program reads something else.
void check_number_place(const ConfigurationRecord& r, std::string_view record, Findings& findings) {
    // Tests four layouts in order and keeps only the first that matches: a word crossing the
    // field's first column, a word crossing its last, a comma followed by a digit right after the
    // number, or a blank field beside a number. A crossing word is reported only if it is a
    // number. Nothing is reported unless the field itself reads.
    const auto first = static_cast<std::size_t>(r.column - 1);
    const std::size_t end = first + static_cast<std::size_t>(r.width);
    const std::string_view field = field_text(record, r);
    const std::string head = field_columns(r) + " ";
    const std::string only = r.width == 1 ? "only column " + std::to_string(r.column) + " is read"
                                          : "only " + field_columns(r) + " are read";
    std::string issue;
    // A cut front means both the column before the field and the field's first column are
    // non-blank. For example, "12345" at columns 22-26 with the field at column 24 gives the word
    // at 22-26, of which only "345" is read.
    if (first > 0 && first < record.size() && !is_blank(record[first - 1]) && !is_blank(record[first])) {
        const Word w = word_at(record, first - 1);
        if (is_number(w.text))
            issue = quoted(w.text) + " stands at " + columns(w.begin, w.end) + ", starting before column " +
                    std::to_string(r.column) + tab_remark(record, first) + "; " + only + ", " +
                    quoted(trim_right(field)) + ", so ";
    } else if (end < record.size() && !is_blank(record[end - 1]) && !is_blank(record[end])) {
        const Word w = word_at(record, end - 1);
        if (is_number(w.text))
            issue = quoted(w.text) + " runs past column " + std::to_string(end) + "; " + only + ", " +
                    quoted(trim_right(field)) + ", so ";
    } else if (const std::size_t comma = first + numeric_part(field).size();
               comma + 1 < record.size() && record[comma] == ',' && record[comma + 1] >= '0' &&
               record[comma + 1] <= '9') {
        issue =
            head + "hold " + quoted(trim_right(field)) + "; a comma ends a number field (write a decimal point), so ";
    } else if (flux::trim_blanks(field).empty()) {
        std::size_t j = end;
        while (j < record.size() && is_blank(record[j])) ++j;
        const Word after = j < record.size() ? word_at(record, j) : Word{};
        std::size_t k = std::min(first, record.size());
        while (k > 0 && is_blank(record[k - 1])) --k;
        const Word before = k > 0 ? word_at(record, k - 1) : Word{};
        double label_number = 0.0;
        // A number just before a blank field that equals the record's own number is taken as its
        // label and raises no warning.
        const bool names_own_record = flux::parse_free_number(before.text, label_number) && label_number == r.record;
        const std::string blank =
            (r.width == 1 ? "column " + std::to_string(r.column) + " is" : head + "are") + " blank, read as 0; ";
        // A number after the blank field is reported in preference to one before it.
        if (is_number(after.text))
            issue = blank + quoted(after.text) + " at " + columns(after.begin, after.end) + " lies beyond the field" +
                    (r.width == 1 ? " (only column " + std::to_string(r.column) + " counts)" : "") +
                    " and is not read, so ";
        else if (is_number(before.text) && !names_own_record)
            issue = blank + quoted(before.text) + " at " + columns(before.begin, before.end) +
                    " stands in the label's columns" + tab_remark(record, before.begin) + " and is not read, so ";
    }
    if (issue.empty()) return;
    const std::string consequence = read_as(r, field);
    if (consequence.empty()) return;  // unreadable: reported as a failure already
    findings.warn(where(r.record), issue + consequence + ".");
}

// Records 4 and 29 name files a program opens to read. Every other name is a file it writes.
bool is_input_name(int record) { return record == 4 || record == 29; }

bool names_a_file(std::string_view name) {
    // True only when the platform reports a regular file under that name.
    return !name.empty() && flux::platform::name_identity(name).kind == flux::platform::NameIdentity::Kind::regular;
}

// A file name cut at either end of its 20 columns, or missing: says what the
// program will open. `written_by_scrubber` is the cleaned series' name as
// scrubber will write it (for record 29, which may name a file still to come).
void check_name(const ConfigurationRecord& r, std::string_view record, std::string_view written_by_scrubber,
                Findings& findings) {
    const auto first = static_cast<std::size_t>(r.column - 1);
    const std::size_t end = std::min(first + static_cast<std::size_t>(r.width), record.size());
    const std::string_view opened = flux::trim_blanks(field_text(record, r));
    const char* program = program_of(r);
    const std::string verb = is_input_name(r.record) ? " opens " : " writes ";
    std::size_t b = first, e = end;
    // The same crossing tests as for numbers. For a cut, b and e widen to the whole crossing word,
    // so meant is the name as written while opened is what the program takes.
    const bool cut_front =
        first > 0 && first < record.size() && !is_blank(record[first - 1]) && !is_blank(record[first]);
    const bool cut_back = end > first && end < record.size() && !is_blank(record[end - 1]) && !is_blank(record[end]);
    if (cut_front) b = word_at(record, first - 1).begin;
    if (cut_back) e = word_at(record, end - 1).end;
    // A blank field with no word crossing it fails: the program has no name to open.
    if (opened.empty() && !cut_front && !cut_back) {
        findings.fail(where(r.record), field_columns(r) + " are blank: " + program + " has no file name to open and " +
                                           "ends with a file failure.");
        return;
    }
    // A name wholly inside its 20 columns raises no finding here, whether or not the file exists.
    if (!cut_front && !cut_back) return;
    const std::string_view meant = flux::trim_blanks(record.substr(b, e - b));
    std::string text = "the name " + quoted(meant);
    if (cut_front) text += " starts before column " + std::to_string(r.column) + tab_remark(record, first);
    if (cut_front && cut_back) text += " and";
    if (cut_back) text += " runs past column " + std::to_string(end);
    text += "; a name is read from " + field_columns(r) + " alone, 20 characters, so " + program + verb +
            quoted(opened) + ".";
    // Outcomes in order: a written name only warns. For an input, an existing cut name only warns,
    // and so does record 29 matching scrubber's own output. Anything else fails with message 29,
    // with a hint when the uncut name names a file.
    if (!is_input_name(r.record)) {
        findings.warn(where(r.record), text);
    } else if (names_a_file(opened)) {
        findings.warn(where(r.record), text + " That file exists, and is read instead.");
    } else if (r.record == 29 && opened == written_by_scrubber) {
        findings.warn(where(r.record), text + " scrubber writes it under that name first.");
    } else {
        text += " No such file exists: " + std::string(program) + " ends with \"file not found\" (message 29).";
        if (names_a_file(meant)) text += " " + quoted(meant) + " does: give it a name of at most 20 characters.";
        findings.fail(where(r.record), text);
    }
}

// ---- what the programs refuse and what the settings mean ----------------------

void check_scrubber(const CheckedConfiguration& c, Findings& findings) {
    const flux::ScrubberSettings& s = c.scrubber;
    using Refusal = flux::CleaningDerivation::Refusal;
    // Each refusal is tied to its own record: a divisor of 0 to record 7, the rate to record 6 and
    // the mean window to record 22.
    const std::string refused = "scrubber refuses the configuration before it opens any other file (status 78): ";
    switch (c.cleaning.refusal) {
        case Refusal::none:
            break;
        case Refusal::integer_divide:
            findings.fail(where(7),
                          "the rate divisor is 0: scrubber ends with \"Program Exception - integer divide "
                          "by zero\" (message 164) before it opens any other file.");
            break;
        case Refusal::rate:
            findings.fail(where(6), refused + quoted(c.cleaning.reason) + " (record 6 holds " +
                                        std::to_string(s.sample_rate_numerator) + ", record 7 " +
                                        std::to_string(s.sample_rate_divisor) + ").");
            break;
        case Refusal::mean_window:
            findings.fail(where(22), refused + quoted(c.cleaning.reason) + " (record 22 holds " +
                                         std::to_string(s.mean_window_seconds) +
                                         " s; the rate comes from records 6 and 7).");
            break;
    }
    // Only after a clean derivation, which rules out the zero divisor handled above. The note is
    // made when whole division drops a remainder, and it gives the derived samples per second.
    if (c.cleaning.refusal == Refusal::none && s.sample_rate_numerator % s.sample_rate_divisor != 0)
        findings.note(where(7), std::to_string(s.sample_rate_numerator) + " / " +
                                    std::to_string(s.sample_rate_divisor) + " is not whole: scrubber takes " +
                                    std::to_string(c.cleaning.settings.samples_per_second) + " samples per second.");
    // Written as a negated less-than, so equal ends, a reversed span, or a span end that is not a
    // number all give the warning.
    if (!(s.span_start_hours < s.span_end_hours))
        findings.warn(where(21), "the span from " + plain_number(s.span_start_hours) + " h (record 20) to " +
                                     plain_number(s.span_end_hours) +
                                     " h holds no time: scrubber fills and despikes no sample and writes the "
                                     "samples as read, with their running means.");
}

void check_flux(const CheckedConfiguration& c, Findings& findings) {
    const flux::FluxSettings& s = c.flux;
    using Refusal = flux::IntervalDerivation::Refusal;
    // TAVRIN's refusals go to record 33 for the rate and record 36 for the interval and its sample
    // count.
    const std::string refused = "TAVRIN refuses the configuration before it opens any other file (status 78): ";
    switch (c.interval.refusal) {
        case Refusal::none:
            break;
        case Refusal::rate:
            findings.fail(where(33), refused + quoted(c.interval.reason) + ".");
            break;
        case Refusal::interval:
            findings.fail(where(36), refused + quoted(c.interval.reason) + ".");
            break;
        case Refusal::samples:
            findings.fail(where(36), refused + quoted(c.interval.reason) + " (record 36 holds " +
                                         std::to_string(s.interval_seconds) + " s, record 33 " +
                                         plain_number(s.sample_rate_hz) + " Hz).");
            break;
    }
    const double whole_rate = std::trunc(s.sample_rate_hz);
    // For example, 8.5 Hz: the note says only 8 sets the interval length, while the window and the
    // frequencies use 8.5.
    if (c.interval.refusal == Refusal::none && whole_rate != s.sample_rate_hz)
        findings.note(where(33), "only the whole part, " + plain_number(whole_rate) +
                                     ", sets the interval length; the running window and the cospectra's "
                                     "frequencies use " +
                                     plain_number(s.sample_rate_hz) + ".");
    if (s.flux_start_time_hours <= 0.0)
        findings.note(where(34), "0 or less switches the start time off: TAVRIN starts at the first sample.");
    if (s.flux_end_time_hours <= 0.0)
        findings.note(where(35), "0 or less switches the end time off: TAVRIN reads to the end of the series.");
    // A time of 0 or less switches that end off, so the failure needs both to be on, with the end
    // before the start.
    if (s.flux_start_time_hours > 0.0 && s.flux_end_time_hours > 0.0 && s.flux_end_time_hours < s.flux_start_time_hours)
        findings.fail(where(35), "the end time " + plain_number(s.flux_end_time_hours) +
                                     " h lies before the start time " + plain_number(s.flux_start_time_hours) +
                                     " h (record 34): every sample is either skipped or ends the run, so TAVRIN "
                                     "gives no interval.");
    // A window longer than the interval is capped at the interval, the same minimum taken on the
    // next line. The note needs an interval of at least 1 s.
    if (s.running_window_seconds > s.interval_seconds && s.interval_seconds >= 1)
        findings.note(where(39), "the running window of " + std::to_string(s.running_window_seconds) +
                                     " s is longer than the interval: TAVRIN takes " +
                                     std::to_string(s.interval_seconds) + " s.");
    const std::int32_t window = std::min(s.running_window_seconds, s.interval_seconds);
    // Uses the full rate. For example, a 1 s window at 0.5 Hz truncates 0.5 to 0 samples, so every
    // running-mean flux is not a number.
    if (c.interval.refusal == Refusal::none && std::trunc(static_cast<double>(window) * s.sample_rate_hz) < 1.0)
        findings.warn(where(39), "a running window of " + std::to_string(s.running_window_seconds) +
                                     " s holds no sample: every flux about the running mean (FLUX-R, RUNMIN, "
                                     "RUNMAX) is not a number, and their shifts show 0.00 s.");
}

// Called only when both derivations succeeded. It compares scrubber's whole samples per second
// with TAVRIN's truncated rate, and equal rates give nothing.
void check_rates_agree(const CheckedConfiguration& c, Findings& findings) {
    const std::int64_t scrubber_rate = c.cleaning.settings.samples_per_second;
    const double flux_rate = std::trunc(c.flux.sample_rate_hz);
    if (static_cast<double>(scrubber_rate) == flux_rate) return;
    // The interval's true length in a series at scrubber's rate. For example, 12000 samples at 10
    // per second give 1200 s, while the results assume TAVRIN's rate.
    const double seconds = static_cast<double>(c.interval.samples) / static_cast<double>(scrubber_rate);
    findings.warn(
        where(33),
        "TAVRIN takes " + plain_number(flux_rate) + " samples per second (record 33), scrubber " +
            std::to_string(scrubber_rate) + " (records 6 and 7: " + std::to_string(c.scrubber.sample_rate_numerator) +
            " / " + std::to_string(c.scrubber.sample_rate_divisor) + "). An interval of " +
            std::to_string(c.flux.interval_seconds) + " s is " + std::to_string(c.interval.samples) +
            " samples to TAVRIN; a series of " + std::to_string(scrubber_rate) + " samples per second makes that " +
            plain_number(seconds) + " s, while the results and the report assume " + plain_number(flux_rate) + " Hz.");
}

// ---- the report's lines ---------------------------------------------------------

const char* label_of(int record) {
    switch (record) {
        case 4:
            return "raw series";
        case 6:
            return "rate numerator";
        case 7:
            return "rate divisor";
        case 19:
            return "cleaned series";
        case 20:
            return "span start (h)";
        case 21:
            return "span end (h)";
        case 22:
            return "O2 mean window (s)";
        case 23:
            return "O2 SD factor";
        case 24:
            return "accel. limit (m/s2)";
        case 25:
            return "iterations";
        case 26:
            return "max gap (s)";
        case 29:
            return "flux input";
        case 32:
            return "results file";
        case 33:
            return "sample rate (Hz)";
        case 34:
            return "flux start (h)";
        case 35:
            return "flux end (h)";
        case 36:
            return "interval (s)";
        case 37:
            return "O2 select";
        case 38:
            return "W select";
        case 39:
            return "running window (s)";
        default:
            // Records the programs read but do not use.
            return "not used";
    }
}

std::string scrubber_meaning(const CheckedConfiguration& c, int record) {
    const flux::ScrubberSettings& s = c.scrubber;
    const bool derived = c.cleaning.refusal == flux::CleaningDerivation::Refusal::none;
    // The rate after the division appears only when the cleaning settings derived. Otherwise
    // record 6's line ends in ", refused".
    const std::string rate =
        derived ? " = " + std::to_string(c.cleaning.settings.samples_per_second) + " samples per second" : ", refused";
    switch (record) {
        case 4:
            return "the raw series scrubber reads";
        case 6:
            return "scrubber: " + std::to_string(s.sample_rate_numerator) + " / " +
                   std::to_string(s.sample_rate_divisor) + rate;
        case 7:
            return "divides record 6 (whole division)";
        case 19:
            return "the cleaned series scrubber writes";
        case 20:
            return "samples after it are filled and despiked";
        case 21:
            return "samples before it are filled and despiked";
        case 22:
            return "running mean of both O2 signals over " + std::to_string(s.mean_window_seconds) + " s" +
                   (derived ? " = " + std::to_string(c.cleaning.settings.mean_window_samples) + " samples" : "");
        case 23:
            return "O2 this many SD from its running mean is a spike";
        case 24:
            return "a velocity change beyond this, m/s per s, is a spike";
        case 25:
            return std::to_string(s.iteration_count) + " despiking passes";
        case 26:
            return "longer missing runs go to WARNING_LOG.DAT";
        default:
            return "read, not used";
    }
}

std::string flux_meaning(const CheckedConfiguration& c, int record) {
    const flux::FluxSettings& s = c.flux;
    const bool derived = c.interval.refusal == flux::IntervalDerivation::Refusal::none;
    switch (record) {
        case 29:
            return "the series TAVRIN reads";
        case 32:
            return "the results table TAVRIN writes";
        case 33:
            return "TAVRIN: " + plain_number(std::trunc(s.sample_rate_hz)) + " samples per second (whole part)";
        case 34:
            return s.flux_start_time_hours > 0.0 ? "earlier samples are skipped" : "0 or less: no start time";
        case 35:
            return s.flux_end_time_hours > 0.0 ? "the first later sample ends the run" : "0 or less: no end time";
        case 36:
            // The sample count is shown only when the interval derived. Otherwise the line says
            // only what the record holds.
            return derived ? std::to_string(c.interval.samples) + " samples per interval" : "seconds per interval";
        case 37:
        case 38: {
            const std::int32_t v = record == 37 ? s.oxygen_select : s.vertical_select;
            // A value other than 0 or 1 selects the same value as 0, and the remark says so.
            return selection_text(record, v) + (v == 0 || v == 1 ? "" : " (only 1 selects the other)");
        }
        default:
            // Covers record 39. A window longer than the interval shows the interval as the window
            // used.
            return s.running_window_seconds > s.interval_seconds
                       ? "running mean over the interval (" + std::to_string(s.interval_seconds) + " s), the most"
                       : "running mean over " + std::to_string(s.running_window_seconds) + " s";
    }
}

// One line per entry, scrubber's table first, then TAVRIN's. A record past the file's end shows
// "(missing)". A present field of a table that will not read is shown raw, as not read. Otherwise
// the field is shown as its program reads it, with its meaning.
void add_lines(const ConfigurationFile& file, CheckedConfiguration& c) {
    const std::span<const ConfigurationRecord> tables[] = {flux::SCRUBBER_RECORDS, flux::FLUX_RECORDS};
    for (const auto& table : tables) {
        for (const ConfigurationRecord& r : table) {
            const bool scrubber = r.record < FLUX_FIRST_RECORD;
            const bool readable = scrubber ? c.scrubber_readable : c.flux_readable;
            RecordLine line{r.record, label_of(r.record), {}, {}};
            const auto index = static_cast<std::size_t>(r.record - 1);
            const std::string_view field = index < file.records.size() ? field_text(file.records[index], r) : "";
            if (index >= file.records.size()) {
                line.value = "(missing)";
                line.meaning = std::string("not read: ") + program_of(r) + " ends first";
            } else if (!readable) {
                line.value = quoted(trim_right(field));
                line.meaning = std::string("not read: ") + program_of(r) + " ends first";
            } else {
                // The result is not checked: a readable table means check_fields saw every record
                // present and every field parse.
                read_field(r, field, line.value);
                line.meaning = scrubber ? scrubber_meaning(c, r.record) : flux_meaning(c, r.record);
            }
            c.records.push_back(std::move(line));
        }
    }
}

// Checks every present field of one table; true when the program reads them all.
bool check_fields(const ConfigurationFile& file, const ConfigurationRecord* first, const ConfigurationRecord* last,
                  std::string_view written_by_scrubber, Findings& findings) {
    // Stops with false at the first record missing from the file, leaving later fields unchecked.
    // A name field never makes the table unreadable. A single-precision field skips the placement
    // check.
    bool readable = true;
    for (const ConfigurationRecord* r = first; r != last; ++r) {
        const auto index = static_cast<std::size_t>(r->record - 1);
        if (index >= file.records.size()) return false;
        const std::string_view record = file.records[index];
        std::string shown;
        if (r->kind == RecordValue::text) {
            check_name(*r, record, written_by_scrubber, findings);
        } else if (!read_field(*r, field_text(record, *r), shown)) {
            report_unreadable(*r, field_text(record, *r), findings);
            readable = false;
        } else if (r->kind != RecordValue::single) {  // the unused fields' places do not matter
            check_number_place(*r, record, findings);
        }
    }
    return readable;
}

void report_too_few(const ConfigurationFile& file, Findings& findings) {
    const std::size_t n = file.records.size();
    // The failure is placed at the first missing record. It names both programs when even
    // scrubber's last record is absent, and only TAVRIN otherwise.
    std::string text = n == 0 ? "the file holds no record" : "the file ends after record " + std::to_string(n);
    if (file.unterminated_tail) text += " (record " + std::to_string(n + 1) + " has no line end, so it is not read)";
    text += n < static_cast<std::size_t>(SCRUBBER_LAST_RECORD)
                ? ": scrubber reads records 1 to " + std::to_string(SCRUBBER_LAST_RECORD) + " and TAVRIN 1 to " +
                      std::to_string(FLUX_LAST_RECORD) + "; both end"
                : ": TAVRIN reads records 1 to " + std::to_string(FLUX_LAST_RECORD) + " and ends";
    text += " with \"end-of-file during read, unit 2030\" (message 24) before opening any other file.";
    findings.fail(where(static_cast<int>(n) + 1), text);
}

}  // namespace

CheckedConfiguration check_configuration(Findings& findings) {
    CheckedConfiguration c;
    const ConfigurationFile file = read_configuration_file();
    // With no records, add_lines marks every record "(missing)". The lines are still built, so the
    // report shows the table.
    if (file.open_failure != 0) {
        findings.fail(CONFIGURATION, std::string(flux::failure_text(file.open_failure)) +
                                         ": scrubber and TAVRIN read their settings from " + CONFIGURATION +
                                         " in the working folder and end with message " +
                                         std::to_string(file.open_failure) + " without it.");
        add_lines(file, c);
        return c;
    }
    // A failed read stops the checks. The records read before it still appear in the lines.
    if (file.read_failed) {
        findings.fail(where(static_cast<int>(file.records.size()) + 1),
                      "the system failed to read the file here: the programs end with \"error during read\" "
                      "(message 39).");
        add_lines(file, c);
        return c;
    }
    // The cleaned series' name as scrubber will write it, for record 29.
    std::string_view written_by_scrubber;
    // Record 19 holds the name scrubber writes its cleaned series under. Record 29 may name that
    // file before it exists, and check_name accepts it then.
    if (file.records.size() >= 19)
        written_by_scrubber =
            flux::trim_blanks(field_text(file.records[18], *flux::find_configuration_record("output_file_name")));

    // Both tables are checked even when the first does not read, so findings from both reach the
    // report.
    c.scrubber_readable = check_fields(file, std::begin(flux::SCRUBBER_RECORDS), std::end(flux::SCRUBBER_RECORDS),
                                       written_by_scrubber, findings);
    c.flux_readable =
        check_fields(file, std::begin(flux::FLUX_RECORDS), std::end(flux::FLUX_RECORDS), written_by_scrubber, findings);
    // Too few records for TAVRIN are reported once, at the first missing record, covering scrubber
    // too when it is short.
    if (file.records.size() < static_cast<std::size_t>(FLUX_LAST_RECORD)) report_too_few(file, findings);

    // Every field reads: the programs' own readers cannot end the run here.
    if (c.scrubber_readable) {
        // A fresh copy for each program, so each reader starts at record 1.
        const flux::OwnedInput held = held_file(file.records);
        flux::read_scrubber_records(held.get(), c.scrubber);
        c.cleaning = flux::derive_cleaning(c.scrubber);
        check_scrubber(c, findings);
    }
    if (c.flux_readable) {
        const flux::OwnedInput held = held_file(file.records);
        flux::read_flux_records(held.get(), c.flux);
        c.interval = flux::derive_interval(c.flux);
        // Matches selection_text: only 1 picks value 6 for O2 and value 5 for velocity.
        c.oxygen_value = c.flux.oxygen_select == 1 ? 6 : 7;
        c.vertical_value = c.flux.vertical_select == 1 ? 5 : 4;
        check_flux(c, findings);
    }
    // The rates are compared only when both tables read and both derivations succeeded, so the
    // division in check_rates_agree sees derived settings.
    if (c.scrubber_readable && c.flux_readable && c.cleaning.refusal == flux::CleaningDerivation::Refusal::none &&
        c.interval.refusal == flux::IntervalDerivation::Refusal::none)
        check_rates_agree(c, findings);
    add_lines(file, c);
    return c;
}

std::string record_line_text(const RecordLine& line) {
    // One-digit records get an extra blank, so "record  4" and "record 29" line up.
    std::string text = "record " + std::string(line.record < 10 ? " " : "") + std::to_string(line.record) + "  ";
    auto pad = [&](const std::string& s, std::size_t width) {
        text += s;
        // Pads to the width, or adds one blank when the text already fills it. For example, "raw
        // series" (10 characters) gets 11 blanks to fill the label's 21 columns.
        text += std::string(s.size() < width ? width - s.size() : 1, ' ');
    };
    pad(line.label, 21);
    pad(line.value, 14);
    text += line.meaning;
    return text;
}

std::vector<std::string> record_lines_text(const CheckedConfiguration& checked) {
    std::vector<std::string> lines;
    // Keeps add_lines' order: scrubber's records, then TAVRIN's.
    for (const RecordLine& line : checked.records) lines.push_back(record_line_text(line));
    return lines;
}

}  // namespace flux_check
