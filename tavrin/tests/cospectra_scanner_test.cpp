#include "cospectra_scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "cospectra.h"
#include "scan_test_data.h"

using namespace flux;
using flux::test_data::random_intervals;

TEST(Scanner, BitIdenticalToThePlainScanWhateverTheThreads) {
    // Ladders of 1 to 106 windows: groups of windows scanned together end
    // short by every count from 0 to 7.
    for (double rate : {64.0, 10.5, 8.0}) {
        for (int n : {2, 3, 5, 8, 9, 10, 97, 640, 1500}) {
            const int count = 11;  // one full set of lanes and a partial one
            auto data = random_intervals(count, n, static_cast<std::uint64_t>(n * 7 + rate));
            std::vector<std::int32_t> ladder = scan_window_ladder(rate, n);
            std::vector<std::vector<double>> plain(count, std::vector<double>(ladder.size()));
            for (int i = 0; i < count; ++i)
                scan_windows_plain(data[2 * i].data(), data[2 * i + 1].data(), n, rate, ladder, plain[i].data());
            for (int threads : {1, 2, 3, 5, 8}) {
                Team team(threads);
                CospectraScanner s(team, n, rate);
                for (int i = 0; i < count; ++i) s.add_interval(data[2 * i].data(), data[2 * i + 1].data(), i);
                const std::vector<std::vector<double>>& table = s.finish();
                ASSERT_EQ(table.size(), static_cast<std::size_t>(count));
                for (int i = 0; i < count; ++i) {
                    ASSERT_EQ(table[i].size(), ladder.size());
                    for (std::size_t m = 0; m < ladder.size(); ++m)
                        ASSERT_EQ(std::memcmp(&table[i][m], &plain[i][m], sizeof(double)), 0)
                            << "rate " << rate << " n " << n << " threads " << threads << " interval " << i
                            << " window " << ladder[m] << ": " << table[i][m] << " vs " << plain[i][m];
                }
            }
        }
    }
}

// Values whose running sums could be tiny, overflow or be non-finite take the
// division in the lane scan; the results must still be the plain scan's.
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
        Team team(1);
        CospectraScanner s(team, n, rate);
        for (int i = 0; i < count; ++i) s.add_interval(data[2 * i].data(), data[2 * i + 1].data(), i);
        const std::vector<std::vector<double>>& table = s.finish();
        std::vector<double> plain(ladder.size());
        for (int i = 0; i < count; ++i) {
            scan_windows_plain(data[2 * i].data(), data[2 * i + 1].data(), n, rate, ladder, plain.data());
            for (std::size_t m = 0; m < ladder.size(); ++m) {
                const double got = table[i][m];
                if (std::isnan(got) && std::isnan(plain[m])) continue;
                ASSERT_EQ(std::memcmp(&got, &plain[m], sizeof(double)), 0)
                    << "rate " << rate << " interval " << i << " window " << ladder[m] << ": " << got << " vs " << plain[m];
            }
        }
    }
}
