/*
 * Runs count indexed tasks on up to `threads` started threads while the calling thread reports
 * each end through finished. Workers claim the next index from a counter under one mutex and run
 * the task unlocked. Then they push the index onto done and signal ended. The caller swaps done
 * out and calls finished outside the lock. When no thread starts, the caller claims and runs every
 * task itself and reports each one at once.
 */
#include "side_by_side.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform.h"

namespace flux {

void run_side_by_side(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task,
                      const std::function<void(std::size_t)>& finished) {
    std::mutex lock;
    std::condition_variable ended;
    std::size_t next = 0;         // first task nobody has claimed
    std::vector<std::size_t> done;  // ended, not yet reported
    done.reserve(count);
    auto claim = [&](std::size_t& k) {
        const std::lock_guard<std::mutex> g(lock);
        if (next >= count) return false;
        k = next++;
        return true;
    };
    auto work = [&] {
        for (std::size_t k; claim(k);) {
            task(k);
            const std::lock_guard<std::mutex> g(lock);
            done.push_back(k);
            ended.notify_one();
        }
    };
    std::vector<std::thread> started;
    started.reserve(threads);
    platform::start_threads_leaving_console_events([&] {
        for (unsigned t = 0; t < threads && t < count; ++t) started.emplace_back(work);
    });
    // This path is also taken when count is 0, since no thread is started then and claim returns
    // false at once.
    if (started.empty()) {
        for (std::size_t k; claim(k);) {
            task(k);
            finished(k);
        }
        return;
    }
    for (std::size_t reported = 0; reported < count;) {
        std::vector<std::size_t> now;
        {
            std::unique_lock<std::mutex> g(lock);
            ended.wait(g, [&] { return !done.empty(); });
            now.swap(done);
            done.reserve(count);
        }
        for (std::size_t k : now) finished(k);
        reported += now.size();
    }
    for (std::thread& t : started) t.join();
}

}  // namespace flux
