#include "scan_workers.h"

#include <iterator>

#include "platform.h"

namespace flux {

namespace {

void worker_loop(ScanWorkers* w, int slot) {
    for (;;) {
        std::unique_ptr<ScanBlock> block;
        {
            std::unique_lock<std::mutex> g(w->lock);
            w->changed.wait(g, [&] { return w->closing || !w->pending.empty(); });
            if (w->pending.empty()) return;
            block = std::move(w->pending.front());
            w->pending.pop_front();
        }
        w->scan(*block, slot);
        std::lock_guard<std::mutex> g(w->lock);
        w->done.push_back(std::move(block));
    }
}

// Console events must reach the reading thread alone: it holds them back
// while it writes or moves output buffers, and a handler running on a worker
// at that moment could write a record twice or cut one short.
void start_threads_without_interrupts(ScanWorkers& w, int count) {
    platform::start_threads_leaving_console_events([&] {
        for (int t = 0; t < count; ++t) w.threads.emplace_back(worker_loop, &w, t + 1);
    });
}

// Scans waiting blocks on the calling thread until at most `keep` remain.
void scan_waiting(ScanWorkers& w, std::size_t keep) {
    for (;;) {
        std::unique_ptr<ScanBlock> block;
        {
            std::lock_guard<std::mutex> g(w.lock);
            if (w.pending.size() <= keep) return;
            block = std::move(w.pending.back());
            w.pending.pop_back();
        }
        w.scan(*block, 0);
        std::lock_guard<std::mutex> g(w.lock);
        w.done.push_back(std::move(block));
    }
}

}  // namespace

void start_workers(ScanWorkers& w, int threads, ScanFunction scan) {
    w.scan = std::move(scan);
    if (threads > 1) start_threads_without_interrupts(w, threads - 1);
}

void submit_block(ScanWorkers& w, std::unique_ptr<ScanBlock> block) {
    if (w.threads.empty()) {
        w.scan(*block, 0);
        w.done.push_back(std::move(block));
        return;
    }
    {
        std::lock_guard<std::mutex> g(w.lock);
        // Room in done for every block in flight, taken here: a worker that
        // allocated could meet the out-of-memory failure, which writes files.
        w.done.reserve(w.done.size() + w.pending.size() + w.threads.size() + 1);
        w.pending.push_back(std::move(block));
    }
    w.changed.notify_all();
    scan_waiting(w, 1);
}

std::vector<std::unique_ptr<ScanBlock>> collect_scanned(ScanWorkers& w) {
    std::lock_guard<std::mutex> g(w.lock);
    std::vector<std::unique_ptr<ScanBlock>> out(std::make_move_iterator(w.done.begin()),
                                                std::make_move_iterator(w.done.end()));
    w.done.clear();  // keeps its room for the workers
    return out;
}

void finish_workers(ScanWorkers& w) {
    scan_waiting(w, 0);
    {
        std::lock_guard<std::mutex> g(w.lock);
        w.closing = true;
    }
    w.changed.notify_all();
    for (std::thread& t : w.threads) t.join();
    w.threads.clear();
}

ScanWorkers::~ScanWorkers() {
    if (threads.empty()) return;
    {
        std::lock_guard<std::mutex> g(lock);
        pending.clear();
        closing = true;
    }
    changed.notify_all();
    for (std::thread& t : threads) t.join();
}

}  // namespace flux
