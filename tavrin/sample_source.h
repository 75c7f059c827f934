// The input's samples, one free-form read of SAMPLE_VALUES values each,
// through the plain sample reader (plain_sample_reader.h): runs of plain
// records are parsed ahead on the team, and after a record of any other kind
// (a read spanning records, a null, a slash, byte 26, the end of the data)
// ONE_BY_ONE_SAMPLES samples are read by read_free, exactly as with one
// thread, before the blocks go on. Example:
//   "1 2 3 4 5 6 7 8\r\n" x 100000, then "1 2 3\n4 5 6 7\n"
//   -> 100000 samples from blocks, then 1..7 by read_free, then ended
// An input that is not a plain file (a pipe, a terminal) is read by read_free
// alone: waiting for whole blocks would hold back intervals whose samples
// have all arrived.
#pragma once

#include <cstdint>
#include <memory>

#include "plain_sample_reader.h"
#include "team.h"
#include "text_records.h"

namespace flux {

constexpr int SAMPLE_VALUES = 7;

struct SampleSource {
    InputFile* input = nullptr;
    std::unique_ptr<PlainSampleReader> reader;
    const PlainSamples* block = nullptr;
    std::size_t next = 0;             // next sample of block
    std::int32_t one_by_one = 0;      // samples still to read by read_free
};

// The reader's room is taken here, so call it before any output is opened.
void start_sample_source(SampleSource& s, InputFile* input, Team& team);
// The next sample's values; values keep what a read leaves unchanged, as
// with read_free.
ReadStatus next_sample(SampleSource& s, double* values);

}  // namespace flux
