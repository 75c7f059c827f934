/*
 * Turns one program's run in a folder into a verdict. judge_step first fails a run that never
 * started or was ended by a signal, and only then reads the exit status, step by step. The
 * verdict's line is normally the console's last non-blank line (last_line), or "<program> status
 * N" when the console is blank. Two cases use other lines: a flux_check status 2 uses the report's
 * first failure finding, and a scrubber that exits 0 after its pause warning gets a fixed warning.
 * program_of names each step's program for these lines.
 */
#include "step_verdict.h"

#include <string_view>

namespace flux_batch {

namespace {

// Searched for anywhere in scrubber's console; found with status 0, it turns a clean step into a
// warning.
constexpr std::string_view PAUSE_WARNING = "did not reach end of file";
// Eleven characters open a finding line; they are cut off, and the place named after them is kept.
constexpr std::string_view FAILURE_FINDING = "  failure  ";  // its place follows, the text under it
// Eleven spaces: a following line that starts with them continues the same finding, and any other
// line ends it.
constexpr std::string_view FINDING_TEXT_INDENT = "           ";

// Strips spaces and tabs at the front, and spaces, tabs and a carriage return at the back, so CRLF
// line ends leave nothing behind.
std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

// flux_check's first failure: its place and its text, folded lines joined.
std::string first_failure_finding(const std::string& report) {
    // The marker must follow a line end, so only a line that begins with it counts.
    const std::size_t at = report.find(std::string("\n") + std::string(FAILURE_FINDING));
    if (at == std::string::npos) return "";
    std::string_view rest(report);
    rest.remove_prefix(at + 1);
    std::string line;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view one = rest.substr(0, end);
        // Example: "  failure  raw.dat" followed by "           the raw series cannot be read"
        // gives "raw.dat: the raw series cannot be read".
        if (!first && one.substr(0, FINDING_TEXT_INDENT.size()) != FINDING_TEXT_INDENT) break;
        if (first) {
            line += trimmed(one.substr(FAILURE_FINDING.size()));
            line += ':';
        } else {
            line += ' ';
            line += trimmed(one);
        }
        first = false;
        // The finding may be the console's last line, with no line end after it.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return line;
}

Verdict failure(std::string line) { return {Verdict::Level::failure, std::move(line)}; }
Verdict warning(std::string line) { return {Verdict::Level::warning, std::move(line)}; }

}  // namespace

const char* program_of(Step step) {
    switch (step) {
        case Step::check: return "flux_check";
        case Step::rotate: return "flux_rotate";
        case Step::clean: return "scrubber";
        case Step::flux: return "TAVRIN";
        case Step::report: return "flux_report";
    }
    // Reached only for a value outside the five enumerated steps.
    return "";
}

std::string last_line(const std::string& text) {
    std::string_view rest(text);
    while (!rest.empty()) {
        // Walks back one line at a time: for "a\nb\n\n" the two empty tails are skipped and "b" is
        // returned; text without a line end is one line.
        const std::size_t end = rest.find_last_of('\n', rest.size() - 1);
        const std::string_view line = end == std::string_view::npos ? rest : rest.substr(end + 1);
        const std::string t = trimmed(line);
        if (!t.empty()) return t;
        if (end == std::string_view::npos) break;
        rest = rest.substr(0, end);
    }
    return "";
}

Verdict judge_step(Step step, const StepRun& run) {
    const std::string program = program_of(step);
    // A status is read only from a run that ended by itself, so these two checks come first.
    if (!run.started) return failure(program + " did not start: " + run.start_failure);
    if (run.signal != 0) return failure(program + " ended by signal " + std::to_string(run.signal));
    const std::string last = last_line(run.console);
    const std::string said = last.empty() ? program + " status " + std::to_string(run.status) : last;
    switch (step) {
        case Step::check:
            if (run.status == 0) return {};
            if (run.status == 1) return warning(said);
            if (run.status == 2) {
                const std::string finding = first_failure_finding(run.console);
                // When the console holds no finding, the last line is used instead.
                return failure(finding.empty() ? said : "flux_check: " + finding);
            }
            return failure(said);
        case Step::clean:
            if (run.status != 0) return failure(said);
            // Scrubber exits 0 even after pausing, so the console text is what shows the series
            // was read only in part.
            if (run.console.find(PAUSE_WARNING) != std::string::npos)
                return warning("scrubber read only the first 7,000,000 samples; cut the series with flux_split");
            return {};
        case Step::report:
            if (run.status == 0) return {};
            if (run.status == 1) return warning(said);
            return failure(said);
        case Step::rotate:
        // These two steps have no warning level: any nonzero status stops the folder.
        case Step::flux: return run.status == 0 ? Verdict{} : failure(said);
    }
    return {};
}

}  // namespace flux_batch
