/*
 * Tests OrderedBlocks with text blocks of uneven cost. Whatever the thread count, blocks are taken
 * on the caller in index order, and the joined text matches a one-thread build. With zero or one
 * thread each block is made on the caller just before its take. The blocks made ahead of the take
 * stay bounded. A take that throws ends the run, with the workers joined and most blocks unmade.
 */
#include "ordered_blocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

using namespace flux;

namespace {

// Block k holds its number as text, (k % 7) + 1 times, at most TEXT_BLOCK_BYTES
// below 1000 blocks; an uneven amount of work.
constexpr std::size_t TEXT_BLOCK_BYTES = 28;
void make_text(std::int64_t k, std::vector<char>& bytes) {
    std::string t = std::to_string(k);
    t += ';';
    bytes.clear();
    // Block k is the number and ';' repeated (k % 7) + 1 times: block 993 is "993;" seven times,
    // 28 bytes, the most any block below 1000 needs.
    for (std::int64_t i = 0; i <= k % 7; ++i) bytes.insert(bytes.end(), t.begin(), t.end());
    // Every third block sleeps, so workers finish out of index order.
    if (k % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// The reference: every block made in turn on one thread and joined.
std::string expected_text(std::int64_t count) {
    std::string out;
    std::vector<char> b;
    for (std::int64_t k = 0; k < count; ++k) {
        make_text(k, b);
        out.append(b.begin(), b.end());
    }
    return out;
}

}  // namespace

TEST(OrderedBlocks, TakenInOrderOnTheCallerWhateverTheThreads) {
    for (int threads : {0, 1, 2, 3, 5}) {
        // A count of 0 checks that neither callback runs when there is nothing to make.
        for (std::int64_t count : {0, 1, 2, 7, 64}) {
            const std::thread::id caller = std::this_thread::get_id();
            std::atomic<int> makes{0};
            std::int64_t next = 0;
            std::string got;
            Team team(threads);
            OrderedBlocks(team, TEXT_BLOCK_BYTES).run(
                count,
                [&](std::int64_t k, std::vector<char>& b) {
                    makes.fetch_add(1);
                    // The caller gave the room: making a block allocates nothing.
                    EXPECT_GE(b.capacity(), TEXT_BLOCK_BYTES);
                    make_text(k, b);
                },
                [&](std::int64_t k, const std::vector<char>& b) {
                    EXPECT_EQ(std::this_thread::get_id(), caller);
                    // The take must see k = 0, 1, 2, ... with no gap or repeat.
                    EXPECT_EQ(k, next++);
                    got.append(b.begin(), b.end());
                });
            EXPECT_EQ(got, expected_text(count)) << threads << " threads, " << count << " blocks";
            EXPECT_EQ(makes.load(), count);
        }
    }
}

TEST(OrderedBlocks, OneThreadMakesOnTheCallerJustBeforeEachTake) {
    for (int threads : {0, 1}) {
        const std::thread::id caller = std::this_thread::get_id();
        std::string trace;
        Team team(threads);
        OrderedBlocks(team, 1).run(
            3,
            [&](std::int64_t k, std::vector<char>&) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                trace += 'm';
                trace += std::to_string(k);
            },
            [&](std::int64_t k, const std::vector<char>&) {
                trace += 't';
                trace += std::to_string(k);
            });
        // Each block shows m then t, in order, so nothing is made ahead of its take.
        EXPECT_EQ(trace, "m0t0m1t1m2t2");
    }
}

TEST(OrderedBlocks, BlocksInFlightStayWithinTwoPerThread) {
    std::atomic<std::int64_t> highest_made{-1};
    Team team(2);
    OrderedBlocks(team, 1).run(
        200,
        [&](std::int64_t k, std::vector<char>& b) {
            b.assign(1, 'x');
            std::int64_t h = highest_made.load();
            // A compare-exchange loop keeps the highest index made so far, since workers finish
            // out of order.
            while (k > h && !highest_made.compare_exchange_weak(h, k)) {
            }
        },
        [&](std::int64_t k, const std::vector<char>&) {
            // Blocks k+1 .. k+3 may be made; block k+4 would need k's buffer.
            EXPECT_LT(highest_made.load(), k + 4);
            // Slow takes let the workers run as far ahead as they are allowed.
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        });
}

TEST(OrderedBlocks, AThrowingTakeStopsTheWorkersAndLeavesTheRest) {
    for (int threads : {1, 2, 3}) {
        std::int64_t taken = 0;
        std::atomic<int> makes{0};
        Team team(threads);
        EXPECT_THROW(OrderedBlocks(team, TEXT_BLOCK_BYTES).run(
                         1000,
                         [&](std::int64_t k, std::vector<char>& b) {
                             makes.fetch_add(1);
                             make_text(k, b);
                         },
                         [&](std::int64_t k, const std::vector<char>&) {
                             if (k == 4) throw std::runtime_error("write failed");
                             ++taken;
                         }),
                     std::runtime_error);
        // Blocks 0 to 3 were taken, and the throw at block 4 ends the run.
        EXPECT_EQ(taken, 4);
        // Workers never run more than the window ahead, and are joined by now.
        EXPECT_LE(makes.load(), 5 + 2 * threads);
    }
}
