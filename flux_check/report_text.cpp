/*
 * Builds the text flux_check prints from the record lines and the findings: a heading with the
 * record lines, then each finding as its level word and place on one line with its text folded
 * beneath, then a closing line with the count of each level and the status. fold breaks a text at
 * blanks, collapses runs of blanks and ends a line at each '\n'.
 */
#include "report_text.h"

namespace flux_check {

namespace {

constexpr std::size_t WIDTH = 78;
// The two leading blanks plus the level word padded to nine columns put each place at column 11,
// the same indent as the folded text beneath it.
constexpr std::size_t TEXT_INDENT = 11;  // under the finding's place, past "failure  "

const char* level_word(Level level) {
    switch (level) {
        case Level::failure: return "failure";
        case Level::warning: return "warning";
        case Level::note: break;
    }
    return "note";
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string fold(const std::string& text, std::size_t indent, std::size_t width) {
    std::string out, line;
    std::size_t at = 0;
    auto end_line = [&] {
        out += std::string(indent, ' ') + line + "\n";
        line.clear();
    };
    while (at < text.size()) {
        if (text[at] == '\n') {
            end_line();
            ++at;
            continue;
        }
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
        const std::string word = text.substr(at, end - at);
        // A word moves to a new line only when the line already holds one; with indent 4 and width
        // 10, "one two" would need 4+3+1+3 = 11 columns, so "two" starts the next line.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) end_line();
        line += (line.empty() ? "" : " ") + word;
        at = end;
    }
    if (!line.empty()) end_line();
    return out;
}

std::string render_report(const std::vector<std::string>& records, const Findings& findings) {
    std::string out;
    if (!records.empty()) {
        out += "ConfigTAVRIN.Dat as scrubber and TAVRIN will read it:\n";
        for (const std::string& r : records) out += "  " + r + "\n";
        out += "\n";
    }
    std::size_t counts[3] = {0, 0, 0};
    for (const Finding& f : findings.all()) {
        // Level's order (note, warning, failure) indexes the counts 0, 1, 2, so counts[2] is the
        // failures of the closing line.
        ++counts[static_cast<int>(f.level)];
        std::string head = level_word(f.level);
        // The longest level words take seven of the nine columns.
        head.resize(TEXT_INDENT - 2, ' ');
        out += "  " + head + f.where + "\n";
        out += fold(f.text, TEXT_INDENT, WIDTH);
    }
    if (!findings.all().empty()) out += "\n";
    const int status = findings.status();
    out += "flux_check: " + counted(counts[2], "failure", "failures") + ", " +
           counted(counts[1], "warning", "warnings") + ", " + counted(counts[0], "note", "notes") + ": status " +
           std::to_string(status) +
           (status == 2   ? " (a run would fail or give nothing)"
            : status == 1 ? " (the programs will run, but look at the warnings)"
                          : " (nothing to warn about)") +
           "\n";
    return out;
}

}  // namespace flux_check
