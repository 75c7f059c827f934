#include "raw_series.h"

#include <algorithm>
#include <cstring>

namespace flux {

namespace {

constexpr int VALUES_PER_SAMPLE = 8;
constexpr int STORED_VALUES = 6;

// The columns are backed ahead of the reading by steps: as far again as read
// so far, at most 2 MB of each, so a short file stays small.
constexpr std::int32_t WARM_AHEAD_SAMPLES = 262144;
constexpr std::int32_t WARM_STEP_SAMPLES = 16384;

// Announced once a step, whether the samples come by blocks or one by one.
void warm_for(MemoryWarmer& warmer, std::int32_t n, std::int32_t& next_step) {
    if (n < next_step) return;
    warmer.warm_up_to(std::int64_t{n} + std::min(n, WARM_AHEAD_SAMPLES) + WARM_STEP_SAMPLES);
    next_step = n + WARM_STEP_SAMPLES;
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

// Copies the first `count` samples of a block into positions n + 1 ...
void store_block(const PlainSamples& b, std::size_t count, SampleSeries& s, std::int32_t n) {
    double* const columns[STORED_VALUES] = {s.time, s.x, s.y, s.z, s.o21, s.o22};
    for (int k = 0; k < STORED_VALUES; ++k) std::memcpy(columns[k] + n + 1, b.columns[k], count * sizeof(double));
}

// Blocks parsed ahead: two per thread keep every thread parsing while the caller copies.
std::size_t blocks_ahead(const Team& team) { return 2 * static_cast<std::size_t>(team.threads()); }

}  // namespace

RawSeriesReader::RawSeriesReader(Team& team, InputFile* raw, SampleSeries& s)
    : raw_(raw), series_(s),
      warmer_(team, {s.time, s.x, s.y, s.z, s.o21, s.o22, s.o21_mean, s.o22_mean}, sizeof(double),
              static_cast<std::int64_t>(s.capacity) + 3),
      reader_(team, raw,
              PlainSampleShape{VALUES_PER_SAMPLE, STORED_VALUES, false, blocks_ahead(team), false, nullptr, true}) {}

void RawSeriesReader::read(std::int32_t max_samples) {
    SampleSeries& s = series_;
    std::int32_t n = 0, next_step = 0;
    bool ended = false;
    while (n < max_samples && !ended) {
        warm_for(warmer_, n, next_step);
        if (const PlainSamples* b = reader_.next()) {
            const auto count = static_cast<std::int32_t>(std::min<std::size_t>(b->count, max_samples - n));
            store_block(*b, static_cast<std::size_t>(count), s, n);
            n += count;
            continue;
        }
        const std::int32_t stop = std::min(max_samples, n + ONE_BY_ONE_SAMPLES);
        while (n < stop && !ended) {
            warm_for(warmer_, n, next_step);
            if (read_one_sample(raw_, s, n)) {
                ++n;
            } else {
                ended = true;
            }
        }
    }
    s.sample_count = n;
    if (n == max_samples) {
        // The rest of the file is never read, even when nothing is left.
        write_free(console(), {free_text("Warning - did not reach end of file!")});
        pause_for_user(is_standard_input(raw_));
    }
}

}  // namespace flux
