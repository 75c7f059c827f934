#include "ordered_blocks.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform.h"

namespace flux {

namespace {

struct Pipeline {
    const MakeBlock& make;
    std::int64_t count;
    std::int64_t window;                   // buffers, so blocks in flight
    std::vector<std::vector<char>> slots;  // block k in slots[k % window]
    std::vector<char> ready;               // the slot holds its block, made
    std::int64_t next_claim = 0;           // first block nobody makes yet
    std::int64_t next_take = 0;            // first block the caller has not taken
    bool closing = false;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::thread> threads;

    Pipeline(const MakeBlock& m, std::int64_t n, int threads_in_all, std::size_t block_bytes)
        : make(m), count(n), window(2 * static_cast<std::int64_t>(threads_in_all)),
          slots(static_cast<std::size_t>(window)), ready(static_cast<std::size_t>(window), 0) {
        for (std::vector<char>& s : slots) s.reserve(block_bytes);
    }

    // Called with the lock held: a block may be claimed only while its slot
    // is free, i.e. within `window` of the next block to take.
    bool can_claim() const { return next_claim < count && next_claim < next_take + window; }
    std::size_t slot(std::int64_t k) const { return static_cast<std::size_t>(k % window); }

    // Makes block k outside the lock, then marks it ready.
    void make_claimed(std::int64_t k) {
        make(k, slots[slot(k)]);
        {
            std::lock_guard<std::mutex> g(lock);
            ready[slot(k)] = 1;
        }
        changed.notify_all();
    }

    void work() {
        for (;;) {
            std::int64_t k;
            {
                std::unique_lock<std::mutex> g(lock);
                changed.wait(g, [&] { return closing || next_claim >= count || can_claim(); });
                if (closing || next_claim >= count) return;
                k = next_claim++;
            }
            make_claimed(k);
        }
    }

    // Stops the workers after the block each has in hand and joins them.
    ~Pipeline() {
        {
            std::lock_guard<std::mutex> g(lock);
            closing = true;
        }
        changed.notify_all();
        for (std::thread& t : threads) t.join();
    }
};

}  // namespace

void run_ordered_blocks(std::int64_t block_count, int threads, std::size_t block_bytes, const MakeBlock& make,
                        const TakeBlock& take) {
    if (threads <= 1) {
        std::vector<char> bytes;
        bytes.reserve(block_bytes);
        for (std::int64_t k = 0; k < block_count; ++k) {
            make(k, bytes);
            take(k, bytes);
        }
        return;
    }
    Pipeline p(make, block_count, threads, block_bytes);
    platform::start_threads_leaving_console_events([&] {
        for (int t = 1; t < threads; ++t) p.threads.emplace_back([&p] { p.work(); });
    });
    while (p.next_take < block_count) {
        std::unique_lock<std::mutex> g(p.lock);
        const std::int64_t k = p.next_take;
        if (p.ready[p.slot(k)]) {
            g.unlock();
            take(k, p.slots[p.slot(k)]);
            g.lock();
            p.ready[p.slot(k)] = 0;
            ++p.next_take;
            g.unlock();
            p.changed.notify_all();
        } else if (p.can_claim()) {
            // The caller makes blocks too rather than wait for a worker.
            const std::int64_t mine = p.next_claim++;
            g.unlock();
            p.make_claimed(mine);
        } else {
            p.changed.wait(g);
        }
    }
}

}  // namespace flux
