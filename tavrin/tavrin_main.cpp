// The flux program: reads its settings from ConfigTAVRIN.Dat, cuts the input
// series into intervals of a fixed number of samples, and for every complete
// interval writes a results row, the cumulative flux rows and a console
// line; the cospectra of all intervals are written when the input ends.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cospectra_scanner.h"
#include "cumulative_flux.h"
#include "file_aliases.h"
#include "flux_estimation.h"
#include "interval_series.h"
#include "interval_settings.h"
#include "interval_stats.h"
#include "platform.h"
#include "thread_budget.h"
#include "results_table.h"
#include "run_configuration.h"
#include "sample_source.h"
#include "text_records.h"

using namespace flux;

namespace {

constexpr int INPUT_UNIT = 8;
constexpr int RESULTS_UNIT = 9;
constexpr int COSPECTRA_UNIT = 40;
constexpr int CUMFLUX_UNIT = 43;
constexpr int CUMFLUX_SHIFT_UNIT = 889;

// Checked before any other file is opened, so a bad configuration never
// touches earlier outputs. Returns the samples per interval.
std::int32_t checked_samples_per_interval(const FluxSettings& s) {
    const IntervalDerivation d = derive_interval(s);
    if (d.refusal != IntervalDerivation::Refusal::none) reject_configuration(d.reason);
    return d.samples;
}

// Positions in a sample's values: time, x, y, then the two vertical
// velocities and the two oxygen values the selectors choose between.
constexpr int VERTICAL_OTHER_VALUE = 3;
constexpr int VERTICAL_SELECTED_BY_1_VALUE = 4;
constexpr int OXYGEN_SELECTED_BY_1_VALUE = 5;
constexpr int OXYGEN_OTHER_VALUE = 6;

struct InputValues {
    double v[SAMPLE_VALUES] = {0, 0, 0, 0, 0, 0, 0};  // persist from sample to sample: a null keeps the last value
};

// Fills the series with n accepted samples. Returns false when the input
// ended, or a sample lay beyond the end time, before the n-th sample was
// accepted.
bool read_interval(SampleSource& input, const FluxSettings& cfg, std::int32_t n, InputValues& in,
                   IntervalSeries& series) {
    const int oxygen_index = cfg.oxygen_select == 1 ? OXYGEN_SELECTED_BY_1_VALUE : OXYGEN_OTHER_VALUE;
    const int vertical_index = cfg.vertical_select == 1 ? VERTICAL_SELECTED_BY_1_VALUE : VERTICAL_OTHER_VALUE;
    for (std::int32_t i = 0; i < n;) {
        if (next_sample(input, in.v) == ReadStatus::ended) return false;
        const double t = in.v[0];
        const SampleTime place = place_in_time(cfg, t);
        if (place == SampleTime::skipped) continue;
        if (place == SampleTime::ends_run) return false;
        const auto k = static_cast<std::size_t>(i);
        series.time[k] = t;
        series.x[k] = in.v[1] / 100.0;
        series.y[k] = in.v[2] / 100.0;
        series.z[k] = in.v[vertical_index] / 100.0;
        series.oxygen[k] = in.v[oxygen_index];
        series.speed[k] = checked_sqrt(series.x[k] * series.x[k] + series.y[k] * series.y[k]);
        ++i;
    }
    return true;
}

void write_progress_line(const IntervalStats& s, const IntervalFluxes& f) {
    static const Layout line = parse_layout("F12.9,1X,F8.2,1X,F8.2,1X,F8.2");
    const FieldValue values[4] = {real_value(s.interval_mean_time), real_value(f.flux_mean),
                                  real_value(f.flux_linear), real_value(f.flux_running)};
    write_fields(console(), line, values, 4);
}

}  // namespace

int main() {
    start_program("TAVRIN");
    // The console's buffer is taken first, like every reservation of the run.
    console();

    FluxSettings cfg;
    read_run_configuration(cfg);
    const std::int32_t n = checked_samples_per_interval(cfg);
    if (cfg.running_window_seconds > cfg.interval_seconds) cfg.running_window_seconds = cfg.interval_seconds;

    const std::vector<RunFile> run_files = {{"configuration", CONFIGURATION_FILE_NAME, false},
                                            {"cospectra file", "Cospectra.out", true},
                                            {"cumulative flux file", "cumflux.out", true},
                                            {"shifted cumulative flux file", "cumfluxSHIFT.out", true},
                                            {"flux input file (record 29)", cfg.flux_input_file_name, false},
                                            {"results file (record 32)", cfg.results_file_name, true}};
    const std::vector<platform::NameIdentity> named = refuse_clashing_files(run_files);
    InputFile* input = open_existing(cfg.flux_input_file_name, INPUT_UNIT);
    skip_record(input);

    // Reserved before any output is opened: memory that cannot be had leaves every file as it was.
    const double rate = cfg.sample_rate_hz;
    const double window = std::trunc(static_cast<double>(cfg.running_window_seconds) * rate);
    const auto running_window = static_cast<std::int32_t>(std::clamp(window, -2147483648.0, 2147483647.0));
    IntervalSeries series;
    size_interval_series(series, n);
    FluxWorkspace ws;
    size_flux_workspace(ws, n, rate, running_window);
    // The threads share the scan, the parsing ahead and the rendering of the cumulative rows.
    Team team(static_cast<int>(thread_budget()));
    CospectraScanner scanner(team, n, rate);
    CumulativeFile cumflux(team, n), cumflux_shift(team, n);
    SampleSource samples;
    start_sample_source(samples, input, team);

    OutputFile* results = open_for_writing(cfg.results_file_name, RESULTS_UNIT);
    OutputFile* cospectra_file = open_for_writing("Cospectra.out", COSPECTRA_UNIT);
    cumflux.file = open_for_writing("cumflux.out", CUMFLUX_UNIT);
    cumflux_shift.file = open_for_writing("cumfluxSHIFT.out", CUMFLUX_SHIFT_UNIT);
    refuse_clashing_opened_files(run_files, named,
                                 {{}, opened_run_file(cospectra_file), opened_run_file(cumflux.file),
                                  opened_run_file(cumflux_shift.file), opened_run_file(input),
                                  opened_run_file(results)});
    write_cumulative_heading(cumflux.file);
    write_cumulative_heading(cumflux_shift.file);
    write_results_heading(results);
    flush_all();

    InputValues values;
    while (read_interval(samples, cfg, n, values, series)) {
        const IntervalStats stats = interval_stats(series, n);
        const IntervalFluxes fluxes = estimate_fluxes(series, stats, ws);
        const double* z_prime = ws.z_prime_running.data();
        const double* o2_prime = ws.o2_prime_running.data();
        write_cumulative_rows(cumflux, series.time.data(), z_prime, o2_prime, n, ws.divider, 0);
        write_cumulative_rows(cumflux_shift, series.time.data(), z_prime, o2_prime, n, ws.divider,
                              fluxes.best_running_lag);
        scanner.add_interval(series.z.data(), series.oxygen.data(), stats.interval_mean_time);
        write_results_row(results, stats, fluxes);
        write_progress_line(stats, fluxes);
        flush_all();
    }

    scanner.finish_and_write(cospectra_file);
    close_run_files();
    return 0;
}
