// Reading the raw series: the samples after the heading, into positions 1,
// 2, ... of the series, through the plain sample reader
// (plain_sample_reader.h): runs of plain records are parsed on the team, and
// after a record of any other kind ONE_BY_ONE_SAMPLES samples are read one
// after the other by read_free, a null leaving 0.0. The columns, the count
// and the console lines are the same for any thread count.
//   "10.0 1.5 2 3 250 251 99 8.3\n" -> time 10.0, x 1.5 ... o22 251 (7 and 8 ignored)
//   "10.0 1.5 2\n3 250 251 99 8.3\n" -> one sample over two records
//   a last sample cut short by the end of the file, or a value that is no
//   number: reading stops there, the samples before it are kept
#pragma once

#include <cstdint>

#include "memory_warmer.h"
#include "plain_sample_reader.h"
#include "sample_series.h"
#include "team.h"
#include "text_records.h"

namespace flux {

class RawSeriesReader {
public:
    // Takes the reading's room (the reader's blocks, the page warmer): make
    // it before any output is opened.
    RawSeriesReader(Team& team, InputFile* raw, SampleSeries& series);

    // Reads until the first read that does not complete, or until max_samples
    // are stored: then "Warning - did not reach end of file!" and the pause,
    // and the rest of the file is never read. Meanwhile the team backs the
    // columns' fresh pages just ahead of the reading (memory_warmer.h), so
    // the system's zeroing runs on another core.
    void read(std::int32_t max_samples);

private:
    InputFile* raw_;
    SampleSeries& series_;
    MemoryWarmer warmer_;
    PlainSampleReader reader_;
};

}  // namespace flux
