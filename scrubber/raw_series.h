// Reading the raw series: the samples after the heading, into positions 1,
// 2, ... of the series, read one after the other (read_raw_series) or with
// runs of plain records parsed on several cores (read_raw_series_by_blocks).
// Both give the same columns, the same count and the same console lines for
// any file, and fail the same way at the same record.
//   "10.0 1.5 2 3 250 251 99 8.3\n" -> time 10.0, x 1.5 ... o22 251 (7 and 8 ignored)
//   "10.0 1.5 2\n3 250 251 99 8.3\n" -> one sample over two records
//   a last sample cut short by the end of the file, or a value that is no
//   number: reading stops there, the samples before it are kept
#pragma once

#include <cstdint>

#include "memory_warmer.h"
#include "team.h"
#include "sample_series.h"
#include "text_records.h"

namespace flux {

// Reads until the first read that does not complete, or until max_samples
// are stored: then "Warning - did not reach end of file!" and the pause, and
// the rest of the file is never read. A warmer, when given, is told how far
// ahead the columns will soon be written.
void read_raw_series(InputFile* raw, SampleSeries& series, std::int32_t max_samples, MemoryWarmer* warmer = nullptr);

// The same, with the held stretch of the file cut at record ends and read by
// pieces on the team (team.h); a piece stops at the first record that is not
// plain (plain_records.h), and from there the samples are read one after the
// other by read_free before the pieces go on. A team of one thread is
// read_raw_series.
// The team also backs the columns' fresh pages just ahead of the reading
// (memory_warmer.h), so the system's zeroing runs on another core.
void read_raw_series_by_blocks(InputFile* raw, SampleSeries& series, std::int32_t max_samples, Team& team);

}  // namespace flux
