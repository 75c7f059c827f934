// Backs the pages of a few parallel arrays on a worker thread a little ahead
// of the caller, so that the system's zeroing of fresh pages runs on another
// core while the caller fills the arrays. The contract:
//   - The worker touches no byte: it only asks the system to back pages
//     (platform::back_memory), which leaves their contents as they are, so
//     the caller writes the same arrays meanwhile.
//   - It writes no file and takes no console event: it starts through
//     platform::start_threads_leaving_console_events.
//   - Only what the caller announces is backed: warm_up_to(n) lets the worker
//     back elements [0, n) of every array, so a short series stays small.
//   - threads 0 or 1: nothing starts and warm_up_to does nothing; the
//     caller's own first writes back the pages, as without a warmer.
//   - Contents and results are the same either way; only where the time goes
//     changes. The destructor stops and joins the worker.
// Example: MemoryWarmer w({s.time, s.x}, sizeof(double), capacity + 3, 2);
//          w.warm_up_to(262144);  // the worker backs 2 MB of each array
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace flux {

class MemoryWarmer {
public:
    // Arrays of `length` elements of `element_bytes` each.
    MemoryWarmer(std::vector<void*> arrays, std::size_t element_bytes, std::int64_t length, int threads);
    ~MemoryWarmer();
    MemoryWarmer(const MemoryWarmer&) = delete;
    MemoryWarmer& operator=(const MemoryWarmer&) = delete;

    // Lets the worker back elements [0, n) of every array (n is capped at the length).
    void warm_up_to(std::int64_t n);
    // Elements of every array backed so far (for tests; 0 without a worker).
    std::int64_t warmed();

private:
    void work();

    std::vector<void*> arrays_;
    std::size_t element_bytes_;
    std::int64_t length_;
    std::int64_t target_ = 0;  // allowed so far
    std::int64_t done_ = 0;    // backed so far
    bool closing_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    std::thread thread_;
};

}  // namespace flux
