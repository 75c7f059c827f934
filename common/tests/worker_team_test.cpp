/*
 * Exercises WorkerTeam. Each run call must execute every piece index exactly once and finish
 * before it returns, across team sizes that include zero and one. Pieces must also at times run on
 * threads other than the caller.
 */
#include "worker_team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace flux;

// Every piece of every round is made once, and the round is complete when
// run returns, whatever the thread count.
TEST(WorkerTeam, EachPieceOnceAndRoundsInTurn) {
    for (int threads : {0, 1, 2, 4}) {
        SCOPED_TRACE(threads);
        WorkerTeam team(threads);
        // A request for zero or one thread still gives a team of one.
        EXPECT_EQ(team.threads(), threads <= 1 ? 1 : threads);
        std::vector<std::atomic<int>> made(16);
        std::vector<int> expected(16, 0);
        for (int round = 1; round <= 300; ++round) {
            // Counts cycle from 0 to 8, so every ninth round asks for no pieces.
            const int count = round % 9;  // empty rounds included
            team.run(count, [&](int i) { made[static_cast<std::size_t>(i)].fetch_add(1); });
            for (int i = 0; i < count; ++i) ++expected[static_cast<std::size_t>(i)];
            // All 16 slots are checked after each run, so a piece past count that ran, or a piece
            // still running after run returned, shows up as a mismatch.
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(made[static_cast<std::size_t>(i)].load(), expected[static_cast<std::size_t>(i)])
                    << "piece " << i << ", round " << round;
        }
    }
}

TEST(WorkerTeam, PiecesRunOnTheWorkersToo) {
    WorkerTeam team(2);
    std::atomic<bool> worker_ran{false};
    const auto caller = std::this_thread::get_id();
    for (int round = 0; round < 50 && !worker_ran; ++round)
        team.run(2, [&](int) {
            if (std::this_thread::get_id() != caller) worker_ran = true;
            // The sleep holds each piece long enough for a second thread to take the other one.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    EXPECT_TRUE(worker_ran);
}
