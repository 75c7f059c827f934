#include "cospectra.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

using namespace flux;

TEST(ScanLadder, SixtyFourAndTenAndAHalfHertz) {
    std::vector<std::int32_t> l64 = scan_window_ladder(64.0, 57600);
    ASSERT_EQ(l64.size(), 989u);
    EXPECT_EQ(l64[0], 2);
    EXPECT_EQ(l64[62], 64);
    EXPECT_EQ(l64[63], 80);
    EXPECT_EQ(l64[99], 656);
    EXPECT_EQ(l64[100], 720);
    EXPECT_EQ(l64.back(), 57552);
    std::vector<std::int32_t> l105 = scan_window_ladder(10.5, 2000);
    const std::vector<std::int32_t> head = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), l105.begin()));
    EXPECT_NE(std::find(l105.begin(), l105.end(), 107), l105.end());
    EXPECT_NE(std::find(l105.begin(), l105.end(), 117), l105.end());
    EXPECT_NE(std::find(l105.begin(), l105.end(), 127), l105.end());
    // Below 4 Hz the quarter-second step is one sample: the ladder still climbs.
    EXPECT_EQ(scan_window_ladder(2.0, 30), (std::vector<std::int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 25, 27, 29}));
    EXPECT_EQ(scan_window_ladder(8.0, 3), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(scan_window_ladder(8.0, 2), (std::vector<std::int32_t>{2}));
}

namespace {

std::vector<std::vector<double>> random_intervals(int count, int n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g;
    std::vector<std::vector<double>> out;
    for (int i = 0; i < 2 * count; ++i) {
        std::vector<double> v(static_cast<std::size_t>(n));
        double drift = g(rng);
        for (int k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = (i % 2 ? 250.0 + 3 * g(rng) : 0.01 * g(rng)) + drift * k * 1e-4;
        out.push_back(v);
    }
    return out;
}

}  // namespace

TEST(Scanner, BitIdenticalToThePlainScanWhateverTheThreads) {
    // Ladders of 1 to 106 windows: groups of windows scanned together end
    // short by every count from 0 to 7.
    for (double rate : {64.0, 10.5, 8.0}) {
        for (int n : {2, 3, 5, 8, 9, 10, 97, 640, 1500}) {
            const int count = 11;  // one full block and a partial one
            auto data = random_intervals(count, n, static_cast<std::uint64_t>(n * 7 + rate));
            std::vector<std::int32_t> ladder = scan_window_ladder(rate, n);
            std::vector<std::vector<double>> plain(count, std::vector<double>(ladder.size()));
            for (int i = 0; i < count; ++i)
                scan_windows_plain(data[2 * i].data(), data[2 * i + 1].data(), n, rate, ladder, plain[i].data());
            for (int threads : {0, 1, 2, 3}) {
                CospectraScanner s;
                start_scanner(s, n, rate, threads);
                for (int i = 0; i < count; ++i) scan_interval(s, data[2 * i].data(), data[2 * i + 1].data());
                finish_scanner(s);
                ASSERT_EQ(s.ladder, ladder);
                for (int i = 0; i < count; ++i)
                    for (std::size_t m = 0; m < ladder.size(); ++m)
                        ASSERT_EQ(std::memcmp(&s.table[i][m], &plain[i][m], sizeof(double)), 0)
                            << "rate " << rate << " n " << n << " threads " << threads << " interval " << i
                            << " window " << ladder[m] << ": " << s.table[i][m] << " vs " << plain[i][m];
            }
        }
    }
}

// Each kernel copy this processor runs gives the plain scan's bits in every
// lane, the exact-inverse rate (64 Hz) and the dividing one (10.5 Hz) alike.
TEST(ScanBlock, EveryInstructionSetBitIdenticalToThePlainScan) {
    for (double rate : {64.0, 10.5}) {
        const int n = 300;
        auto data = random_intervals(SCAN_LANES, n, static_cast<std::uint64_t>(rate * 3));
        std::vector<std::int32_t> ladder = scan_window_ladder(rate, n);
        ScanBlock block;
        block.z.resize(static_cast<std::size_t>(n) * SCAN_LANES);
        block.o2.resize(block.z.size());
        for (int lane = 0; lane < SCAN_LANES; ++lane)
            for (int k = 0; k < n; ++k) {
                block.z[static_cast<std::size_t>(k * SCAN_LANES + lane)] = data[2 * lane][static_cast<std::size_t>(k)];
                block.o2[static_cast<std::size_t>(k * SCAN_LANES + lane)] = data[2 * lane + 1][static_cast<std::size_t>(k)];
            }
        std::vector<std::vector<double>> plain(SCAN_LANES, std::vector<double>(ladder.size()));
        for (int lane = 0; lane < SCAN_LANES; ++lane)
            scan_windows_plain(data[2 * lane].data(), data[2 * lane + 1].data(), n, rate, ladder, plain[lane].data());
        int sets_run = 0;
        for (InstructionSet set : INSTRUCTION_SETS) {
            if (!runs_on_this_processor(set)) continue;
            ++sets_run;
            std::vector<double> out(ladder.size() * SCAN_LANES);
            ScanScratch scratch = make_scan_scratch(n, ladder.size());
            scan_block(block, n, make_rate_divider(rate), ladder, scratch, out.data(), set);
            for (int lane = 0; lane < SCAN_LANES; ++lane)
                for (std::size_t m = 0; m < ladder.size(); ++m)
                    ASSERT_EQ(std::memcmp(&out[m * SCAN_LANES + lane], &plain[lane][m], sizeof(double)), 0)
                        << instruction_set_name(set) << " rate " << rate << " lane " << lane << " window " << ladder[m];
        }
        EXPECT_GE(sets_run, 1);
    }
}

// Values whose running sums could be tiny, overflow or be non-finite take the
// division in the block scan; the results must still be the plain scan's.
TEST(Scanner, ExtremeValuesGiveThePlainScanResults) {
    const double cases[] = {1e-310, -1e-300, 1e300, 1.7e308, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (double rate : {64.0, 10.5}) {
        const int n = 97, count = 11;
        auto data = random_intervals(count, n, 3);
        for (int c = 0; c < 6; ++c) data[2 * c + c % 2][static_cast<std::size_t>(10 + 13 * c)] = cases[c];
        // Sums that overflow (two huge neighbours) and sums that are subnormal throughout.
        data[2 * 7 + 1][40] = data[2 * 7 + 1][41] = 1.7e308;
        for (int k = 0; k < n; ++k) data[2 * 9][static_cast<std::size_t>(k)] = (k % 7 - 3) * 0x1p-1060;
        // Small but normal throughout: the rate's scaling is then applied to every product.
        for (double& v : data[2 * 10]) v *= 1e-100;
        std::vector<std::int32_t> ladder = scan_window_ladder(rate, n);
        CospectraScanner s;
        start_scanner(s, n, rate, 0);
        for (int i = 0; i < count; ++i) scan_interval(s, data[2 * i].data(), data[2 * i + 1].data());
        finish_scanner(s);
        std::vector<double> plain(ladder.size());
        for (int i = 0; i < count; ++i) {
            scan_windows_plain(data[2 * i].data(), data[2 * i + 1].data(), n, rate, ladder, plain.data());
            for (std::size_t m = 0; m < ladder.size(); ++m) {
                const double got = s.table[i][m];
                if (std::isnan(got) && std::isnan(plain[m])) continue;
                ASSERT_EQ(std::memcmp(&got, &plain[m], sizeof(double)), 0)
                    << "rate " << rate << " interval " << i << " window " << ladder[m] << ": " << got << " vs " << plain[m];
            }
        }
    }
}


// Pieces cover the ladder in order, none overlapping, and share the work of
// a full-size interval about evenly (each window's steps weighed alike).
TEST(ScanPieces, CoverTheLadderInRunsOfAboutEqualWork) {
    EXPECT_EQ(scan_pieces({2, 3, 4, 5}, 100, 2), (std::vector<std::size_t>{0, 4, 4}));
    std::vector<std::int32_t> sixteen;
    for (std::int32_t w = 2; w <= 17; ++w) sixteen.push_back(w);
    EXPECT_EQ(scan_pieces(sixteen, 100, 2), (std::vector<std::size_t>{0, 8, 16}));
    EXPECT_EQ(scan_pieces({2}, 3, 3), (std::vector<std::size_t>{0, 1, 1, 1}));
    const std::int32_t n = 57600;
    const std::vector<std::int32_t> ladder = scan_window_ladder(64.0, n);
    for (int pieces : {1, 2, 3}) {
        const std::vector<std::size_t> start = scan_pieces(ladder, n, pieces);
        ASSERT_EQ(start.size(), static_cast<std::size_t>(pieces) + 1);
        EXPECT_EQ(start.front(), 0u);
        EXPECT_EQ(start.back(), ladder.size());
        std::vector<double> steps;
        for (int p = 0; p < pieces; ++p) {
            ASSERT_LE(start[p], start[p + 1]);
            EXPECT_TRUE(start[p] % 8 == 0 || start[p] == ladder.size());
            double s = 0.0;
            for (std::size_t m = start[p]; m < start[p + 1]; ++m) s += n;  // every window emits n products
            steps.push_back(s);
        }
        for (double s : steps) EXPECT_NEAR(s / (static_cast<double>(n) * ladder.size()), 1.0 / pieces, 0.15);
    }
}
