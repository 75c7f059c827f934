/*
 * Cuts blocks of whole records off the input file, runs the work on each as a team job, and
 * returns the blocks oldest first. State keeps a ring of depth + 1 slots: the slot last taken,
 * then up to depth in flight. next() first tops up the cutting, then waits for the oldest job.
 * put_back drops those jobs, returns their bytes to the file and sets file_done, so later calls
 * cut nothing.
 */
#include "record_blocks.h"

#include <algorithm>

#include "free_reader.h"

namespace flux {

namespace {

// One block with its job handle; work points at the single RecordWork held in State.
struct Slot {
    RecordBlock block;
    Batch batch;
    const RecordWork* work;
};

void work_slot(void* context, int, int) {
    Slot& s = *static_cast<Slot*>(context);
    (*s.work)(s.block);
}

}  // namespace

// Slots form a ring: the one last taken, then those in flight, oldest first.
struct RecordBlocks::State {
    Team& team;
    InputFile* file;
    RecordWork work;
    std::size_t block_bytes;
    std::size_t depth;
    std::vector<Slot> slots;  // depth + 1
    std::size_t first = 0;    // oldest in flight
    std::size_t in_flight = 0;
    bool file_done = false;  // no further block can be cut

    State(Team& t, InputFile* f, std::size_t bytes, std::size_t values_room, std::size_t d, RecordWork w)
        : team(t), file(f), work(std::move(w)), block_bytes(bytes),
          depth(t.threads() > 1 ? std::max<std::size_t>(d, 1) : 1), slots(depth + 1) {
        for (Slot& s : slots) {
            s.block.bytes.reserve(block_bytes);
            s.block.values.assign(values_room, 0.0);
            // Every slot points into State, which stays at one address behind the unique_ptr.
            s.work = &work;
        }
    }
    ~State() { drop_in_flight(); }

    Slot& at(std::size_t i) { return slots[(first + i) % slots.size()]; }
    void drop_in_flight() {
        for (std::size_t i = 0; i < in_flight; ++i) team.drop(at(i).batch);
    }

    // Cuts blocks off the file until depth of them are in flight.
    void cut_ahead() {
        while (!file_done && in_flight < depth) {
            // Only slots first .. first + depth - 1 are refilled, never the one last taken, so the
            // block next returned stays whole until the following call.
            Slot& s = at(in_flight);
            if (!cut_whole_records(file, block_bytes, s.block.bytes)) {
                file_done = true;
                return;
            }
            ++in_flight;
            team.post(s.batch, &work_slot, &s, 0);
        }
    }
};

RecordBlocks::RecordBlocks(Team& team, InputFile* file, std::size_t block_bytes, std::size_t values_room,
                           std::size_t depth, RecordWork work)
    : state_(std::make_unique<State>(team, file, block_bytes, values_room, depth, std::move(work))) {}

RecordBlocks::~RecordBlocks() = default;

const RecordBlock* RecordBlocks::next() {
    State& s = *state_;
    s.cut_ahead();
    if (s.in_flight == 0) return nullptr;
    Slot& oldest = s.at(0);
    s.team.wait(oldest.batch);
    s.first = (s.first + 1) % s.slots.size();
    --s.in_flight;
    return &oldest.block;
}

void RecordBlocks::put_back(std::size_t from) {
    State& s = *state_;
    s.drop_in_flight();
    // Last first: each goes in front of what is already back.
    for (std::size_t i = s.in_flight; i-- > 0;) put_back_bytes(s.file, s.at(i).block.bytes.data(), s.at(i).block.bytes.size());
    // With 3 slots and first 1, this is slot 0, the one next returned last.
    const RecordBlock& taken = s.slots[(s.first + s.slots.size() - 1) % s.slots.size()].block;
    if (from < taken.bytes.size()) put_back_bytes(s.file, taken.bytes.data() + from, taken.bytes.size() - from);
    s.in_flight = 0;
    s.file_done = true;
}

}  // namespace flux
