/*
 * Builds the batch's CSV and HTML summaries from the folders' results, one row per result in the
 * order given. heading_cells and row_cells make the same columns in the same order, and in both
 * the step columns follow ALL_STEPS. Both summaries are built from these two functions, so a
 * column added to one must also be added to the other. summary_csv quotes each field with
 * csv_field, and summary_html escapes each cell and links the folder cell through report_link.
 */
#include "summary_table.h"

#include <cstdio>

#include "svg_plot.h"

namespace flux_batch {

namespace {

// Every cell of a folder's row, in the CSV's column order.
std::vector<std::string> row_cells(const FolderResult& r) {
    // A result without figures takes default figures, so its side, flux and other figure cells are
    // empty strings, and its passing cell is left empty too.
    const DeploymentFigures none;
    const DeploymentFigures& f = r.figures ? *r.figures : none;
    std::vector<std::string> cells{r.folder, status_text(r.status), f.side, f.flux, f.standard_error, f.lag_s,
                                   f.intervals, r.figures ? passing_percent(f) : ""};
    for (Step step : ALL_STEPS) {
        const auto s = r.steps.find(step);
        // A step missing from the folder's record shows "not run"; otherwise its recorded state
        // text is used.
        cells.push_back(s == r.steps.end() ? "not run" : s->second.state);
    }
    cells.push_back(r.failure);
    std::string warnings;
    // Warnings are joined with "; ", so two give "w1; w2" and none gives an empty cell.
    for (const std::string& w : r.warnings) {
        if (!warnings.empty()) warnings += "; ";
        warnings += w;
    }
    cells.push_back(warnings);
    return cells;
}

std::vector<std::string> heading_cells() {
    std::vector<std::string> cells{"folder", "status", "side", "flux_mmol_m2_d", "flux_se_mmol_m2_d", "lag_s",
                                   "intervals", "intervals_passing_pct"};
    for (Step step : ALL_STEPS) cells.push_back(program_of(step));
    cells.push_back("failure");
    cells.push_back("warnings");
    return cells;
}

}  // namespace

std::string csv_field(const std::string& text) {
    // Quotes only when needed: a,b becomes "a,b" and say "x" becomes "say ""x""", while plain text
    // comes back unchanged.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}


std::string report_link(const std::string& folder) {
    std::string path;
    // Backslashes become slashes and trailing slashes are dropped, but a lone "/" is kept.
    for (char c : folder) path += c == '\\' ? '/' : c;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string link = path.size() > 1 && path[1] == ':' ? "file:///" : "";
    for (unsigned char c : path) {
        // Control characters, space, %, #, ?, the double quote and bytes from 0x7F up are
        // percent-encoded, so "site 1" gives "site%201"; colons and slashes stay.
        if (c <= ' ' || c == '%' || c == '#' || c == '?' || c == '"' || c >= 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            link += hex;
        } else {
            link += static_cast<char>(c);
        }
    }
    return link + "/" + REPORT_PAGE_FILE;
}

std::string summary_csv(const std::vector<FolderResult>& results) {
    std::string out;
    auto line = [&](const std::vector<std::string>& cells) {
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (k > 0) out += ',';
            out += csv_field(cells[k]);
        }
        out += "\n";
    };
    line(heading_cells());
    for (const FolderResult& r : results) line(row_cells(r));
    return out;
}

std::string summary_html(const std::vector<FolderResult>& results) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>flux_batch: " +
        std::to_string(results.size()) +
        " deployments</title>\n<style>body{font-family:sans-serif}table{border-collapse:collapse}"
        "td,th{border:1px solid #999;padding:2px 6px;text-align:left}"
        "tr.failed{background:#fdd}tr.warnings{background:#ffd}</style>\n</head>\n<body>\n"
        "<h1>Deployments</h1>\n<p>Flux to publish: the running-mean flux at the best shift, mmol m-2 d-1, "
        "&plusmn; its standard error; lag: the median best shift; passing: the share of intervals that raise "
        "no quality flag.</p>\n<table>\n<tr>";
    for (const std::string& h : heading_cells()) out += "<th>" + flux_report::html_escape(h) + "</th>";
    out += "</tr>\n";
    for (const FolderResult& r : results) {
        const std::vector<std::string> cells = row_cells(r);
        // The row's class is its status text, so the page's style shades failed and warnings rows;
        // ok rows match no rule.
        out += "<tr class=\"" + std::string(status_text(r.status)) + "\">";
        for (std::size_t k = 0; k < cells.size(); ++k) {
            // Only the folder cell is linked, and only when the result has figures.
            const bool linked = k == 0 && r.figures.has_value();
            out += "<td>";
            const std::string cell = flux_report::html_escape(cells[k]);
            // The link is escaped as well, since it sits inside a quoted attribute.
            out += linked ? "<a href=\"" + flux_report::html_escape(report_link(r.folder)) + "\">" + cell + "</a>"
                          : cell;
            out += "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</table>\n</body>\n</html>\n";
}

}  // namespace flux_batch
