#include "sample_source.h"

namespace flux {

namespace {

// Four blocks ahead keep one worker busy behind the caller: a few MB whatever the input.
constexpr std::size_t SAMPLE_BLOCKS_AHEAD = 4;

}  // namespace

void start_sample_source(SampleSource& s, InputFile* input, Team& team) {
    s.input = input;
    s.reader = std::make_unique<PlainSampleReader>(
        team, input, PlainSampleShape{SAMPLE_VALUES, SAMPLE_VALUES, false, SAMPLE_BLOCKS_AHEAD, true});
}

ReadStatus next_sample(SampleSource& s, double* values) {
    for (;;) {
        if (s.block != nullptr && s.next < s.block->count) {
            for (int k = 0; k < SAMPLE_VALUES; ++k) values[k] = s.block->columns[k][s.next];
            ++s.next;
            return ReadStatus::ok;
        }
        if (s.one_by_one > 0) {
            --s.one_by_one;
            return read_free(s.input, values, SAMPLE_VALUES);
        }
        s.block = s.reader->next();
        s.next = 0;
        if (s.block == nullptr) s.one_by_one = ONE_BY_ONE_SAMPLES;
    }
}

}  // namespace flux
