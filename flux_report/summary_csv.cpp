/*
 * Builds flux_summary.csv as one string. Two deployment rows come from headline_of, one over all
 * rows and one over the intervals whose flags all pass, and then one row follows per interval. The
 * uptake or release side chosen from all intervals is used for the passing row and for every
 * interval row.
 */
#include "summary_csv.h"

#include <cmath>
#include <cstdio>

namespace flux_report {

namespace {

// A non-finite value gives an empty cell. Otherwise the value is printed with a fixed number of
// decimals, so number(-2.5, 4) gives "-2.5000".
std::string number(double v, int decimals) {
    if (!std::isfinite(v)) return "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// A flag that could not be tested gives an empty cell, not 0.
std::string flag(bool raised, bool known) { return known ? (raised ? "1" : "0") : ""; }

void deployment_row(std::string& out, const char* record, const Headline& h) {
    out += record;
    out += ",,";
    out += h.release ? "release" : "uptake";
    for (const std::string& field : {number(h.running.mean, 4), number(h.running.standard_error, 4),
                                     number(h.best_shift, 2), number(h.linear.mean, 4), number(h.other.mean, 4),
                                     std::to_string(h.running.n)}) {
        out += ',';
        out += field;
    }
    // A deployment row has nine fields, and these ten empty fields bring it to the heading's
    // nineteen columns.
    out += ",,,,,,,,,,\n";
}

}  // namespace

std::vector<bool> passing_intervals(const std::vector<IntervalFlags>& flags) {
    std::vector<bool> use;
    for (const IntervalFlags& f : flags) use.push_back(f.passes());
    return use;
}

std::string summary_csv(const std::vector<IntervalRow>& rows, const std::vector<IntervalFlags>& flags) {
    std::string out =
        "record,time_h,side,flux_running,flux_running_se,best_shift_s,flux_linear,flux_other_side,intervals,"
        "mag_cm_s,steady_state_pct,changed_pct,long_gaps,flag_edge,flag_steady_state,flag_changed,flag_long_gap,"
        "flag_weak_current,passes_all\n";
    const Headline all = headline_of(rows);
    deployment_row(out, "deployment", all);
    Headline passing = headline_of(rows, passing_intervals(flags));
    // The passing row takes the side chosen from all intervals, so both deployment rows report the
    // same side.
    passing.release = all.release;
    deployment_row(out, "deployment_passing", passing);
    // Only as many rows as both rows and flags hold are written.
    for (std::size_t k = 0; k < rows.size() && k < flags.size(); ++k) {
        const IntervalRow& r = rows[k];
        const IntervalFlags& f = flags[k];
        const bool rel = all.release;
        // In interval rows, flux_running_se and intervals are left empty. flux_other_side holds
        // the running flux of the side not chosen.
        out += "interval," + number(r.time, 4) + "," + (rel ? "release" : "uptake") + "," +
               number(rel ? r.run_max : r.run_min, 2) + ",," + number(f.best_shift, 2) + "," +
               number(rel ? r.lin_max : r.lin_min, 2) + "," + number(rel ? r.run_min : r.run_max, 2) + ",," +
               number(r.speed, 3) + "," + number(f.steady_state_percent, 1) + "," +
               number(100.0 * f.changed_share, 2) + "," + (f.long_gaps >= 0 ? std::to_string(f.long_gaps) : "") +
               "," + flag(f.edge, std::isfinite(f.best_shift)) + "," +
               flag(f.steady_state, std::isfinite(f.steady_state_percent)) + "," +
               flag(f.changed, std::isfinite(f.changed_share)) + "," + flag(f.long_gap, f.long_gaps >= 0) + "," +
               flag(f.weak_current, std::isfinite(r.speed)) + "," + (f.passes() ? "1" : "0") + "\n";
    }
    return out;
}

}  // namespace flux_report
