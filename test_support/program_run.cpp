#include "program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include "file_text.h"

namespace test_support {

namespace {

// Starts a process that copies the file into a new pipe; returns the pipe's
// read end and the feeder's id. The feeder ends when the file is copied or
// the reader goes away.
int start_feeder(const std::string& file, pid_t& feeder) {
    int p[2];
    if (pipe(p) != 0) throw std::runtime_error("pipe failed");
    feeder = fork();
    if (feeder < 0) throw std::runtime_error("fork failed");
    if (feeder == 0) {
        signal(SIGPIPE, SIG_DFL);
        close(p[0]);
        const int from = open(file.c_str(), O_RDONLY);
        char buf[65536];
        ssize_t k;
        while (from >= 0 && (k = read(from, buf, sizeof buf)) > 0)
            for (ssize_t at = 0; at < k;) {
                const ssize_t w = write(p[1], buf + at, static_cast<std::size_t>(k - at));
                if (w <= 0) _exit(0);
                at += w;
            }
        _exit(0);
    }
    close(p[1]);
    return p[0];
}

}  // namespace

ProgramRun run_program(const std::string& program, const RunFolder& folder, const std::string& input,
                       StandardInput how) {
    const std::string in = folder.root() + "/stdin", out = folder.root() + "/stdout", err = folder.root() + "/stderr";
    write_file(in, input);
    pid_t feeder = -1;
    const int piped = how == StandardInput::pipe ? start_feeder(in, feeder) : -1;
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        const int fds[3] = {piped >= 0 ? piped : open(in.c_str(), O_RDONLY),
                            open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                            open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
        for (int k = 0; k < 3; ++k)
            if (fds[k] < 0 || dup2(fds[k], k) < 0) _exit(127);
        if (chdir(folder.dir().c_str()) != 0) _exit(127);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (piped >= 0) close(piped);
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0) {
    }
    if (feeder > 0) {
        int ignored = 0;
        while (waitpid(feeder, &ignored, 0) < 0) {
        }
    }
    ProgramRun r;
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

ConsoleRun run_with_arguments(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& folder, const std::string& input) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0) _exit(127);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        if (chdir(folder.c_str()) != 0) _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // A few bytes fit the pipe whole, so they go before the console is read.
    if (!input.empty() && write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw std::runtime_error("standard input not written");
    close(in[1]);
    ConsoleRun r;
    char buf[65536];
    ssize_t k;
    while ((k = read(out[0], buf, sizeof buf)) != 0)
        if (k > 0) r.console.append(buf, static_cast<std::size_t>(k));
    close(out[0]);
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0) {
    }
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    return r;
}

}  // namespace test_support
