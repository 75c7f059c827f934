/*
 * Runs rounds of numbered pieces on the caller and its workers, all sharing one mutex. run
 * publishes the piece, count and a new round number, wakes the workers, then claims pieces itself.
 * Each thread takes the next unclaimed number under the lock and makes that piece with the lock
 * released. The round ends when pending_ reaches zero.
 */
#include "worker_team.h"

#include "platform.h"

namespace flux {

WorkerTeam::WorkerTeam(int threads) {
    if (threads <= 1) return;
    platform::start_threads_leaving_console_events([&] {
        for (int t = 1; t < threads; ++t) workers_.emplace_back([this] { work(); });
    });
}

WorkerTeam::~WorkerTeam() {
    {
        std::lock_guard<std::mutex> g(lock_);
        closing_ = true;
    }
    started_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void WorkerTeam::make_pieces(std::unique_lock<std::mutex>& g) {
    while (next_ < count_) {
        const int i = next_++;
        const std::function<void(int)>& piece = *piece_;
        // Unlocking lets other threads claim numbers while this piece runs.
        g.unlock();
        piece(i);
        g.lock();
        if (--pending_ == 0) finished_.notify_all();
    }
}

void WorkerTeam::work() {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        // A worker joins a round only once: it waits until round_ differs from the last round it
        // saw.
        started_.wait(g, [&] { return closing_ || round_ != seen; });
        if (closing_) return;
        seen = round_;
        make_pieces(g);
    }
}

void WorkerTeam::run(int count, const std::function<void(int)>& piece) {
    if (workers_.empty()) {
        for (int i = 0; i < count; ++i) piece(i);
        return;
    }
    std::unique_lock<std::mutex> g(lock_);
    piece_ = &piece;
    count_ = count;
    next_ = 0;
    pending_ = count;
    ++round_;
    started_.notify_all();
    make_pieces(g);
    // After next_ reaches count_, workers may still be making pieces they claimed, so the caller
    // waits for pending_ to reach zero.
    finished_.wait(g, [&] { return pending_ == 0; });
    piece_ = nullptr;
}

}  // namespace flux
