// Work cut into numbered blocks, made on worker threads and on the caller,
// and taken by the caller in block order. The contract:
//   - Workers compute only: `make` fills the buffer it is given from data it
//     only reads; it writes no file, fails no run and throws nothing.
//   - The caller alone takes the blocks, through `take`, in the order 0, 1,
//     2 ...; `take` may write files, fail the run or throw. Workers start
//     through platform::start_threads_leaving_console_events, so console
//     events stay with the caller.
//   - What `take` sees is the same whatever the thread count: block k is
//     made from k alone.
//   - threads 0 or 1: no thread; make(0), take(0), make(1), take(1) ... on
//     the caller, a plain single-threaded loop.
//   - At most 2 * threads buffers exist, each given room for block_bytes by
//     the caller before any worker starts; a buffer is reused for later
//     blocks. make must set its size, at most block_bytes, so that workers
//     allocate nothing (a refused allocation ends the run, which writes files).
// Example: 5 blocks, threads 2: one worker starts; while the caller takes
// block 0 the worker makes block 2, and the caller makes whatever is next
// unclaimed whenever the next block to take is not ready.
// If `take` throws, the workers finish the block in hand and are joined
// before the exception leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace flux {

using MakeBlock = std::function<void(std::int64_t block, std::vector<char>& bytes)>;
using TakeBlock = std::function<void(std::int64_t block, const std::vector<char>& bytes)>;

// Threads counts the caller: threads - 1 workers are started.
void run_ordered_blocks(std::int64_t block_count, int threads, std::size_t block_bytes, const MakeBlock& make,
                        const TakeBlock& take);

}  // namespace flux
