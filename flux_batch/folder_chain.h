// The chain in one deployment folder: flux_check, the tilt correction when
// the folder asks for it, scrubber, TAVRIN, flux_report, each judged as it
// ends (step_verdict.h); the first failure stops the folder. Programs are
// started through `run`, so the order and the stops are tested without them.
//   check 1, the rest 0                -> warnings, every step run
//   check 2                            -> failed at flux_check, nothing else run
//   no rotation asked                  -> rotate "not asked", never started
//   rotation asked                     -> flux_rotate ARGUMENTS, then TAVRIN and the
//                                         report read its output (switch_input)
//   rotation asked, no flux_rotate     -> skipped with its line (a warning)
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report_summary.h"
#include "step_verdict.h"

namespace flux_batch {

// The file whose presence in a folder asks for the tilt correction; its first
// line holds flux_rotate's arguments, the output series last
// ("rotated.dat", "--double-rotation rotated.dat").
inline constexpr const char* ROTATE_REQUEST_FILE = "ROTATE";
// Each folder's console of every step, written there.
inline constexpr const char* FOLDER_LOG_FILE = "flux_batch.log";
inline constexpr const char* REPORT_SUMMARY_FILE = "flux_summary.csv";
inline constexpr const char* REPORT_PAGE_FILE = "flux_report.html";

struct FolderPlan {
    std::string folder;
    std::map<Step, std::string> programs;  // full paths; empty when not found
    bool rotate_asked = false;
    std::vector<std::string> rotate_arguments;  // flux_rotate's, its output last
};

struct StepRecord {
    std::string state = "not run";  // the exit status, "not run", "not asked" or "skipped"
};

struct FolderResult {
    std::string folder;
    enum class Status { ok, warnings, failed } status = Status::ok;
    std::map<Step, StepRecord> steps;
    std::string failure;                    // the failed step's line
    std::vector<std::string> warnings;      // one line each
    std::optional<DeploymentFigures> figures;
    std::string log;                        // every step's console, headed by its command
};

using StepRunner = std::function<StepRun(const std::string& program, const std::vector<std::string>& arguments,
                                         const std::string& folder, const std::string& input)>;

// Makes TAVRIN and the report read `series`; "" or the failure's line.
using InputSwitch = std::function<std::string(const std::string& series)>;

FolderResult run_folder_chain(const FolderPlan& plan, const StepRunner& run, const InputSwitch& switch_input);

const char* status_text(FolderResult::Status status);  // "ok", "warnings", "failed"

}  // namespace flux_batch
