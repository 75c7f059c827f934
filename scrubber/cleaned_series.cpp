/*
 * Writes the cleaned series file: a heading record, then one fixed-width record per sample. Both
 * writers get each record from render_cleaned_record for positions 1 .. sample_count, so they
 * write the same bytes. The plain writer renders and writes each record in turn on the caller. The
 * block writer has rendering.run render blocks of CLEANED_BLOCK_SAMPLES records into byte vectors,
 * and its take callback copies them into the file one record at a time, in block order.
 */
#include "cleaned_series.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ordered_blocks.h"
#include "small_fixed.h"

namespace flux {

void write_cleaned_heading(OutputFile* cleaned) {
    static constexpr char HEADING[] =
        " TIME(HOURS)    X(CM/S)    Y(CM/S)    Z(CM/S)     O21(uM)     O22(uM)     O21MEAN     O22MEAN";
    // sizeof HEADING - 1 leaves out the array's terminating null, so only the visible characters
    // become the record.
    char* r = record_space(cleaned, sizeof HEADING - 1);
    std::memcpy(r, HEADING, sizeof HEADING - 1);
    end_record(cleaned, r + sizeof HEADING - 1);
}

void render_cleaned_record(char* r, const SampleSeries& s, std::int32_t j) {
    // Each field starts one past the previous field and its blank: the first F10.6 at 13 = 12 + 1,
    // and the last F11.5 at 82 ends at 82 + 11 = 93, filling CLEANED_RECORD exactly.
    render_small_fixed<12, 8>(r, s.time[j]);
    r[12] = ' ';
    render_small_fixed<10, 6>(r + 13, s.x[j]);
    r[23] = ' ';
    render_small_fixed<10, 6>(r + 24, s.y[j]);
    r[34] = ' ';
    render_small_fixed<10, 6>(r + 35, s.z[j]);
    r[45] = ' ';
    render_small_fixed<11, 5>(r + 46, s.o21[j]);
    r[57] = ' ';
    render_small_fixed<11, 5>(r + 58, s.o22[j]);
    r[69] = ' ';
    render_small_fixed<11, 5>(r + 70, s.o21_mean[j]);
    r[81] = ' ';
    render_small_fixed<11, 5>(r + 82, s.o22_mean[j]);
}

void write_cleaned_series(OutputFile* cleaned, const SampleSeries& s) {
    // Starts at 1 because position 0 is a guard slot, not a sample.
    for (std::int32_t j = 1; j <= s.sample_count; ++j) {
        char* r = record_space(cleaned, CLEANED_RECORD);
        render_cleaned_record(r, s, j);
        end_record(cleaned, r + CLEANED_RECORD);
    }
}

void write_cleaned_series_by_blocks(OutputFile* cleaned, const SampleSeries& s, OrderedBlocks& rendering) {
    const std::int64_t n = s.sample_count;
    // Ceiling division, e.g. 5000 samples give (5000 + 2047) / 2048 = 3 blocks; block 2 starts at
    // 1 + 2 * 2048 = 4097 and holds min(2048, 5000 - 4096) = 904 samples. No samples means no
    // blocks.
    const std::int64_t blocks = (n + CLEANED_BLOCK_SAMPLES - 1) / CLEANED_BLOCK_SAMPLES;
    auto first_of = [](std::int64_t k) { return static_cast<std::int32_t>(1 + k * CLEANED_BLOCK_SAMPLES); };
    auto count_of = [&](std::int64_t k) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(CLEANED_BLOCK_SAMPLES, n - k * CLEANED_BLOCK_SAMPLES));
    };
    const MakeBlock make = [&](std::int64_t k, std::vector<char>& bytes) {
        const std::int32_t first = first_of(k), count = count_of(k);
        // Sized to exactly count records, so the take loop below steps through whole records only.
        bytes.resize(static_cast<std::size_t>(count) * CLEANED_RECORD);
        for (std::int32_t i = 0; i < count; ++i) render_cleaned_record(bytes.data() + i * CLEANED_RECORD, s, first + i);
    };
    // Record by record, so the file's line ends, its buffer and its failure
    // rule stay those of every other record.
    const TakeBlock take = [&](std::int64_t, const std::vector<char>& bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += CLEANED_RECORD) {
            char* r = record_space(cleaned, CLEANED_RECORD);
            std::memcpy(r, bytes.data() + at, CLEANED_RECORD);
            end_record(cleaned, r + CLEANED_RECORD);
        }
    };
    rendering.run(blocks, make, take);
}

}  // namespace flux
