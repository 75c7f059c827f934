// Worker threads for the window scan, the one place of the flux program
// where threads run. The contract:
//   - A block is scanned in pieces (disjoint parts of its work, here ranges
//     of scan windows), each piece once, on whichever thread takes it.
//   - Workers compute only: a worker runs the scan function on a piece it
//     has taken off the queue and touches nothing else; it opens, writes and
//     flushes no file, holds no table of results and allocates nothing (the
//     reading thread makes room for the scanned blocks when it submits one).
//   - The reading thread alone writes files and takes interrupts: workers
//     start with the console interrupts blocked, and every function below is
//     called from the reading thread, which collects the scanned blocks and
//     places their results itself.
//   - The output is identical whatever the number of threads: a piece's
//     results depend on the block alone, and blocks carry the indices of
//     their intervals, so the order of completion does not matter.
//   - threads 0 or 1: no worker thread; submit_block scans every piece of
//     the block at once on the caller, a plain single-threaded call.
// Example: threads 2 and pieces 2 start one worker; the reader submits a
// full block and, while more than one block's pieces wait, scans the newest
// piece itself; at the end both threads share the last block.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace flux {

constexpr int SCAN_LANES = 8;

// Up to SCAN_LANES intervals laid side by side, and their scan results.
struct ScanBlock {
    std::vector<double> z, o2;           // position-major: [k * SCAN_LANES + lane]
    std::vector<std::int32_t> interval;  // 0-based interval index of each filled lane
    std::vector<double> out;             // [m * SCAN_LANES + lane], filled by the scan
    int pieces_left = 0;                 // pieces not yet scanned (guarded by the workers' lock)
};

// piece: 0 .. pieces - 1; slot: 0 on the calling thread, 1 .. threads - 1 on
// the workers; a scan may keep working room per slot, made before the
// workers start.
using ScanFunction = std::function<void(ScanBlock&, int piece, int slot)>;

struct ScanWorkers {
    struct Piece {
        ScanBlock* block;
        int piece;
    };
    ScanFunction scan;
    int pieces = 1;
    std::deque<Piece> pending;                          // waiting for a thread
    std::vector<std::unique_ptr<ScanBlock>> in_flight;  // submitted, some piece not scanned
    std::vector<std::unique_ptr<ScanBlock>> done;       // scanned, not yet collected
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable changed;
    bool closing = false;

    // Stops and joins the workers of a run that ends before finish_workers;
    // pieces still waiting are dropped.
    ~ScanWorkers();
};

// threads counts the reading thread: threads - 1 workers are started; every
// block is cut into `pieces` pieces (at least 1).
void start_workers(ScanWorkers& w, int threads, int pieces, ScanFunction scan);
// Hands a filled block over; beyond one block's pieces waiting the caller
// scans too, which keeps memory bounded.
void submit_block(ScanWorkers& w, std::unique_ptr<ScanBlock> block);
// The blocks scanned since the last call, in no particular order.
std::vector<std::unique_ptr<ScanBlock>> collect_scanned(ScanWorkers& w);
// Scans whatever waits, then stops and joins the workers; every block
// submitted is then scanned and ready to collect.
void finish_workers(ScanWorkers& w);

}  // namespace flux
