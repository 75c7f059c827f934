#include "sample_source.h"

#include <algorithm>

#include "plain_records.h"
#include "platform.h"

namespace flux {

namespace {

// Blocks small enough to keep the worker close behind the reader, with room
// for four in flight: a few MB whatever the input.
constexpr std::size_t SAMPLE_BLOCK_BYTES = 256 * 1024;
constexpr std::size_t SAMPLE_BLOCKS_AHEAD = 4;
// The shortest record of seven plain values: "1 2 3 4 5 6 7\n".
constexpr std::size_t SHORTEST_RECORD = 2 * SAMPLE_VALUES;
// Room for the records of a full block, value by value in columns.
constexpr std::size_t BLOCK_RECORDS = SAMPLE_BLOCK_BYTES / SHORTEST_RECORD + 1;

// Value k of record i of a block.
double block_value(const RecordBlock& b, std::size_t i, int k) {
    return b.values[static_cast<std::size_t>(k) * BLOCK_RECORDS + i];
}

void parse_samples(RecordBlock& b) {
    double* columns[SAMPLE_VALUES];
    for (int k = 0; k < SAMPLE_VALUES; ++k) columns[k] = b.values.data() + static_cast<std::size_t>(k) * BLOCK_RECORDS;
    b.records = read_plain_records(b.bytes.data(), b.bytes.data() + b.bytes.size(), SAMPLE_VALUES, columns,
                                   BLOCK_RECORDS, b.record_bytes);
}

// From here on the file is read by read_free alone.
ReadStatus read_plainly(SampleSource& s, double* values) {
    s.blocks.reset();
    s.block = nullptr;
    return read_free(s.input, values, SAMPLE_VALUES);
}

}  // namespace

void start_sample_source(SampleSource& s, InputFile* input, Team& team) {
    s.input = input;
    // Reading ahead waits for whole blocks: from a pipe or a terminal that
    // would hold back intervals whose samples have all arrived, so only a
    // plain file is read ahead.
    if (team.threads() <= 1 || !platform::file_status(input->file).regular) return;
    s.blocks = std::make_unique<RecordBlocks>(team, input, SAMPLE_BLOCK_BYTES, BLOCK_RECORDS * SAMPLE_VALUES,
                                              SAMPLE_BLOCKS_AHEAD, parse_samples);
}

ReadStatus next_sample(SampleSource& s, double* values) {
    if (!s.blocks) return read_free(s.input, values, SAMPLE_VALUES);
    for (;;) {
        if (s.block != nullptr) {
            if (s.next < s.block->records) {
                for (int k = 0; k < SAMPLE_VALUES; ++k) values[k] = block_value(*s.block, s.next, k);
                ++s.next;
                return ReadStatus::ok;
            }
            if (s.block->record_bytes < s.block->bytes.size()) {
                // A record the block parser does not take: read_free goes on from it.
                s.blocks->put_back(s.block->record_bytes);
                return read_plainly(s, values);
            }
        }
        s.block = s.blocks->next();
        s.next = 0;
        if (s.block == nullptr) return read_plainly(s, values);
    }
}

}  // namespace flux
