// A few worker threads kept for a run, that make the numbered pieces of one
// round at a time together with the caller. The contract:
//   - Workers compute only: `piece` fills memory that piece alone owns from
//     data it only reads; it writes no file, fails no run and throws nothing.
//   - The caller alone writes files and takes console events: workers start
//     through platform::start_threads_leaving_console_events.
//   - run(count, piece) calls piece(0) .. piece(count - 1) once each, on the
//     caller and the workers, and returns when all are made; what a piece
//     makes depends on its number alone, so results are the same for any
//     thread count.
//   - threads 0 or 1: no thread; run is a plain loop on the caller.
// Example: WorkerTeam team(2);   // one worker
//          team.run(4, [&](int i) { parse(chunk[i]); });   // then use all four
// The destructor stops and joins the workers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace flux {

class WorkerTeam {
public:
    // Threads counts the caller: threads - 1 workers are started.
    explicit WorkerTeam(int threads);
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;

    void run(int count, const std::function<void(int)>& piece);
    // Threads that make pieces, the caller included (at least 1).
    int threads() const { return static_cast<int>(workers_.size()) + 1; }

private:
    void work();
    // Claims and makes pieces of the current round until none is left.
    void make_pieces(std::unique_lock<std::mutex>& g);

    const std::function<void(int)>* piece_ = nullptr;
    int count_ = 0;
    int next_ = 0;      // first piece of the round nobody makes yet
    int pending_ = 0;   // pieces of the round not made yet
    std::uint64_t round_ = 0;
    bool closing_ = false;
    std::mutex lock_;
    std::condition_variable started_, finished_;
    std::vector<std::thread> workers_;
};

}  // namespace flux
