#include "sample_source.h"

#include <algorithm>

namespace flux {

namespace {

// Blocks small enough to keep the worker close behind the reader, with room
// for four in flight: a few MB whatever the input.
constexpr std::size_t SAMPLE_BLOCK_BYTES = 256 * 1024;
constexpr std::size_t SAMPLE_BLOCKS_AHEAD = 4;
// The shortest record of seven plain values: "1 2 3 4 5 6 7\n".
constexpr std::size_t SHORTEST_RECORD = 2 * SAMPLE_VALUES;

void parse_samples(RecordBlock& b) {
    const std::size_t room = b.bytes.size() / SHORTEST_RECORD + 1;
    if (b.values.size() < room * SAMPLE_VALUES) b.values.resize(room * SAMPLE_VALUES);
    b.records = read_plain_records(b.bytes.data(), b.bytes.data() + b.bytes.size(), SAMPLE_VALUES, b.values.data(),
                                   room, b.record_bytes);
}

// From here on the file is read by read_free alone.
ReadStatus read_plainly(SampleSource& s, double* values) {
    s.blocks.reset();
    s.block = nullptr;
    return read_free(s.input, values, SAMPLE_VALUES);
}

}  // namespace

void start_sample_source(SampleSource& s, InputFile* input, int threads) {
    s.input = input;
    if (threads <= 1) return;
    s.blocks = std::make_unique<RecordBlocks>();
    start_record_blocks(*s.blocks, input, threads, SAMPLE_BLOCK_BYTES, SAMPLE_BLOCKS_AHEAD, parse_samples);
}

ReadStatus next_sample(SampleSource& s, double* values) {
    if (!s.blocks) return read_free(s.input, values, SAMPLE_VALUES);
    for (;;) {
        if (s.block != nullptr) {
            if (s.next < s.block->records) {
                std::copy_n(s.block->values.data() + s.next * SAMPLE_VALUES, SAMPLE_VALUES, values);
                ++s.next;
                return ReadStatus::ok;
            }
            if (s.block->record_bytes < s.block->bytes.size()) {
                // A record the block parser does not take: read_free goes on from it.
                put_back_record_blocks(*s.blocks, s.block->record_bytes);
                return read_plainly(s, values);
            }
        }
        s.block = next_record_block(*s.blocks);
        s.next = 0;
        if (s.block == nullptr) return read_plainly(s, values);
    }
}

}  // namespace flux
