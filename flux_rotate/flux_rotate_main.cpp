// flux_rotate: run in a deployment folder after scrubber, it turns the
// velocities of the series record 29 names into the flow's frame (the planar
// fit over the whole record, or double rotation per interval), cut into
// TAVRIN's own intervals, and writes a series of the same layout under the
// given name, the time and oxygen fields byte for byte, and the angles to
// rotation.dat. Status 0: done; 1: done, with warnings; 2: nothing written
// (a bad argument, a series it cannot rotate). The configuration and the
// files are refused as TAVRIN refuses them (status 78, and its messages).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cleaned_rows.h"
#include "cleaned_series.h"
#include "file_aliases.h"
#include "free_reader.h"
#include "interval_cut.h"
#include "interval_settings.h"
#include "rotation.h"
#include "rotation_table.h"
#include "run_configuration.h"
#include "run_files.h"

using namespace flux_rotate;

namespace {

constexpr const char* VERSION = "flux_rotate 1.0.0";
constexpr const char* USAGE =
    "Usage: flux_rotate [--double-rotation] OUTPUT\n"
    "       flux_rotate --help | --version\n"
    "Run in the folder of a deployment after scrubber: reads the series record 29\n"
    "of ConfigTAVRIN.Dat names, turns X, Y and Z into the flow's frame over\n"
    "TAVRIN's own intervals (the planar fit over the whole record, or with\n"
    "--double-rotation each interval on its own), and writes the series to OUTPUT\n"
    "(at most 20 characters) and the angles to rotation.dat. Then point record 29\n"
    "at OUTPUT and run TAVRIN.\n"
    "Exit status: 0 done, 1 done with warnings, 2 nothing written (a bad argument\n"
    "or a series it cannot rotate); a configuration or a file name TAVRIN would\n"
    "refuse is refused the same way (78). See flux_rotate(1).\n";
constexpr int EXIT_WARNINGS = 1;
constexpr int EXIT_FAILURES = 2;
// Compared with the untrimmed name, so padding blanks count toward the 20.
constexpr std::size_t MOST_NAME_CHARACTERS = 20;
// Units 18 and 19 (REREAD_UNIT + 1) keep the dry pass and the writing pass apart from the first
// read on unit 8.
constexpr int SERIES_UNIT = 8, REREAD_UNIT = 18, OUTPUT_UNIT = 9, TABLE_UNIT = 10, SCRUBBER_CONFIGURATION_UNIT = 2031;
// A tilt this large is more likely a fault of the data than of the mounting.
constexpr double LARGE_TILT_DEG = 10.0;

struct Options {
    bool double_rotation = false;
    std::string output;
};

// Prints the message, then ends the whole run with status 2.
[[noreturn]] void stop(const std::string& text) {
    flux::write_standard_error("flux_rotate: " + text + "\n");
    flux::end_run(EXIT_FAILURES);
}

// --help and --version answer at once (status 0); a bad argument ends the run.
Options read_arguments(int argc, char** argv) {
    Options o;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Help and version end the run at once, whatever arguments follow. The status is 2 only if
        // stdout cannot be flushed.
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            flux::end_run(std::fflush(stdout) == 0 ? 0 : EXIT_FAILURES);
        }
        if (a == "--version") {
            std::printf("%s\n", VERSION);
            flux::end_run(std::fflush(stdout) == 0 ? 0 : EXIT_FAILURES);
        }
        if (a == "--double-rotation") {
            o.double_rotation = true;
        } else if (a.size() > 1 && a[0] == '-') {
            stop("unknown argument \"" + std::string(a) + "\"; see flux_rotate --help");
        } else if (named) {
            stop("one output name only, \"" + o.output + "\" and \"" + std::string(a) + "\" given");
        } else {
            o.output = a;
            named = true;
        }
    }
    const std::string_view trimmed = flux::trim_blanks(o.output);
    // A name of blanks only trims to empty and is refused like no name.
    if (!named || trimmed.empty()) stop("no output name given; see flux_rotate --help");
    if (o.output.size() > MOST_NAME_CHARACTERS)
        stop("the output name \"" + o.output + "\" is longer than the 20 characters record 29 holds");
    return o;
}

// Every file of the chain: the rotated series may be none of them.
std::vector<flux::RunFile> chain_files(const flux::ScrubberSettings& s, const flux::FluxSettings& f,
                                       const Options& o) {
    // The order matters: main fills opened[size-2] and opened[size-1] for the table and the
    // output, so these two entries must stay last, in this order.
    return {{"configuration", flux::CONFIGURATION_FILE_NAME, false},
            {"raw series (record 4)", s.input_file_name, false},
            {"cleaned series (record 19)", s.output_file_name, false},
            {"warning log", "WARNING_LOG.DAT", false},
            {"flux input file (record 29)", f.flux_input_file_name, false},
            {"results file (record 32)", f.results_file_name, false},
            {"cospectra file", "Cospectra.out", false},
            {"cumulative flux file", "cumflux.out", false},
            {"shifted cumulative flux file", "cumfluxSHIFT.out", false},
            {"rotation table", ROTATION_TABLE_NAME, true},
            {"rotated series (argument)", o.output, true}};
}

struct SeriesFacts {
    IntervalMeans means;
    // Partial trailing intervals are left out. The count comes from the cut after the last row.
    std::int64_t intervals = 0;  // complete ones
    std::int64_t rows = 0, missing = 0;
    double largest_speed = 0.0;
};

// The next record; false at the end of the data. A failed read ends the run.
bool next_line(flux::InputFile* in, std::string_view& record) {
    const flux::RecordResult r = flux::next_record(in, record);
    if (r == flux::RecordResult::error)
        flux::fail_run(flux::FAIL_READ, flux::failure_text(flux::FAIL_READ), flux::input_unit(in), flux::input_path(in));
    return r == flux::RecordResult::got;
}

// The line number is only used for the message. A bad row stops the run before anything is
// written.
CleanedRow row_of(const flux::InputFile* in, std::string_view record, std::int64_t line) {
    CleanedRow row;
    std::string why;
    if (!read_cleaned_row(record, row, why))
        stop(flux::input_path(in) + " line " + std::to_string(line) + ": " + why +
             "; flux_rotate reads the cleaned series as scrubber writes it. Nothing written.");
    return row;
}

// First pass: the interval means, by TAVRIN's cut.
SeriesFacts read_facts(const flux::FluxSettings& cfg, std::int32_t n) {
    flux::InputFile* in = flux::open_existing(cfg.flux_input_file_name, SERIES_UNIT);
    // Standard input is refused because write_rows opens the same file again by name for later
    // passes.
    if (flux::is_standard_input(in)) stop("the series is read twice and cannot be standard input. Nothing written.");
    SeriesFacts facts;
    std::string_view record;
    // The first record is the heading, so data row n is line n+1, hence facts.rows + 2 below.
    if (!next_line(in, record)) stop(flux::input_path(in) + " is empty: no heading. Nothing written.");
    IntervalCut cut(cfg, n);
    while (next_line(in, record)) {
        const CleanedRow row = row_of(in, record, facts.rows + 2);
        ++facts.rows;
        if (row.missing) ++facts.missing;
        // Missing rows are passed in with their flag, so the means can leave them out while the
        // interval bounds still cover them.
        facts.means.add(cut.place(row.time), row.time, row.velocity, row.missing);
        if (!row.missing) {
            const Velocity& v = row.velocity;
            // Only filled samples count toward the largest speed that main uses to decide on the
            // dry pass.
            facts.largest_speed = std::max(facts.largest_speed, std::sqrt(v.u * v.u + v.v * v.v + v.w * v.w));
        }
    }
    facts.intervals = cut.complete_intervals();
    return facts;
}

// How each row is turned: by the plane, or by its interval's own turn.
struct Plan {
    bool planar = true;
    PlaneFit plane;
    std::vector<IntervalTurn> turns;
    std::vector<IntervalMean> means;
    // The rotation of a row, or null when it is written as it is.
    const Rotation* of(std::int64_t interval, bool missing) const {
        // A missing sample (X = -99.0) is never turned, in either mode.
        if (missing) return nullptr;
        if (planar) return &plane.rotation;
        // With double rotation, a row whose interval index has no turn (negative, or past the
        // complete intervals) is written as read. The planar branch turns every filled row.
        return interval >= 0 && interval < static_cast<std::int64_t>(turns.size())
                   ? &turns[static_cast<std::size_t>(interval)].rotation
                   : nullptr;
    }
};

Plan plan_rotation(const Options& o, const SeriesFacts& facts) {
    Plan plan;
    plan.planar = !o.double_rotation;
    // The means of the complete intervals only; facts.intervals bounds them.
    plan.means = facts.means.complete(facts.intervals);
    if (facts.intervals == 0)
        stop("the series gives TAVRIN no complete interval: there is nothing to rotate. Nothing written.");
    std::vector<Velocity> means;
    for (const IntervalMean& m : plan.means) {
        // Any interval made only of missing samples has no mean, so the whole run stops.
        if (m.count == 0) stop("an interval holds only missing samples (X = -99.0). Nothing written.");
        means.push_back(m.mean());
    }
    if (plan.planar) {
        plan.plane = fit_plane(means);
        if (!plan.plane.determined)
            stop("no plane fits: " + plan.plane.why + ". Use --double-rotation. Nothing written.");
    } else {
        // One turn per mean, in the same order, so turns[k] belongs to means[k] and to the
        // interval index cut.place gives.
        for (const Velocity& m : means) plan.turns.push_back(double_rotation(m));
    }
    return plan;
}

// Second pass: every row, turned or as it is, to `out`; with no `out`, only
// whether every turned velocity fits its field. Returns the first line whose
// velocity does not fit, or 0.
std::int64_t write_rows(const flux::FluxSettings& cfg, std::int32_t n, const Plan& plan, int unit,
                        flux::OutputFile* out) {
    // The file is reopened by name on the caller's unit, so each pass starts from the heading.
    flux::InputFile* in = flux::open_existing(cfg.flux_input_file_name, unit);
    std::string_view record;
    if (!next_line(in, record)) stop(flux::input_path(in) + " changed while read: it is empty now.");
    // The heading is copied unchanged.
    if (out != nullptr) {
        char* r = flux::record_space(out, record.size());
        std::memcpy(r, record.data(), record.size());
        flux::end_record(out, r + record.size());
    }
    IntervalCut cut(cfg, n);
    // Starts at 1 for the heading, so line numbers match those of read_facts.
    std::int64_t line = 1;
    while (next_line(in, record)) {
        ++line;
        const CleanedRow row = row_of(in, record, line);
        const Rotation* rotation = plan.of(cut.place(row.time), row.missing);
        const Velocity v = rotation ? rotate(*rotation, row.velocity) : row.velocity;
        // The first turned row that does not fit ends the pass with its line number.
        if (rotation && !fits_cleaned_fields(v)) return line;
        // The dry pass (no output) only checks the fit.
        if (out == nullptr) continue;
        char* r = flux::record_space(out, flux::CLEANED_RECORD);
        // Turned rows get new velocity bytes; missing or unturned rows are copied byte for byte.
        if (rotation)
            write_rotated_row(record, v, r);
        else
            std::memcpy(r, record.data(), flux::CLEANED_RECORD);
        flux::end_record(out, r + flux::CLEANED_RECORD);
    }
    return 0;
}

// One row per complete interval. The plane's pitch and roll are repeated on each row; with double
// rotation each row gets its own interval's yaw and pitch.
std::vector<TurnedInterval> turned_intervals(const Plan& plan) {
    std::vector<TurnedInterval> rows;
    for (std::size_t k = 0; k < plan.means.size(); ++k) {
        TurnedInterval t;
        t.first_time = plan.means[k].first_time;
        t.last_time = plan.means[k].last_time;
        t.mean = plan.means[k].mean();
        if (plan.planar) {
            t.rotated_mean = rotate(plan.plane.rotation, t.mean);
            t.pitch_deg = plan.plane.pitch_deg;
            t.roll_deg = plan.plane.roll_deg;
        } else {
            t.rotated_mean = rotate(plan.turns[k].rotation, t.mean);
            t.yaw_deg = plan.turns[k].yaw_deg;
            t.pitch_deg = plan.turns[k].pitch_deg;
        }
        rows.push_back(t);
    }
    return rows;
}

void write_table(flux::OutputFile* table, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        char* r = flux::record_space(table, l.size());
        std::memcpy(r, l.data(), l.size());
        flux::end_record(table, r + l.size());
    }
}

// What was done, and the warnings; returns the status.
int tell(const Options& o, const SeriesFacts& facts, const Plan& plan, const std::vector<TurnedInterval>& rows) {
    // 512 bytes hold these lines, since the output name is at most 20 characters.
    char buf[512];
    std::string text;
    if (plan.planar)
        std::snprintf(buf, sizeof buf, "flux_rotate: planar fit over %lld intervals: pitch %.3f deg, roll %.3f deg\n",
                      static_cast<long long>(rows.size()), plan.plane.pitch_deg, plan.plane.roll_deg);
    else
        std::snprintf(buf, sizeof buf, "flux_rotate: double rotation of %lld intervals\n",
                      static_cast<long long>(rows.size()));
    text += buf;
    std::snprintf(buf, sizeof buf, "%lld samples written to %s, the angles to %s.\n",
                  static_cast<long long>(facts.rows), std::string(flux::trim_blanks(o.output)).c_str(),
                  ROTATION_TABLE_NAME);
    text += buf;
    int status = 0;
    double largest = 0.0;
    // Takes the largest absolute pitch or roll across the rows. With double rotation only pitch is
    // set from the turns.
    for (const TurnedInterval& r : rows) largest = std::max({largest, std::fabs(r.pitch_deg), std::fabs(r.roll_deg)});
    if (largest > LARGE_TILT_DEG) {
        std::snprintf(buf, sizeof buf,
                      "warning: a tilt of %.1f deg: more than %.0f deg is rarely the mounting; check the velocities"
                      " (and the rows of rotation.dat).\n",
                      largest, LARGE_TILT_DEG);
        text += buf;
        // Warnings raise the status to 1 but never past it. A failed flush below gives 2.
        status = EXIT_WARNINGS;
    }
    if (facts.missing > 0) {
        std::snprintf(buf, sizeof buf,
                      "warning: %lld samples hold X = -99.0 (not filled by scrubber): left out of the means and"
                      " written as they are.\n",
                      static_cast<long long>(facts.missing));
        text += buf;
        status = EXIT_WARNINGS;
    }
    text += "Point record 29 of ConfigTAVRIN.Dat at " + std::string(flux::trim_blanks(o.output)) +
            " and run TAVRIN.\n";
    std::fputs(text.c_str(), stdout);
    // Output that never reached stdout turns the status into a failure (2).
    return std::fflush(stdout) == 0 ? status : EXIT_FAILURES;
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments come first, so --help and --version answer before any configuration is read.
    const Options options = read_arguments(argc, argv);
    flux::start_program("flux_rotate");

    flux::FluxSettings cfg;
    flux::read_run_configuration(cfg);
    flux::ScrubberSettings cleaning;
    flux::read_scrubber_records(flux::open_existing(flux::CONFIGURATION_FILE_NAME, SCRUBBER_CONFIGURATION_UNIT),
                                cleaning);
    const flux::IntervalDerivation interval = flux::derive_interval(cfg);
    // The same interval rules TAVRIN applies. Any refusal stops the run before a file is read.
    if (interval.refusal != flux::IntervalDerivation::Refusal::none) flux::reject_configuration(interval.reason);

    const std::vector<flux::RunFile> files = chain_files(cleaning, cfg, options);
    // Name clashes among the chain's files are refused before any reading or writing.
    const std::vector<flux::platform::NameIdentity> named = flux::refuse_clashing_files(files);

    // Pass one: interval means, the count of missing samples, and the largest speed.
    const SeriesFacts facts = read_facts(cfg, interval.samples);
    const Plan plan = plan_rotation(options, facts);
    // Only a fast flow can turn into a value its field cannot hold: then a
    // dry pass makes sure, before anything is written.
    constexpr double SAFE_SPEED = 99.0;
    // For example, a largest speed of 98.5 with b0 = 0.6 sums to 99.1 and runs the dry pass.
    // Slower series skip it.
    if (facts.largest_speed + std::fabs(plan.plane.b0) >= SAFE_SPEED) {
        // Runs before any output file is opened, so a refusal here leaves nothing written.
        const std::int64_t line = write_rows(cfg, interval.samples, plan, REREAD_UNIT, nullptr);
        if (line > 0)
            stop("line " + std::to_string(line) +
                 ": a turned velocity does not fit the cleaned series' field (-99.999999 .. 999.999999)."
                 " Nothing written.");
    }

    flux::OutputFile* output = flux::open_for_writing(options.output, OUTPUT_UNIT);
    flux::OutputFile* table = flux::open_for_writing(ROTATION_TABLE_NAME, TABLE_UNIT);
    // Indexed like files. Only the last two entries, the table and the rotated series, are filled
    // here, as the files this run opens.
    std::vector<flux::OpenedRunFile> opened(files.size());
    opened[files.size() - 2] = flux::opened_run_file(table);
    opened[files.size() - 1] = flux::opened_run_file(output);
    // Compares the newly opened files with the identities taken earlier, so the output cannot turn
    // out to be an input file.
    flux::refuse_clashing_opened_files(files, named, opened);

    // A unit different from the dry pass's. Its return value is not checked here.
    write_rows(cfg, interval.samples, plan, REREAD_UNIT + 1, output);
    const std::vector<TurnedInterval> rows = turned_intervals(plan);
    // A null plane tells the table it holds double rotations.
    write_table(table, rotation_table_lines(plan.planar ? &plan.plane : nullptr, rows));
    // Files are closed before the summary, whose status is the run's exit status.
    flux::close_run_files();
    return tell(options, facts, plan, rows);
}
