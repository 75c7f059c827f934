#include "team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "free_reader.h"
#include "memory_warmer.h"
#include "ordered_blocks.h"
#include "platform.h"
#include "plain_sample_reader.h"
#include "run_folder.h"

using namespace flux;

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

namespace {

constexpr int THREAD_COUNTS[] = {1, 2, 3, 5, 8};

// Called at the start of every job: from then on, allocations on a worker are counted.
std::thread::id g_caller;
void on_job() {
    if (std::this_thread::get_id() != g_caller) t_counting = true;
}

// What one primitive gives on a team, as text: the same for every thread count.
using Primitive = std::function<std::string(Team&)>;

std::string pieces_of_a_run(Team& team) {
    std::vector<long> square(300, 0);
    for (int round = 0; round < 20; ++round)
        team.run(static_cast<int>(square.size()), [&](int i, int) {
            on_job();
            square[static_cast<std::size_t>(i)] += static_cast<long>(i) * i + round;
        });
    std::string out;
    for (long v : square) out += std::to_string(v) + ' ';
    return out;
}

std::string posted_batches(Team& team) {
    std::vector<long> value(64, 0);
    std::vector<Batch> batch(4);
    auto job = [&](int i, int) {
        on_job();
        value[static_cast<std::size_t>(i)] = 7L * i;
    };
    for (int i = 0; i < 64; ++i) team.post(batch[static_cast<std::size_t>(i % 4)], job, i);
    for (Batch& b : batch) team.wait(b);
    std::string out;
    for (long v : value) out += std::to_string(v) + ' ';
    return out;
}

std::string ordered(Team& team) {
    std::string out;
    OrderedBlocks blocks(team, 16);
    for (std::int64_t count : {500, 3, 0, 77})  // one set of buffers for every run
        blocks.run(
            count,
            [](std::int64_t k, std::vector<char>& b) {
                on_job();
                b.resize(static_cast<std::size_t>(k % 16) + 1);  // within the room given
                for (char& c : b) c = static_cast<char>('a' + k % 26);
            },
            [&](std::int64_t, const std::vector<char>& b) { out.append(b.begin(), b.end()); });
    return out;
}

// Marks every worker as counting before jobs that cannot call on_job: one
// job each, held until every thread has one.
void count_on_every_worker(Team& team) {
    std::atomic<int> arrived{0};
    const int threads = team.threads();
    team.run(threads, [&](int, int) {
        on_job();
        arrived.fetch_add(1);
        while (arrived.load() < threads) std::this_thread::yield();
    });
}

std::string plain_samples(Team& team) {
    count_on_every_worker(team);
    test_support::RunFolder folder;
    std::string text;
    for (int i = 0; i < 60000; ++i) text += std::to_string(i * 37) + (i % 9000 == 0 ? ",\n" : "\n");
    InputFile* f = open_existing(folder.write("r.txt", text), 8);
    std::string out;
    {
        PlainSampleReader reader(team, f, {1, 1, true, 3, false, nullptr, true});
        for (bool ended = false; !ended;) {
            if (const PlainSamples* b = reader.next()) {
                for (std::size_t i = 0; i < b->count; ++i) out += std::to_string(static_cast<int>(b->columns[0][i]));
                continue;
            }
            double v = -1;
            for (int k = 0; k < ONE_BY_ONE_SAMPLES && !ended; ++k) {
                ended = read_free(f, &v, 1) != ReadStatus::ok;
                if (!ended) out += "(" + std::to_string(static_cast<int>(v)) + ")";
            }
        }
    }
    close_run_files();
    return out;
}

std::string warmed_pages(Team& team) {
    constexpr std::int64_t n = 1 << 18;
    auto* a = static_cast<double*>(platform::reserve_memory(n * sizeof(double)));
    double sum = 0.0;
    {
        MemoryWarmer w(team, {a}, sizeof(double), n);
        for (std::int64_t i = 0; i < n; ++i) {
            if (i % 4096 == 0) w.warm_up_to(i + 16384);
            a[i] = static_cast<double>(i);
        }
        for (std::int64_t i = 0; i < n; ++i) sum += a[i];
    }
    platform::release_memory(a, n * sizeof(double));
    return std::to_string(sum);
}

struct Case {
    const char* name;
    Primitive primitive;
};
const Case PRIMITIVES[] = {{"run", pieces_of_a_run},
                           {"post and wait", posted_batches},
                           {"ordered blocks", ordered},
                           {"plain sample reader", plain_samples},
                           {"memory warmer", warmed_pages}};

}  // namespace

// The rules every primitive shares, for every thread count (more than the
// cores here): the same result as one thread, and nothing allocated on a worker.
TEST(TeamRules, EveryPrimitiveGivesTheSameResultAndWorkersAllocateNothing) {
    g_caller = std::this_thread::get_id();
    for (const Case& c : PRIMITIVES) {
        std::string alone;
        {
            Team team(1);
            alone = c.primitive(team);
        }
        for (int threads : THREAD_COUNTS) {
            g_worker_allocations = 0;
            {
                Team team(threads);
                EXPECT_EQ(team.threads(), threads);
                EXPECT_EQ(c.primitive(team), alone) << c.name << ", " << threads << " threads";
            }
            EXPECT_EQ(g_worker_allocations.load(), 0) << c.name << ", " << threads << " threads";
        }
    }
}

// Every thread comes from the team, so a team that leaves console events to
// the caller keeps them off every primitive's jobs.
namespace {
std::atomic<int> g_events{0};
std::atomic<bool> g_event_on_worker{false};
pthread_t g_test_thread;
void note_event(int) {
    g_events.fetch_add(1);
    if (!pthread_equal(pthread_self(), g_test_thread)) g_event_on_worker.store(true);
}
}  // namespace

// Regression: an interrupt could be handled on a worker while the caller was
// writing a buffer out with interrupts held back, so the handler wrote the
// same records a second time.
TEST(TeamRules, ConsoleEventsStayWithTheCaller) {
    g_test_thread = pthread_self();
    struct sigaction sa {}, old_action {};
    sa.sa_handler = note_event;
    sigaction(SIGTERM, &sa, &old_action);
    for (int threads : THREAD_COUNTS) {
        g_events = 0;
        g_event_on_worker = false;
        Team team(threads);  // started while this thread takes events
        sigset_t term, old_mask;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &term, &old_mask);  // as the caller does while it writes
        kill(getpid(), SIGTERM);
        team.run(threads * 4, [](int, int) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
        EXPECT_EQ(g_events.load(), 0) << "a worker took the event, " << threads << " threads";
        pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);  // the held event arrives here
        EXPECT_EQ(g_events.load(), 1);
        EXPECT_FALSE(g_event_on_worker.load());
    }
    sigaction(SIGTERM, &old_action, nullptr);
}

// Every piece of every round is made once, and the round is complete when
// run returns, whatever the thread count.
TEST(Team, EachPieceOnceAndRoundsInTurn) {
    for (int threads : {0, 1, 2, 4}) {
        SCOPED_TRACE(threads);
        Team team(threads);
        EXPECT_EQ(team.threads(), threads <= 1 ? 1 : threads);
        std::vector<std::atomic<int>> made(16);
        std::vector<int> expected(16, 0);
        for (int round = 1; round <= 300; ++round) {
            const int count = round % 9;  // empty rounds included
            team.run(count, [&](int i, int) { made[static_cast<std::size_t>(i)].fetch_add(1); });
            for (int i = 0; i < count; ++i) ++expected[static_cast<std::size_t>(i)];
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(made[static_cast<std::size_t>(i)].load(), expected[static_cast<std::size_t>(i)])
                    << "piece " << i << ", round " << round;
        }
    }
}

// Workers take jobs too, each with a slot of its own: two jobs running at
// once never share working room.
TEST(Team, WorkersTakeJobsEachInItsOwnSlot) {
    Team team(3);
    std::vector<std::atomic<int>> busy(3);
    std::atomic<bool> worker_ran{false}, shared{false};
    const auto caller = std::this_thread::get_id();
    for (int round = 0; round < 50; ++round)
        team.run(6, [&](int, int slot) {
            if (std::this_thread::get_id() != caller) worker_ran = true;
            if (slot < 0 || slot >= 3 || busy[static_cast<std::size_t>(slot)].fetch_add(1) != 0) shared = true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (slot >= 0 && slot < 3) busy[static_cast<std::size_t>(slot)].fetch_sub(1);
        });
    EXPECT_TRUE(worker_ran);
    EXPECT_FALSE(shared);
}

// drop leaves jobs not started unmade and waits for those in hand.
TEST(Team, DropLeavesWaitingJobsUnmade) {
    Team team(2);
    std::atomic<int> made{0};
    Batch b;
    auto slow = [&](int, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        made.fetch_add(1);
    };
    for (int i = 0; i < 50; ++i) team.post(b, slow, i);
    team.drop(b);
    const int after_drop = made.load();
    EXPECT_LT(after_drop, 50);
    EXPECT_TRUE(team.done(b));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(made.load(), after_drop);  // nothing runs on after drop
}

// More threads than MAX_THREADS are never started.
TEST(Team, AtMostMaxThreads) {
    Team team(1000);
    EXPECT_EQ(team.threads(), MAX_THREADS);
}
