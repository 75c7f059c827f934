// Runs a program the way a user does: in its working folder, without
// arguments, with the given text as standard input (end of input after it),
// and waits for it.
// Example: run_program(SCRUBBER_PATH, folder, "\n") answers the prompt with
// an empty line; .status is the exit status, .out and .err the console.
#pragma once

#include <string>
#include <vector>

#include "run_folder.h"

namespace test_support {

struct ProgramRun {
    int status = -1;  // exit status; -1 when ended by a signal
    int signal = 0;   // the signal that ended it, or 0
    std::string out, err;
};

// How standard input reaches the program: a plain file (`prog < file`) or a
// pipe fed by another process (`cat file | prog`); both hold `input`, kept
// as <root>/stdin.
enum class StandardInput { file, pipe };

ProgramRun run_program(const std::string& program, const RunFolder& folder, const std::string& input = "",
                       StandardInput how = StandardInput::file);

// A run with arguments in any folder, with `input` (a few bytes) then the
// end as standard input; standard output and error come back together, as a
// console shows them.
// Example: run_with_arguments(SPLIT_PATH, {"--samples", "2500", "raw.dat"}, dir)
struct ConsoleRun {
    int status = -1;  // exit status; -1 when ended by a signal
    int signal = 0;
    std::string console;
};
ConsoleRun run_with_arguments(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& folder, const std::string& input = "");

}  // namespace test_support
