#include "team.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform.h"

namespace flux {

namespace {

struct Job {
    Team::Call call;
    void* context;
    int index;
    Batch* batch;
};

// Room for every job the programs keep in flight at MAX_THREADS, taken once:
// beyond it the caller makes the job itself.
constexpr std::size_t QUEUE_ROOM = 64 * MAX_THREADS;

}  // namespace

struct Team::State {
    std::mutex lock;
    std::condition_variable posted;  // workers wait for a job or the end
    std::condition_variable made;    // the caller waits for a batch
    std::vector<Job> queue;          // oldest first; never grows past its room
    bool closing = false;
    std::vector<std::thread> workers;

    void enqueue(const Job& job, bool first);

    // With the lock held: the job is made; wakes the caller when its batch is.
    void finished(const Job& j) {
        if (--j.batch->pending == 0) made.notify_all();
    }

    void work(int slot) {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            posted.wait(g, [&] { return closing || !queue.empty(); });
            if (closing) return;
            const Job j = queue.front();
            queue.erase(queue.begin());
            g.unlock();
            j.call(j.context, j.index, slot);
            g.lock();
            finished(j);
        }
    }
};

Team::Team(int threads) : state_(std::make_unique<State>()) {
    const int wanted = std::clamp(threads, 1, MAX_THREADS);
    if (wanted <= 1) return;
    State& s = *state_;
    s.queue.reserve(QUEUE_ROOM);
    s.workers.reserve(static_cast<std::size_t>(wanted - 1));
    platform::start_threads_leaving_console_events([&] {
        for (int t = 1; t < wanted; ++t) s.workers.emplace_back([&s, t] { s.work(t); });
    });
}

Team::~Team() {
    State& s = *state_;
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.closing = true;
    }
    s.posted.notify_all();
    for (std::thread& t : s.workers) t.join();
}

int Team::threads() const { return static_cast<int>(state_->workers.size()) + 1; }

// Queues the job, first or last, or runs it on the caller where no worker could take it.
void Team::State::enqueue(const Job& job, bool first) {
    if (!workers.empty()) {
        std::lock_guard<std::mutex> g(lock);
        if (queue.size() < QUEUE_ROOM) {
            ++job.batch->pending;
            queue.insert(first ? queue.begin() : queue.end(), job);
            posted.notify_one();
            return;
        }
    }
    job.call(job.context, job.index, 0);
}

void Team::post(Batch& batch, Call call, void* context, int index) { state_->enqueue({call, context, index, &batch}, false); }

void Team::post_first(Batch& batch, Call call, void* context, int index) {
    state_->enqueue({call, context, index, &batch}, true);
}

bool Team::done(const Batch& batch) {
    std::lock_guard<std::mutex> g(state_->lock);
    return batch.pending == 0;
}

void Team::wait(Batch& batch, const void* helps_from, const void* helps_to) {
    State& s = *state_;
    const auto* from = static_cast<const char*>(helps_from);
    const auto* to = static_cast<const char*>(helps_to);
    auto helps = [&](const Job& j) {
        const auto* b = reinterpret_cast<const char*>(j.batch);
        return std::less_equal<const char*>()(from, b) && std::less<const char*>()(b, to);
    };
    std::unique_lock<std::mutex> g(s.lock);
    while (batch.pending > 0) {
        auto mine = std::find_if(s.queue.begin(), s.queue.end(), [&](const Job& j) { return j.batch == &batch; });
        if (mine == s.queue.end() && from != nullptr) mine = std::find_if(s.queue.begin(), s.queue.end(), helps);
        if (mine == s.queue.end()) {
            s.made.wait(g);
            continue;
        }
        const Job j = *mine;
        s.queue.erase(mine);
        g.unlock();
        j.call(j.context, j.index, 0);
        g.lock();
        s.finished(j);
    }
}

void Team::drop(Batch& batch) {
    State& s = *state_;
    std::unique_lock<std::mutex> g(s.lock);
    const auto kept = std::remove_if(s.queue.begin(), s.queue.end(), [&](const Job& j) { return j.batch == &batch; });
    batch.pending -= static_cast<int>(s.queue.end() - kept);
    s.queue.erase(kept, s.queue.end());
    s.made.wait(g, [&] { return batch.pending == 0; });
}

}  // namespace flux
