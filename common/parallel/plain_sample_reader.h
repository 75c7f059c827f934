// The one reader of a series' samples by blocks. The caller cuts blocks of
// whole records off the input; the team (team.h has the rules) parses their
// plain records (plain_records.h: one free-form read takes each whole) as
// jobs, ahead of the caller, who takes the samples in file order:
//   - The caller alone reads the file and calls every function below; a job
//     parses the bytes of its own block into its own columns.
//   - All room (depth + 1 blocks of BLOCK_BYTES bytes, their value columns)
//     is taken when the reader is made: make it before any output is opened.
//   - A team of one thread: each block is cut and parsed on the caller when
//     it is asked for, a plain single-threaded loop.
//   - next() gives the plain samples of a block, or nullptr: then every byte
//     cut ahead is back in the file, and the caller reads the next
//     ONE_BY_ONE_SAMPLES samples with its own free-form read (its own rule
//     for nulls, say), or until that read ends; then it asks again and the
//     blocks go on from where its reads stopped.
//   - nullptr also comes where no block can be cut: the end of the data (an
//     unterminated last line included), a failed read, a record longer than
//     a block. The caller's own read tells what it is.
// Why a stretch of ONE_BY_ONE_SAMPLES: a real series has an odd record now
// and then (a null, a comma, a read over two records). Going one by one for
// the rest of the run would make one such record cost the whole run its
// speed; going back to blocks after every odd record would cut and drop the
// blocks ahead once per record in a file full of them. Example, 7 values a
// sample: 100,000 plain records, one with a null ("1,,3,4,5,6,7"), then
// 100,000 plain records: blocks give samples 1 .. 100,000; then nullptr; the
// caller reads samples 100,001 .. 104,096 one by one (the null its way); then
// blocks give 104,097 .. 200,001.
// Reading ahead waits for whole blocks: a caller that hands samples on as
// they arrive (from a pipe or a terminal) asks for plain files only, and the
// reader then gives nullptr every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "run_files.h"
#include "team.h"

namespace flux {

// Samples read one by one after a record that is not plain.
constexpr std::int32_t ONE_BY_ONE_SAMPLES = 4096;
// Bytes of a block: small enough to keep the workers close behind the caller.
constexpr std::size_t BLOCK_BYTES = 256 * 1024;
// Values of a sample at the most.
constexpr int MOST_PLAIN_VALUES = 16;

// A measure of a record's text, taken on the team beside the parsing; it
// must allocate nothing (team.h).
using RecordMeasure = int (*)(std::string_view record);

struct PlainSampleShape {
    int values = 1;             // one free-form read of this many values is a sample
    int kept = 1;               // the first `kept` of them are given, the rest only read
    bool records = false;       // also the text of each record
    std::size_t depth = 4;      // blocks parsed ahead
    bool plain_files_only = false;
    RecordMeasure measure = nullptr;  // with records: measures[i] of record i
    // While the oldest block is in a worker's hands the caller parses later
    // ones no thread has started: for a caller with nothing else to do (the
    // despiking program reads the whole series first). Without it the
    // caller only waits, and its time stays with its own work (the flux
    // program computes an interval while the next is parsed).
    bool caller_helps = false;
};

// The plain samples of one block, valid until the next call of next().
struct PlainSamples {
    std::size_t count = 0;
    // Value k (k < kept) of sample i: columns[k][i].
    const double* columns[MOST_PLAIN_VALUES] = {};
    // With `records`: the text of sample i's record, without its line end.
    std::string_view record(std::size_t i) const;
    // With a measure: the measure of sample i's record.
    const int* measures = nullptr;

    const char* bytes = nullptr;
    const std::uint32_t* ends = nullptr;  // the end of each record, line end included
};

class PlainSampleReader {
public:
    PlainSampleReader(Team& team, InputFile* file, const PlainSampleShape& shape);
    ~PlainSampleReader();  // blocks in flight are dropped
    PlainSampleReader(const PlainSampleReader&) = delete;
    PlainSampleReader& operator=(const PlainSampleReader&) = delete;

    // The next block's plain samples (at least one), or nullptr: the next
    // ONE_BY_ONE_SAMPLES samples are the caller's to read from the file.
    const PlainSamples* next();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace flux
