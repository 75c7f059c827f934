// Work cut into numbered blocks, made on the team (team.h has the rules) and
// taken by the caller in block order:
//   - `make` is a job: it fills the buffer it is given from block k alone.
//   - The caller alone takes the blocks, through `take`, in the order 0, 1,
//     2 ...; `take` may write files, fail the run or throw.
//   - A team of one thread: make(0), take(0), make(1), take(1) ... on the
//     caller, a plain single-threaded loop with one buffer.
//   - 2 * team.threads() buffers (one for a team of one thread), each with
//     room for block_bytes, are taken when the OrderedBlocks is made (before
//     any output is opened) and reused for every run of blocks. make must set
//     its size, at most block_bytes, so that it allocates nothing.
// Example: 5 blocks, a team of 2: blocks 0 to 3 are posted; while the caller
// takes block 0 the worker makes block 1; while the worker holds the block
// the caller waits for, the caller makes the next ones no thread has started.
// If `take` throws, blocks not started are dropped and those in hand are
// finished before the exception leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "team.h"

namespace flux {

using MakeBlock = std::function<void(std::int64_t block, std::vector<char>& bytes)>;
using TakeBlock = std::function<void(std::int64_t block, const std::vector<char>& bytes)>;

class OrderedBlocks {
public:
    OrderedBlocks(Team& team, std::size_t block_bytes);
    ~OrderedBlocks();
    OrderedBlocks(const OrderedBlocks&) = delete;
    OrderedBlocks& operator=(const OrderedBlocks&) = delete;

    // Makes blocks 0 .. block_count - 1 and takes them in order.
    void run(std::int64_t block_count, const MakeBlock& make, const TakeBlock& take);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace flux
