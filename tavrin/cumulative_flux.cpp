#include "cumulative_flux.h"

namespace flux {

namespace {

constexpr std::size_t ROW_WIDTH = 65;

inline void put_row(OutputFile* file, double t, double total, double p, double z_prime, double o2_prime) {
    char* rec = record_space(file, ROW_WIDTH);
    const double values[5] = {t, total, p, z_prime, o2_prime};
    for (int f = 0; f < 5; ++f) {
        rec[13 * f] = ' ';
        render_fixed(rec + 13 * f + 1, values[f], 12, 8);
    }
    end_record(file, rec + ROW_WIDTH);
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
