#include "scan_workers.h"

#include <algorithm>
#include <iterator>

#include "platform.h"

namespace flux {

namespace {

// Called with the lock held once a piece is scanned: a block whose last
// piece this was moves to done (room for it was made on submission).
void piece_scanned(ScanWorkers& w, ScanBlock* block) {
    if (--block->pieces_left > 0) return;
    auto it = std::find_if(w.in_flight.begin(), w.in_flight.end(),
                           [block](const std::unique_ptr<ScanBlock>& b) { return b.get() == block; });
    w.done.push_back(std::move(*it));
    w.in_flight.erase(it);
}

void worker_loop(ScanWorkers* w, int slot) {
    for (;;) {
        ScanWorkers::Piece piece{};
        {
            std::unique_lock<std::mutex> g(w->lock);
            w->changed.wait(g, [&] { return w->closing || !w->pending.empty(); });
            if (w->pending.empty()) return;
            piece = w->pending.front();
            w->pending.pop_front();
        }
        w->scan(*piece.block, piece.piece, slot);
        std::lock_guard<std::mutex> g(w->lock);
        piece_scanned(*w, piece.block);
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

// Scans waiting pieces on the calling thread, newest first, until at most
// `keep` remain.
void scan_waiting(ScanWorkers& w, std::size_t keep) {
    for (;;) {
        ScanWorkers::Piece piece{};
        {
            std::lock_guard<std::mutex> g(w.lock);
            if (w.pending.size() <= keep) return;
            piece = w.pending.back();
            w.pending.pop_back();
        }
        w.scan(*piece.block, piece.piece, 0);
        std::lock_guard<std::mutex> g(w.lock);
        piece_scanned(w, piece.block);
    }
}

}  // namespace

void start_workers(ScanWorkers& w, int threads, int pieces, ScanFunction scan) {
    w.scan = std::move(scan);
    w.pieces = std::max(pieces, 1);
    if (threads > 1) start_threads_without_interrupts(w, threads - 1);
}

void submit_block(ScanWorkers& w, std::unique_ptr<ScanBlock> block) {
    if (w.threads.empty()) {
        for (int p = 0; p < w.pieces; ++p) w.scan(*block, p, 0);
        w.done.push_back(std::move(block));
        return;
    }
    {
        std::lock_guard<std::mutex> g(w.lock);
        // Room in done for every block in flight, taken here: a worker that
        // allocated could meet the out-of-memory failure, which writes files.
        w.done.reserve(w.done.size() + w.in_flight.size() + 1);
        block->pieces_left = w.pieces;
        for (int p = 0; p < w.pieces; ++p) w.pending.push_back({block.get(), p});
        w.in_flight.push_back(std::move(block));
    }
    w.changed.notify_all();
    scan_waiting(w, static_cast<std::size_t>(w.pieces));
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
