/*
 * Checks the scan-window ladder at several rates and lengths, and the text that write_cospectra
 * gives a table, each against fixed expected values.
 */
#include "cospectra.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "run_folder.h"

using namespace flux;

TEST(ScanLadder, SixtyFourAndTenAndAHalfHertz) {
    std::vector<std::int32_t> l64 = scan_window_ladder(64.0, 57600);
    // At 64 Hz the ladder climbs by one sample from 2 to 64 (indices 0 to 62), then by 16 up to
    // 656 at index 99, then by 64 from 720; its last window, 57552, stays below the 57600 samples.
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
    // With only two or three samples, the two-sample window is the only one that fits.
    EXPECT_EQ(scan_window_ladder(8.0, 3), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(scan_window_ladder(8.0, 2), (std::vector<std::int32_t>{2}));
}

// The table's heading holds the mean times, then one record per window with
// its frequency, as many fields as intervals; no interval, the heading alone.
TEST(WriteCospectra, HeadingOfMeanTimesThenOneRecordPerWindow) {
    test_support::RunFolder folder;
    const std::vector<std::int32_t> ladder = {2, 4};
    const struct {
        std::vector<double> times;
        std::vector<std::vector<double>> table;
        const char* text;
    } cases[] = {
        {{}, {}, "      FREQ\r\n"},
        {{0.5, 1.25}, {{1.0, -2.5}, {0.125, 3.0}},
         "      FREQ   0.5000   1.2500\r\n  4.000000   1.0000   0.1250\r\n  2.000000  -2.5000   3.0000\r\n"},
    };
    // Each window's frequency is the rate over its length, so at 8 Hz window 2 begins its record
    // with 4.000000 and window 4 with 2.000000; a record then holds that window's value for each
    // interval in turn.
    for (const auto& c : cases) {
        OutputFile* f = open_for_writing(folder.path("Cospectra.out"), 40);
        write_cospectra(f, c.times, c.table, ladder, 8.0);
        close_run_files();
        EXPECT_EQ(folder.read("Cospectra.out"), c.text);
    }
}
