/*
 * Starts a program in a child process with prepared standard streams, environment, limits and
 * optionally user nobody, then collects how it ended and its captured console. start_program does
 * all allocation and file setup before fork, so the child only redirects descriptors, changes
 * folder, drops rights, sets limits and calls execve. The returned Running owns the child, the
 * input feeder, and the folders made for the run; finish_program polls until exit or deadline,
 * decodes the status, reads the captures and releases the rest. A Running destroyed unfinished
 * kills and reaps the process group instead.
 */
#include "program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "file_text.h"

extern char** environ;

namespace test_support {

namespace {

// Used as both the user id and the group id when rights are dropped.
constexpr uid_t NOBODY = 65534;

// Leaves root's rights, supplementary groups included; false when it cannot.
bool become_nobody() { return setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0; }

// Rights drop only when asked for and the effective user is root; otherwise the program runs as
// the test does, from its own path.
bool drops_rights(const RunOptions& options) { return options.as_unprivileged && geteuid() == 0; }

// In the child, before exec: says why on standard error (when there is one) and ends.
[[noreturn]] void child_fail(const char* what) {
    // Saved first, since strerror and write may change errno.
    const int error = errno;
    const char* why = std::strerror(error);
    const char* parts[] = {"program run: ", what, ": ", why, "\n"};
    for (const char* p : parts)
        if (write(2, p, std::strlen(p)) < 0) break;
    // Exit status 125 reports a setup failure before exec; _exit skips atexit handlers and stdio
    // buffers the child inherited through fork.
    _exit(125);
}

void set_limit(int resource, long value, const char* name) {
    // A negative value, the default -1, leaves the limit as inherited.
    if (value < 0) return;
    // Soft and hard limits are equal, so the program cannot raise the soft limit again.
    const rlimit r{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    if (setrlimit(resource, &r) != 0) child_fail(name);
}

// A new folder everyone may enter: the checkout may sit where nobody cannot
// (root's home folder), so a run that drops its rights starts from a copy.
std::string open_temp_folder() {
    const std::string folder = make_temp_folder();
    // mkdtemp creates the folder with mode 0700; 0755 lets user nobody enter it.
    if (chmod(folder.c_str(), 0755) != 0) throw std::runtime_error("chmod " + folder);
    return folder;
}

// Copies program into folder under its own name, executable by everyone; returns the copy's path.
std::string copy_program(const std::string& program, const std::string& folder) {
    const std::size_t slash = program.find_last_of('/');
    // "/build/bin/tavrin" becomes folder + "/tavrin"; a name without a slash is used whole.
    const std::string copy = folder + "/" + (slash == std::string::npos ? program : program.substr(slash + 1));
    write_file(copy, read_file(program));
    if (chmod(copy.c_str(), 0755) != 0) throw std::runtime_error("chmod " + copy);
    return copy;
}

// The test's own environment with each given "NAME=value" set over it.
std::vector<std::string> environment_with(const std::vector<std::string>& given) {
    std::vector<std::string> all;
    for (char** e = environ; e && *e; ++e) all.emplace_back(*e);
    for (const std::string& entry : given) {
        // The name keeps its '=', so "PATH=x" replaces entries starting "PATH=" but not
        // "PATHS=...".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        // Earlier entries of that name are removed before the new one is appended, so of repeated
        // names the last one given wins.
        all.erase(std::remove_if(all.begin(), all.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
                  all.end());
        all.push_back(entry);
    }
    return all;
}

// The pointers point into texts, which must outlive their use and not grow; the final null ends
// the array as execve requires.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (std::string& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// Starts a process that copies the file into a new pipe; returns the pipe's
// read end and the feeder's id. The feeder ends when the file is copied or
// the reader goes away.
int start_feeder(const std::string& file, pid_t& feeder) {
    int p[2];
    if (pipe(p) != 0) throw std::runtime_error("pipe failed");
    feeder = fork();
    if (feeder < 0) throw std::runtime_error("fork failed");
    if (feeder == 0) {
        // With the default action, a write after the reader has gone ends the feeder even if the
        // test ignores SIGPIPE.
        signal(SIGPIPE, SIG_DFL);
        close(p[0]);
        const int from = open(file.c_str(), O_RDONLY);
        char buf[65536];
        ssize_t k;
        // A file that cannot be opened leaves the pipe empty, and the program sees end of input at
        // once.
        while (from >= 0 && (k = read(from, buf, sizeof buf)) > 0)
            for (ssize_t at = 0; at < k;) {
                const ssize_t w = write(p[1], buf + at, static_cast<std::size_t>(k - at));
                // Short writes are continued from where they stopped; a failed write means the
                // reader has gone.
                if (w <= 0) _exit(0);
                at += w;
            }
        _exit(0);
    }
    // Only the feeder holds the write end now, so the program sees end of file when the feeder
    // exits.
    close(p[1]);
    return p[0];
}

// Waits for pid until the deadline; kills its group then. Returns the raw
// wait status; `late` tells whether the deadline ended it.
int wait_for(pid_t pid, std::chrono::steady_clock::time_point deadline, bool& late) {
    int raw = 0;
    late = false;
    for (;;) {
        // WNOHANG lets the loop check the deadline about every half millisecond instead of
        // blocking.
        const pid_t r = waitpid(pid, &raw, WNOHANG);
        if (r == pid) return raw;
        if (r < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");  // never a made-up status
        if (std::chrono::steady_clock::now() > deadline) {
            late = true;
            // Both the group and the process itself are killed, which also reaches the child if
            // its group was never formed.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped, retrying when a signal interrupts the wait.
            while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
            }
            return raw;
        }
        usleep(500);
    }
}

void reap(pid_t pid) {
    int ignored = 0;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

// The new object starts with pid, stdin_fd and feeder_ at -1, so the release inside the assignment
// does nothing before taking other's run.
Running::Running(Running&& other) noexcept { *this = std::move(other); }

Running& Running::operator=(Running&& other) noexcept {
    if (this != &other) {
        // This object's own run is killed and cleaned up before it takes over the other one.
        release();
        pid = std::exchange(other.pid, -1);
        stdin_fd = std::exchange(other.stdin_fd, -1);
        feeder_ = std::exchange(other.feeder_, -1);
        capture_dir_ = std::exchange(other.capture_dir_, {});
        own_capture_dir_ = std::exchange(other.own_capture_dir_, false);
        program_copy_dir_ = std::exchange(other.program_copy_dir_, {});
        // other is left with -1 and empty paths, so its destructor touches nothing it handed over.
        deadline_ = other.deadline_;
    }
    return *this;
}

Running::~Running() { release(); }

// Readable while the program runs, because standard output goes straight into the capture file.
std::string Running::out_so_far() const { return read_file(capture_dir_ + "/stdout"); }

void Running::release() {
    // Processes are killed and reaped before the folders go, so nothing still writes into a folder
    // being removed.
    if (stdin_fd >= 0) close(stdin_fd);
    stdin_fd = -1;
    if (pid > 0) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        reap(pid);
    }
    pid = -1;
    if (feeder_ > 0) {
        kill(feeder_, SIGKILL);
        reap(feeder_);
    }
    feeder_ = -1;
    // A capture folder given in the options, such as a run folder's root, belongs to the caller
    // and stays.
    if (own_capture_dir_) remove_tree(capture_dir_);
    own_capture_dir_ = false;
    if (!program_copy_dir_.empty()) remove_tree(program_copy_dir_);
    program_copy_dir_.clear();
}

Running start_program(const std::string& given_program, const std::string& dir, const RunOptions& options) {
    Running run;
    // The bound counts from the start, so time the test spends between start and finish is part of
    // it.
    run.deadline_ = std::chrono::steady_clock::now() + options.bound;
    run.own_capture_dir_ = options.capture_dir.empty();
    run.capture_dir_ = run.own_capture_dir_ ? make_temp_folder() : options.capture_dir;
    std::string program = given_program;
    // The copy is made before the fork, while exceptions can still reach the test.
    if (drops_rights(options)) {
        run.program_copy_dir_ = open_temp_folder();
        program = copy_program(given_program, run.program_copy_dir_);
    }
    // Built before the fork: between fork and exec the child makes only system calls.
    std::vector<std::string> environment = environment_with(options.environment);
    std::vector<std::string> argument_text = {program};
    argument_text.insert(argument_text.end(), options.arguments.begin(), options.arguments.end());
    // Both arrays point into environment and argument_text, which the forked child keeps until
    // execve.
    const std::vector<char*> envp = pointers_to(environment), argv = pointers_to(argument_text);
    const std::string in_path = run.capture_dir_ + "/stdin", out_path = run.capture_dir_ + "/stdout",
                      err_path = run.capture_dir_ + "/stderr";

    int in_fd = -1;
    switch (options.input_from) {
        case StandardInput::file:
            // In the file case the child opens the file itself after the fork, so in_fd stays -1
            // here.
            write_file(in_path, options.input);
            break;
        case StandardInput::pipe:
            write_file(in_path, options.input);
            in_fd = start_feeder(in_path, run.feeder_);
            break;
        case StandardInput::held: {
            int p[2];
            if (pipe(p) != 0) throw std::runtime_error("pipe failed");
            in_fd = p[0];
            run.stdin_fd = p[1];
            // Other programs the test starts later do not inherit the write end, which would keep
            // this pipe from ever reaching end of file.
            fcntl(run.stdin_fd, F_SETFD, FD_CLOEXEC);
            // A few bytes fit the pipe whole, so they go before the program starts.
            const ssize_t size = static_cast<ssize_t>(options.input.size());
            // Nothing reads yet, so input larger than the pipe's capacity would block; a partial
            // write throws.
            if (size > 0 && write(run.stdin_fd, options.input.data(), options.input.size()) != size)
                throw std::runtime_error("standard input not written");
            break;
        }
        case StandardInput::closed:
            break;
    }

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The child becomes its own group leader; the parent does the same, so neither order of
        // the two calls matters.
        setpgid(0, 0);
        if (options.input_from == StandardInput::file) in_fd = open(in_path.c_str(), O_RDONLY);
        if (options.input_from != StandardInput::closed && (in_fd < 0 || dup2(in_fd, 0) < 0))
            child_fail("standard input");
        if (options.console != Console::closed) {
            int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err =
                options.console == Console::together ? out : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // No message is tried here, because standard error may not have been redirected yet.
            if (out < 0 || err < 0 || dup2(err, 2) < 0) _exit(125);
            if (options.console == Console::broken_pipe) {
                int p[2];
                if (pipe(p) != 0) child_fail("pipe");
                close(p[0]);  // no reader: every write gets a broken pipe
                // Standard error already points at its capture file; only standard output goes to
                // the pipe without a reader.
                out = p[1];
            }
            if (dup2(out, 1) < 0) child_fail("standard output");
        }
        // Only the standard streams reach the program.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        // Closed only after the loop, since descriptor 0 was never replaced and is still the
        // test's own.
        if (options.input_from == StandardInput::closed) close(0);
        if (options.console == Console::closed) {
            close(1);
            close(2);
        }
        if (chdir(dir.c_str()) != 0) child_fail("chdir");
        // Dropped after chdir and before the limits; an unprivileged process may still lower its
        // own limits.
        if (drops_rights(options) && !become_nobody()) child_fail("setuid");
        set_limit(RLIMIT_FSIZE, options.file_size_limit, "RLIMIT_FSIZE");
        set_limit(RLIMIT_AS, options.address_space_limit, "RLIMIT_AS");
        set_limit(RLIMIT_NOFILE, options.open_files_limit, "RLIMIT_NOFILE");
        // execve returns only on failure, which is reported below.
        execve(program.c_str(), argv.data(), envp.data());
        child_fail("execve");
    }
    setpgid(pid, pid);  // also here, so that the group exists before any kill(-pid)
    run.pid = pid;
    // The parent's copy of the read end would keep the pipe open to a writer that has gone; in the
    // file case in_fd is -1 here.
    if (options.input_from == StandardInput::pipe || options.input_from == StandardInput::held) close(in_fd);
    return run;
}

ProgramRun finish_program(Running& run) {
    ProgramRun r;
    bool late = false;
    const int raw = wait_for(run.pid, run.deadline_, late);
    // Cleared at once, so release never signals a reaped pid whose number may be reused.
    run.pid = -1;
    // The feeder ends when it has copied the file or the program has gone, so this wait ends too.
    if (run.feeder_ > 0) reap(run.feeder_);
    run.feeder_ = -1;
    // status stays -1 when a signal ended the program, and signal stays 0 when it exited.
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    // The bound message comes before whatever the program wrote on standard error.
    if (late) r.err = "program run: the program did not end within its bound\n";
    r.out = read_file(run.capture_dir_ + "/stdout");
    r.err += read_file(run.capture_dir_ + "/stderr");
    // The captures are read first, since release may remove their folder.
    run.release();
    return r;
}

ProgramRun run_program(const std::string& program, const std::string& dir, const RunOptions& options) {
    Running run = start_program(program, dir, options);
    return finish_program(run);
}

ProgramRun run_program(const std::string& program, const RunFolder& folder, RunOptions options) {
    // Captures go to the folder root beside run/, so they never appear among the program's own
    // files.
    if (options.capture_dir.empty()) options.capture_dir = folder.root();
    return run_program(program, folder.dir(), options);
}

std::string unprivileged_obstacle(const std::string& dir) {
    if (geteuid() != 0) return "";
    const std::string folder = open_temp_folder();
    // "/a/b/c" gives "/a/b"; "/a" gives "/", because the slash at index 0 is widened to length 1.
    const std::string parent = dir.substr(0, std::max<std::size_t>(dir.find_last_of('/'), 1));
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Each exit code names one obstacle: 1 cannot drop rights, 2 cannot enter the temporary
        // folder, 3 cannot enter the parent of dir.
        if (!become_nobody()) _exit(1);
        if (access(folder.c_str(), X_OK) != 0) _exit(2);
        _exit(access(parent.c_str(), X_OK) != 0 ? 3 : 0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    remove_tree(folder);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0) return "";
    if (code == 1) return "cannot become user nobody";
    return "user nobody cannot reach " + (code == 2 ? folder : dir) + ": a folder above it is closed to others";
}

// ready is checked before the deadline, so a condition met just at the bound still counts; checks
// come about every 2 ms.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        usleep(2000);
    }
    return true;
}

}  // namespace test_support
