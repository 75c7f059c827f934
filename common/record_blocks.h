// Reading ahead by blocks of whole records: the reading thread cuts the
// blocks off an input file, worker threads work them (parse them, say), and
// the reading thread takes them back in file order. The contract:
//   - The reading thread alone reads the file and calls every function
//     below; workers never touch the file.
//   - Workers compute only: `work` fills a block's values, records and
//     record_bytes from its bytes alone; it writes no file, fails no run,
//     throws nothing and allocates nothing: the reading thread gives every
//     block `values_room` values when it makes the block.
//   - A block's results depend on its bytes alone, so what the reading
//     thread takes is the same whatever the thread count.
//   - threads 0 or 1: no thread; each block is cut and worked on the caller
//     when it is taken, a plain single-threaded loop.
//   - At most `depth` blocks of at most block_bytes bytes are in flight,
//     beside the one last taken.
//   - A block ends where the file's data stops holding whole records within
//     reach (its end, a failed read, a record longer than a block): then
//     next_record_block gives nullptr and the file's own reader goes on from
//     the first byte no block took.
//   - put_back_record_blocks stops the workers and gives the bytes not taken
//     back to the file, in order: the file's own reader goes on from there.
// Example: a file of 10 records of 100 bytes, block_bytes 450, threads 2:
// blocks of records 1-4, 5-8, 9-10, then nullptr; if work took only 2
// records of the second block, put_back_record_blocks(rb, 200) makes the
// file's next record record 7.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "run_files.h"

namespace flux {

struct RecordBlock {
    std::vector<char> bytes;       // whole records, as read
    std::vector<double> values;    // what work made of them
    std::size_t records = 0;       // records work took, from the first
    std::size_t record_bytes = 0;  // the bytes of those records
};

using RecordWork = std::function<void(RecordBlock&)>;

struct RecordBlocks {
    struct Slot {
        RecordBlock block;
        enum class State { waiting, working, done } state = State::waiting;
    };
    InputFile* file = nullptr;
    RecordWork work;
    std::size_t block_bytes = 0;
    std::size_t values_room = 0;
    std::size_t depth = 1;
    bool file_done = false;                   // no further block can be cut
    std::deque<std::unique_ptr<Slot>> queue;  // cut, not yet taken, in file order
    std::vector<std::unique_ptr<Slot>> spare;
    std::unique_ptr<Slot> taken;              // the block last handed out
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable changed;
    bool closing = false;

    // Stops and joins the workers; blocks in flight are dropped.
    ~RecordBlocks();
};

// threads counts the reading thread: threads - 1 workers are started.
void start_record_blocks(RecordBlocks& rb, InputFile* file, int threads, std::size_t block_bytes,
                         std::size_t values_room, std::size_t depth, RecordWork work);
// The next block in file order, worked; valid until the next call. nullptr
// once no block can be cut: the file's reader goes on after the last block.
const RecordBlock* next_record_block(RecordBlocks& rb);
// Gives back to the file the bytes of the last block taken from `from` on,
// and every block cut after it; stops the workers. next_record_block gives
// nullptr from then on.
void put_back_record_blocks(RecordBlocks& rb, std::size_t from);

}  // namespace flux
