/*
 * Reads the report's CSV summary by heading names rather than positions. The first row whose
 * record column is "deployment" gives the deployment's figures, and "interval" rows are counted
 * along with those passing. passing_percent turns those counts into a percentage with one decimal.
 */
#include "report_summary.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace flux_batch {

namespace {

// Splits on every comma with no quote handling; "a,,b" gives three fields, the middle one empty.
std::vector<std::string> fields_of(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> fields;
    while (true) {
        const std::size_t comma = line.find(',');
        fields.emplace_back(line.substr(0, comma));
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
}

int column(const std::vector<std::string>& heading, std::string_view name) {
    for (std::size_t k = 0; k < heading.size(); ++k)
        if (heading[k] == name) return static_cast<int>(k);
    return -1;
}

}  // namespace

std::optional<DeploymentFigures> read_report_summary(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::string_view rest(csv);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // A trailing newline ends the loop without adding an empty row.
        rows.push_back(fields_of(rest.substr(0, end)));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    if (rows.empty()) return std::nullopt;
    const std::vector<std::string>& heading = rows.front();
    const int record = column(heading, "record"), side = column(heading, "side"),
              flux = column(heading, "flux_running"), se = column(heading, "flux_running_se"),
              lag = column(heading, "best_shift_s"), intervals = column(heading, "intervals"),
              passes = column(heading, "passes_all");
    // If any of the seven columns is missing, the file is not the expected summary and the result
    // is nullopt.
    for (int c : {record, side, flux, se, lag, intervals, passes})
        if (c < 0) return std::nullopt;
    auto at = [](const std::vector<std::string>& row, int c) {
        // A short row reads its missing fields as "" rather than reaching past its end.
        return static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)] : std::string();
    };
    DeploymentFigures figures;
    bool found = false;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const std::vector<std::string>& row = rows[k];
        const std::string kind = at(row, record);
        // Later deployment rows are ignored; interval rows are counted wherever they stand, before
        // or after it.
        if (kind == "deployment" && !found) {
            found = true;
            figures.side = at(row, side);
            figures.flux = at(row, flux);
            figures.standard_error = at(row, se);
            figures.lag_s = at(row, lag);
            figures.intervals = at(row, intervals);
        } else if (kind == "interval") {
            ++figures.interval_rows;
            if (at(row, passes) == "1") ++figures.passing_rows;
        }
    }
    if (!found) return std::nullopt;
    return figures;
}

std::string passing_percent(const DeploymentFigures& figures) {
    // No interval rows gives "" rather than dividing by zero; 7 passing of 8 gives "87.5".
    if (figures.interval_rows == 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f",
                  100.0 * static_cast<double>(figures.passing_rows) / static_cast<double>(figures.interval_rows));
    return text;
}

}  // namespace flux_batch
