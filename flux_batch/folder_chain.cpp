/*
 * Runs one folder's steps in ALL_STEPS order through an injected runner, building the folder's
 * log, each step's state and the overall status. Each outcome goes to judge_step: a warning is
 * recorded and the chain goes on, while a failure ends it at once. The rotate step is handled
 * apart: it is passed over when not asked, failed when its request names no output, and a warning
 * when its program is missing. After it passes, the input switch points the later steps at its
 * output.
 */
#include "folder_chain.h"

namespace flux_batch {

namespace {

// scrubber pauses at 7,000,000 samples until a line comes: an empty one lets it go on.
constexpr const char* PAUSE_ANSWER = "\n";

std::string command_text(const std::string& program, const std::vector<std::string>& arguments) {
    std::string text = program;
    for (const std::string& a : arguments) text += " " + a;
    return text;
}

}  // namespace

const char* status_text(FolderResult::Status status) {
    switch (status) {
        case FolderResult::Status::ok: return "ok";
        case FolderResult::Status::warnings: return "warnings";
        case FolderResult::Status::failed: return "failed";
    }
    return "";
}

FolderResult run_folder_chain(const FolderPlan& plan, const StepRunner& run, const InputSwitch& switch_input) {
    FolderResult result;
    result.folder = plan.folder;
    // Every step starts at the default "not run", so steps after an early stop still appear in the
    // map.
    for (Step step : ALL_STEPS) result.steps[step] = {};
    auto warn = [&](std::string line) {
        result.warnings.push_back(std::move(line));
        if (result.status == FolderResult::Status::ok) result.status = FolderResult::Status::warnings;
    };
    for (Step step : ALL_STEPS) {
        const std::string name = program_of(step);
        std::vector<std::string> arguments;
        if (step == Step::rotate) {
            if (!plan.rotate_asked) {
                result.steps[step].state = "not asked";
                continue;
            }
            arguments = plan.rotate_arguments;
            // The last argument must be the output series and not an option; "--double-rotation"
            // alone fails here, before anything starts.
            if (arguments.empty() || arguments.back().empty() || arguments.back()[0] == '-') {
                result.steps[step].state = "not run";
                result.status = FolderResult::Status::failed;
                result.failure = std::string(ROTATE_REQUEST_FILE) + " names no output series for flux_rotate";
                return result;
            }
        }
        const auto found = plan.programs.find(step);
        const std::string program = found == plan.programs.end() ? "" : found->second;
        // A missing flux_rotate is only a warning. No switch is made, so the later steps read the
        // series record 29 already names.
        if (program.empty() && step == Step::rotate) {
            result.steps[step].state = "skipped";
            warn("the folder asks for the tilt correction (" + std::string(ROTATE_REQUEST_FILE) +
                 "), but flux_rotate was found neither beside flux_batch nor on PATH: skipped");
            result.log += "$ " + command_text(name, arguments) + "\nskipped: flux_rotate not found\n";
            continue;
        }
        StepRun ran;
        // Any other missing program counts as not started for judge_step; run_batch refuses before
        // this for every step but rotate.
        if (program.empty()) {
            ran.started = false;
            ran.start_failure = "found neither beside flux_batch nor on PATH";
        } else {
            ran = run(program, arguments, plan.folder, step == Step::clean ? PAUSE_ANSWER : "");
        }
        result.log += "$ " + command_text(name, arguments) + "\n" + ran.console;
        // Keeps the "(name: state)" line on a line of its own when the console did not end with a
        // newline.
        if (!ran.console.empty() && ran.console.back() != '\n') result.log += "\n";
        result.steps[step].state = !ran.started    ? "not started"
                                   : ran.signal != 0 ? "signal " + std::to_string(ran.signal)
                                                     : std::to_string(ran.status);
        result.log += "(" + name + ": " + result.steps[step].state + ")\n";
        const Verdict verdict = judge_step(step, ran);
        if (verdict.level == Verdict::Level::warning) warn(verdict.line);
        std::string failure = verdict.level == Verdict::Level::failure ? verdict.line : "";
        // Record 29 is switched only after flux_rotate passes. A failed switch fails the folder,
        // since the next steps would not read the rotated series.
        if (failure.empty() && step == Step::rotate) failure = switch_input(arguments.back());
        if (!failure.empty()) {
            result.status = FolderResult::Status::failed;
            result.failure = failure;
            return result;
        }
    }
    return result;
}

}  // namespace flux_batch
