#include "ordered_blocks.h"

#include <algorithm>

namespace flux {

namespace {

// The buffers of the blocks in flight: block k in slot k % slots.
struct InFlight {
    Team& team;
    const MakeBlock& make;
    std::vector<std::vector<char>> buffer;
    std::vector<std::int64_t> block;  // the block each slot holds
    std::vector<Batch> batch;

    InFlight(Team& t, const MakeBlock& m, std::size_t slots, std::size_t block_bytes)
        : team(t), make(m), buffer(slots), block(slots, 0), batch(slots) {
        for (std::vector<char>& b : buffer) b.reserve(block_bytes);
    }
    // Blocks not started are dropped, those in hand finished, before the buffers go.
    ~InFlight() {
        for (Batch& b : batch) team.drop(b);
    }

    void post(std::int64_t k) {
        const auto s = static_cast<std::size_t>(k % static_cast<std::int64_t>(buffer.size()));
        block[s] = k;
        team.post(batch[s], &make_slot, this, static_cast<int>(s));
    }
    static void make_slot(void* context, int slot, int) {
        auto& f = *static_cast<InFlight*>(context);
        const auto s = static_cast<std::size_t>(slot);
        f.make(f.block[s], f.buffer[s]);
    }
};

}  // namespace

void run_ordered_blocks(Team& team, std::int64_t block_count, std::size_t block_bytes, const MakeBlock& make,
                        const TakeBlock& take) {
    if (team.threads() <= 1) {
        std::vector<char> bytes;
        bytes.reserve(block_bytes);
        for (std::int64_t k = 0; k < block_count; ++k) {
            make(k, bytes);
            take(k, bytes);
        }
        return;
    }
    const std::int64_t slots = 2 * static_cast<std::int64_t>(team.threads());
    InFlight f(team, make, static_cast<std::size_t>(slots), block_bytes);
    for (std::int64_t k = 0; k < std::min(slots, block_count); ++k) f.post(k);
    for (std::int64_t k = 0; k < block_count; ++k) {
        const auto s = static_cast<std::size_t>(k % slots);
        team.wait(f.batch[s]);
        take(k, f.buffer[s]);
        if (k + slots < block_count) f.post(k + slots);
    }
}

}  // namespace flux
