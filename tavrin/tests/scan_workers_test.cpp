#include "scan_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <new>
#include <thread>

#include <pthread.h>
#include <unistd.h>

using namespace flux;

namespace {

std::unique_ptr<ScanBlock> block_of(std::int32_t interval) {
    auto b = std::make_unique<ScanBlock>();
    b->interval.push_back(interval);
    return b;
}

std::vector<std::int32_t> collected_intervals(ScanWorkers& w) {
    std::vector<std::int32_t> out;
    for (auto& b : collect_scanned(w)) out.push_back(b->interval[0]);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(ScanWorkers, OneThreadScansOnTheCallerAtOnce) {
    for (int threads : {0, 1}) {
        ScanWorkers w;
        std::thread::id caller = std::this_thread::get_id(), ran_on;
        start_workers(w, threads, 1, [&](ScanBlock& b, int, int) {
            ran_on = std::this_thread::get_id();
            b.out.assign(1, 2.0 * b.interval[0]);
        });
        EXPECT_TRUE(w.threads.empty());
        submit_block(w, block_of(7));
        EXPECT_EQ(ran_on, caller);
        auto done = collect_scanned(w);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0]->out, std::vector<double>{14.0});
        EXPECT_TRUE(collect_scanned(w).empty());
        finish_workers(w);
    }
}

// Each piece of each block is scanned exactly once, and a block is handed
// back only when all its pieces are done.
TEST(ScanWorkers, EveryPieceOfEveryBlockIsScannedOnceWhateverTheThreads) {
    for (int threads : {0, 2, 3}) {
        for (int pieces : {1, 2, 3}) {
            ScanWorkers w;
            std::atomic<int> calls{0};
            start_workers(w, threads, pieces, [&](ScanBlock& b, int piece, int slot) {
                calls.fetch_add(1);
                EXPECT_GE(slot, 0);
                EXPECT_LT(slot, std::max(threads, 1));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                b.out[static_cast<std::size_t>(piece)] += 1.0;  // pieces own disjoint results
            });
            EXPECT_EQ(w.threads.size(), static_cast<std::size_t>(std::max(threads - 1, 0)));
            std::vector<std::int32_t> seen;
            auto collect = [&] {
                for (auto& b : collect_scanned(w)) {
                    EXPECT_EQ(b->out, std::vector<double>(static_cast<std::size_t>(pieces), 1.0))
                        << "block " << b->interval[0] << " handed back with a piece missing or scanned twice";
                    seen.push_back(b->interval[0]);
                }
            };
            for (std::int32_t i = 0; i < 40; ++i) {
                auto b = block_of(i);
                b->out.assign(static_cast<std::size_t>(pieces), 0.0);
                submit_block(w, std::move(b));
                collect();
            }
            finish_workers(w);
            collect();
            std::sort(seen.begin(), seen.end());
            ASSERT_EQ(seen.size(), 40u);
            for (std::int32_t i = 0; i < 40; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
            EXPECT_EQ(calls.load(), 40 * pieces);
            EXPECT_TRUE(w.threads.empty());
        }
    }
}

namespace {
std::atomic<int> g_interrupts_handled{0};
std::atomic<bool> g_handled_on_worker{false};
pthread_t g_test_thread;
void note_interrupt(int) {
    g_interrupts_handled.fetch_add(1);
    if (!pthread_equal(pthread_self(), g_test_thread)) g_handled_on_worker.store(true);
}
}  // namespace

// Regression: an interrupt could be handled on a scan worker while the
// reading thread was writing a buffer out with interrupts held back, so the
// handler wrote the same records a second time.
TEST(ScanWorkers, WorkersLeaveInterruptsToTheReadingThread) {
    g_test_thread = pthread_self();
    struct sigaction sa {}, old_action {};
    sa.sa_handler = note_interrupt;
    sigaction(SIGTERM, &sa, &old_action);

    ScanWorkers w;
    start_workers(w, 2, 2, [](ScanBlock&, int, int) {});  // one worker, started while this thread takes interrupts
    sigset_t term, old_mask;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &old_mask);  // as the reader does while it writes
    kill(getpid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(g_interrupts_handled.load(), 0) << "a worker took the interrupt";
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);  // the held interrupt arrives here
    EXPECT_EQ(g_interrupts_handled.load(), 1);
    EXPECT_FALSE(g_handled_on_worker.load());

    finish_workers(w);
    sigaction(SIGTERM, &old_action, nullptr);
}

// Allocations counted on threads that marked themselves as workers. The whole
// test program allocates through these, so delete is replaced with them.
namespace {
thread_local bool t_counting = false;
std::atomic<int> g_worker_allocations{0};
}  // namespace

void* operator new(std::size_t bytes) {
    if (t_counting) g_worker_allocations.fetch_add(1);
    for (;;) {
        if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// Regression: a worker grew the list of scanned blocks after every
// collection; memory refused there would run the out-of-memory failure, which
// writes every file, on a worker while the reading thread writes them too.
TEST(ScanWorkers, WorkersAllocateNothing) {
    ScanWorkers w;
    std::thread::id reader = std::this_thread::get_id();
    start_workers(w, 2, 2, [reader](ScanBlock&, int, int) {
        if (std::this_thread::get_id() != reader) t_counting = true;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    });
    std::vector<std::int32_t> seen;
    for (std::int32_t i = 0; i < 60; ++i) {
        submit_block(w, block_of(i));
        if (i % 3 == 0)
            for (std::int32_t k : collected_intervals(w)) seen.push_back(k);
    }
    finish_workers(w);
    for (std::int32_t k : collected_intervals(w)) seen.push_back(k);
    EXPECT_EQ(seen.size(), 60u);
    EXPECT_EQ(g_worker_allocations.load(), 0);
}
