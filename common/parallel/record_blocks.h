// Reading ahead by blocks of whole records: the caller cuts the blocks off an
// input file, the team (team.h has the rules) works them (parses them, say)
// as jobs, and the caller takes them back in file order:
//   - The caller alone reads the file and calls every function below; jobs
//     never touch the file.
//   - `work` fills a block's values, records and record_bytes from its bytes
//     alone; every block's room (values_room values, block_bytes bytes) is
//     taken when the RecordBlocks is made, before any output is opened.
//   - A team of one thread: each block is cut and worked on the caller when
//     it is taken, a plain single-threaded loop.
//   - At most `depth` blocks of at most block_bytes bytes are in flight,
//     beside the one last taken.
//   - A block ends where the file's data stops holding whole records within
//     reach (its end, a failed read, a record longer than a block): then
//     next gives nullptr and the file's own reader goes on from the first
//     byte no block took.
//   - put_back gives the bytes not taken back to the file, in order: the
//     file's own reader goes on from there.
// Example: a file of 10 records of 100 bytes, block_bytes 450, a team of 2:
// blocks of records 1-4, 5-8, 9-10, then nullptr; if work took only 2
// records of the second block, put_back(200) makes the file's next record
// record 7.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "run_files.h"
#include "team.h"

namespace flux {

struct RecordBlock {
    std::vector<char> bytes;       // whole records, as read
    std::vector<double> values;    // what work made of them
    std::size_t records = 0;       // records work took, from the first
    std::size_t record_bytes = 0;  // the bytes of those records
};

using RecordWork = std::function<void(RecordBlock&)>;

class RecordBlocks {
public:
    RecordBlocks(Team& team, InputFile* file, std::size_t block_bytes, std::size_t values_room, std::size_t depth,
                 RecordWork work);
    ~RecordBlocks();  // blocks in flight are dropped
    RecordBlocks(const RecordBlocks&) = delete;
    RecordBlocks& operator=(const RecordBlocks&) = delete;

    // The next block in file order, worked; valid until the next call.
    // nullptr once no block can be cut: the file's reader goes on after the last block.
    const RecordBlock* next();
    // Gives back to the file the bytes of the last block taken from `from`
    // on, and every block cut after it. next gives nullptr from then on.
    void put_back(std::size_t from);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace flux
