// What one program's run in a deployment folder means for the folder: go on,
// go on with a warning, or stop there, with the line a person reads.
//   flux_check status 1               -> warning, its closing line
//   flux_check status 2               -> failure, its first failure finding
//   scrubber status 29                -> failure, its last console line
//   scrubber status 0, paused at 7,000,000 samples -> warning: the rest unread
//   flux_report status 1              -> warning, its last console line
#pragma once

#include <string>

namespace flux_batch {

enum class Step { check, rotate, clean, flux, report };
// In the order they run: the tilt correction turns the cleaned series TAVRIN reads.
constexpr Step ALL_STEPS[] = {Step::check, Step::clean, Step::rotate, Step::flux, Step::report};
// The program that makes the step ("flux_check", "flux_rotate", "scrubber", "TAVRIN", "flux_report").
const char* program_of(Step step);

struct StepRun {
    bool started = true;
    std::string start_failure;  // why it did not start
    int status = 0;
    int signal = 0;             // the signal that ended it, or 0
    std::string console;        // standard output and error
};

struct Verdict {
    enum class Level { fine, warning, failure } level = Level::fine;
    std::string line;  // empty when fine
};

Verdict judge_step(Step step, const StepRun& run);

// The last line of the text that holds more than blanks, without its line end.
std::string last_line(const std::string& text);

}  // namespace flux_batch
