/*
 * Reads a file ahead in blocks of whole records and has them worked in parallel, while handing
 * them back in file order. The reading thread cuts blocks into a queue of slots. Worker threads
 * claim waiting slots under one mutex and mark them working and then done, signalling each change
 * through one condition variable. The reader pops the front slot once it is done, or works it
 * itself if no worker has claimed it. Taken slots are reused through `spare`, which only the
 * reading thread touches, as it does the file.
 */
#include "record_blocks.h"

#include <algorithm>

#include "free_reader.h"
#include "platform.h"

namespace flux {

namespace {

using Slot = RecordBlocks::Slot;
using State = RecordBlocks::Slot::State;

void stop_workers(RecordBlocks& rb) {
    {
        // Closing is set under the lock so that a worker checking its wait condition cannot miss
        // it; clearing the threads afterwards makes a later call, such as the destructor after
        // put_back_record_blocks, join nothing.
        std::lock_guard<std::mutex> g(rb.lock);
        rb.closing = true;
    }
    rb.changed.notify_all();
    for (std::thread& t : rb.threads) t.join();
    rb.threads.clear();
}

// Works the first waiting block, oldest first, until the reader closes.
void work_blocks(RecordBlocks& rb) {
    std::unique_lock<std::mutex> g(rb.lock);
    for (;;) {
        Slot* mine = nullptr;
        // The scan runs in queue order, so the claimed block is the oldest one still waiting.
        rb.changed.wait(g, [&] {
            if (rb.closing) return true;
            for (auto& s : rb.queue)
                if (s->state == State::waiting) {
                    mine = s.get();
                    return true;
                }
            return false;
        });
        if (rb.closing) return;
        mine->state = State::working;
        // The lock is released during the work so that the reader can cut and queue further blocks
        // meanwhile.
        g.unlock();
        rb.work(mine->block);
        g.lock();
        mine->state = State::done;
        // notify_all is used because the reader waits on one particular slot while other workers
        // wait on the same variable.
        rb.changed.notify_all();
    }
}

// Cuts blocks off the file until depth of them are in flight.
void cut_ahead(RecordBlocks& rb) {
    for (;;) {
        {
            std::lock_guard<std::mutex> g(rb.lock);
            // With depth 3 and three blocks queued, this returns without reading, which keeps
            // read-ahead bounded.
            if (rb.file_done || rb.queue.size() >= rb.depth) return;
        }
        std::unique_ptr<Slot> slot;
        if (!rb.spare.empty()) {
            slot = std::move(rb.spare.back());
            rb.spare.pop_back();
        } else {
            slot = std::make_unique<Slot>();
            // A new slot gets values_room values up front, so work never has to allocate; a reused
            // slot keeps its sized values.
            slot->block.values.assign(rb.values_room, 0.0);
        }
        // Once a whole record cannot be cut, no later call tries again, and the unused slot goes
        // back to spare.
        if (!cut_whole_records(rb.file, rb.block_bytes, slot->block.bytes)) {
            rb.file_done = true;
            rb.spare.push_back(std::move(slot));
            return;
        }
        slot->state = State::waiting;
        {
            std::lock_guard<std::mutex> g(rb.lock);
            rb.queue.push_back(std::move(slot));
        }
        rb.changed.notify_one();
    }
}

}  // namespace

RecordBlocks::~RecordBlocks() { stop_workers(*this); }

void start_record_blocks(RecordBlocks& rb, InputFile* file, int threads, std::size_t block_bytes,
                         std::size_t values_room, std::size_t depth, RecordWork work) {
    rb.file = file;
    rb.work = std::move(work);
    rb.block_bytes = block_bytes;
    rb.values_room = values_room;
    // With one thread, depth is forced to 1, so each call cuts exactly one block and works it on
    // the caller.
    rb.depth = threads > 1 ? std::max<std::size_t>(depth, 1) : 1;
    if (threads <= 1) return;
    platform::start_threads_leaving_console_events([&] {
        for (int t = 1; t < threads; ++t) rb.threads.emplace_back([&rb] { work_blocks(rb); });
    });
}

const RecordBlock* next_record_block(RecordBlocks& rb) {
    // The previous block is recycled only here, which keeps the pointer returned last time valid
    // until this call.
    if (rb.taken) rb.spare.push_back(std::move(rb.taken));
    cut_ahead(rb);
    std::unique_lock<std::mutex> g(rb.lock);
    if (rb.queue.empty()) return nullptr;
    Slot* front = rb.queue.front().get();
    if (front->state == State::waiting) {
        // Nobody has started it: the reader works it rather than wait.
        front->state = State::working;
        g.unlock();
        rb.work(front->block);
        g.lock();
        front->state = State::done;
    }
    // If a worker holds the front block, this waits until that worker marks it done.
    rb.changed.wait(g, [&] { return front->state == State::done; });
    rb.taken = std::move(rb.queue.front());
    rb.queue.pop_front();
    return &rb.taken->block;
}

void put_back_record_blocks(RecordBlocks& rb, std::size_t from) {
    stop_workers(rb);
    // Last first: each goes in front of what is already back.
    for (auto it = rb.queue.rbegin(); it != rb.queue.rend(); ++it)
        put_back_bytes(rb.file, (*it)->block.bytes.data(), (*it)->block.bytes.size());
    // Only the untaken tail goes back, and it goes last, so it ends up in front: for a 400-byte
    // block with from 200, its last 200 bytes are read again before the queued blocks.
    if (rb.taken && from < rb.taken->block.bytes.size())
        put_back_bytes(rb.file, rb.taken->block.bytes.data() + from, rb.taken->block.bytes.size() - from);
    rb.queue.clear();
    rb.taken.reset();
    rb.spare.clear();
    // The queue is now empty and cutting is over, so next_record_block returns nullptr from here
    // on.
    rb.file_done = true;
}

}  // namespace flux
