#include "raw_series.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "plain_records.h"
#include "record_pieces.h"
#include "team.h"

namespace flux {

namespace {

constexpr int VALUES_PER_SAMPLE = 8;
constexpr int STORED_VALUES = 6;

// The columns are backed ahead of the reading by steps: as far again as read
// so far, at most 2 MB of each, so a short file stays small.
constexpr std::int32_t WARM_AHEAD_SAMPLES = 262144;
constexpr std::int32_t WARM_STEP_SAMPLES = 16384;

// The shortest record of eight values, "0 0 0 0 0 0 0 0\n": a piece's bound.
constexpr std::size_t SHORTEST_RECORD = 2 * VALUES_PER_SAMPLE;

void warm_for(MemoryWarmer* warmer, std::int32_t n) {
    if (warmer != nullptr)
        warmer->warm_up_to(std::int64_t{n} + std::min(n, WARM_AHEAD_SAMPLES) + WARM_STEP_SAMPLES);
}

// One sample by read_free into position n + 1; false when the read ends.
bool read_one_sample(InputFile* raw, SampleSeries& s, std::int32_t n) {
    // A null value leaves 0.0, as in the zeroed columns.
    double v[VALUES_PER_SAMPLE] = {};
    if (read_free(raw, v, VALUES_PER_SAMPLE) != ReadStatus::ok) return false;
    s.time[n + 1] = v[0];
    s.x[n + 1] = v[1];
    s.y[n + 1] = v[2];
    s.z[n + 1] = v[3];
    s.o21[n + 1] = v[4];
    s.o22[n + 1] = v[5];
    return true;
}

void end_reading(const InputFile* raw, SampleSeries& s, std::int32_t n, std::int32_t max_samples) {
    s.sample_count = n;
    if (n == max_samples) {
        // The rest of the file is never read, even when nothing is left.
        write_free(console(), {free_text("Warning - did not reach end of file!")});
        pause_for_user(is_standard_input(raw));
    }
}

// A stretch of held records and what one piece read of it.
struct Piece {
    std::size_t from = 0, to = 0;  // bytes of the held stretch
    std::vector<double> values;    // STORED_VALUES columns of `capacity`
    std::size_t capacity = 0;
    std::size_t records = 0;
    std::size_t used = 0;
};

// The most records a piece can hold: every record takes at least SHORTEST_RECORD bytes.
std::size_t piece_bound(const Piece& p, std::size_t max_records) {
    return std::min(max_records, (p.to - p.from) / SHORTEST_RECORD + 1);
}

// Sized on the reading thread, so that workers allocate nothing.
void make_room(Piece& p, std::size_t max_records) {
    const std::size_t bound = piece_bound(p, max_records);
    if (p.capacity < bound) {
        p.capacity = bound;
        p.values.resize(STORED_VALUES * bound);
    }
}

void read_piece(std::string_view held, Piece& p, std::size_t max_records) {
    const std::size_t bound = piece_bound(p, max_records);
    double* const columns[VALUES_PER_SAMPLE] = {p.values.data(),
                                                p.values.data() + p.capacity,
                                                p.values.data() + 2 * p.capacity,
                                                p.values.data() + 3 * p.capacity,
                                                p.values.data() + 4 * p.capacity,
                                                p.values.data() + 5 * p.capacity,
                                                nullptr,
                                                nullptr};
    p.records = read_plain_records(held.data() + p.from, held.data() + p.to, VALUES_PER_SAMPLE, columns, bound,
                                   p.used);
}

// Copies a piece's records into positions n + 1 ...
void store_piece(const Piece& p, std::size_t records, SampleSeries& s, std::int32_t n) {
    double* const columns[STORED_VALUES] = {s.time, s.x, s.y, s.z, s.o21, s.o22};
    for (int k = 0; k < STORED_VALUES; ++k)
        std::memcpy(columns[k] + n + 1, p.values.data() + k * p.capacity, records * sizeof(double));
}

}  // namespace

void read_raw_series(InputFile* raw, SampleSeries& s, std::int32_t max_samples, MemoryWarmer* warmer) {
    std::int32_t n = 0;
    while (n < max_samples) {
        if (n % WARM_STEP_SAMPLES == 0) warm_for(warmer, n);
        if (!read_one_sample(raw, s, n)) break;
        ++n;
    }
    end_reading(raw, s, n, max_samples);
}

void read_raw_series_by_blocks(InputFile* raw, SampleSeries& s, std::int32_t max_samples, Team& team) {
    if (team.threads() <= 1) return read_raw_series(raw, s, max_samples);
    MemoryWarmer page_warmer(team, {s.time, s.x, s.y, s.z, s.o21, s.o22, s.o21_mean, s.o22_mean}, sizeof(double),
                             static_cast<std::int64_t>(s.capacity) + 3);
    MemoryWarmer* const warmer = &page_warmer;
    std::vector<Piece> pieces(static_cast<std::size_t>(2 * team.threads()));
    std::int32_t n = 0;
    while (n < max_samples) {
        warm_for(warmer, n);
        const std::string_view held = hold_ahead(raw, pieces.size() * PIECE_BYTES);
        const std::size_t last_end = held.rfind('\n');
        bool one_by_one = last_end == std::string_view::npos;
        if (!one_by_one) {
            cut_at_record_ends(held, last_end + 1, pieces);
            const auto wanted = static_cast<std::size_t>(max_samples - n);
            for (Piece& p : pieces) make_room(p, wanted);
            team.run(static_cast<int>(pieces.size()),
                     [&](int i, int) { read_piece(held, pieces[static_cast<std::size_t>(i)], wanted); });
            // Taken in file order; a piece that stopped early leaves the rest
            // of the round to read_free, from the record it stopped at.
            for (const Piece& p : pieces) {
                const std::size_t records = std::min(p.records, static_cast<std::size_t>(max_samples - n));
                store_piece(p, records, s, n);
                n += static_cast<std::int32_t>(records);
                if (n == max_samples) break;
                pass_over_held(raw, p.used);
                if (p.used < p.to - p.from) {
                    one_by_one = true;
                    break;
                }
            }
        }
        if (!one_by_one) continue;
        const std::int32_t stop = std::min(max_samples, n + ONE_BY_ONE_SAMPLES);
        while (n < stop) {
            if (!read_one_sample(raw, s, n)) return end_reading(raw, s, n, max_samples);
            ++n;
        }
    }
    end_reading(raw, s, n, max_samples);
}

}  // namespace flux
