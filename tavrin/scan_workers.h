// Worker threads for the window scan, the one place of the flux program
// where threads run. The contract:
//   - Workers compute only: a worker runs the scan function on a block it
//     has taken off the queue and touches nothing else; it opens, writes and
//     flushes no file, holds no table of results and allocates nothing (the
//     reading thread makes room for the scanned blocks when it submits one).
//   - The reading thread alone writes files and takes interrupts: workers
//     start with the console interrupts blocked, and every function below is
//     called from the reading thread, which collects the scanned blocks and
//     places their results itself.
//   - The output is identical whatever the number of threads: a block's
//     results depend on the block alone, and blocks carry the indices of
//     their intervals, so the order of completion does not matter.
//   - threads 0 or 1: no worker thread; submit_block scans the block at once
//     on the caller, a plain single-threaded call.
// Example: threads 2 starts one worker; the reader submits a full block and,
// when more than one block waits, scans the newest itself.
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
};

// slot: 0 on the calling thread, 1 .. threads - 1 on the workers; a scan
// may keep working room per slot, made before the workers start.
using ScanFunction = std::function<void(ScanBlock&, int slot)>;

struct ScanWorkers {
    ScanFunction scan;
    std::deque<std::unique_ptr<ScanBlock>> pending;  // waiting for a worker
    std::vector<std::unique_ptr<ScanBlock>> done;    // scanned, not yet collected
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable changed;
    bool closing = false;

    // Stops and joins the workers of a run that ends before finish_workers;
    // blocks still waiting are dropped.
    ~ScanWorkers();
};

// threads counts the reading thread: threads - 1 workers are started.
void start_workers(ScanWorkers& w, int threads, ScanFunction scan);
// Hands a filled block over; beyond one waiting block the caller scans too,
// which keeps memory bounded.
void submit_block(ScanWorkers& w, std::unique_ptr<ScanBlock> block);
// The blocks scanned since the last call, in no particular order.
std::vector<std::unique_ptr<ScanBlock>> collect_scanned(ScanWorkers& w);
// Scans whatever waits, then stops and joins the workers; every block
// submitted is then scanned and ready to collect.
void finish_workers(ScanWorkers& w);

}  // namespace flux
