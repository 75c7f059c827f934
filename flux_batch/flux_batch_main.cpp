// flux_batch: runs the whole chain (flux_check, scrubber, the tilt
// correction when a folder asks for it, TAVRIN, flux_report) in each deployment
// folder given, folders side by side as the processors and memory allow,
// one progress line per folder as it ends; then writes
// flux_batch_summary.csv and flux_batch_index.html in the working folder.
// Status 0: every folder ok; 1: some folder warned, none failed; 2: a folder
// failed, the summary could not be written, or nothing was run; 41: memory
// could not be had; 200: a console event.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch_files.h"
#include "batch_options.h"
#include "flux_input_switch.h"
#include "folder_chain.h"
#include "job_count.h"
#include "own_files.h"
#include "platform.h"
#include "run_files.h"
#include "side_by_side.h"
#include "summary_table.h"

namespace {

using namespace flux_batch;
namespace platform = flux::platform;

constexpr const char* VERSION = "flux_batch 1.0.0";
constexpr const char* USAGE =
    "Usage: flux_batch [--jobs N] FOLDER...\n"
    "       flux_batch --help | --version\n"
    "Runs flux_check, scrubber, flux_rotate (when the folder holds a file ROTATE),\n"
    "TAVRIN and flux_report in each deployment folder, folders side by side as the\n"
    "processors and memory allow (at most N with --jobs), one line per folder as it\n"
    "ends; each folder's console goes to its flux_batch.log. Then writes\n"
    "flux_batch_summary.csv and flux_batch_index.html in the working folder.\n"
    "Exit status: 0 every folder ok, 1 warnings and no failure, 2 a folder failed,\n"
    "the summary could not be written or nothing was run. See flux_batch(1).\n";
constexpr int EXIT_WARNINGS = 1;
constexpr int EXIT_FAILURES = 2;
constexpr const char* CONFIGURATION_FILE = "ConfigTAVRIN.Dat";
constexpr const char* THREADS_VARIABLE = "FLUX_THREADS";

// Prefixes every console line with the program name and flushes at once, so each progress line
// shows as soon as it is said, even through a pipe.
void say(FILE* to, const std::string& line) {
    const std::string text = "flux_batch: " + line + "\n";
    std::fputs(text.c_str(), to);
    std::fflush(to);
}

// Splits on spaces, tabs and carriage returns and drops empty words, with no quoting. For example,
// "--x  a.dat" gives ["--x", "a.dat"], so a name that holds a space cannot be passed.
std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

FolderPlan plan_folder(const std::string& folder, const std::map<Step, std::string>& programs) {
    FolderPlan plan;
    plan.folder = folder;
    plan.programs = programs;
    const std::string request = in_folder(folder, ROTATE_REQUEST_FILE);
    // Only a regular file counts as a request; a directory or another kind named ROTATE leaves
    // rotate_asked false.
    plan.rotate_asked = platform::name_identity(request).kind == platform::NameIdentity::Kind::regular;
    if (plan.rotate_asked) {
        const std::string text = read_whole_file(request);
        // Arguments come from the first line only. An unreadable request gives empty text and so
        // no arguments, which the chain then fails as naming no output series.
        plan.rotate_arguments = words_of(std::string_view(text).substr(0, text.find('\n')));
    }
    return plan;
}

StepRun run_step(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                 const std::string& input) {
    // A start failure keeps the system's reason beside the program path; status, signal and
    // console are copied into the chain's StepRun.
    const platform::ProgramOutcome outcome = platform::run_program({program, arguments, folder, input});
    StepRun run;
    run.started = outcome.started;
    if (!outcome.started) run.start_failure = program + ": " + platform::system_error_text(outcome.system_error);
    run.status = outcome.status;
    run.signal = outcome.signal;
    run.console = outcome.console;
    return run;
}

// The folder's whole chain, its figures and its log. When the tilt
// correction ran, the configuration names its output for TAVRIN and the
// report, and gets its own bytes back at the end.
FolderResult process_folder(const FolderPlan& plan, const std::string& configuration) {
    const std::string configuration_file = in_folder(plan.folder, CONFIGURATION_FILE);
    // Set only when record 29 was actually rewritten, so the original text is restored only in
    // that case.
    bool switched = false;
    // The chain calls this after flux_rotate passes. An empty return means the switch took; any
    // other text becomes the folder's failure.
    auto switch_input = [&](const std::string& series) -> std::string {
        const std::optional<std::string> changed = with_flux_input(configuration, series);
        if (!changed) return "record 29 of " + configuration_file + " cannot name \"" + series + "\" (at most 20 characters)";
        const std::string failed = replace_file(configuration_file, *changed);
        if (!failed.empty()) return "record 29 not pointed at " + series + ": " + failed;
        switched = true;
        return "";
    };
    FolderResult result = run_folder_chain(plan, run_step, switch_input);
    auto warn = [&](std::string line) {
        result.warnings.push_back(std::move(line));
        if (result.status == FolderResult::Status::ok) result.status = FolderResult::Status::warnings;
    };
    // Writes back the bytes read before the run, whatever happened after the switch. A failed
    // restore adds a warning and does not fail the folder.
    if (switched) {
        const std::string failed = replace_file(configuration_file, configuration);
        if (!failed.empty()) warn("ConfigTAVRIN.Dat not given back its record 29: " + failed);
    }
    // A step's state is its exit status as text. Only 0 or 1 from the report lead to reading the
    // summary; a signal, "not started" or "not run" skips it.
    const std::string report = result.steps[Step::report].state;
    if (report == "0" || report == "1") {
        result.figures = read_report_summary(read_whole_file(in_folder(plan.folder, REPORT_SUMMARY_FILE)));
        if (!result.figures) warn(std::string(REPORT_SUMMARY_FILE) + " holds no deployment row");
    }
    // The log is written whatever the status, so a failed folder still keeps the consoles of the
    // steps that ran.
    const std::string failed = replace_file(in_folder(plan.folder, FOLDER_LOG_FILE), result.log);
    if (!failed.empty()) warn("its log not written: " + failed);
    return result;
}

// Builds "[done/total] folder: status". A failed folder gets only its failure line after that;
// otherwise the figures follow when the report gave them, then each warning after "; ".
std::string progress_line(const FolderResult& r, std::size_t done, std::size_t total) {
    std::string line = "[";
    line += std::to_string(done);
    line += '/';
    line += std::to_string(total);
    line += "] ";
    line += r.folder;
    line += ": ";
    line += status_text(r.status);
    if (r.status == FolderResult::Status::failed) return line + ": " + r.failure;
    if (r.figures)
        line += ", flux " + r.figures->flux + " +- " + r.figures->standard_error + " mmol m-2 d-1 (" +
                r.figures->side + "), lag " + r.figures->lag_s + " s, " + passing_percent(*r.figures) +
                " % of intervals passing";
    for (const std::string& w : r.warnings) line += "; " + w;
    return line;
}

int run_batch(const BatchOptions& options) {
    std::map<Step, std::string> programs;
    // Each step's program is looked up once, and every folder's plan shares these paths.
    for (Step step : ALL_STEPS) {
        programs[step] = platform::program_path(program_of(step));
        // Only the tilt correction may be missing: without another step no folder could finish.
        if (programs[step].empty() && step != Step::rotate) {
            say(stderr, std::string(program_of(step)) + " found neither beside flux_batch nor on PATH; nothing run");
            return EXIT_FAILURES;
        }
    }
    // Configurations are read before any folder runs. They feed the clash check and are the bytes
    // each folder restores after its switch; an unreadable one is "".
    std::vector<std::string> configurations;
    for (const std::string& folder : options.folders)
        configurations.push_back(read_whole_file(in_folder(folder, CONFIGURATION_FILE)));
    // A clash refuses the whole batch before any program starts or any file is written.
    if (const auto clash = own_file_clash(options.folders, configurations)) {
        say(stderr, *clash);
        return EXIT_FAILURES;
    }
    // One thread per program: the folders are the parallel work.
    platform::set_environment_value(THREADS_VARIABLE, "1");

    const std::size_t total = options.folders.size();
    // Example: 8 folders, 8 processors and 1 GiB available give 2 at a time, since 1024 MiB / 450
    // MiB is 2.
    const unsigned jobs = job_count(static_cast<unsigned>(total), platform::usable_processors(),
                                    platform::available_memory(), options.jobs);
    say(stdout, std::to_string(total) + (total == 1 ? " folder, " : " folders, ") + std::to_string(jobs) +
                    " at a time");
    // Results are indexed by position on the command line, so the summary keeps that order
    // whatever order folders finish in. done counts finished folders for the progress prefix.
    std::vector<FolderResult> results(total);
    std::size_t done = 0;
    flux::run_side_by_side(
        total, jobs,
        [&](std::size_t k) { results[k] = process_folder(plan_folder(options.folders[k], programs), configurations[k]); },
        [&](std::size_t k) { say(stdout, progress_line(results[k], ++done, total)); });

    // The worst status wins: any failure gives 2, otherwise any warning gives 1, else 0.
    int status = 0;
    for (const FolderResult& r : results) {
        if (r.status == FolderResult::Status::failed) status = EXIT_FAILURES;
        if (r.status == FolderResult::Status::warnings && status == 0) status = EXIT_WARNINGS;
    }
    // Both files are attempted even when the first fails, and either failure sets the status to 2
    // whatever the folders gave.
    for (const auto& [name, text] : {std::pair<std::string, std::string>{SUMMARY_FILE, summary_csv(results)},
                                     std::pair<std::string, std::string>{INDEX_FILE, summary_html(results)}}) {
        const std::string failed = replace_file(name, text);
        if (!failed.empty()) {
            say(stderr, "not written: " + failed);
            status = EXIT_FAILURES;
        } else {
            say(stdout, "wrote " + flux::full_path(name));
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Memory that cannot be had ends with 41 and a console event with 200,
    // each with its line, as in the programs the batch runs.
    flux::start_program("flux_batch");
    // argv[0] is dropped, so parse_options sees only the user's arguments.
    const BatchOptions options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
        case BatchOptions::Action::help: std::fputs(USAGE, stdout); return 0;
        case BatchOptions::Action::version: std::printf("%s\n", VERSION); return 0;
        // A refusal prints its reason with a pointer to --help and exits with 2, with nothing run.
        case BatchOptions::Action::refuse:
            say(stderr, options.refusal + "; see flux_batch --help");
            return EXIT_FAILURES;
        case BatchOptions::Action::run: break;
    }
    return run_batch(options);
}
