// The one owner of the threads of a run. Every concurrent step of the
// programs runs on the Team that main makes before it opens any output, and
// these rules hold for all of them:
//   - Workers only compute. A job fills memory that it alone owns from data
//     it only reads; it writes no file, fails no run, throws nothing and
//     allocates nothing (a refused allocation ends the run, which writes
//     files). Whatever a job needs is made by the caller before it posts it.
//   - The calling thread alone posts jobs, writes files and takes console
//     events: workers start through platform::start_threads_leaving_console_events.
//   - threads() counts the caller. A Team of 0 or 1 thread starts nothing and
//     runs every job on the caller as it is posted: a plain loop.
//   - A thread the system will not start is not a failure: the team goes on
//     with those it has, one (the caller) at worst.
//   - What a job makes depends on its index and its inputs alone, never on
//     the thread that runs it, so every output is identical for any thread
//     count. The slot a job is given (0 for the caller, 1 .. threads() - 1 for
//     the workers) only chooses working room made beforehand, one per thread.
//   - Working room per thread stays bounded: MAX_THREADS threads at most,
//     whatever is asked; at 8 threads the flux program holds under 128 MB.
// Example: Team team(4);                       // the caller and 3 workers
//          team.run(10, [&](int i, int) { parse(chunk[i]); });  // all 10 made
//          Batch b; team.post(b, render, 0); ...; team.wait(b);  // made in the background
// A Team is made once per run and passed down; the primitives built on it
// (ordered_blocks.h, plain_sample_reader.h, memory_warmer.h) follow the same rules.
#pragma once

#include <memory>

namespace flux {

constexpr int MAX_THREADS = 16;

// Jobs posted together and waited for together; pending counts those not made.
struct Batch {
    int pending = 0;
};

class Team {
public:
    // Asks for `threads` threads, the caller counted (clamped to 1 .. MAX_THREADS).
    explicit Team(int threads);
    ~Team();  // stops the workers after the job in hand and joins them
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    // Threads that run jobs, the caller included (at least 1).
    int threads() const;

    // A job: call(context, index, slot). The context must outlive the job.
    using Call = void (*)(void* context, int index, int slot);
    // Queues a job of the batch; without workers (or with the queue full) runs it now on the caller.
    void post(Batch& batch, Call call, void* context, int index);
    template <class F>  // f(index, slot); f must outlive the job
    void post(Batch& batch, const F& f, int index) {
        post(batch, [](void* c, int i, int s) { (*static_cast<const F*>(c))(i, s); },
             const_cast<void*>(static_cast<const void*>(&f)), index);
    }
    // The same, ahead of every job waiting: for a job whose worth is in starting
    // early (backing pages before the caller reaches them).
    void post_first(Batch& batch, Call call, void* context, int index);
    // True when every job of the batch is made.
    bool done(const Batch& batch);
    // Returns once every job of the batch is made; the caller makes those not
    // yet started, then, while the batch's last jobs are in workers' hands,
    // any waiting job whose batch lies in memory [helps_from, helps_to) (the
    // batches of one primitive: the next blocks of its own), else it sleeps.
    void wait(Batch& batch, const void* helps_from = nullptr, const void* helps_to = nullptr);
    // Drops the jobs of the batch not yet started and waits for the others.
    void drop(Batch& batch);

    // f(0, slot) .. f(count - 1, slot), once each, on the caller and the workers.
    template <class F>
    void run(int count, const F& f) {
        Batch b;
        for (int i = 0; i < count; ++i) post(b, f, i);
        wait(b);
    }

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace flux
