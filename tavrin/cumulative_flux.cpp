#include "cumulative_flux.h"

#include "fixed_12_8.h"

namespace flux {

void render_cumulative_row(char* row, double t, double total, double p, double z_prime, double o2_prime) {
    row[0] = ' ';
    render_f12_8(row + 1, t);
    row[13] = ' ';
    render_f12_8(row + 14, total);
    row[26] = ' ';
    render_f12_8(row + 27, p);
    row[39] = ' ';
    render_f12_8(row + 40, z_prime);
    row[52] = ' ';
    render_f12_8(row + 53, o2_prime);
}

namespace {

inline void put_row(OutputFile* file, double t, double total, double p, double z_prime, double o2_prime) {
    char* rec = record_space(file, CUMULATIVE_ROW_WIDTH);
    render_cumulative_row(rec, t, total, p, z_prime, o2_prime);
    end_record(file, rec + CUMULATIVE_ROW_WIDTH);
}

}  // namespace

void write_cumulative_heading(OutputFile* file) {
    write_free(file, {free_text("        TIME      CUMFLUX        COVAR       ZPRIME      O2PRIME")});
}

void write_cumulative_rows(CumulativeFile& cum, const IntervalSeries& series, const FluxWorkspace& ws,
                           std::int32_t lag) {
    const double* time = series.time.data();
    const double* zr = ws.z_prime_running.data();
    const double* orun = ws.o2_prime_running.data();
    for (std::int32_t i = 0; i + lag < ws.n; ++i) {
        const double p = zr[i] * orun[i + lag];
        cum.cumulative_flux = cum.cumulative_flux + per_rate(p, ws.divider);
        put_row(cum.file, time[i], cum.cumulative_flux, p, zr[i], orun[i + lag]);
    }
}

}  // namespace flux
