#include "ordered_blocks.h"

#include <algorithm>

namespace flux {

// The buffers of the blocks in flight: block k in place k % places.
struct OrderedBlocks::State {
    Team& team;
    std::vector<std::vector<char>> buffer;
    std::vector<std::int64_t> block;  // the block each place holds
    std::vector<Batch> batch;
    const MakeBlock* make = nullptr;  // of the run in progress

    State(Team& t, std::size_t block_bytes)
        : team(t), buffer(t.threads() > 1 ? 2 * static_cast<std::size_t>(t.threads()) : 1),
          block(buffer.size(), 0), batch(buffer.size()) {
        for (std::vector<char>& b : buffer) b.reserve(block_bytes);
    }

    // Blocks not started are dropped, those in hand finished.
    void drop_all() {
        for (Batch& b : batch) team.drop(b);
    }

    void post(std::int64_t k) {
        const auto s = static_cast<std::size_t>(k % static_cast<std::int64_t>(buffer.size()));
        block[s] = k;
        team.post(batch[s], &make_at, this, static_cast<int>(s));
    }
    static void make_at(void* context, int place, int) {
        auto& f = *static_cast<State*>(context);
        const auto s = static_cast<std::size_t>(place);
        (*f.make)(f.block[s], f.buffer[s]);
    }
};

OrderedBlocks::OrderedBlocks(Team& team, std::size_t block_bytes)
    : state_(std::make_unique<State>(team, block_bytes)) {}

OrderedBlocks::~OrderedBlocks() = default;

void OrderedBlocks::run(std::int64_t block_count, const MakeBlock& make, const TakeBlock& take) {
    State& f = *state_;
    if (f.team.threads() <= 1) {
        for (std::int64_t k = 0; k < block_count; ++k) {
            make(k, f.buffer[0]);
            take(k, f.buffer[0]);
        }
        return;
    }
    // A take that throws leaves no job behind that could outlive make.
    struct DropOnExit {
        State& f;
        ~DropOnExit() { f.drop_all(); }
    } guard{f};
    f.make = &make;
    const auto places = static_cast<std::int64_t>(f.buffer.size());
    for (std::int64_t k = 0; k < std::min(places, block_count); ++k) f.post(k);
    for (std::int64_t k = 0; k < block_count; ++k) {
        const auto s = static_cast<std::size_t>(k % places);
        // While a worker holds block k the caller makes the next blocks.
        f.team.wait(f.batch[s], f.batch.data(), f.batch.data() + f.batch.size());
        take(k, f.buffer[s]);
        if (k + places < block_count) f.post(k + places);
    }
}

}  // namespace flux
