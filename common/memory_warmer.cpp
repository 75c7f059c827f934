/*
 * Runs the warmer's worker. The constructor starts it only when more than one thread is allowed.
 * warm_up_to raises target_ under the lock and wakes the worker, which backs the range from done_
 * to target_ outside the lock and then publishes done_. The destructor sets closing_ and joins.
 */
#include "memory_warmer.h"

#include <algorithm>

#include "platform.h"

namespace flux {

MemoryWarmer::MemoryWarmer(std::vector<void*> arrays, std::size_t element_bytes, std::int64_t length, int threads)
    : arrays_(std::move(arrays)), element_bytes_(element_bytes), length_(length) {
    if (threads <= 1) return;
    // The thread is created inside the platform call, so it starts without the console events.
    platform::start_threads_leaving_console_events([this] { thread_ = std::thread([this] { work(); }); });
}

MemoryWarmer::~MemoryWarmer() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void MemoryWarmer::warm_up_to(std::int64_t n) {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The target never falls and never passes the length: warm_up_to(100) followed by
        // warm_up_to(50) keeps 100.
        target_ = std::max(target_, std::min(n, length_));
    }
    changed_.notify_all();
}

std::int64_t MemoryWarmer::warmed() {
    std::lock_guard<std::mutex> g(lock_);
    return done_;
}

void MemoryWarmer::work() {
    for (;;) {
        std::int64_t from, to;
        {
            std::unique_lock<std::mutex> g(lock_);
            changed_.wait(g, [&] { return closing_ || target_ > done_; });
            // Closing is checked first, so a pending target is not backed once the destructor has
            // asked to stop.
            if (closing_) return;
            from = done_;
            to = target_;
        }
        // With 8-byte elements, from 0 to 262144 covers 2 MB of each array.
        const auto offset = static_cast<std::size_t>(from) * element_bytes_;
        const auto bytes = static_cast<std::size_t>(to - from) * element_bytes_;
        // A system that cannot back pages ahead leaves it to the first writes.
        for (void* a : arrays_) (void)platform::back_memory(static_cast<char*>(a) + offset, bytes);
        {
            std::lock_guard<std::mutex> g(lock_);
            done_ = to;
        }
        changed_.notify_all();
    }
}

}  // namespace flux
