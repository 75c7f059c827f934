/*
 * Writes the cumulative-flux file, one fixed-width row per lagged sample pair. Each row holds the
 * time, the running total of per_rate(z' × O2'), that product, and both primes. CumulativeFile
 * carries the total across calls, so successive intervals continue it. On one thread each row is
 * summed and written in turn. On more threads the totals are summed first in sample order into
 * cum.totals, then rows are rendered in blocks by cum.rendering and copied into the file record by
 * record.
 */
#include "cumulative_flux.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "small_fixed.h"
#include "ordered_blocks.h"

namespace flux {

// Five fields, each 12 wide with 8 decimals and led by a space, start at bytes 1, 14, 27, 40 and
// 53, filling bytes 0 to 64.
void render_cumulative_row(char* row, double t, double total, double p, double z_prime, double o2_prime) {
    row[0] = ' ';
    render_small_fixed<12, 8>(row + 1, t);
    row[13] = ' ';
    render_small_fixed<12, 8>(row + 14, total);
    row[26] = ' ';
    render_small_fixed<12, 8>(row + 27, p);
    row[39] = ' ';
    render_small_fixed<12, 8>(row + 40, z_prime);
    row[52] = ' ';
    render_small_fixed<12, 8>(row + 53, o2_prime);
}

namespace {

// Rows per block when several threads render: about 260 KB of text.
constexpr std::int64_t CUMULATIVE_BLOCK_ROWS = 4096;

// The row is rendered straight into the file's record space, with no intermediate copy.
inline void put_row(OutputFile* file, double t, double total, double p, double z_prime, double o2_prime) {
    char* rec = record_space(file, CUMULATIVE_ROW_WIDTH);
    render_cumulative_row(rec, t, total, p, z_prime, o2_prime);
    end_record(file, rec + CUMULATIVE_ROW_WIDTH);
}

}  // namespace

void write_cumulative_heading(OutputFile* file) {
    write_free(file, {free_text("        TIME      CUMFLUX        COVAR       ZPRIME      O2PRIME")});
}

CumulativeFile::CumulativeFile(Team& t, std::int32_t n)
    : team(t), rendering(t, static_cast<std::size_t>(CUMULATIVE_BLOCK_ROWS) * CUMULATIVE_ROW_WIDTH) {
    // totals is used only on the multi-thread path, and a negative n reserves nothing.
    if (team.threads() > 1) totals.reserve(static_cast<std::size_t>(std::max<std::int32_t>(n, 0)));
}

void write_cumulative_rows(CumulativeFile& cum, const double* time, const double* zr, const double* orun,
                           std::int32_t n, const RateDivider& divider, std::int32_t lag) {
    if (cum.team.threads() <= 1) {
        // z'[i] is paired with O2'[i + lag], giving n − lag rows: n = 10 and lag = 3 give rows 0
        // to 6. If lag >= n, nothing is written.
        for (std::int32_t i = 0; i + lag < n; ++i) {
            const double p = zr[i] * orun[i + lag];
            cum.cumulative_flux = cum.cumulative_flux + per_rate(p, divider);
            put_row(cum.file, time[i], cum.cumulative_flux, p, zr[i], orun[i + lag]);
        }
        return;
    }
    // The totals run in sample order and cost little: formed first, so that
    // the rows, the cost, can be rendered by blocks on any thread.
    const std::int64_t rows = std::max<std::int64_t>(0, std::int64_t{n} - lag);
    // rows is n − lag in 64 bits, clamped at zero, which is the same count the single-thread loop
    // produces.
    cum.totals.resize(static_cast<std::size_t>(rows));
    for (std::int64_t i = 0; i < rows; ++i) {
        // The same expression in the same order as on one thread, so the totals match bit for bit.
        cum.cumulative_flux = cum.cumulative_flux + per_rate(zr[i] * orun[i + lag], divider);
        cum.totals[static_cast<std::size_t>(i)] = cum.cumulative_flux;
    }
    const double* totals = cum.totals.data();
    const MakeBlock make = [&](std::int64_t k, std::vector<char>& bytes) {
        const std::int64_t first = k * CUMULATIVE_BLOCK_ROWS;
        // Only the last block can be short: 10,000 rows give blocks of 4096, 4096 and 1808.
        const std::int64_t count = std::min(CUMULATIVE_BLOCK_ROWS, rows - first);
        bytes.resize(static_cast<std::size_t>(count) * CUMULATIVE_ROW_WIDTH);
        for (std::int64_t j = 0; j < count; ++j) {
            const std::int64_t i = first + j;
            render_cumulative_row(bytes.data() + j * static_cast<std::int64_t>(CUMULATIVE_ROW_WIDTH), time[i],
                                  totals[i], zr[i] * orun[i + lag], zr[i], orun[i + lag]);
        }
    };
    // Record by record, so that a failure or an interrupt finds every
    // completed row in the file, as on one thread.
    const TakeBlock take = [&](std::int64_t, const std::vector<char>& bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += CUMULATIVE_ROW_WIDTH) {
            char* rec = record_space(cum.file, CUMULATIVE_ROW_WIDTH);
            std::memcpy(rec, bytes.data() + at, CUMULATIVE_ROW_WIDTH);
            end_record(cum.file, rec + CUMULATIVE_ROW_WIDTH);
        }
    };
    // The block count is rows divided by the block size, rounded up: 10,000 rows make 3 blocks,
    // and 0 rows make none.
    cum.rendering.run((rows + CUMULATIVE_BLOCK_ROWS - 1) / CUMULATIVE_BLOCK_ROWS, make, take);
}

}  // namespace flux
