/*
 * Builds the whole HTML report as one string. It holds a summary table led by the headline flux, a
 * table of per-interval flags and five inline SVG panels. render_report works out the shared time
 * axes and the gap step once, copies the results table into Columns and hands them to each panel
 * function, which returns a complete svg element. Panels map data to pixels through Frame and the
 * plotting helpers, clip their data to the plot area, and write a message when they have nothing
 * to draw. Values that are not finite are never drawn as zero: they become breaks in a curve or
 * are skipped.
 */
#include "report_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "deployment_totals.h"
#include "summary_csv.h"
#include "svg_plot.h"

namespace flux_report {

namespace {

constexpr double PAGE_WIDTH = 1000.0;
// The plot area starts 92 px in and is 870 px wide, leaving room for the y axis labels inside the
// 1000-wide view box.
constexpr double PLOT_LEFT = 92.0;
constexpr double PLOT_WIDTH = 870.0;
constexpr std::size_t MAX_MARKED_INTERVALS = 400;  // beyond this, markers only clutter
constexpr std::size_t MAX_COSPECTRUM_CURVES = 300;  // beyond this, bands keep the page small

// The class names here are the ones the panel code writes. Renaming one on only one side leaves
// that element unstyled.
const char* STYLE = R"(
body{font-family:"DejaVu Sans",Arial,Helvetica,sans-serif;color:#222;margin:0 auto;max-width:1100px;padding:12px 20px}
h1{font-size:24px;margin:8px 0 12px}
h2{font-size:19px;margin:26px 0 4px}
p.caption{margin:2px 0 6px;font-size:14px;color:#444}
table.summary{border-collapse:collapse;font-size:15px}
table.summary th{text-align:left;font-weight:600;padding:3px 18px 3px 0;vertical-align:top}
table.summary td{padding:3px 0}
svg.panel{width:100%;height:auto;display:block;background:#fff}
svg text{font-size:14px;fill:#222}
svg .axis-title{font-size:15px}
svg .no-data{font-size:17px;fill:#8a1c1c}
.grid{stroke:#e4e4e4;stroke-width:1}
.tick{stroke:#333;stroke-width:1}
.frame{fill:none;stroke:#333;stroke-width:1}
.zero-line{stroke:#000;stroke-width:1.2;stroke-dasharray:6 4}
.curve{fill:none;stroke-width:2;stroke-linejoin:round}
.flux-l{stroke:#1f5fbf}
.flux-r{stroke:#c8461b}
.mark-l{fill:#1f5fbf}
.mark-r{fill:#c8461b}
.band{stroke:none}
.lin-band{fill:#1f5fbf;fill-opacity:.16}
.run-band{fill:#c8461b;fill-opacity:.16}
.cumflux{stroke:#1f5fbf}
.cumflux-shift{stroke:#c8461b;stroke-dasharray:7 3}
.cospectrum{stroke-width:1.1;stroke-opacity:.75}
.cospectrum-median{stroke:#000;stroke-width:2.6}
.cospectrum-outer{fill:#2a5f9f;fill-opacity:.18}
.cospectrum-inner{fill:#2a5f9f;fill-opacity:.35}
.window-mark{stroke:#6a2c91;stroke-width:1.6;stroke-dasharray:8 5}
.window-label{fill:#6a2c91}
.speed{stroke:#2a7f3f}
.mark-speed{fill:#2a7f3f}
.dir-dot{fill:#2a5f9f}
.notes{font-size:14px}
.notes li{margin:2px 0}
.problem{color:#8a1c1c}
table.summary tr.headline th,table.summary tr.headline td{font-size:18px;font-weight:700;padding:6px 18px 6px 0}
table.summary td.note{font-size:14px;color:#444}
table.flags{border-collapse:collapse;font-size:13px;margin-top:6px}
table.flags th,table.flags td{border:1px solid #ccc;padding:2px 7px;text-align:right}
table.flags td.raised{background:#f6d5d5;color:#8a1c1c;font-weight:600}
table.flags td.unknown{color:#888}
.flag-mark{fill:#c01818}
.flag-ring{fill:none;stroke:#c01818;stroke-width:2}
.headline-mark{fill:#000}
.filled-bar{fill:#d08a1f}
.replaced-bar{fill:#7b4fa3}
.limit-line{stroke:#c01818;stroke-width:1.4;stroke-dasharray:5 4}
.gap-mark{fill:#c01818}
)";

// The superscript minus, two and one spell the exponents of the units.
std::string unit_flux() { return "mmol m\u207B\u00B2 d\u207B\u00B9"; }
std::string unit_cumulative() { return "mmol m\u207B\u00B2"; }

// Every panel shares the 1000-wide view box and is scaled to the page width by CSS. The label is
// escaped because it goes into an attribute.
std::string svg_open(const char* id, double height, const std::string& label) {
    std::string s = "<svg class=\"panel\" id=\"";
    s += id;
    s += "\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
    append_number(s, PAGE_WIDTH);
    s += ' ';
    append_number(s, height);
    s += "\" role=\"img\" aria-label=\"" + html_escape(label) + "\">";
    return s;
}

// The legend sample is a 28 px line with its label 6 px after it. The text baseline sits 5 px
// lower so the text centres on the line.
void legend_line(std::string& svg, double x, double y, const std::string& css, const std::string& label) {
    svg += "<line class=\"curve " + css + "\" x1=\"";
    append_number(svg, x);
    svg += "\" y1=\"";
    append_number(svg, y);
    svg += "\" x2=\"";
    append_number(svg, x + 28);
    svg += "\" y2=\"";
    append_number(svg, y);
    svg += "\"/><text x=\"";
    append_number(svg, x + 34);
    svg += "\" y=\"";
    append_number(svg, y + 5);
    // The label is inserted as given, so callers escape any file name themselves (cumulative_panel
    // does).
    svg += "\">" + label + "</text>";
}

void legend_box(std::string& svg, double x, double y, const std::string& css, const std::string& label) {
    svg += "<rect class=\"band " + css + "\" x=\"";
    append_number(svg, x);
    svg += "\" y=\"";
    append_number(svg, y - 7);
    svg += "\" width=\"28\" height=\"14\"/><text x=\"";
    append_number(svg, x + 34);
    svg += "\" y=\"";
    append_number(svg, y + 5);
    svg += "\">" + label + "</text>";
}

// An empty path string writes nothing, so a curve or band with no drawable point leaves no
// element.
void path(std::string& svg, const std::string& css, const std::string& d, const char* extra = "") {
    if (d.empty()) return;
    svg += "<path class=\"" + css + "\" d=\"" + d + "\"" + extra + "/>";
}

// One circle per point where both coordinates are finite; the others are skipped without a
// placeholder.
void markers(std::string& svg, const Frame& f, const std::vector<double>& x, const std::vector<double>& y,
             const char* css, double radius) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
        svg += "<circle class=\"";
        svg += css;
        svg += "\" cx=\"";
        append_number(svg, f.px(x[i]));
        svg += "\" cy=\"";
        append_number(svg, f.py(y[i]));
        svg += "\" r=\"";
        append_number(svg, radius);
        svg += "\"/>";
    }
}

// Non-finite pairs become BREAK_POINT instead of being dropped, so the curve breaks there instead
// of joining across the missing interval.
std::vector<PlotPoint> as_points(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<PlotPoint> p;
    p.reserve(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::isfinite(x[i]) && std::isfinite(y[i])) p.push_back({x[i], y[i]});
        else p.push_back(BREAK_POINT);
    }
    return p;
}

// Pads the range by 3 % on each side. Example: -20 to 2 gives a pad of 0.66 and ticks asked for
// -20.66 to 2.66. With zero included, 0 to 10 gives 0 to 10.3.
Ticks padded_linear(Range r, int wanted, bool include_zero) {
    if (include_zero) r.include(0.0);
    // With no finite value, the axis runs 0 to 1.
    if (!r.any) return linear_ticks(0.0, 1.0, wanted);
    double pad = (r.hi - r.lo) * 0.03;
    // Values that are never negative (speeds) keep zero as the floor.
    double lo = r.lo >= 0.0 ? std::max(0.0, r.lo - pad) : r.lo - pad;
    return linear_ticks(lo, r.hi + pad, wanted);
}

// Clip paths are referenced by id, so each panel passes its own id to avoid clashes on the one
// page.
std::string clip_rect(const char* id, const Frame& f) {
    std::string s = "<clipPath id=\"";
    s += id;
    s += "\"><rect x=\"";
    append_number(s, f.left);
    s += "\" y=\"";
    append_number(s, f.top);
    s += "\" width=\"";
    append_number(s, f.width);
    s += "\" height=\"";
    append_number(s, f.height);
    s += "\"/></clipPath>";
    return s;
}

// The median of the forward steps between neighbouring points times `factor`:
// steps much wider than usual are gaps in the record (or stray interval
// times) and are not bridged by a line.
double gap_step(const std::vector<PlotPoint>& points, double factor) {
    // Only forward steps between two real points count. Breaks and backward or equal times add
    // nothing.
    std::vector<double> steps;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (!is_break(points[i]) && !is_break(points[i - 1]) && points[i].x > points[i - 1].x)
            steps.push_back(points[i].x - points[i - 1].x);
    // No forward step at all gives no limit, so no line is broken for its width.
    if (steps.empty()) return NO_STEP_LIMIT;
    // The median is found without a full sort; for an even count it takes the upper middle.
    // Example: steps 1, 1 and 4 with factor 2 give a limit of 2.
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    return factor * steps[steps.size() / 2];
}

// ---- per-interval columns of the results table -------------------------------------------
struct Columns {
    // One entry per table row in each vector, so index i means row i here and in the flags.
    std::vector<double> time, speed, direction, flux_l, flux_r, lin_min, lin_max, run_min, run_max;
};

// Every row adds to every column, NaN included, which keeps the indices aligned.
Columns columns_of(const ResultsTable& t) {
    Columns c;
    for (const IntervalRow& r : t.rows) {
        c.time.push_back(r.time);
        c.speed.push_back(r.speed);
        c.direction.push_back(r.direction);
        c.flux_l.push_back(r.flux_linear);
        c.flux_r.push_back(r.flux_running);
        c.lin_min.push_back(r.lin_min);
        c.lin_max.push_back(r.lin_max);
        c.run_min.push_back(r.run_min);
        c.run_max.push_back(r.run_max);
    }
    return c;
}

// Tells a missing file apart from one that was read but gave no drawable value.
std::string missing_text(const FileReport& f) {
    return f.present ? f.name + " holds nothing to draw" : f.name + " is missing";
}

// ---- panels ---------------------------------------------------------------------------------

// A red mark above each flagged interval and a ring on its headline flux.
void flag_marks(std::string& svg, const Frame& f, const Columns& c, const std::vector<IntervalFlags>& flags,
                bool release) {
    // Runs over the shorter of the rows and the flags, so an empty or short flag list leaves the
    // rest unmarked.
    for (std::size_t i = 0; i < c.time.size() && i < flags.size(); ++i) {
        // Intervals that pass, or have no time, get no mark.
        if (flags[i].passes() || !std::isfinite(c.time[i])) continue;
        const double x = f.px(c.time[i]);
        // A triangle 12 px wide pointing down, from 2 px to 13 px below the frame top.
        svg += "<path class=\"flag-mark\" d=\"M";
        append_number(svg, x - 6);
        svg += ' ';
        append_number(svg, f.top + 2);
        svg += " L";
        append_number(svg, x + 6);
        svg += ' ';
        append_number(svg, f.top + 2);
        svg += " L";
        append_number(svg, x);
        svg += ' ';
        append_number(svg, f.top + 13);
        svg += " Z\"/>";
        // The ring sits on the headline side's value, the same value the headline marks show.
        const double y = release ? c.run_max[i] : c.run_min[i];
        if (!std::isfinite(y)) continue;
        svg += "<circle class=\"flag-ring\" cx=\"";
        append_number(svg, x);
        svg += "\" cy=\"";
        append_number(svg, f.py(y));
        svg += "\" r=\"7\"/>";
    }
}

std::string flux_panel(const ResultsTable& t, const Columns& c, const Ticks& time_ticks, double step,
                       const std::vector<IntervalFlags>& flags, bool release) {
    const double height = 420;
    // The frame is 306 px high from 46 px down, leaving room for the legend above and the time
    // axis below within the 420 px height.
    Frame f{PLOT_LEFT, 46, PLOT_WIDTH, 306, time_ticks, {}, false};
    Range y;
    bool any = false;
    for (std::size_t i = 0; i < c.time.size(); ++i) {
        if (!std::isfinite(c.time[i])) continue;
        // The y range takes all six series of every interval with a time, so bands and curves
        // share one axis. Rows without a time do not stretch it.
        for (double v : {c.flux_l[i], c.flux_r[i], c.lin_min[i], c.lin_max[i], c.run_min[i], c.run_max[i]}) {
            y.include(v);
            any = any || std::isfinite(v);
        }
    }
    // Zero is always in range so the dashed zero line is visible.
    f.y = padded_linear(y, 7, true);
    std::string s = svg_open("flux-panel", height, "Flux per interval against time");
    s += clip_rect("flux-clip", f);
    draw_axes(s, f, "time (h)", "flux (" + unit_flux() + ")");
    s += "<g clip-path=\"url(#flux-clip)\">";
    // Bands are drawn first so the curves and marks lie over them.
    path(s, "band lin-band", band_path(f, c.time, c.lin_min, c.lin_max, step));
    path(s, "band run-band", band_path(f, c.time, c.run_min, c.run_max, step));
    draw_hline(s, f, 0.0, "zero-line");
    path(s, "curve flux-l", curve_path(f, as_points(c.time, c.flux_l), true, step));
    path(s, "curve flux-r", curve_path(f, as_points(c.time, c.flux_r), true, step));
    // Per-point markers appear only up to 400 intervals. The headline marks and flag marks are
    // drawn at any count.
    if (c.time.size() <= MAX_MARKED_INTERVALS) {
        markers(s, f, c.time, c.flux_l, "mark-l", 3.0);
        markers(s, f, c.time, c.flux_r, "mark-r", 3.0);
    }
    // The headline side's value of each interval, whether or not it is flagged.
    markers(s, f, c.time, release ? c.run_max : c.run_min, "headline-mark", 3.5);
    flag_marks(s, f, c, flags, release);
    s += "</g>";
    legend_line(s, PLOT_LEFT + 4, 20, "flux-l", "FLUX-L");
    legend_line(s, PLOT_LEFT + 110, 20, "flux-r", "FLUX-R (zero shift)");
    legend_box(s, PLOT_LEFT + 300, 20, "lin-band", "LINMIN\u2013LINMAX");
    legend_box(s, PLOT_LEFT + 470, 20, "run-band", "RUNMIN\u2013RUNMAX");
    s += "<circle class=\"headline-mark\" cx=\"";
    append_number(s, PLOT_LEFT + 648);
    s += "\" cy=\"20\" r=\"4\"/><text x=\"";
    append_number(s, PLOT_LEFT + 658);
    s += std::string("\" y=\"25\">") + (release ? "RUNMAX" : "RUNMIN") + "</text>";
    s += "<circle class=\"flag-ring\" cx=\"";
    append_number(s, PLOT_LEFT + 745);
    s += "\" cy=\"20\" r=\"7\"/><text x=\"";
    append_number(s, PLOT_LEFT + 757);
    s += "\" y=\"25\">flagged</text>";
    // No table rows points at the file; rows without any finite flux get the other message.
    if (!any) draw_message(s, f, t.rows.empty() ? missing_text(t.file) + " or holds no interval" : "no finite flux to draw");
    s += "</svg>";
    return s;
}

std::string cumulative_panel(const CumulativeCurve& a, const CumulativeCurve& b, const Ticks& time_ticks) {
    const double height = 420;
    // Same frame as the flux panel, but on the sample time axis passed in by render_report.
    Frame f{PLOT_LEFT, 46, PLOT_WIDTH, 306, time_ticks, {}, false};
    Range y;
    // The y range comes from the real points of both curves.
    for (const CumulativeCurve* c : {&a, &b})
        for (const PlotPoint& p : c->points)
            if (!is_break(p)) y.include(p.y);
    f.y = padded_linear(y, 7, true);
    std::string s = svg_open("cumulative-panel", height, "Cumulative flux against time");
    s += clip_rect("cumulative-clip", f);
    draw_axes(s, f, "time (h)", "cumulative flux (" + unit_cumulative() + ")");
    s += "<g clip-path=\"url(#cumulative-clip)\">";
    draw_hline(s, f, 0.0, "zero-line");
    // Gaps were marked while reading, at full resolution.
    path(s, "curve cumflux", curve_path(f, a.points, false));
    // No gap step is passed here, unlike the interval panels.
    path(s, "curve cumflux-shift", curve_path(f, b.points, false));
    s += "</g>";
    legend_line(s, PLOT_LEFT + 4, 20, "cumflux", html_escape(a.file.name) + " (zero shift)");
    legend_line(s, PLOT_LEFT + 330, 20, "cumflux-shift", html_escape(b.file.name) + " (best shift of each interval)");
    if (!y.any) {
        std::string why;
        for (const CumulativeCurve* c : {&a, &b})
            if (!c->has_values) why += (why.empty() ? "" : "; ") + missing_text(c->file);
        draw_message(s, f, why);
    } else if (!a.has_values || !b.has_values) {
        // When only one curve has values, a small note in the top-left corner names the other's
        // file, and the drawn curve stays.
        const CumulativeCurve& gone = a.has_values ? b : a;
        std::string note;
        note += "<text class=\"no-data\" x=\"";
        append_number(note, f.left + 12);
        note += "\" y=\"";
        append_number(note, f.top + 24);
        note += "\" text-anchor=\"start\">" + html_escape(missing_text(gone.file)) + "</text>";
        s += note;
    }
    s += "</svg>";
    return s;
}

// The y range of the cospectra's main feature: at every frequency the 10th
// to 90th percentile over the intervals (all of them when fewer than ten),
// so that the large values of the long windows stay in the frame while one
// wild interval does not flatten the rest. Values beyond are counted.
Range cospectra_range(const Cospectra& c, long& outside) {
    Range r;
    outside = 0;
    for (std::size_t m = 0; m < c.frequencies.size(); ++m) {
        // Frequencies not above zero cannot be placed on the log axis. The negated test also drops
        // NaN.
        if (!(c.frequencies[m] > 0.0)) continue;
        std::vector<double> v;
        for (const auto& column : c.fluxes)
            if (m < column.size() && std::isfinite(column[m])) v.push_back(column[m]);
        if (v.empty()) continue;
        std::sort(v.begin(), v.end());
        // With fewer than ten values, the full extent at this frequency is kept.
        if (v.size() < 10) {
            r.include(v.front());
            r.include(v.back());
            continue;
        }
        // Nearest-rank percentile on the sorted values, index round(q (n - 1)). Example: 21 values
        // give index 2 for 0.10 and index 18 for 0.90.
        auto at = [&](double q) { return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)]; };
        r.include(at(0.10));
        r.include(at(0.90));
    }
    if (!r.any) return r;
    // The bulk range is padded by 10 % on each side. Values outside the padded range are counted
    // as lying outside the frame.
    const double pad = (r.hi - r.lo) * 0.10;
    r.include(r.lo - pad);
    r.include(r.hi + pad);
    for (std::size_t m = 0; m < c.frequencies.size(); ++m)
        for (const auto& column : c.fluxes)
            if (c.frequencies[m] > 0.0 && m < column.size() && std::isfinite(column[m]) &&
                (column[m] < r.lo || column[m] > r.hi))
                ++outside;
    return r;
}

std::string cospectra_panel(const ReportInput& in, long& clipped) {
    const Cospectra& c = in.cospectra;
    const double height = 470;
    Frame f{PLOT_LEFT, 46, PLOT_WIDTH, 356, {}, {}, true};

    // The running window cannot exceed the interval. Its length in samples sets the frequency
    // marked on the axis. Example: 60 s at 64 Hz gives 3840 samples and 64 / 3840, about 0.0167
    // Hz.
    int window_seconds = std::min(in.running_window_seconds, in.interval_seconds);
    double window_samples = std::trunc(static_cast<double>(window_seconds) * in.sample_rate_hz);
    double window_frequency = window_samples >= 1.0 ? in.sample_rate_hz / window_samples : NAN;

    Range x;
    for (double v : c.frequencies)
        if (v > 0.0) x.include(v);
    // The window's frequency is added to the x range so its marker stays in the frame.
    if (window_frequency > 0.0) x.include(window_frequency);
    // Without any positive frequency, the log axis falls back to 0.1 to 10 Hz.
    f.x = x.any ? log_ticks(x.lo, x.hi) : log_ticks(0.1, 10.0);

    // Only used to tell whether any finite value exists, for the message at the end.
    std::vector<double> all;
    for (const auto& column : c.fluxes)
        for (std::size_t m = 0; m < column.size() && m < c.frequencies.size(); ++m)
            if (std::isfinite(column[m]) && c.frequencies[m] > 0.0) all.push_back(column[m]);
    // clipped is returned to render_report for the caption.
    Range y = cospectra_range(c, clipped);
    f.y = padded_linear(y, 7, true);

    std::string s = svg_open("cospectra-panel", height, "Cospectra: running-mean flux against frequency");
    s += clip_rect("cospectra-clip", f);
    draw_axes(s, f, "frequency (Hz), logarithmic", "running-mean flux (" + unit_flux() + ")");
    s += "<g clip-path=\"url(#cospectra-clip)\">";
    draw_hline(s, f, 0.0, "zero-line");

    // Many intervals share the page: their curves are thinned to wider pixel
    // columns the more of them there are, keeping each column's extremes.
    std::size_t k_count = c.fluxes.size();
    // Up to 300 intervals get one curve each; beyond that only bands and the median are drawn.
    bool each_interval = k_count <= MAX_COSPECTRUM_CURVES;
    // Thinning columns widen with the count. 24 intervals or fewer use 1 px, 120 use 5 px, and
    // from 288 up the width stays at 12 px.
    double column_width = std::clamp(static_cast<double>(k_count) / 24.0, 1.0, 12.0);
    for (std::size_t k = 0; each_interval && k < k_count; ++k) {
        ColumnThinner thinner;
        for (std::size_t m = 0; m < c.fluxes[k].size() && m < c.frequencies.size(); ++m) {
            double fr = c.frequencies[m];
            if (!(fr > 0.0)) continue;
            // Pixel column of the frequency counted from the frame's left edge. A non-finite value
            // marks its column as skipped instead of adding a point.
            auto column = static_cast<long long>(std::floor((f.px(fr) - f.left) / column_width));
            if (std::isfinite(c.fluxes[k][m])) thinner.add(column, fr, c.fluxes[k][m]);
            else thinner.skip(column);
        }
        // Hue runs from 240 for the first interval down to 0 for the last, matching the colour
        // key. Example: 5 intervals give 240, 180, 120, 60 and 0. A single interval gets 240.
        double hue = k_count > 1 ? 240.0 * (1.0 - static_cast<double>(k) / static_cast<double>(k_count - 1)) : 240.0;
        char style[64];
        // The formatted attribute is at most about 30 characters for hues 0 to 240, so 64 bytes
        // hold it.
        std::snprintf(style, sizeof style, " stroke=\"hsl(%.0f,75%%,42%%)\"", hue);
        path(s, "curve cospectrum", curve_path(f, thinner.finish(), false), style);
    }
    // The median over the intervals, row by row; with too many intervals for
    // one curve each, their spread is drawn as bands instead.
    if (k_count > 1) {
        // The median and the percentiles are both taken per frequency row across all intervals.
        std::vector<PlotPoint> median;
        std::vector<double> fr, p10, p25, p75, p90;  // ascending frequency for the bands
        // Rows are walked from last to first, so fr and the percentile vectors hold them in
        // reverse row order.
        for (std::size_t m = c.frequencies.size(); m-- > 0;) {
            std::vector<double> v;
            for (const auto& column : c.fluxes)
                if (m < column.size() && std::isfinite(column[m])) v.push_back(column[m]);
            // A row without a finite value or a usable frequency breaks the median curve but adds
            // nothing to the bands.
            if (v.empty() || !(c.frequencies[m] > 0.0)) {
                median.push_back(BREAK_POINT);
                continue;
            }
            std::sort(v.begin(), v.end());
            // Odd counts take the middle value; even counts average the two middle ones.
            double med = v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
            median.push_back({c.frequencies[m], med});
            // The same nearest-rank rule as cospectra_range.
            auto at = [&](double q) { return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)]; };
            fr.push_back(c.frequencies[m]);
            p10.push_back(at(0.10));
            p25.push_back(at(0.25));
            p75.push_back(at(0.75));
            p90.push_back(at(0.90));
        }
        // Bands replace the per-interval curves only when those were not drawn. The median is
        // drawn in both cases, last, so it lies on top.
        if (!each_interval) {
            path(s, "band cospectrum-outer", band_path(f, fr, p10, p90));
            path(s, "band cospectrum-inner", band_path(f, fr, p25, p75));
        }
        path(s, "curve cospectrum-median", curve_path(f, median, false));
    }
    s += "</g>";
    // The window line is drawn outside the clip group, so its label can sit beside it at the top.
    if (window_frequency > 0.0) {
        double wx = f.px(window_frequency);
        s += "<line class=\"window-mark\" x1=\"";
        append_number(s, wx);
        s += "\" y1=\"";
        append_number(s, f.top);
        s += "\" x2=\"";
        append_number(s, wx);
        s += "\" y2=\"";
        append_number(s, f.top + f.height);
        s += "\"/><text class=\"window-label\" x=\"";
        append_number(s, wx + 6);
        s += "\" y=\"";
        append_number(s, f.top + 18);
        // Below 0.1 Hz the label is formatted with a step of 0.0001, otherwise 0.001.
        s += "\" text-anchor=\"start\">running window " + std::to_string(window_seconds) + " s (" +
             tick_label(window_frequency, window_frequency < 0.1 ? 0.0001 : 0.001) + " Hz)</text>";
    }
    // First and last interval times at four decimals for the key; empty when there are no times.
    std::string first = c.interval_times.empty() ? "" : fixed(c.interval_times.front(), 4) + " h";
    std::string last = c.interval_times.empty() ? "" : fixed(c.interval_times.back(), 4) + " h";
    // Colour key: from blue (first interval) to red (last).
    if (!each_interval) {
        // Key for the band view: the two band shades and the interval count with its time range.
        legend_box(s, PLOT_LEFT + 4, 19, "cospectrum-outer", "10\u201390 % of the intervals");
        legend_box(s, PLOT_LEFT + 230, 19, "cospectrum-inner", "25\u201375 %");
        s += "<text x=\"";
        append_number(s, PLOT_LEFT + 340);
        s += "\" y=\"24\">(" + std::to_string(k_count) + " intervals, " + first + " to " + last + ")</text>";
    } else {
    // The gradient has the same hue endpoints as the curves (240 to 0 through 120), so the key
    // matches the colour order.
    s += "<defs><linearGradient id=\"interval-key\"><stop offset=\"0\" stop-color=\"hsl(240,75%,42%)\"/>"
         "<stop offset=\".5\" stop-color=\"hsl(120,75%,42%)\"/><stop offset=\"1\" stop-color=\"hsl(0,75%,42%)\"/>"
         "</linearGradient></defs>";
    s += "<rect x=\"";
    append_number(s, PLOT_LEFT + 4);
    s += "\" y=\"13\" width=\"120\" height=\"12\" fill=\"url(#interval-key)\"/><text x=\"";
    append_number(s, PLOT_LEFT + 132);
    s += "\" y=\"24\">one curve per interval, first (" + first + ") to last (" + last + ")</text>";
    }
    // The median legend appears only when the median was drawn, that is, with more than one
    // interval.
    if (k_count > 1) legend_line(s, PLOT_LEFT + 640, 19, "cospectrum-median", "median of the intervals");
    // No intervals points at the file. Intervals without a single finite value at a positive
    // frequency get the other message.
    if (k_count == 0 || all.empty())
        draw_message(s, f, c.fluxes.empty() ? missing_text(c.file) + " or holds no interval" : "no finite value to draw");
    s += "</svg>";
    return s;
}

// Filled and replaced samples of each interval as stacked bars (percent of
// its samples), the 5 % limit, and a mark at the start of every long gap.
std::string gaps_panel(const ReportInput& in, const Columns& c, const Ticks& time_ticks) {
    // The plot is 220 px high inside a 330 px panel.
    const double height = 330;
    Frame f{PLOT_LEFT, 46, PLOT_WIDTH, 220, time_ticks, {}, false};
    Range y;
    y.include(0.0);
    // The axis always reaches 0 and 7 % (1.4 times the 5 % limit), so the limit line shows even
    // when every share is small.
    y.include(100.0 * FILLED_SHARE_LIMIT * 1.4);
    for (const SampleChanges& ch : in.changes) y.include(100.0 * ch.share());
    f.y = padded_linear(y, 5, true);
    // Spans come from the table's mean times through interval_spans, so each bar covers its
    // interval's span.
    const std::vector<TimeSpan> spans = interval_spans(c.time, in.interval_seconds);
    std::string s = svg_open("gaps-panel", height, "Filled and replaced samples per interval against time");
    s += clip_rect("gaps-clip", f);
    draw_axes(s, f, "time (h)", "samples (%)");
    s += "<g clip-path=\"url(#gaps-clip)\">";
    // Each bar is at least 1 px wide, and its height is never negative.
    auto bar = [&](const char* css, double t0, double t1, double lo, double hi) {
        s += "<rect class=\"";
        s += css;
        s += "\" x=\"";
        append_number(s, f.px(t0));
        s += "\" y=\"";
        append_number(s, f.py(hi));
        s += "\" width=\"";
        append_number(s, std::max(1.0, f.px(t1) - f.px(t0)));
        s += "\" height=\"";
        append_number(s, std::max(0.0, f.py(lo) - f.py(hi)));
        s += "\"/>";
    };
    for (std::size_t k = 0; k < in.changes.size() && k < spans.size(); ++k) {
        const SampleChanges& ch = in.changes[k];
        // Intervals with no compared sample, or without a time, get no bar.
        if (ch.samples == 0 || !std::isfinite(spans[k].begin)) continue;
        const double w = spans[k].end - spans[k].begin;
        // Bars cover the middle 80 % of the span so neighbouring bars stay apart. Example: [10.0,
        // 10.25) gives 10.025 to 10.225.
        const double t0 = spans[k].begin + 0.1 * w, t1 = spans[k].end - 0.1 * w;
        const double filled = 100.0 * static_cast<double>(ch.filled) / static_cast<double>(ch.samples);
        const double replaced = 100.0 * static_cast<double>(ch.replaced) / static_cast<double>(ch.samples);
        bar("filled-bar", t0, t1, 0.0, filled);
        // The replaced share is stacked on top of the filled share, so the bar's top is the total
        // changed share.
        bar("replaced-bar", t0, t1, filled, filled + replaced);
    }
    // The limit line is drawn after the bars, so it shows across them.
    draw_hline(s, f, 100.0 * FILLED_SHARE_LIMIT, "limit-line");
    // Gap marks sit on the bottom edge at each gap's start, whatever the length of the gap.
    for (const LongGap& g : in.long_gaps) {
        const double x = f.px(g.start_hours);
        s += "<path class=\"gap-mark\" d=\"M";
        append_number(s, x - 5);
        s += ' ';
        append_number(s, f.top + f.height);
        s += " L";
        append_number(s, x + 5);
        s += ' ';
        append_number(s, f.top + f.height);
        s += " L";
        append_number(s, x);
        s += ' ';
        append_number(s, f.top + f.height - 11);
        // The title element gives hover text with the length and start of the gap.
        s += " Z\"><title>" + fixed(g.seconds, 1) + " s missing from " + fixed(g.start_hours, 5) + " h</title></path>";
    }
    s += "</g>";
    legend_box(s, PLOT_LEFT + 4, 20, "filled-bar", "filled (missing X)");
    legend_box(s, PLOT_LEFT + 200, 20, "replaced-bar", "replaced (spikes)");
    legend_line(s, PLOT_LEFT + 390, 20, "limit-line", "5 % limit");
    s += "<path class=\"gap-mark\" d=\"M";
    append_number(s, PLOT_LEFT + 540);
    s += " 26 L";
    append_number(s, PLOT_LEFT + 550);
    s += " 26 L";
    append_number(s, PLOT_LEFT + 545);
    s += " 15 Z\"/><text x=\"";
    append_number(s, PLOT_LEFT + 558);
    s += "\" y=\"25\">long gap (WARNING_LOG.DAT)</text>";
    // The empty changes list is the sign that the sample comparison failed.
    if (in.changes.empty())
        draw_message(s, f, "no sample comparison: the raw and cleaned series are not both readable");
    s += "</svg>";
    return s;
}

std::string current_panel(const ResultsTable& t, const Columns& c, const Ticks& time_ticks, double step) {
    const double height = 560;
    // Speed and direction are two frames stacked in one svg, 80 px apart.
    Frame speed{PLOT_LEFT, 20, PLOT_WIDTH, 200, time_ticks, {}, false};
    Frame dir{PLOT_LEFT, 300, PLOT_WIDTH, 200, time_ticks, {}, false};
    Range y;
    for (std::size_t i = 0; i < c.time.size(); ++i)
        if (std::isfinite(c.time[i])) y.include(c.speed[i]);
    speed.y = padded_linear(y, 5, true);
    // The direction axis is fixed at 0 to 360 with ticks every 90 degrees, whatever the data.
    dir.y = Ticks{0.0, 360.0, 90.0, {0.0, 90.0, 180.0, 270.0, 360.0}};
    std::string s = svg_open("current-panel", height, "Mean current speed and direction per interval");
    s += clip_rect("speed-clip", speed);
    draw_axes(s, speed, "time (h)", "speed (cm s\u207B\u00B9)");
    s += "<g clip-path=\"url(#speed-clip)\">";
    path(s, "curve speed", curve_path(speed, as_points(c.time, c.speed), true, step));
    // Speed markers follow the same 400-interval cutoff as the flux panel.
    if (c.time.size() <= MAX_MARKED_INTERVALS) markers(s, speed, c.time, c.speed, "mark-speed", 3.0);
    s += "</g>";
    // The direction frame gets no clip group, so its dots are drawn without clipping.
    draw_axes(s, dir, "time (h)", "direction (\u00B0)");
    // Directions wrap at 360: dots, not a line.
    markers(s, dir, c.time, c.direction, "dir-dot", 3.5);
    // Both frames get the same message, decided by the speeds alone.
    if (!y.any) {
        std::string why = t.rows.empty() ? missing_text(t.file) + " or holds no interval" : "no finite value to draw";
        draw_message(s, speed, why);
        draw_message(s, dir, why);
    }
    s += "</svg>";
    return s;
}

void summary_row(std::string& html, const std::string& label, const std::string& value) {
    html += "<tr><th>" + label + "</th><td>" + value + "</td></tr>\n";
}

// The form depends on n. Example: mean -20 with error 1.15 over 3 of 4 rows gives "-20.00 ± 1.15"
// plus the unit and "(3 of 4 intervals)".
std::string mean_text(const MeanAndError& m, long intervals) {
    if (m.n == 0) return "no finite value";
    std::string s = fixed(m.mean, 2);
    if (m.n >= 2) {
        s += " \u00B1 ";
        s += fixed(m.standard_error, 2);
    } else {
        s += " (no standard error from one interval)";
    }
    s += ' ';
    s += unit_flux();
    s += " (" + std::to_string(m.n) + " of " + std::to_string(intervals) + " intervals)";
    return s;
}

std::string skip_text(const SkipCounts& s) {
    std::string t;
    // Zero counts are left out. A count of one takes the singular wording, and parts are joined by
    // commas.
    auto part = [&](long n, const char* one, const char* many) {
        if (n == 0) return;
        if (!t.empty()) t += ", ";
        t += std::to_string(n) + " " + (n == 1 ? one : many);
    };
    part(s.overflow, "asterisk field (too wide for its field)", "asterisk fields (too wide for their field)");
    part(s.non_finite, "NaN or Infinity", "NaN or Infinity");
    part(s.unreadable, "unreadable field", "unreadable fields");
    return t;
}

std::string total_text(const DeploymentTotal& t, const char* file_name) {
    // A NaN total means the file gave none; the other fields are not shown then.
    if (std::isnan(t.total)) return std::string("not given by ") + file_name;
    std::string s = fixed(t.total, 4) + " " + unit_cumulative();
    // The per-day rate is shown only when the record's length in days is finite.
    if (std::isfinite(t.days))
        s += " = " + fixed(t.per_day, 2) + " " + unit_flux() + " over " + fixed(t.days, 3) + " d";
    // A rebuilt total names both its source row and the COVAR rows added after it.
    s += std::string(" (") + (t.rebuilt ? "last readable CUMFLUX of " : "last CUMFLUX of ") + file_name;
    if (t.rebuilt) s += " and the COVAR of the rows after it";
    return s + ")";
}

// The intervals at the shift search's edge, listed by their mean time.
std::string edge_text(const ResultsTable& t, double sample_rate_hz) {
    // At most 24 times are listed and the rest are only counted. Example: 30 rows give 24 times
    // and " and 6 more".
    constexpr std::size_t LISTED = 24;
    std::vector<std::size_t> rows = rows_at_shift_edge(t, sample_rate_hz);
    std::string s = std::to_string(rows.size()) + " of " + std::to_string(t.rows.size()) + " intervals";
    if (rows.empty()) return s;
    s += ": ";
    for (std::size_t i = 0; i < rows.size() && i < LISTED; ++i) {
        if (i > 0) s += ", ";
        s += fixed(t.rows[rows[i]].time, 4) + " h";
    }
    if (rows.size() > LISTED) s += " and " + std::to_string(rows.size() - LISTED) + " more";
    return s + " (the sensor lag may lie beyond the search)";
}

// One row per interval: its figures and which flags it raises.
std::string flags_table(const ReportInput& in, bool release) {
    std::string t = "<table class=\"flags\" id=\"flags\">\n<tr><th>time (h)</th><th>";
    t += release ? "RUNMAX" : "RUNMIN";
    t += "</th><th>best shift (s)</th><th>edge</th><th>steady state (%)</th><th>changed (%)</th>"
         "<th>long gaps</th><th>MAG (cm/s)</th><th>passes</th></tr>\n";
    // An unknown cell shows a grey dash, whatever text was passed. A known, raised cell is shown
    // in red.
    auto cell = [&](const std::string& text, bool raised, bool known) {
        t += std::string("<td") + (!known ? " class=\"unknown\"" : raised ? " class=\"raised\"" : "") + ">" +
             (known ? text : "\u2013") + "</td>";
    };
    const auto& rows = in.results.rows;
    for (std::size_t k = 0; k < rows.size() && k < in.flags.size(); ++k) {
        const IntervalFlags& f = in.flags[k];
        t += "<tr>";
        cell(fixed(rows[k].time, 4), false, true);
        cell(fixed(release ? rows[k].run_max : rows[k].run_min, 2), false, true);
        cell(fixed(f.best_shift, 2), false, true);
        // The edge test counts as made only when the best shift is finite.
        cell(f.edge ? "at the edge" : "no", f.edge, std::isfinite(f.best_shift));
        cell(fixed(f.steady_state_percent, 0), f.steady_state, std::isfinite(f.steady_state_percent));
        cell(fixed(100.0 * f.changed_share, 2), f.changed, std::isfinite(f.changed_share));
        // long_gaps is -1 when unknown; the seconds are added only when a gap was found.
        cell(std::to_string(f.long_gaps) + (f.long_gaps > 0 ? " (" + fixed(f.long_gap_seconds, 1) + " s)" : ""),
             f.long_gap, f.long_gaps >= 0);
        cell(fixed(rows[k].speed, 2), f.weak_current, std::isfinite(rows[k].speed));
        cell(f.passes() ? "yes" : "no", !f.passes(), true);
        t += "</tr>\n";
    }
    return t + "</table>\n";
}

}  // namespace

std::string render_report(const ReportInput& in) {
    // Columns is built once and shared by all the panels.
    Columns c = columns_of(in.results);

    // The interval panels span the intervals (mean times give or take half an
    // interval); the cumulative panel spans its own samples, so that one stray
    // sample time cannot squeeze the interval panels into a corner.
    Range time;
    for (double t : c.time) time.include(t);
    // The interval axis is widened by half an interval on each side, so the first and last
    // intervals are not on the frame edge. Example: 900 s adds 0.125 h on each side.
    if (time.any && in.interval_seconds > 0) {
        double half = in.interval_seconds / 7200.0;
        time.include(time.lo - half);
        time.include(time.hi + half);
    }
    // The cumulative curves give their own time range from their real points.
    Range sample_time;
    for (const CumulativeCurve* cc : {&in.cumulative, &in.cumulative_shift})
        for (const PlotPoint& p : cc->points)
            if (!is_break(p)) sample_time.include(p.x);
    // Each axis falls back on the other when it has no value of its own, and on 0 to 1 when
    // neither has.
    if (!time.any) time = sample_time;
    if (!sample_time.any) sample_time = time;
    // Ten ticks are asked for on each axis. The step just below is 2.5 times the median interval
    // spacing, the widest gap a line still bridges. Example: 0.25 h spacing gives 0.625 h.
    Ticks time_ticks = time.any ? linear_ticks(time.lo, time.hi, 10) : linear_ticks(0.0, 1.0, 10);
    // Neighbouring intervals lie about one typical step apart (taken from the
    // times themselves, which need not match the configured rate).
    double interval_step = gap_step(as_points(c.time, c.time), 2.5);
    Ticks sample_time_ticks =
        sample_time.any ? linear_ticks(sample_time.lo, sample_time.hi, 10) : linear_ticks(0.0, 1.0, 10);

    // The deployment name is the title when given, else the input file name.
    const std::string title = in.deployment_name.empty() ? in.input_file_name : in.deployment_name;
    std::string html;
    html.reserve(1 << 20);
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>Flux report: " +
            html_escape(title) + "</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n";
    html += "<h1>Flux report: " + html_escape(title) + "</h1>\n";

    // Copies for the zero-shift means at the end of the summary.
    std::vector<double> fl(c.flux_l), fr(c.flux_r);
    long intervals = static_cast<long>(in.results.rows.size());
    int window_seconds = std::min(in.running_window_seconds, in.interval_seconds);
    // Samples per interval use the whole-number part of the rate. Example: 64.5 Hz at 900 s gives
    // 64 x 900 = 57600.
    long samples = static_cast<long>(std::trunc(in.sample_rate_hz)) * in.interval_seconds;
    html += "<table class=\"summary\" id=\"summary\">\n";
    // The record's duration is that of cumflux.out, one row per sample.
    long long record_rows = in.cumulative.file.present ? in.cumulative.file.records : in.cumulative_shift.file.records;
    // The headline uses every row; the passing-only figure below keeps this side.
    const Headline head = headline_of(in.results.rows);
    const char* run_side = head.release ? "RUNMAX" : "RUNMIN";
    const char* shift_side = head.release ? "SRMAX" : "SRMIN";
    html += "<tr class=\"headline\" id=\"headline\"><th>Flux to publish (running mean, best shift)</th><td>" +
            mean_text(head.running, intervals) + " at a best shift of " + fixed(head.best_shift, 2) +
            " s (median of " + shift_side + ")</td></tr>\n";
    html += "<tr id=\"headline-side\"><th>Side</th><td>" +
            std::string(head.release
                            ? "release: most intervals have RUNMAX &gt; 0 and |RUNMAX| &gt; |RUNMIN|, so the figure "
                              "above is RUNMAX, the largest flux over the shifts, at its shift SRMAX"
                            : "uptake: the figure above is RUNMIN, the smallest flux over the shifts, at its "
                              "shift SRMIN") +
            "</td></tr>\n";
    html += "<tr id=\"oxygen-sensor\"><th>Oxygen sensor</th><td>" +
            html_escape(in.oxygen_sensor.empty() ? std::string("not known") : in.oxygen_sensor) + "</td></tr>\n";
    html += std::string("<tr id=\"headline-other\"><th>The other side (") + (head.release ? "RUNMIN" : "RUNMAX") +
            ")</th><td>" + mean_text(head.other, intervals) + "</td></tr>\n";
    // On a release the shifted file and SRMIN do not match the headline's side, and the note says
    // so.
    html += std::string("<tr id=\"headline-note\"><th></th><td class=\"note\">The results table's best shift "
                        "(SRMIN) and cumfluxSHIFT.out follow RUNMIN, which assumes uptake") +
            (head.release ? "; for this release they are not the best shift." : ".") + "</td></tr>\n";
    {
        // The passing mean is over the headline side's value of each passing row, with the same
        // finite-only rule.
        const std::vector<bool> passing = passing_intervals(in.flags);
        long count_passing = 0;
        for (bool p : passing) count_passing += p ? 1 : 0;
        // The side stays the deployment's, whichever intervals pass.
        std::vector<double> side;
        for (std::size_t k = 0; k < in.results.rows.size() && k < passing.size(); ++k)
            if (passing[k]) side.push_back(head.release ? in.results.rows[k].run_max : in.results.rows[k].run_min);
        const MeanAndError m = mean_and_error(side);
        // Shows "none" when no interval passes or when there are no flags at all.
        html += "<tr id=\"passing\"><th>Intervals passing every flag</th><td>" + std::to_string(count_passing) +
                " of " + std::to_string(intervals) + "; their " + run_side + ": " +
                (count_passing > 0 && !in.flags.empty() ? mean_text(m, count_passing) : std::string("none")) +
                "</td></tr>\n";
    }
    html += std::string("<tr id=\"headline-linear\"><th>Linear detrending, best shift (") +
            (head.release ? "LINMAX" : "LINMIN") + ")</th><td>" + mean_text(head.linear, intervals) + "</td></tr>\n";
    // Both totals use the same record length, so their per-day rates cover the same span.
    html += "<tr id=\"total-zero-shift\"><th>Cumulative total, zero shift</th><td>" +
            total_text(deployment_total(in.cumulative, record_rows, in.sample_rate_hz), "cumflux.out") +
            "</td></tr>\n";
    html += "<tr id=\"total-best-shift\"><th>Cumulative total, RUNMIN&#8217;s shift</th><td>" +
            total_text(deployment_total(in.cumulative_shift, record_rows, in.sample_rate_hz), "cumfluxSHIFT.out") +
            "</td></tr>\n";
    // The edge value is printed with two decimals next to the list of edge intervals.
    html += "<tr id=\"shift-edge\"><th>SRMIN at the search edge (" + fixed(shift_search_edge(in.sample_rate_hz), 2) +
            " s)</th><td>" + edge_text(in.results, in.sample_rate_hz) + "</td></tr>\n";
    summary_row(html, "Input series", html_escape(in.input_file_name));
    if (!in.rotation.empty()) summary_row(html, "Tilt correction (rotation.dat)", html_escape(in.rotation));
    summary_row(html, "Results table", html_escape(in.results_file_name));
    summary_row(html, "Sample rate", tick_label(in.sample_rate_hz, 0.0) + " Hz");
    summary_row(html, "Interval length",
                std::to_string(in.interval_seconds) + " s (" + std::to_string(samples) + " samples)");
    summary_row(html, "Running-mean window", std::to_string(window_seconds) + " s");
    std::string count = std::to_string(intervals);
    // The times' own range is added to the count, without the half-interval widening of the axis.
    if (time.any && !c.time.empty()) {
        Range span;
        for (double t : c.time) span.include(t);
        if (span.any) count += " (mean times " + fixed(span.lo, 4) + " h to " + fixed(span.hi, 4) + " h)";
    }
    summary_row(html, "Intervals", count);
    // Means over every row, at zero shift, beside the headline.
    summary_row(html, "Mean FLUX-L, zero shift", mean_text(mean_and_error(fl), intervals));
    summary_row(html, "Mean FLUX-R, zero shift", mean_text(mean_and_error(fr), intervals));
    html += "</table>\n";

    html += "<h2>Flux per interval</h2>\n<p class=\"caption\">Linear-detrending (FLUX-L) and running-mean "
            "(FLUX-R) flux of each interval at its mean time; the bands span the smallest to largest flux "
            "over the shifts of up to two seconds.</p>\n";
    html += flux_panel(in.results, c, time_ticks, interval_step, in.flags, head.release);
    html += "\n<h2>Quality flags per interval</h2>\n<p class=\"caption\">A flagged interval is marked on the flux "
            "panel (a red triangle above it, a ring on its flux). Edge: the best shift at the edge of the search. "
            "Steady state (Foken and Wichura 1996): the whole interval&#8217;s covariance of ZPRIME and O2PRIME in "
            "cumfluxSHIFT.out against the mean of six sub-intervals&#8217; covariances, flagged above 30 %. "
            "Changed: samples scrubber filled or replaced, flagged above 5 %. Long gap: a missing run of "
            "WARNING_LOG.DAT. Weak current: MAG below 1.0 cm/s. A test that cannot be made is shown as "
            "&#8211; and raises no flag.</p>\n";
    html += flags_table(in, head.release);
    html += "\n<h2>Gaps and replaced samples</h2>\n<p class=\"caption\">Share of each interval&#8217;s samples "
            "that scrubber filled (X missing) or replaced (a spike), from the raw and cleaned series; triangles "
            "mark the long gaps of WARNING_LOG.DAT.</p>\n";
    html += gaps_panel(in, c, time_ticks);
    html += "\n<h2>Cumulative flux</h2>\n<p class=\"caption\">Running total over the whole record, sample by "
            "sample (thinned for drawing; every drawing column keeps its lowest and highest value).</p>\n";
    html += cumulative_panel(in.cumulative, in.cumulative_shift, sample_time_ticks);
    long clipped = 0;
    // The cospectra panel is built before its caption because its clipped count goes into the
    // caption.
    std::string cospectra = cospectra_panel(in, clipped);
    html += "\n<h2>Cospectra</h2>\n<p class=\"caption\">Running-mean flux of each interval for running-mean "
            "windows of growing length; a window of L samples stands for the frequency rate / L.";
    if (clipped > 0)
        html += " The flux axis covers the bulk of the values: " + std::to_string(clipped) +
                " value(s) lie beyond it, outside the frame.";
    html += "</p>\n" + cospectra;
    html += "\n<h2>Mean current</h2>\n<p class=\"caption\">Magnitude and direction of the mean horizontal "
            "current of each interval.</p>\n";
    html += current_panel(in.results, c, time_ticks, interval_step);

    html += "\n<h2>Notes</h2>\n<ul class=\"notes\" id=\"skipped-note\">\n";
    long total = 0;
    // Skipped values are summed over the four plotted files for the first note.
    for (const FileReport* f : {&in.results.file, &in.cumulative.file, &in.cumulative_shift.file, &in.cospectra.file})
        total += f->skipped.total();
    html += "<li>" +
            (total == 0 ? std::string("No value was skipped.")
                        : "Skipped values, not drawn (never shown as zero): " + std::to_string(total) + " in all.") +
            "</li>\n";
    for (const FileReport* f : {&in.results.file, &in.cumulative.file, &in.cumulative_shift.file, &in.cospectra.file}) {
        std::string line = "<code>" + html_escape(f->name) + "</code>: ";
        if (f->present) line += std::to_string(f->records) + " records read";
        std::string skipped = skip_text(f->skipped);
        if (!skipped.empty()) line += "; skipped " + skipped;
        // A problem is shown with the file's path, after the record count when the file was
        // present.
        if (!f->problem.empty())
            line += std::string(f->present ? "; " : "") + "<span class=\"problem\">" + html_escape(f->problem) + " (" + html_escape(f->path) + ")</span>";
        html += "<li>" + line + "</li>\n";
    }
    // Flag notes are escaped, like every other text taken from the inputs.
    for (const std::string& note : in.flag_notes) html += "<li>" + html_escape(note) + "</li>\n";
    html += "</ul>\n</body>\n</html>\n";
    return html;
}

}  // namespace flux_report
