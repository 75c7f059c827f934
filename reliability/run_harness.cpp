/*
 * Starts programs under test in a child process with a chosen folder, environment, arguments,
 * standard streams and resource limits, and collects how they end; it also builds configurations
 * and input series. Each Running from start_run must later go to finish_run, which reaps the
 * child, reads and deletes the captured .stdout and .stderr, and removes any program copy;
 * run_program does both in turn. When the tests run as root and as_unprivileged is set, the child
 * becomes user nobody and executes a copy kept in a temporary folder others may enter.
 * unprivileged_obstacle checks beforehand whether nobody can reach that copy and the run folder.
 */
#include "run_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "configuration_text.h"
#include "file_text.h"
#include "run_folder.h"

namespace reliability {

namespace {

constexpr uid_t NOBODY = 65534;

// Leaves root's rights, supplementary groups included; false when it cannot.
bool become_nobody() { return setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0; }

// Before the redirections this message reaches the test's own standard error; after them it lands
// in the capture file, so finish_run reports it in Finished::err.
[[noreturn]] void child_fail(const char* what) {
    std::fprintf(stderr, "harness child: %s: %s\n", what, std::strerror(errno));
    _exit(125);
}

// Outside root nothing is dropped, so as_unprivileged has no effect and the original program path
// is run.
bool drops_rights(const RunOptions& options) { return options.as_unprivileged && geteuid() == 0; }

// A new folder everyone may enter: the checkout may sit where nobody cannot
// (root's home folder), so a run that drops its rights starts from a copy.
std::string open_temp_folder() {
    const std::string folder = make_temp_dir();
    // make_temp_dir's folder is widened to 0755 so nobody can enter it and execute the copy
    // inside.
    if (chmod(folder.c_str(), 0755) != 0) throw std::runtime_error("chmod " + folder);
    return folder;
}

// Copies program into folder under its own name, executable by everyone; returns the copy's path.
std::string copy_program(const std::string& program, const std::string& folder) {
    const std::size_t slash = program.find_last_of('/');
    // For example, "/build/bin/TAVRIN" gives folder + "/TAVRIN"; a path without a slash is used
    // whole as the name.
    const std::string copy = folder + "/" + (slash == std::string::npos ? program : program.substr(slash + 1));
    write_file(copy, read_file(program));
    if (chmod(copy.c_str(), 0755) != 0) throw std::runtime_error("chmod " + copy);
    return copy;
}

}  // namespace

Running start_run(const std::string& given_program, const std::string& dir, const RunOptions& options) {
    Running run;
    std::string program = given_program;
    if (drops_rights(options)) {
        run.program_copy_dir = open_temp_folder();
        program = copy_program(given_program, run.program_copy_dir);
    }
    int in_pipe[2] = {-1, -1};
    // The pipe exists only for keep_stdin_open; the parent keeps the write end as
    // Running::stdin_fd.
    if (options.keep_stdin_open && pipe(in_pipe) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> env_text = {"PATH=/usr/bin:/bin"};
    for (const auto& e : options.environment) {
        // rfind at position 0 is a prefix test: a "PATH=" entry overwrites the default in front,
        // and if several are given the last one wins.
        if (e.rfind("PATH=", 0) == 0) env_text.front() = e;
        else env_text.push_back(e);
    }
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Built before the fork: the child only execs.
    std::vector<std::string> argument_text = {program};
    argument_text.insert(argument_text.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (auto& a : argument_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Captures default to the run folder; the sweep test points them at the folder's root so the
    // program's own folder holds only its outputs.
    const std::string capture = options.capture_dir.empty() ? dir : options.capture_dir;
    const std::string out_path = capture + "/.stdout", err_path = capture + "/.stderr";

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // The child leads a process group of its own.
        setpgid(0, 0);
        if (chdir(dir.c_str()) != 0) child_fail("chdir");
        int in = options.keep_stdin_open ? in_pipe[0] : open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || out < 0 || err < 0) child_fail("standard streams");
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The broken pipe replaces descriptor 1 after the capture file was put there, so nothing
        // is captured from standard output in this case.
        if (options.stdout_broken_pipe) {
            int p[2];
            if (pipe(p) != 0) child_fail("pipe");
            dup2(p[1], 1);
            close(p[0]);  // no reader: every write gets a broken pipe
        }
        // Only the three standard streams reach the program.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        // Closing comes after the dup2 calls, so descriptor 0 (and 1 and 2) end up genuinely
        // closed rather than pointing at /dev/null or a capture file.
        if (options.stdin_closed || options.standard_streams_closed) close(0);
        if (options.standard_streams_closed) {
            close(1);
            close(2);
        }
        // The capture files were opened while still root, so the program can write them even after
        // dropping to nobody.
        if (drops_rights(options)) {
            if (!become_nobody()) child_fail("setuid");
        }
        if (options.file_size_limit >= 0) {
            rlimit r{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
            // SIGXFSZ keeps its default action, as under a shell's ulimit.
            if (setrlimit(RLIMIT_FSIZE, &r) != 0) child_fail("RLIMIT_FSIZE");
        }
        if (options.memory_limit >= 0) {
            rlimit r{static_cast<rlim_t>(options.memory_limit), static_cast<rlim_t>(options.memory_limit)};
            // Soft and hard limits are set equal, so the program cannot raise its own
            // address-space limit.
            if (setrlimit(RLIMIT_AS, &r) != 0) child_fail("RLIMIT_AS");
        }
        if (options.open_files_limit >= 0) {
            rlimit r{static_cast<rlim_t>(options.open_files_limit), static_cast<rlim_t>(options.open_files_limit)};
            if (setrlimit(RLIMIT_NOFILE, &r) != 0) child_fail("RLIMIT_NOFILE");
        }
        execve(program.c_str(), argv.data(), envp.data());
        child_fail("execve");
    }
    run.pid = pid;
    run.capture_dir = capture;
    // The parent closes its read end so that, once the test closes stdin_fd, the program sees end
    // of input.
    if (options.keep_stdin_open) {
        close(in_pipe[0]);
        run.stdin_fd = in_pipe[1];
    }
    return run;
}

Finished finish_run(Running& run, std::chrono::seconds bound) {
    Finished f;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Polls every 2 ms without blocking; past the bound the child is killed with SIGKILL and then
    // reaped, and the note about the bound comes before the captured standard error.
    for (;;) {
        pid_t r = waitpid(run.pid, &status, WNOHANG);
        if (r == run.pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &status, 0);
            f.err = "harness: the program did not end within the bound";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (run.stdin_fd >= 0) close(run.stdin_fd);
    run.stdin_fd = -1;
    // A run ended by a signal leaves exit_status at -1 and sets signal instead.
    if (WIFEXITED(status)) f.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) f.signal = WTERMSIG(status);
    f.out = read_file(run.capture_dir + "/.stdout");
    f.err += read_file(run.capture_dir + "/.stderr");
    // The capture files are deleted so that later checks of the folder see only what the program
    // wrote.
    unlink((run.capture_dir + "/.stdout").c_str());
    unlink((run.capture_dir + "/.stderr").c_str());
    if (!run.program_copy_dir.empty()) remove_tree(run.program_copy_dir);
    run.program_copy_dir.clear();
    return f;
}

Finished run_program(const std::string& program, const std::string& dir, const RunOptions& options) {
    Running r = start_run(program, dir, options);
    return finish_run(r);
}

std::string unprivileged_obstacle(const std::string& dir) {
    if (geteuid() != 0) return "";
    const std::string folder = open_temp_folder();
    // The parent of dir: "/tmp/x" gives "/tmp"; "/x" gives "/" because max lifts position 0 to
    // length 1; a dir with no slash gives npos and is kept whole.
    const std::string parent = dir.substr(0, std::max<std::size_t>(dir.find_last_of('/'), 1));
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    // The child's exit code tells the parent what failed: 1 means it could not become nobody, 2
    // means the temporary folder is unreachable, 3 means the parent of dir is unreachable.
    if (pid == 0) {
        if (!become_nobody()) _exit(1);
        // After setuid the real user is nobody, so access checks the rights nobody itself would
        // have.
        if (access(folder.c_str(), X_OK) != 0) _exit(2);
        _exit(access(parent.c_str(), X_OK) != 0 ? 3 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    remove_tree(folder);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0) return "";
    if (code == 1) return "cannot become user nobody";
    return "user nobody cannot reach " + (code == 2 ? folder : dir) + ": a folder above it is closed to others";
}

std::string make_temp_dir() { return test_support::make_temp_folder(); }

void remove_tree(const std::string& path) { test_support::remove_tree(path); }

std::string read_file(const std::string& path) { return test_support::read_file(path); }

void write_file(const std::string& path, const std::string& text) { test_support::write_file(path, text); }

bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

namespace {

// The values shared by both configurations; flux_configuration appends its flux records after
// these.
test_support::ConfigurationValues despiking_values(const std::string& raw, const std::string& cleaned, int rate_hz) {
    return {{"input_file_name", raw},        {"sample_rate_numerator", std::to_string(rate_hz)},
            {"sample_rate_divisor", "1"},    {"unused_fields[0]", "0"},
            {"unused_fields[1]", "0"},       {"unused_fields[2]", "0"},
            {"unused_fields[3]", "0"},       {"unused_fields[4]", "0"},
            {"unused_fields[5]", "0"},       {"unused_fields[6]", "0"},
            {"output_file_name", cleaned},   {"span_start_hours", "0.0"},
            {"span_end_hours", "0.0"},       {"mean_window_seconds", "10"},
            {"oxygen_sd_factor", "3"},       {"acceleration_limit", "5.0"},
            {"iteration_count", "1"},        {"max_gap_seconds", "1.0"}};
}

}  // namespace

std::string flux_configuration(const std::string& series, const std::string& results, int rate_hz,
                               int interval_seconds, int window_seconds) {
    test_support::ConfigurationValues values = despiking_values("raw.dat", "clean.dat", rate_hz);
    values.insert(values.end(), {{"flux_input_file_name", series},
                                 {"results_file_name", results},
                                 {"sample_rate_hz", std::to_string(rate_hz) + ".0"},
                                 {"flux_start_time_hours", "0"},
                                 {"flux_end_time_hours", "0"},
                                 {"interval_seconds", std::to_string(interval_seconds)},
                                 {"oxygen_select", "1"},
                                 {"vertical_select", "0"},
                                 {"running_window_seconds", std::to_string(window_seconds)}});
    return test_support::configuration_text(values, 40);
}

std::string scrubber_configuration(const std::string& raw, const std::string& cleaned, int rate_hz) {
    return test_support::configuration_text(despiking_values(raw, cleaned, rate_hz), 27);
}

void write_series(const std::string& path, long n, int rate_hz) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    // A 1 MB buffer keeps the many small fprintf calls from each becoming a write.
    std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
    std::fputs("TIME X Y Z O21 O22 O21MEAN O22MEAN\r\n", f);
    // Small deterministic wobbles; integer arithmetic keeps generation fast.
    unsigned state = 12345;
    for (long i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        const int a = static_cast<int>((state >> 8) % 2000) - 1000;
        const int b = static_cast<int>((state >> 16) % 600) - 300;
        // Time in millionths of an hour starting at 10 hours and computed from i each time, so
        // rounding does not accumulate; at 16 Hz, sample 1 gives 10.000017 and sample 2 gives
        // 10.000034.
        const long micro_hours = 10000000L + i * 1000000L / (3600L * rate_hz);
        std::fprintf(f, "%ld.%06ld %d.%03d 1.5 %d.%02d 0.1 %d.%d 250.0 240.0\r\n", micro_hours / 1000000L,
                     micro_hours % 1000000L, a / 1000, std::abs(a % 1000), b / 100, std::abs(b % 100),
                     200 + (a & 31), std::abs(b) % 10);
    }
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
}

std::string cached_series(long n, int rate_hz) {
    // The result is ignored: an existing cache folder is the usual case.
    mkdir(LARGE_INPUT_CACHE, 0755);
    const std::string path = std::string(LARGE_INPUT_CACHE) + "/series8_" + std::to_string(n) + "_" +
                             std::to_string(rate_hz) + ".dat";
    struct stat st {};
    // The .done marker is written only after the rename, so its presence means the whole file is
    // in place.
    if (stat((path + ".done").c_str(), &st) != 0) {
        // Tests run in parallel may both generate it: each writes its own
        // file and renames it into place whole, so no run reads a half file.
        const std::string tmp = path + ".tmp." + std::to_string(getpid());
        write_series(tmp, n, rate_hz);
        if (rename(tmp.c_str(), path.c_str()) != 0) throw std::runtime_error("rename");
        write_file(path + ".done", "");
    }
    return path;
}

bool whole_records(const std::string& text, std::vector<std::string>* records) {
    // Empty text counts as whole and yields no records; otherwise the text must end in CR LF.
    if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)) return false;
    if (records) {
        records->clear();
        std::size_t at = 0;
        while (at < text.size()) {
            // Because the text ends in CR LF, find always succeeds here; for example "a\r\nb\r\n"
            // yields "a" and "b".
            std::size_t end = text.find("\r\n", at);
            records->push_back(text.substr(at, end - at));
            at = end + 2;
        }
    }
    return true;
}

}  // namespace reliability
