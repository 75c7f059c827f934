// Backs the pages of a few parallel arrays on the team (team.h has the
// rules) a little ahead of the caller, so that the system's zeroing of fresh
// pages runs on another core while the caller fills the arrays:
//   - The job touches no byte: it only asks the system to back pages
//     (platform::back_memory), which leaves their contents as they are, so
//     the caller writes the same arrays meanwhile.
//   - Only what the caller announces is backed: warm_up_to(n) lets the team
//     back elements [0, n) of every array, so a short series stays small. One
//     job is in flight at a time; what is announced meanwhile is posted by
//     the next call.
//   - A team of one thread: warm_up_to does nothing; the caller's own first
//     writes back the pages, as without a warmer.
//   - Contents and results are the same either way; only where the time goes
//     changes. The destructor waits for the job in hand.
// Example: MemoryWarmer w(team, {s.time, s.x}, sizeof(double), capacity + 3);
//          w.warm_up_to(262144);  // the team backs 2 MB of each array
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "team.h"

namespace flux {

class MemoryWarmer {
public:
    // Arrays of `length` elements of `element_bytes` each.
    MemoryWarmer(Team& team, std::vector<void*> arrays, std::size_t element_bytes, std::int64_t length);
    ~MemoryWarmer();
    MemoryWarmer(const MemoryWarmer&) = delete;
    MemoryWarmer& operator=(const MemoryWarmer&) = delete;

    // Lets the team back elements [0, n) of every array (n is capped at the length).
    void warm_up_to(std::int64_t n);
    // Elements of every array backed so far (for tests; 0 without workers).
    std::int64_t warmed();

private:
    static void back(void* warmer, int, int);
    void post_announced();

    Team& team_;
    std::vector<void*> arrays_;
    std::size_t element_bytes_;
    std::int64_t length_;
    std::int64_t announced_ = 0;  // allowed so far
    std::int64_t posted_ = 0;     // handed to the job in flight or done
    std::int64_t from_ = 0;       // the range of the job in flight
    std::int64_t backed_ = 0;     // backed by finished jobs
    Batch job_;
};

}  // namespace flux
