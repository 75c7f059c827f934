// The manual pages against the programs: every status a page's EXIT STATUS
// list names is made here by its cause, with the real program in a
// temporary folder, and every status of the table is on the page. A status
// that cannot be made on this system stays in the table with the reason, so
// a page and the table are compared whole.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "configuration_text.h"
#include "file_text.h"
#include "fixtures.h"
#include "program_run.h"
#include "run_folder.h"

namespace {

using test_support::ProgramRun;
using test_support::RunOptions;
using test_support::ConfigurationValues;
using test_support::RunFolder;

constexpr int RATE = 64;
constexpr long INTERVAL_SAMPLES = RATE * 10;
const std::string CONFIGURATION = "ConfigTAVRIN.Dat";

// What a cause lays out before its run.
struct RunSetup {
    const RunFolder& folder;
    RunOptions options;
    bool interrupt_at_configuration = false;  // the configuration is a FIFO; SIGTERM while the run waits on it
    std::string skip;                         // why this system cannot make the cause, when it cannot
};

struct Cause {
    std::string program;  // TAVRIN, scrubber, flux_report, flux_check, flux_rotate, flux_batch or flux_split
    int status = 0;
    std::string name;          // letters, digits and underscores
    // How standard error begins, "" for nothing at all; "@" stands for the
    // configuration's full path, "@name" for a file of the run folder.
    std::string stderr_start;
    std::function<void(RunSetup&)> lay_out;  // empty when the status cannot be made here
    std::string unreachable;                 // why not, then
    std::vector<std::string> arguments;      // the program's arguments
};
Cause made(std::string program, int status, std::string name, std::string stderr_start,
           std::function<void(RunSetup&)> lay_out, std::vector<std::string> arguments = {}) {
    return {std::move(program), status, std::move(name), std::move(stderr_start), std::move(lay_out), {},
            std::move(arguments)};
}
Cause unmade(std::string program, int status, std::string name, std::string reason) {
    return {std::move(program), status, std::move(name), {}, {}, std::move(reason), {}};
}
void PrintTo(const Cause& c, std::ostream* os) { *os << c.program << " " << c.status << " " << c.name; }

std::string program_path(const std::string& program) {
    return program == "TAVRIN"     ? TAVRIN_PATH
           : program == "scrubber" ? SCRUBBER_PATH
           : program == "flux_check" ? FLUX_CHECK_PATH
           : program == "flux_rotate" ? FLUX_ROTATE_PATH
           : program == "flux_batch" ? FLUX_BATCH_PATH
           : program == "flux_split" ? FLUX_SPLIT_PATH
                                     : FLUX_REPORT_PATH;
}

// A configuration both programs (and the report) run on, with some values changed.
std::string configuration(const ConfigurationValues& changed = {}, int records = flux::LAST_CONFIGURATION_RECORD) {
    ConfigurationValues values = {
        {"input_file_name", "raw.dat"},     {"sample_rate_numerator", std::to_string(RATE)},
        {"sample_rate_divisor", "1"},       {"output_file_name", "clean.dat"},
        {"span_start_hours", "0.0"},        {"span_end_hours", "99.0"},
        {"mean_window_seconds", "10"},      {"oxygen_sd_factor", "3"},
        {"acceleration_limit", "5.0"},      {"iteration_count", "1"},
        {"max_gap_seconds", "1.0"},         {"flux_input_file_name", "series.dat"},
        {"results_file_name", "results.dat"}, {"sample_rate_hz", std::to_string(RATE) + ".0"},
        {"flux_start_time_hours", "0"},     {"flux_end_time_hours", "0"},
        {"interval_seconds", "10"},         {"oxygen_select", "1"},
        {"vertical_select", "0"},           {"running_window_seconds", "5"}};
    for (const auto& [name, value] : changed) {
        auto entry = std::find_if(values.begin(), values.end(), [&](const auto& e) { return e.first == name; });
        if (entry == values.end()) throw std::invalid_argument("no such setting: " + name);
        entry->second = value;
    }
    return test_support::configuration_text(values, records);
}

// The configuration and a series of n samples for each program.
void lay_out_run(const RunFolder& folder, long samples, const ConfigurationValues& changed = {}) {
    folder.write(CONFIGURATION, configuration(changed));
    reliability::write_series(folder.path("raw.dat"), samples, RATE);
    reliability::write_series(folder.path("series.dat"), samples, RATE);
}

// The files of a finished flux run, for the report.
void lay_out_finished_run(const RunFolder& folder) {
    lay_out_run(folder, 3 * INTERVAL_SAMPLES + 100);
    const ProgramRun f = test_support::run_program(TAVRIN_PATH, folder);
    if (f.status != 0) throw std::runtime_error("the flux run for the report failed: " + f.err);
}

// True when an unprivileged user can walk down to path.
bool reachable_by_everyone(std::string path) {
    for (;;) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
        if (path == "/") return true;
        const std::size_t slash = path.find_last_of('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

// A socket bound at path: opening it as a file fails with "no such device or
// address". False when the path is too long for a socket's address.
bool make_socket_file(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = s >= 0 && bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (s >= 0) close(s);
    if (!bound) throw std::runtime_error("cannot bind a socket at " + path);
    return true;
}

// The failures of the configuration file, alike for every program; each run
// with `arguments`, which make the program read it.
void add_configuration_causes(std::vector<Cause>& table, const std::string& program,
                              const std::vector<std::string>& arguments = {}) {
    const std::size_t first = table.size();
    const std::string read_field = program == "scrubber" ? "sample_rate_numerator" : "sample_rate_hz";
    auto failure = [&](int n, const std::string& text) {
        return program + ": severe (" + std::to_string(n) + "): " + text + ", unit 2030, file @\n";
    };
    table.push_back(made(program, 9, "configuration_unreadable_for_the_user",
                     failure(9, "permission to access file denied"), [](RunSetup& s) {
                         s.folder.write(CONFIGURATION, configuration());
                         // Root reads through permission bits: the run drops to an unprivileged user.
                         chmod(s.folder.root().c_str(), 0755);
                         chmod(s.folder.dir().c_str(), 0755);
                         chmod(s.folder.path(CONFIGURATION).c_str(), 0);
                         s.options.as_unprivileged = true;
                         if (!reachable_by_everyone(s.folder.dir()))
                             s.skip = "an unprivileged user cannot reach the temporary folder " + s.folder.dir();
                     }));
    table.push_back(made(program, 24, "configuration_short_of_records", failure(24, "end-of-file during read"),
                     [](RunSetup& s) { s.folder.write(CONFIGURATION, configuration({}, 20)); }));
    table.push_back(made(program, 29, "configuration_missing", failure(29, "file not found"), [](RunSetup&) {}));
    table.push_back(made(program, 30, "configuration_a_link_to_itself", failure(30, "open failure"), [](RunSetup& s) {
                         if (symlink(CONFIGURATION.c_str(), s.folder.path(CONFIGURATION).c_str()) != 0)
                             throw std::runtime_error("symlink");
                     }));
    table.push_back(made(program, 39, "configuration_a_folder", failure(39, "error during read"), [](RunSetup& s) {
                         if (mkdir(s.folder.path(CONFIGURATION).c_str(), 0755) != 0) throw std::runtime_error("mkdir");
                     }));
    table.push_back(made(program, 42, "configuration_a_socket", failure(42, "no such device"),
                     [](RunSetup& s) {
                         if (!make_socket_file(s.folder.path(CONFIGURATION)))
                             s.skip = "the temporary folder's path is too long for a socket: " + s.folder.dir();
                     }));
    table.push_back(unmade(program, 43, "name_the_system_refuses",
                     "the names a run opens are at most 20 characters, far below this system's limits, and the "
                     "file systems here take any byte in a name; a name refused as invalid comes from Windows or "
                     "another file system"));
    table.push_back(made(program, 64, "letter_in_a_number_field", failure(64, "input conversion error"),
                     [read_field](RunSetup& s) {
                         s.folder.write(CONFIGURATION, configuration({{read_field, "6x"}}));
                     }));
    table.push_back(made(program, 200, "terminated_while_reading",
                     program + ": error (200): program aborting due to menu-CLOSE event\n", [](RunSetup& s) {
                         if (mkfifo(s.folder.path(CONFIGURATION).c_str(), 0644) != 0)
                             throw std::runtime_error("mkfifo");
                         s.interrupt_at_configuration = true;
                     }));
    for (std::size_t k = first; k < table.size(); ++k) table[k].arguments = arguments;
}

// A deployment the checker finds sound. The series of the other causes keeps
// its times to the micro-hour, which the checker rightly finds too coarse
// for the rate: times here to 1e-8 h.
void lay_out_sound_deployment(const RunFolder& folder, const ConfigurationValues& changed) {
    folder.write(CONFIGURATION, configuration(changed));
    std::string raw = "TIME X Y Z O21 O22 N T\r\n";
    char line[128];
    for (long i = 0; i < 3 * INTERVAL_SAMPLES + 100; ++i) {
        std::snprintf(line, sizeof line, "%.8f %.3f 1.5 %.3f 250.0 240.0 0 0\r\n", 10.0 + i / (3600.0 * RATE),
                      0.01 * static_cast<double>(i % 7), 0.01 * static_cast<double>(i % 5));
        raw += line;
    }
    folder.write("raw.dat", raw);
}

// A cleaned series as scrubber writes it (93-byte records) of n samples at
// rate_hz, whose mean current turns from interval to interval (so a plane
// fits) over a bed tilted about 3 degrees; sample `missing` (from 0) has X of
// -99.0 when it is below n. Configured as record 29 with the rate and
// interval given.
void lay_out_cleaned_run(const RunFolder& folder, long n, int rate_hz, int interval_seconds, long missing = -1) {
    folder.write(CONFIGURATION, configuration({{"flux_input_file_name", "clean.dat"},
                                               {"sample_rate_hz", std::to_string(rate_hz) + ".0"},
                                               {"interval_seconds", std::to_string(interval_seconds)}}));
    const long per_interval = static_cast<long>(rate_hz) * interval_seconds;
    std::string text = "TIME X Y Z O21 O22 O21MEAN O22MEAN\r\n";
    text.reserve(static_cast<std::size_t>(n) * 95 + 64);
    char line[128];
    for (long i = 0; i < n; ++i) {
        const double turn = 0.4 * static_cast<double>(i / per_interval);
        const double u = i == missing ? -99.0 : 5.0 * std::cos(turn) + 0.01 * static_cast<double>(i % 7);
        const double v = 5.0 * std::sin(turn);
        std::snprintf(line, sizeof line, "%12.8f %10.6f %10.6f %10.6f %11.5f %11.5f %11.5f %11.5f\r\n",
                      10.0 + static_cast<double>(i) / (3600.0 * rate_hz), u, v, 0.05 * u + 0.02 * v, 250.0, 240.0,
                      250.0, 240.0);
        text += line;
    }
    folder.write("clean.dat", text);
}

// A folder of links to the chain's programs, as PATH for the batch.
std::string chain_on_path(const RunFolder& folder) {
    const std::string bin = folder.root() + "/bin";
    if (mkdir(bin.c_str(), 0755) != 0) throw std::runtime_error("mkdir " + bin);
    for (const char* program : {TAVRIN_PATH, SCRUBBER_PATH, FLUX_CHECK_PATH, FLUX_REPORT_PATH}) {
        const std::string name = std::string(program).substr(std::string(program).find_last_of('/') + 1);
        if (symlink(program, (bin + "/" + name).c_str()) != 0) throw std::runtime_error("symlink " + name);
    }
    return "PATH=" + bin + ":/usr/bin:/bin";
}

// A sparse file of 512 MB with no line end: a program that holds it, or a
// line of it, whole outgrows a memory limit of 128 MB.
void lay_out_endless_file(const RunFolder& folder, const std::string& name) {
    if (truncate(folder.write(name, "").c_str(), 512L << 20) != 0) throw std::runtime_error("truncate");
}

std::vector<Cause> cause_table() {
    std::vector<Cause> table;
    for (const char* program : {"TAVRIN", "scrubber", "flux_report"}) add_configuration_causes(table, program);

    // ---- TAVRIN
    table.push_back(made("TAVRIN", 0, "series_of_whole_intervals", "",
                     [](RunSetup& s) { lay_out_run(s.folder, 3 * INTERVAL_SAMPLES + 100); }));
    table.push_back(made("TAVRIN", 0, "interval_of_1000000_samples", "",
                     [](RunSetup& s) { lay_out_run(s.folder, 1000, {{"interval_seconds", "15625"}}); }));
    table.push_back(made("TAVRIN", 3, "velocities_whose_squares_overflow",
                     "\nrun-time error M6201: MATH\n- sqrt: DOMAIN error\n", [](RunSetup& s) {
                         s.folder.write(CONFIGURATION,
                                        configuration({{"sample_rate_hz", "2.0"}, {"interval_seconds", "1"}}));
                         s.folder.write("series.dat", "TIME X Y Z\r\n10.0 1e306 1.5 0.1 0.1 250 250 1\r\n"
                                                      "10.1 1e306 1.5 0.1 0.1 250 250 1\r\n");
                     }));
    table.push_back(made("TAVRIN", 38, "file_size_limit", "TAVRIN: severe (38): error during write, unit 9, file ",
                     [](RunSetup& s) {
                         lay_out_run(s.folder, 3 * INTERVAL_SAMPLES);
                         // Below the 165 bytes of the results heading; the limit holds for the
                         // failure line too, so its path is not compared.
                         s.options.file_size_limit = 150;
                     }));
    table.push_back(made("TAVRIN", 41, "memory_limit", "TAVRIN: severe (41): insufficient virtual memory\n",
                     [](RunSetup& s) {
                         lay_out_run(s.folder, 1000, {{"interval_seconds", "15000"}});
                         s.options.address_space_limit = 96L << 20;
                     }));
    table.push_back(made("TAVRIN", 78, "interval_of_1000064_samples",
                     "TAVRIN: severe (78): invalid configuration, unit 2030, file @: interval of 15626 s at 64 Hz "
                     "gives 1000064 samples, outside 2 .. 1000000\n",
                     [](RunSetup& s) { lay_out_run(s.folder, 1000, {{"interval_seconds", "15626"}}); }));

    // ---- scrubber
    table.push_back(made("scrubber", 0, "series_cleaned", "", [](RunSetup& s) { lay_out_run(s.folder, 500); }));
    // Samples lie 1/230400 h apart from 10 h on: only the second is inside the span.
    table.push_back(made("scrubber", 0, "span_of_one_sample", "", [](RunSetup& s) {
                         lay_out_run(s.folder, 500,
                                     {{"span_start_hours", "10.000002"}, {"span_end_hours", "10.000006"}});
                     }));
    table.push_back(made("scrubber", 38, "file_size_limit",
                     "scrubber: severe (38): error during write, unit 5, file ", [](RunSetup& s) {
                         lay_out_run(s.folder, 500);
                         s.options.file_size_limit = 1000;
                     }));
    table.push_back(made("scrubber", 41, "memory_limit", "scrubber: severe (41): insufficient virtual memory\n",
                     [](RunSetup& s) {
                         lay_out_run(s.folder, 500);
                         s.options.address_space_limit = 256L << 20;  // the whole-series columns need about 450 MB
                     }));
    table.push_back(made("scrubber", 78, "sample_rate_0",
                     "scrubber: severe (78): invalid configuration, unit 2030, file @: sample rate 0 / 1 = 0 samples "
                     "per second, below 1\n",
                     [](RunSetup& s) { lay_out_run(s.folder, 500, {{"sample_rate_numerator", "0"}}); }));
    table.push_back(made("scrubber", 164, "sample_rate_divisor_0",
                     "scrubber: severe (164): Program Exception - integer divide by zero\n",
                     [](RunSetup& s) { lay_out_run(s.folder, 500, {{"sample_rate_divisor", "0"}}); }));

    // ---- flux_report
    table.push_back(made("flux_report", 0, "finished_run", "", [](RunSetup& s) { lay_out_finished_run(s.folder); }));
    table.push_back(made("flux_report", 1, "no_run_files", "flux_report: @results.dat: cannot be opened",
                     [](RunSetup& s) { s.folder.write(CONFIGURATION, configuration()); }));
    table.push_back(made("flux_report", 2, "report_name_taken_by_a_folder", "flux_report: cannot write the report",
                     [](RunSetup& s) {
                         lay_out_finished_run(s.folder);
                         if (mkdir(s.folder.path("flux_report.html").c_str(), 0755) != 0)
                             throw std::runtime_error("mkdir");
                         s.folder.write("flux_report.html/kept", "");
                     }));
    // A record with no line end is held whole while it grows: a sparse
    // cumulative file of 512 MB without one outgrows the limit.
    table.push_back(made("flux_report", 41, "endless_record_under_a_memory_limit",
                     "flux_report: severe (41): insufficient virtual memory\n", [](RunSetup& s) {
                         s.folder.write(CONFIGURATION, configuration());
                         if (truncate(s.folder.write("cumflux.out", "").c_str(), 512L << 20) != 0)
                             throw std::runtime_error("truncate");
                         s.options.address_space_limit = 128L << 20;
                     }));

    // ---- flux_check: what it finds is a status of 0, 1 or 2 and a report;
    // only what ends any program ends it otherwise.
    const auto sound = lay_out_sound_deployment;
    table.push_back(made("flux_check", 0, "sound_deployment", "", [sound](RunSetup& s) {
                         sound(s.folder, {{"flux_input_file_name", "clean.dat"}});
                     }));
    table.push_back(made("flux_check", 1, "rates_that_disagree", "", [sound](RunSetup& s) {
                         sound(s.folder, {{"flux_input_file_name", "clean.dat"}, {"sample_rate_hz", "32.0"}});
                     }));
    table.push_back(made("flux_check", 2, "configuration_missing", "", [](RunSetup&) {}));
    table.push_back(unmade("flux_check", 9, "series_made_unreadable_meanwhile",
                           "the series must lose its permission between the check's look at it and its open; "
                           "a series unreadable from the start is a finding (status 2)"));
    table.push_back(unmade("flux_check", 29, "series_removed_meanwhile",
                           "the series must vanish between the check's look at it and its open; a series missing "
                           "from the start is a finding (status 2)"));
    table.push_back(unmade("flux_check", 30, "series_unopenable_meanwhile",
                           "the open must fail for another reason between the check's look and its open"));
    table.push_back(made("flux_check", 39, "series_unreadable_midway",
                         "flux_check: severe (39): error during read, unit 8, file @raw.dat\n", [](RunSetup& s) {
                             lay_out_run(s.folder, 3 * INTERVAL_SAMPLES + 100);
                             s.options.environment = {std::string("LD_PRELOAD=") + READ_FAULT_SHIM,
                                                      "READ_FAULT_NAME=/raw.dat", "READ_FAULT_AFTER=20000"};
                         }));
    table.push_back(made("flux_check", 41, "series_room_under_a_memory_limit",
                         "flux_check: severe (41): insufficient virtual memory\n", [](RunSetup& s) {
                             lay_out_run(s.folder, 3 * INTERVAL_SAMPLES + 100);
                             s.options.address_space_limit = 128L << 20;
                         }));
    table.push_back(made("flux_check", 200, "terminated_while_reading",
                         "flux_check: error (200): program aborting due to menu-CLOSE event\n", [](RunSetup& s) {
                             if (mkfifo(s.folder.path(CONFIGURATION).c_str(), 0644) != 0)
                                 throw std::runtime_error("mkfifo");
                             s.interrupt_at_configuration = true;
                         }));

    // ---- flux_rotate: reads the configuration and the series as TAVRIN does.
    const std::vector<std::string> rotated = {"rotated.dat"};
    add_configuration_causes(table, "flux_rotate", rotated);
    table.push_back(made("flux_rotate", 0, "planar_fit", "",
                         [](RunSetup& s) { lay_out_cleaned_run(s.folder, 5 * INTERVAL_SAMPLES + 10, RATE, 10); },
                         rotated));
    table.push_back(made("flux_rotate", 1, "sample_left_unfilled", "", [](RunSetup& s) {
                             lay_out_cleaned_run(s.folder, 5 * INTERVAL_SAMPLES + 10, RATE, 10, 100);
                         }, rotated));
    table.push_back(made("flux_rotate", 2, "no_output_name", "flux_rotate: no output name given",
                         [](RunSetup& s) { lay_out_cleaned_run(s.folder, 5 * INTERVAL_SAMPLES + 10, RATE, 10); }));
    table.push_back(made("flux_rotate", 2, "raw_series_for_the_cleaned",
                         "flux_rotate: @series.dat line 2: ", [](RunSetup& s) { lay_out_run(s.folder, 2000); },
                         rotated));
    table.push_back(made("flux_rotate", 38, "file_size_limit",
                         "flux_rotate: severe (38): error during write, unit 9, file @rotated.dat\n",
                         [](RunSetup& s) {
                             lay_out_cleaned_run(s.folder, 5 * INTERVAL_SAMPLES + 10, RATE, 10);
                             s.options.file_size_limit = 1000;
                         }, rotated));
    // Intervals of 2 samples: the tables of 50000 intervals outgrow the limit.
    table.push_back(made("flux_rotate", 41, "many_intervals_under_a_memory_limit",
                         "flux_rotate: severe (41): insufficient virtual memory\n", [](RunSetup& s) {
                             lay_out_cleaned_run(s.folder, 100000, 2, 1);
                             s.options.address_space_limit = 16L << 20;
                         }, rotated));
    table.push_back(made("flux_rotate", 78, "output_names_the_cleaned_series",
                         "flux_rotate: severe (78): invalid configuration, unit 2030, file @: rotated series "
                         "(argument) \"clean.dat\" names the same file as cleaned series (record 19)",
                         [](RunSetup& s) { lay_out_cleaned_run(s.folder, 5 * INTERVAL_SAMPLES + 10, RATE, 10); },
                         {"clean.dat"}));

    // ---- flux_batch: what a folder's programs end with is its status 0, 1
    // or 2; the run folder is the one deployment, the chain found on PATH.
    const std::vector<std::string> here = {"."};
    const auto deployment = [](RunSetup& s, const ConfigurationValues& changed) {
        lay_out_sound_deployment(s.folder, changed);
        s.options.environment = {chain_on_path(s.folder)};
    };
    table.push_back(made("flux_batch", 0, "sound_deployment", "", [deployment](RunSetup& s) {
                             deployment(s, {{"flux_input_file_name", "clean.dat"}});
                         }, here));
    table.push_back(made("flux_batch", 1, "check_warns", "", [deployment](RunSetup& s) {
                             deployment(s, {{"flux_input_file_name", "clean.dat"}, {"sample_rate_hz", "32.0"}});
                         }, here));
    table.push_back(made("flux_batch", 2, "no_folder_given", "flux_batch: no deployment folder given",
                         [](RunSetup&) {}));
    table.push_back(made("flux_batch", 2, "folder_without_configuration", "", [](RunSetup& s) {
                             s.options.environment = {chain_on_path(s.folder)};
                         }, here));
    // With no worker thread the batch runs the folders itself.
    table.push_back(made("flux_batch", 2, "folder_without_configuration_threads_refused", "", [](RunSetup& s) {
                             s.options.environment = {chain_on_path(s.folder),
                                                      std::string("LD_PRELOAD=") + THREAD_REFUSAL_SHIM};
                         }, here));
    table.push_back(made("flux_batch", 41, "endless_configuration_under_a_memory_limit",
                         "flux_batch: severe (41): insufficient virtual memory\n", [](RunSetup& s) {
                             lay_out_endless_file(s.folder, CONFIGURATION);
                             s.options.environment = {chain_on_path(s.folder)};
                             s.options.address_space_limit = 128L << 20;
                         }, here));
    table.push_back(made("flux_batch", 200, "terminated_while_reading",
                         "flux_batch: error (200): program aborting due to menu-CLOSE event\n", [](RunSetup& s) {
                             if (mkfifo(s.folder.path(CONFIGURATION).c_str(), 0644) != 0)
                                 throw std::runtime_error("mkfifo");
                             s.options.environment = {chain_on_path(s.folder)};
                             s.interrupt_at_configuration = true;
                         }, here));

    // ---- flux_split: the configuration is read only for the interval.
    add_configuration_causes(table, "flux_split", {"raw.dat"});
    const std::vector<std::string> cut = {"--samples", "1280", "--interval-samples", "640", "raw.dat"};
    table.push_back(made("flux_split", 0, "series_cut", "", [](RunSetup& s) { lay_out_run(s.folder, 3000); }, cut));
    table.push_back(made("flux_split", 0, "parts_joined", "", [](RunSetup& s) {
                             reliability::write_series(s.folder.path("a.dat"), 700, RATE);
                             reliability::write_series(s.folder.path("b.dat"), 300, RATE);
                         }, {"--join", "joined.dat", "a.dat", "b.dat"}));
    table.push_back(made("flux_split", 2, "no_series_given", "flux_split: no series given", [](RunSetup&) {}));
    table.push_back(made("flux_split", 2, "part_name_taken", "flux_split: raw_002.dat is there already",
                         [](RunSetup& s) {
                             lay_out_run(s.folder, 3000);
                             s.folder.write("raw_002.dat", "kept");
                         }, cut));
    table.push_back(made("flux_split", 41, "endless_line_under_a_memory_limit",
                         "flux_split: severe (41): insufficient virtual memory\n", [](RunSetup& s) {
                             lay_out_endless_file(s.folder, "raw.dat");
                             s.options.address_space_limit = 128L << 20;
                         }, cut));
    return table;
}

const std::vector<Cause>& causes() {
    static const std::vector<Cause> table = cause_table();
    return table;
}

// The statuses of a page's EXIT STATUS list: the numbers on the ".B" line
// after each ".TP" of the section (".B 9, 24, 29" names three).
std::set<int> documented_statuses(const std::string& page) {
    std::set<int> statuses;
    std::istringstream lines(page);
    std::string line;
    bool in_section = false, after_tag = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(".SH", 0) == 0) {
            in_section = line == ".SH EXIT STATUS" || line == ".SH \"EXIT STATUS\"";
            continue;
        }
        if (!in_section) continue;
        if (line == ".TP") {
            after_tag = true;
            continue;
        }
        if (after_tag && line.rfind(".B ", 0) == 0) {
            std::istringstream numbers(line.substr(3));
            std::string item;
            while (std::getline(numbers, item, ',')) statuses.insert(std::stoi(item));
        }
        after_tag = false;
    }
    return statuses;
}

std::string with_run_paths(std::string text, const RunFolder& folder) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
        // "@" alone names the configuration; "@name" a file of the run folder.
        const bool alone = at + 1 >= text.size() || text[at + 1] == ':' || text[at + 1] == '\n';
        text.replace(at, 1, alone ? folder.path(CONFIGURATION) : folder.dir() + "/");
    }
    return text;
}

ProgramRun run_cause(const Cause& cause, RunSetup& setup) {
    const std::string program = program_path(cause.program);
    const std::string dir = setup.folder.dir();
    if (!setup.interrupt_at_configuration) return test_support::run_program(program, dir, setup.options);
    test_support::Running run = test_support::start_program(program, dir, setup.options);
    // A writer may open the FIFO without waiting once the program has it open
    // for reading, past the point where it takes console events.
    const std::string fifo = setup.folder.path(CONFIGURATION);
    int writer = -1;
    test_support::wait_until(
        [&] { return (writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
        std::chrono::seconds(20));
    if (writer >= 0) kill(run.pid, SIGTERM);  // otherwise the run's bound ends it and the status tells
    ProgramRun f = test_support::finish_program(run);
    if (writer >= 0) close(writer);
    return f;
}

class DocumentedStatus : public ::testing::TestWithParam<Cause> {};

TEST_P(DocumentedStatus, CauseEndsTheRunWithIt) {
    const Cause& cause = GetParam();
    RunFolder folder;
    RunSetup setup{folder, {}, false, {}};
    setup.options.capture_dir = folder.root();
    setup.options.arguments = cause.arguments;
    cause.lay_out(setup);
    if (!setup.skip.empty()) GTEST_SKIP() << setup.skip;
    const ProgramRun f = run_cause(cause, setup);
    EXPECT_EQ(f.signal, 0);
    EXPECT_EQ(f.status, cause.status) << f.err << f.out;
    const std::string start = with_run_paths(cause.stderr_start, folder);
    if (start.empty())
        EXPECT_EQ(f.err, "");
    else
        EXPECT_EQ(f.err.substr(0, start.size()), start);
}

std::vector<Cause> makeable_causes() {
    std::vector<Cause> makeable;
    for (const Cause& c : causes())
        if (c.lay_out) makeable.push_back(c);
    return makeable;
}

INSTANTIATE_TEST_SUITE_P(Manual, DocumentedStatus, ::testing::ValuesIn(makeable_causes()),
                         [](const ::testing::TestParamInfo<Cause>& info) {
                             return info.param.program + "_" + std::to_string(info.param.status) + "_" +
                                    info.param.name;
                         });

class ManualPage : public ::testing::TestWithParam<std::string> {};

TEST_P(ManualPage, ListsEveryStatusOfTheProgramAndNoOther) {
    const std::string program = GetParam();
    const std::string page = test_support::read_file(std::string(MANUAL_DIR) + "/" + program + ".1");
    ASSERT_FALSE(page.empty()) << "no manual page for " << program;
    const std::set<int> documented = documented_statuses(page);
    ASSERT_FALSE(documented.empty()) << "no EXIT STATUS list";
    std::set<int> known;
    for (const Cause& c : causes()) {
        if (c.program != program) continue;
        known.insert(c.status);
        EXPECT_TRUE(c.lay_out || !c.unreachable.empty()) << c.status << " has neither a cause nor a reason";
        EXPECT_EQ(documented.count(c.status), 1u) << program << " ends with " << c.status << " (" << c.name
                                                   << ") but its page does not list it";
    }
    for (int status : documented)
        EXPECT_EQ(known.count(status), 1u) << "the page lists " << status
                                            << ", which no cause in the table makes and no reason explains";
}

INSTANTIATE_TEST_SUITE_P(Manual, ManualPage, ::testing::Values("TAVRIN", "scrubber", "flux_report", "flux_check",
                                                                 "flux_rotate", "flux_batch", "flux_split"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
