// flux_report: run in the folder of a finished flux run, it reads the run's
// configuration, results table, cumulative flux files and cospectra and
// writes flux_report.html there, with flux_summary.csv beside it (the same
// figures for scripts), then prints the report's full path.
//
// A data file that is missing or cut short gets one line on standard error
// naming it, and the exit status is 1; the report is still written with
// whatever could be read. The input files are only read, never changed:
// when the page or its temporary file is one of the run's files (a results
// table named flux_report.html, a link planted at the temporary name), one
// line names both and the status is 2, nothing written. The raw and cleaned
// series and WARNING_LOG.DAT feed the per-interval flags when they are there;
// their absence only leaves those flags unknown.
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "file_aliases.h"
#include "file_replacing.h"
#include "interval_evidence.h"
#include "interval_flags.h"
#include "series_heading.h"
#include "summary_csv.h"
#include "own_file_clash.h"
#include "platform.h"
#include "report_page.h"
#include "report_tables.h"
#include "run_configuration.h"
#include "scrubber_names.h"
#include "text_records.h"

namespace {

constexpr const char* REPORT_FILE_NAME = "flux_report.html";
constexpr const char* TEMPORARY_FILE_NAME = "flux_report.html.partial";
constexpr const char* SUMMARY_FILE_NAME = "flux_summary.csv";
constexpr const char* SUMMARY_TEMPORARY_FILE_NAME = "flux_summary.csv.partial";
constexpr const char* CUMULATIVE_FILE_NAME = "cumflux.out";
constexpr const char* CUMULATIVE_SHIFT_FILE_NAME = "cumfluxSHIFT.out";
constexpr const char* COSPECTRA_FILE_NAME = "Cospectra.out";
constexpr const char* WARNING_LOG_NAME = "WARNING_LOG.DAT";
constexpr std::size_t CUMULATIVE_COLUMNS = 1000;  // drawing columns of a cumulative curve
constexpr int EXIT_INPUT_TROUBLE = 1;
constexpr int EXIT_REPORT_NOT_WRITTEN = 2;

std::string trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

void error_line(const std::string& text) {
    std::string line = "flux_report: " + text + "\n";
    std::fputs(line.c_str(), stderr);
}

// Every file the run reads or writes, by the names the programs open.
std::vector<flux::RunFile> files_of_the_run(const flux::FluxSettings& settings,
                                            const flux_report::ScrubberNames& scrubber) {
    return {{"the results table (record 32)", settings.results_file_name},
            {"the flux input series (record 29)", settings.flux_input_file_name},
            {"the raw series (record 4)", scrubber.raw_series},
            {"the cleaned series (record 19)", scrubber.cleaned_series},
            {"the cumulative flux file", CUMULATIVE_FILE_NAME},
            {"the shifted cumulative flux file", CUMULATIVE_SHIFT_FILE_NAME},
            {"the cospectra file", COSPECTRA_FILE_NAME},
            {"the warning log", WARNING_LOG_NAME},
            {"the configuration", flux::CONFIGURATION_FILE_NAME}};
}

// The last folder name of the working folder, for the page's title.
// The first two lines of flux_rotate's table (how the series was turned, and
// the plane), joined by "; "; empty when the run had none.
std::string rotation_lines() {
    const flux::platform::Opened opened = flux::platform::open_for_reading("rotation.dat");
    if (opened.file == flux::platform::NO_FILE) return "";
    char buffer[1024];
    const std::ptrdiff_t got = flux::platform::read_file(opened.file, buffer, sizeof buffer);
    flux::platform::close_file(opened.file);
    std::string text;
    int lines = 0;
    for (std::ptrdiff_t i = 0; i < got && lines < 2; ++i) {
        if (buffer[i] == '\r') continue;
        if (buffer[i] == '\n') {
            ++lines;
            if (lines < 2) text += "; ";
        } else {
            text += buffer[i];
        }
    }
    return text;
}

std::string deployment_folder_name() {
    std::string path = flux::full_path(flux::CONFIGURATION_FILE_NAME);
    auto cut_last = [&] {
        const std::size_t at = path.find_last_of("/\\");
        if (at == std::string::npos) return std::string();
        std::string last = path.substr(at + 1);
        path.erase(at);
        return last;
    };
    cut_last();  // the configuration's own name
    return cut_last();
}

// Which oxygen column TAVRIN takes, as the series' heading names it.
std::string oxygen_sensor_text(const std::string& series_name, int oxygen_select) {
    std::string heading;
    flux_report::RecordScan scan;
    flux_report::scan_records(series_name, scan, [&](std::string_view r) {
        heading = std::string(r);
        return false;
    });
    const flux::OxygenColumn c = flux::oxygen_column(oxygen_select, flux::heading_names(heading));
    std::string text = "value " + std::to_string(c.value) + " of " + series_name + " = " + c.name;
    if (!c.meaning.empty()) text += ", " + c.meaning;
    return text + " (record 37 = " + std::to_string(oxygen_select) + ")";
}

}  // namespace

int main() {
    flux::start_program("flux_report");
    flux::FluxSettings settings;
    flux::read_run_configuration(settings);
    // Checked before anything is written: the rename would put the page in
    // place of a run file that shares its name.
    const std::vector<flux::RunFile> own = {{"the report", REPORT_FILE_NAME},
                                            {"the temporary file", TEMPORARY_FILE_NAME},
                                            {"the summary", SUMMARY_FILE_NAME},
                                            {"the summary's temporary file", SUMMARY_TEMPORARY_FILE_NAME}};
    const flux_report::ScrubberNames scrubber = flux_report::read_scrubber_names();
    const std::vector<flux::RunFile> run = files_of_the_run(settings, scrubber);
    if (const auto clash = flux_report::find_own_file_clash(own, run)) {
        error_line(flux_report::own_file_clash_text(*clash));
        return EXIT_REPORT_NOT_WRITTEN;
    }

    using namespace flux_report;
    ReportInput in;
    in.input_file_name = trimmed(settings.flux_input_file_name);
    in.results_file_name = trimmed(settings.results_file_name);
    in.sample_rate_hz = settings.sample_rate_hz;
    in.interval_seconds = settings.interval_seconds;
    in.running_window_seconds = settings.running_window_seconds;

    if (in.results_file_name.empty()) {
        in.results.file.name = "(results table)";
        in.results.file.path = flux::full_path(flux::CONFIGURATION_FILE_NAME);
        in.results.file.problem = "no results table is named in record 32 of ConfigTAVRIN.Dat";
    } else {
        in.results = read_results_table(in.results_file_name);
    }
    in.cumulative = read_cumulative(CUMULATIVE_FILE_NAME, CUMULATIVE_COLUMNS);
    in.cumulative_shift = read_cumulative(CUMULATIVE_SHIFT_FILE_NAME, CUMULATIVE_COLUMNS);
    in.cospectra = read_cospectra(COSPECTRA_FILE_NAME);

    // Every completed interval writes all its samples to cumflux.out before its
    // results row, so fewer rows than that mean the file was cut at a record end.
    long long samples = static_cast<long long>(std::trunc(in.sample_rate_hz)) * in.interval_seconds;
    long long expected_rows = samples * static_cast<long long>(in.results.rows.size());
    FileReport& cum = in.cumulative.file;
    if (cum.present && cum.problem.empty() && samples > 0 && cum.records < expected_rows)
        cum.problem = "cut short: " + std::to_string(cum.records) + " rows where the " +
                      std::to_string(in.results.rows.size()) + " intervals of the results table need " +
                      std::to_string(expected_rows);
    // Cospectra.out is written when the run ends: an empty one means the run
    // stopped early, and fewer columns than results rows mean the same.
    FileReport& co = in.cospectra.file;
    if (co.present && co.problem.empty() && in.cospectra.fluxes.size() < in.results.rows.size())
        co.problem = "cut short: " + std::to_string(in.cospectra.fluxes.size()) + " interval columns where the " +
                     "results table has " + std::to_string(in.results.rows.size()) + " intervals";

    // The flags: the steady-state test on cumfluxSHIFT.out, the samples
    // scrubber changed (only when TAVRIN read scrubber's cleaned series), the
    // long gaps and the current.
    in.deployment_name = deployment_folder_name();
    in.rotation = rotation_lines();
    in.oxygen_sensor = oxygen_sensor_text(in.input_file_name, settings.oxygen_select);
    FlagInputs flag_in;
    flag_in.sample_rate_hz = in.sample_rate_hz;
    flag_in.release = deployment_is_release(in.results.rows);
    std::vector<double> times;
    for (const IntervalRow& r : in.results.rows) times.push_back(r.time);
    flag_in.spans = interval_spans(times, in.interval_seconds);
    if (in.cumulative_shift.file.present) {
        SteadyStateEvidence steady = read_steady_state(
            CUMULATIVE_SHIFT_FILE_NAME, shift_rows_per_interval(in.results.rows, samples, in.sample_rate_hz));
        flag_in.steady_state_percent = std::move(steady.percent);
        if (!steady.problem.empty()) in.flag_notes.push_back("Steady-state test: " + steady.problem + ".");
    } else {
        in.flag_notes.push_back("Steady-state test not made: cumfluxSHIFT.out is missing.");
    }
    const std::string raw_name = trimmed(scrubber.raw_series), cleaned_name = trimmed(scrubber.cleaned_series);
    if (cleaned_name != in.input_file_name) {
        in.flag_notes.push_back("Changed samples not counted: TAVRIN read " + in.input_file_name +
                                ", not scrubber's cleaned series " + cleaned_name + ".");
    } else {
        ChangeEvidence changes = read_sample_changes(raw_name, cleaned_name, flag_in.spans);
        if (!changes.problem.empty()) in.flag_notes.push_back("Changed samples: " + changes.problem + ".");
        flag_in.changes = std::move(changes.per_interval);
    }
    LongGapEvidence gaps = read_long_gaps(WARNING_LOG_NAME);
    if (!gaps.problem.empty()) in.flag_notes.push_back("Long gaps: " + gaps.problem + ".");
    flag_in.long_gaps_known = gaps.known;
    flag_in.long_gaps = gaps.gaps;
    in.flags = interval_flags(in.results.rows, flag_in);
    in.changes = flag_in.changes;
    in.long_gaps = std::move(gaps.gaps);

    std::string html = render_report(in);

    int status = 0;
    for (const FileReport* f : {&in.results.file, &in.cumulative.file, &in.cumulative_shift.file, &in.cospectra.file}) {
        if (f->problem.empty()) continue;
        error_line(f->path + ": " + f->problem);
        status = EXIT_INPUT_TROUBLE;
    }
    // Each written whole or not at all: an old page is never left half overwritten.
    if (const std::string failure = flux::replace_whole_file(REPORT_FILE_NAME, TEMPORARY_FILE_NAME, html);
        !failure.empty()) {
        error_line("cannot write the report " + failure);
        return EXIT_REPORT_NOT_WRITTEN;
    }
    if (const std::string failure = flux::replace_whole_file(SUMMARY_FILE_NAME, SUMMARY_TEMPORARY_FILE_NAME,
                                                             summary_csv(in.results.rows, in.flags));
        !failure.empty()) {
        error_line("cannot write the summary " + failure);
        return EXIT_REPORT_NOT_WRITTEN;
    }
    std::printf("%s\n", flux::full_path(REPORT_FILE_NAME).c_str());
    return status;
}
