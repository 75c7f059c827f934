/*
 * Reads the flux program's fixed-width output tables into the report's structures. Each reader
 * gives scan_records a lambda that is called once per complete record, treats the first record as
 * the heading and takes fields by 1-based column ranges through take_field. take_field turns
 * asterisk, non-finite and unreadable fields into NaN and counts them in the file's SkipCounts.
 * Short records and scan faults become the file's problem, and only the first one found is kept,
 * while the rows read before the damage stay in the result. The cumulative reader also passes its
 * rows through a ColumnThinner and keeps the last readable CUMFLUX together with the COVAR that
 * follows it.
 */
#include "report_tables.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "text_records.h"

namespace flux_report {

namespace {

// Every skipped or cut-off field gets this value, and later steps test for it with isnan, so a
// field that was left out can never pass for a zero.
constexpr double NOT_DRAWN = std::numeric_limits<double>::quiet_NaN();

// These are the full lengths of one data record. A shorter record is noted as cut short, but any
// of its fields that still fit are read.
constexpr std::size_t RESULTS_RECORD = 163;
constexpr std::size_t CUMULATIVE_RECORD = 65;
// A Cospectra record is this lead followed by one field of COSPECTRA_FIELD characters per
// interval. For example, a heading of 10 + 3 × 9 = 37 characters gives three intervals.
constexpr std::size_t COSPECTRA_LEAD = 10;  // blank + FREQ or frequency
constexpr std::size_t COSPECTRA_FIELD = 9;
// A step between cumulative rows this many times the smallest step seen is a
// gap in the record (the rows an interval's best shift drops stay well below).
constexpr double GAP_FACTOR = 1000.0;

// Only the first problem is kept, so the report shows the earliest damage found.
void note_problem(FileReport& f, std::string text) {
    if (f.problem.empty()) f.problem = std::move(text);
}

// Opens the report's view of a file; false (with the problem noted) when it
// cannot be read at all.
bool opened(FileReport& f, const RecordScan& scan, bool ok) {
    // A file that cannot be opened has its problem set directly, overwriting any note, because
    // nothing else about it was read.
    if (!ok) {
        f.present = false;
        f.problem = std::string("cannot be opened: ") + flux::platform::system_error_text(scan.open_error);
        return false;
    }
    f.present = true;
    return true;
}

// The checks run in this order: read error, then cut-off tail, then no heading. Because
// note_problem keeps only the first, a read error hides the other two.
void note_scan_end(FileReport& f, const RecordScan& scan, bool had_heading) {
    if (scan.read_error) note_problem(f, "read error before its end");
    if (scan.unterminated_tail > 0)
        note_problem(f, "cut short: the last " + std::to_string(scan.unterminated_tail) +
                            " bytes are a record without its line end");
    if (!had_heading) note_problem(f, "empty: not even the heading record is there");
}

}  // namespace

// The field is trimmed of blanks at both ends. A field made only of asterisks counts as overflow,
// while asterisks followed by anything else, such as "**1", count as unreadable.
Field parse_field(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    if (b == e) return {FieldKind::unreadable, 0.0};
    const char* first = text.data() + b;
    const char* last = text.data() + e;
    if (*first == '*') {
        const char* p = first;
        while (p < last && *p == '*') ++p;
        return {p == last ? FieldKind::overflow : FieldKind::unreadable, 0.0};
    }
    double v = 0.0;
    // from_chars must use up the whole trimmed text. It accepts "nan" and "inf", which are then
    // reported as non_finite. It takes no leading plus sign, so "+1.0" counts as unreadable.
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last) return {FieldKind::unreadable, 0.0};
    if (!std::isfinite(v)) return {FieldKind::non_finite, 0.0};
    return {FieldKind::value, v};
}

double take_field(std::string_view record, std::size_t first, std::size_t last, SkipCounts& skipped) {
    // The 1-based inclusive columns become a 0-based substring. For example, columns 46..52 become
    // substr(45, 7). The caller must pass first >= 1 and must not start past the record's end.
    Field f = parse_field(record.substr(first - 1, last - first + 1));
    switch (f.kind) {
    case FieldKind::value: return f.value;
    case FieldKind::overflow: ++skipped.overflow; break;
    case FieldKind::non_finite: ++skipped.non_finite; break;
    case FieldKind::unreadable: ++skipped.unreadable; break;
    }
    return NOT_DRAWN;
}

std::string full_path_of(const std::string& name) { return flux::full_path(name); }

// ---- the results table -------------------------------------------------------------------

ResultsTable read_results_table(const std::string& name) {
    ResultsTable t;
    t.file.name = name;
    t.file.path = full_path_of(name);
    RecordScan scan;
    bool had_heading = false;
    long record_number = 0;
    // The first record is the heading and is passed over. Each later record becomes one
    // IntervalRow.
    bool ok = scan_records(name, scan, [&](std::string_view r) {
        ++record_number;
        if (!had_heading) {
            had_heading = true;
            return true;
        }
        if (r.size() < RESULTS_RECORD)
            note_problem(t.file, "record " + std::to_string(record_number) + " holds " + std::to_string(r.size()) +
                                     " of its " + std::to_string(RESULTS_RECORD) + " characters");
        SkipCounts& s = t.file.skipped;
        // Fields that the damage cut off are left out, not counted as skipped.
        auto field = [&](std::size_t first, std::size_t last) {
            return last <= r.size() ? take_field(r, first, last, s) : NOT_DRAWN;
        };
        IntervalRow row{};
        row.time = field(1, 12);
        row.speed = field(46, 52);
        row.direction = field(62, 66);
        row.flux_linear = field(84, 91);
        row.flux_running = field(93, 100);
        row.lin_min = field(102, 109);
        row.run_min = field(111, 118);
        row.lin_max = field(120, 127);
        row.run_max = field(129, 136);
        row.shift_run_min = field(147, 151);
        row.shift_run_max = field(159, 163);
        // The row is kept even when every field is NaN, so rows stay in step with the results
        // records that the per-row flags and changes follow.
        t.rows.push_back(row);
        ++t.file.records;
        return true;
    });
    // The scan's end state is checked only when the file opened, since its counters mean nothing
    // otherwise.
    if (opened(t.file, scan, ok)) note_scan_end(t.file, scan, had_heading);
    return t;
}

// ---- Cospectra.out ---------------------------------------------------------------------------

Cospectra read_cospectra(const std::string& name) {
    Cospectra c;
    c.file.name = name;
    c.file.path = full_path_of(name);
    RecordScan scan;
    bool had_heading = false;
    std::size_t intervals = 0;
    long record_number = 0;
    bool ok = scan_records(name, scan, [&](std::string_view r) {
        ++record_number;
        SkipCounts& s = c.file.skipped;
        if (!had_heading) {
            had_heading = true;
            if (r.size() < COSPECTRA_LEAD || (r.size() - COSPECTRA_LEAD) % COSPECTRA_FIELD != 0)
                note_problem(c.file, "heading record has " + std::to_string(r.size()) +
                                         " characters, not 10 plus nine per interval");
            // The interval count comes from the heading's length alone. A heading shorter than the
            // lead gives zero intervals, and then data records yield only frequencies.
            intervals = r.size() < COSPECTRA_LEAD ? 0 : (r.size() - COSPECTRA_LEAD) / COSPECTRA_FIELD;
            for (std::size_t k = 0; k < intervals; ++k) {
                std::size_t first = COSPECTRA_LEAD + 1 + k * COSPECTRA_FIELD;
                // The heading's interval times sit at columns 11–19, 20–28 and so on. Skipped
                // times are counted like data fields.
                c.interval_times.push_back(take_field(r, first, first + COSPECTRA_FIELD - 1, s));
            }
            // fluxes has one column vector per interval, so fluxes[k] is indexed by interval first
            // and by row second.
            c.fluxes.resize(intervals);
            return true;
        }
        std::size_t expected = COSPECTRA_LEAD + intervals * COSPECTRA_FIELD;
        if (r.size() < expected)
            note_problem(c.file, "record " + std::to_string(record_number) + " holds " + std::to_string(r.size()) +
                                     " of its " + std::to_string(expected) + " characters");
        // The frequency occupies columns 2–10. Each record pushes exactly one frequency and one
        // value per interval, NaN where cut off, so every fluxes[k] keeps the length of
        // frequencies.
        c.frequencies.push_back(r.size() >= COSPECTRA_LEAD ? take_field(r, 2, COSPECTRA_LEAD, s) : NOT_DRAWN);
        for (std::size_t k = 0; k < intervals; ++k) {
            std::size_t first = COSPECTRA_LEAD + 1 + k * COSPECTRA_FIELD;
            std::size_t last = first + COSPECTRA_FIELD - 1;
            c.fluxes[k].push_back(last <= r.size() ? take_field(r, first, last, s) : NOT_DRAWN);
        }
        ++c.file.records;
        return true;
    });
    if (opened(c.file, scan, ok)) note_scan_end(c.file, scan, had_heading);
    return c;
}

// ---- cumulative flux files ---------------------------------------------------------------------

CumulativeCurve read_cumulative(const std::string& name, std::size_t columns) {
    CumulativeCurve curve;
    curve.file.name = name;
    curve.file.path = full_path_of(name);
    RecordScan scan;
    bool had_heading = false;
    long long row = 0;
    long long rows_per_column = 1;
    // scan_records writes the file size through the size hint before it hands over the first
    // record, so the heading branch can use it. When the size is unknown (-1), the row count below
    // comes out 0 and rows_per_column becomes 1.
    long long file_size = -1;
    ColumnThinner thinner;
    SkipCounts& s = curve.file.skipped;
    double smallest_step = std::numeric_limits<double>::infinity();
    bool ok = scan_records(
        name, scan,
        [&](std::string_view r) {
            if (!had_heading) {
                had_heading = true;
                // Rows are of one length, so the file size tells how many there are.
                long long rows = file_size / static_cast<long long>(CUMULATIVE_RECORD + 2);
                long long per = (rows + static_cast<long long>(columns) - 1) / static_cast<long long>(columns);
                rows_per_column = per < 1 ? 1 : per;
                return true;
            }
            // The column is taken before row is incremented, so data rows 0–2 fall in column 0
            // when there are three rows per column.
            long long column = row / rows_per_column;
            ++row;
            // row has already been incremented and the heading is record 1, so row + 1 is the
            // record's number in the file.
            if (r.size() < CUMULATIVE_RECORD)
                note_problem(curve.file, "record " + std::to_string(row + 1) + " holds " + std::to_string(r.size()) +
                                             " of its " + std::to_string(CUMULATIVE_RECORD) + " characters");
            double t = r.size() >= 13 ? take_field(r, 2, 13, s) : NOT_DRAWN;
            double cum = r.size() >= 26 ? take_field(r, 15, 26, s) : NOT_DRAWN;
            if (!std::isnan(cum)) {
                curve.last_cumulative = cum;
                curve.rows_after_last_cumulative = 0;
                curve.covar_after_last_cumulative = 0.0;
            } else {
                // Not counted as skipped: COVAR is read only to carry the total on.
                Field covar = r.size() >= 39 ? parse_field(r.substr(27, 12)) : Field{FieldKind::unreadable, 0.0};
                ++curve.rows_after_last_cumulative;
                // One unreadable COVAR makes the sum NaN, and it stays NaN until a readable
                // CUMFLUX resets it.
                curve.covar_after_last_cumulative += covar.kind == FieldKind::value ? covar.value : NOT_DRAWN;
            }
            // A row missing TIME or CUMFLUX is passed to the thinner as a skip for its column and
            // is not joined.
            if (std::isnan(t) || std::isnan(cum)) {
                thinner.skip(column);
                return true;
            }
            // A time going backwards (the time column restarting, a stray
            // sample) or leaping far beyond the sample spacing is not joined.
            if (curve.has_values) {
                double step = t - curve.last_time;
                // smallest_step only ever shrinks. With 16 Hz rows, a step of about 1.736e-5 h
                // means that any later step above about 0.01736 h, roughly 62.5 s, cuts the line.
                if (step > 0.0 && step < smallest_step) smallest_step = step;
                if (step < 0.0 || step > GAP_FACTOR * smallest_step) thinner.cut();
            }
            if (!curve.has_values) curve.first_time = t;
            curve.last_time = t;
            curve.has_values = true;
            thinner.add(column, t, cum);
            return true;
        },
        &file_size);
    // records counts every data row, including those skipped for unreadable fields.
    curve.file.records = static_cast<long>(row);
    curve.points = thinner.finish();
    if (opened(curve.file, scan, ok)) note_scan_end(curve.file, scan, had_heading);
    return curve;
}

}  // namespace flux_report
