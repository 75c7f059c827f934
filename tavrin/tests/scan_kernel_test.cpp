#include "scan_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "cospectra.h"
#include "processor_flags.h"
#include "scan_test_data.h"

using namespace flux;
using flux::test_data::kernel_lists_flag;
using flux::test_data::random_intervals;

// Each kernel copy this processor runs gives the plain scan's bits in every
// lane, the exact-inverse rate (64 Hz) and the dividing one (10.5 Hz) alike.
// The longer interval cuts every run of the growth, steady and tail steps
// into position tiles, spreads the ladder over several bands of windows, and
// leaves a last band shorter than a lockstep group; between them the last
// bands take the growth steps both one group and two groups at a time.
TEST(IntervalLanes, EveryInstructionSetBitIdenticalToThePlainScan) {
    for (const auto& [rate, n] : {std::pair{64.0, 300}, std::pair{10.5, 300}, std::pair{64.0, 2600}, std::pair{10.5, 2600}}) {
        auto data = random_intervals(SCAN_LANES, n, static_cast<std::uint64_t>(rate * 3 + n));
        std::vector<std::int32_t> ladder = scan_window_ladder(rate, n);
        IntervalLanes lanes = make_interval_lanes(n, ladder.size());
        for (int lane = 0; lane < SCAN_LANES; ++lane)
            put_scan_interval(lanes, lane, data[2 * lane].data(), data[2 * lane + 1].data(), n);
        // Rows on cache lines: a wide load of one never straddles two.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(lanes.rows.data()) % CACHE_LINE, 0u);
        std::vector<std::vector<double>> plain(SCAN_LANES, std::vector<double>(ladder.size()));
        for (int lane = 0; lane < SCAN_LANES; ++lane)
            scan_windows_plain(data[2 * lane].data(), data[2 * lane + 1].data(), n, rate, ladder, plain[lane].data());
        bool ran[3] = {false, false, false};
        for (InstructionSet set : INSTRUCTION_SETS) {
            if (!runs_on_this_processor(set)) continue;
            ran[static_cast<int>(set)] = true;
            std::vector<double> out(ladder.size() * SCAN_LANES);
            ScanScratch scratch = make_scan_scratch(n, ladder.size());
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(scratch.prefix_mean.data()) % CACHE_LINE, 0u);
            scan_lanes(lanes, n, make_rate_divider(rate), ladder, scratch, out.data(), set);
            for (int lane = 0; lane < SCAN_LANES; ++lane)
                for (std::size_t m = 0; m < ladder.size(); ++m)
                    ASSERT_EQ(std::memcmp(&out[m * SCAN_LANES + lane], &plain[lane][m], sizeof(double)), 0)
                        << instruction_set_name(set) << " rate " << rate << " n " << n << " lane " << lane << " window " << ladder[m];
        }
        // A probe that wrongly said no would leave a wide copy untested.
        EXPECT_EQ(ran[static_cast<int>(InstructionSet::avx512f)], kernel_lists_flag("avx512f"));
        EXPECT_EQ(ran[static_cast<int>(InstructionSet::avx2)], kernel_lists_flag("avx2") && kernel_lists_flag("fma"));
        EXPECT_TRUE(ran[static_cast<int>(InstructionSet::baseline)]);
    }
}

// Pieces cover the ladder in order, none overlapping, and share the work of
// a full-size interval evenly by the scan's own cost model: within 3 % of an
// equal share, a bound a split by window count (about 10 % off) fails.
TEST(ScanPieces, CoverTheLadderInRunsOfAboutEqualWork) {
    EXPECT_EQ(scan_pieces({2, 3, 4, 5}, 100, 2), (std::vector<std::size_t>{0, 4, 4}));
    std::vector<std::int32_t> sixteen;
    for (std::int32_t w = 2; w <= 17; ++w) sixteen.push_back(w);
    EXPECT_EQ(scan_pieces(sixteen, 100, 2), (std::vector<std::size_t>{0, 8, 16}));
    EXPECT_EQ(scan_pieces({2}, 3, 3), (std::vector<std::size_t>{0, 1, 1, 1}));
    const std::int32_t n = 57600;
    const std::vector<std::int32_t> ladder = scan_window_ladder(64.0, n);
    double total = 0.0;
    for (std::int32_t w : ladder) total += scan_window_work(w, n);
    auto share = [&](std::size_t from, std::size_t to) {
        double s = 0.0;
        for (std::size_t m = from; m < to; ++m) s += scan_window_work(ladder[m], n);
        return s / total;
    };
    // The bound tells the two splits apart: by count, the first half of the windows holds far more work.
    EXPECT_GT(std::abs(share(0, ladder.size() / 2) - 0.5), 0.03);
    for (int pieces : {1, 2, 3, 5, 8}) {
        const std::vector<std::size_t> start = scan_pieces(ladder, n, pieces);
        ASSERT_EQ(start.size(), static_cast<std::size_t>(pieces) + 1);
        EXPECT_EQ(start.front(), 0u);
        EXPECT_EQ(start.back(), ladder.size());
        for (int p = 0; p < pieces; ++p) {
            ASSERT_LE(start[p], start[p + 1]);
            EXPECT_TRUE(start[p] % 8 == 0 || start[p] == ladder.size());
            EXPECT_NEAR(share(start[p], start[p + 1]), 1.0 / pieces, 0.03) << pieces << " pieces, piece " << p;
        }
    }
}
