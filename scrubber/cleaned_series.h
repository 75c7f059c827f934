// The cleaned series file: one 93-byte record per sample, eight fixed fields
// (F12.8, three F10.6, four F11.5, one blank between fields). Example: the
// sample time 10.5, x -1.25 ... starts " 10.50000000  -1.250000".
#pragma once

#include <cstdint>

#include "sample_series.h"
#include "ordered_blocks.h"
#include "text_records.h"

namespace flux {

constexpr std::size_t CLEANED_RECORD = 93;
// Samples rendered together when the records are rendered by blocks, and their bytes.
constexpr std::int32_t CLEANED_BLOCK_SAMPLES = 2048;
constexpr std::size_t CLEANED_BLOCK_BYTES = CLEANED_BLOCK_SAMPLES * CLEANED_RECORD;

// The heading record, naming the eight columns.
void write_cleaned_heading(OutputFile* cleaned);

// The record of sample j into r[0 .. CLEANED_RECORD), without its line end.
void render_cleaned_record(char* r, const SampleSeries& series, std::int32_t j);

// One record per sample, positions 1 .. sample_count, rendered and written
// one after the other on the caller.
void write_cleaned_series(OutputFile* cleaned, const SampleSeries& series);

// The same bytes, rendered by blocks of CLEANED_BLOCK_SAMPLES on the team
// (`blocks` has room for CLEANED_BLOCK_BYTES, see ordered_blocks.h) while the
// caller writes the blocks in order; a team of one thread is the plain loop. A failure keeps every record written
// before it, as write_cleaned_series does.
void write_cleaned_series_by_blocks(OutputFile* cleaned, const SampleSeries& series, OrderedBlocks& blocks);

}  // namespace flux
