// The input's samples, one free-form read of SAMPLE_VALUES values each. On a
// team of more than one thread, blocks of records are parsed ahead as jobs
// (record_blocks.h); the records of a block that are one plain read each are
// taken from there, and from the first record of any other kind on (a read
// spanning records, a null, a slash, byte 26, the end of the data) the file
// is read by read_free, exactly as with one thread. Example:
//   "1 2 3 4 5 6 7 8\r\n" x 100000, then "1 2 3\n4 5 6 7\n"
//   -> 100000 samples from blocks, then 1..7 by read_free, then ended
#pragma once

#include <memory>

#include "record_blocks.h"
#include "team.h"
#include "text_records.h"

namespace flux {

constexpr int SAMPLE_VALUES = 7;

struct SampleSource {
    InputFile* input = nullptr;
    std::unique_ptr<RecordBlocks> blocks;  // null: every read is read_free's
    const RecordBlock* block = nullptr;
    std::size_t next = 0;                  // next record of block
};

// A team of one thread, or an input that is not a plain file (a pipe, a
// terminal), reads by read_free alone. The blocks' room is taken here, so
// call it before any output is opened.
void start_sample_source(SampleSource& s, InputFile* input, Team& team);
// The next sample's values; values keep what a read leaves unchanged, as
// with read_free.
ReadStatus next_sample(SampleSource& s, double* values);

}  // namespace flux
