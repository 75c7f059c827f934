// Runs a program the way a user does: in a working folder, with arguments
// and standard input, and collects how it ended and what it wrote on the
// console. Options give a fault case what it needs: extra environment,
// process limits, closed or broken standard streams, a run as an
// unprivileged user, or a run the test holds and interrupts.
// Example: run_program(SCRUBBER_PATH, folder, {.input = "\n"}) answers the
//   prompt with an empty line; .status is the exit status, .out and .err the
//   console.
// Example: RunOptions o; o.address_space_limit = 64L << 20;
//   run_program(TAVRIN_PATH, folder, o)  -- as under `ulimit -v 65536`
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "run_folder.h"

namespace test_support {

// How standard input reaches the program.
enum class StandardInput {
    file,    // `prog < file`: a file holding RunOptions::input
    pipe,    // `cat file | prog`: a pipe another process feeds with the input
    held,    // a pipe the test holds (Running::stdin_fd), fed with the input first
    closed,  // descriptor 0 closed
};

// Where standard output and error go.
enum class Console {
    apart,        // captured apart: ProgramRun::out and ProgramRun::err
    together,     // one capture in the order written, as a console shows it: ProgramRun::out
    broken_pipe,  // standard output a pipe nobody reads (`prog | head` once head has gone); error captured
    closed,       // descriptors 1 and 2 closed; nothing captured
};

struct RunOptions {
    std::vector<std::string> arguments{};  // after the program's own name
    std::string input{};                   // what standard input holds before its end
    StandardInput input_from = StandardInput::file;
    Console console = Console::apart;
    std::vector<std::string> environment{};  // "NAME=value" entries set over the test's own environment
    long address_space_limit = -1;           // RLIMIT_AS in bytes, when >= 0 (`ulimit -v`)
    long file_size_limit = -1;               // RLIMIT_FSIZE in bytes, when >= 0; SIGXFSZ keeps its default action
    long open_files_limit = -1;              // RLIMIT_NOFILE, when >= 0
    bool as_unprivileged = false;            // as user nobody when the tests run as root, from a copy of the program
    std::string capture_dir{};               // keeps the input file and the captures; default a folder of the run's own
    std::chrono::seconds bound{300};         // a run still going then is killed, and .err says so
};

struct ProgramRun {
    int status = -1;  // exit status; -1 when ended by a signal
    int signal = 0;   // the signal that ended it, or 0
    std::string out, err;
};

// A run started and not yet finished. Only the standard streams reach the
// program, which leads a process group of its own (kill(-pid, ...) reaches
// what it starts). Destroyed unfinished, the group is killed and reaped.
class Running {
public:
    Running() = default;
    Running(Running&& other) noexcept;
    Running& operator=(Running&& other) noexcept;
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    ~Running();

    // What the program has written on standard output so far.
    std::string out_so_far() const;

    pid_t pid = -1;
    int stdin_fd = -1;  // the held pipe's write end (StandardInput::held); the test may close it and set -1

private:
    friend Running start_program(const std::string&, const std::string&, const RunOptions&);
    friend ProgramRun finish_program(Running&);
    void release();  // kills and reaps an unfinished run, removes what the run made for itself

    pid_t feeder_ = -1;             // the process feeding StandardInput::pipe
    std::string capture_dir_;       // holds stdin, stdout and stderr
    bool own_capture_dir_ = false;  // made for this run, removed with it
    std::string program_copy_dir_;  // the copy an unprivileged run starts from
    std::chrono::steady_clock::time_point deadline_;
};

Running start_program(const std::string& program, const std::string& dir, const RunOptions& options = {});
// Waits for the run to end (killing it at its bound) and collects its console.
ProgramRun finish_program(Running& run);
ProgramRun run_program(const std::string& program, const std::string& dir, const RunOptions& options = {});
// In a run folder; unless the options say otherwise the input and the
// captures are kept beside run/ (<root>/stdin, <root>/stdout, <root>/stderr).
ProgramRun run_program(const std::string& program, const RunFolder& folder, RunOptions options = {});

// Why a run with as_unprivileged cannot reach its program's copy or the
// folder dir (every folder above dir must let others through); empty when it
// can, and always when the tests do not run as root (nothing drops).
std::string unprivileged_obstacle(const std::string& dir);

// Polls until ready() holds (true) or the bound passes (false): a running
// program reaching a point the test waits for.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds bound);

}  // namespace test_support
