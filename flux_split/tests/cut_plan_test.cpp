// Part sizes of whole intervals, part names, and lines read with their own
// line ends across read boundaries.
#include "cut_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_text.h"
#include "line_stream.h"
#include "platform.h"
#include "run_folder.h"

using namespace flux_split;

namespace {

TEST(CutPlan, PartsHoldWholeIntervals) {
    struct Case {
        std::int64_t limit, interval, part;
    };
    // Each case expects the largest multiple of the interval not above the limit: 7000000 / 57600
    // is 121 whole intervals, and 121 × 57600 = 6969600; a limit below one interval, a zero
    // interval or a zero limit gives 0.
    for (const Case& c : std::vector<Case>{{7000000, 57600, 6969600},
                                           {2500, 960, 1920},
                                           {1920, 960, 1920},
                                           {1919, 960, 960},
                                           {500, 960, 0},
                                           {2500, 0, 0},
                                           {0, 960, 0}})
        EXPECT_EQ(samples_per_part(c.limit, c.interval), c.part) << c.limit << " " << c.interval;
}

// The expected names put an underscore and the number, padded to three digits, before the last
// extension; a dot in a folder name or a leading dot does not count as an extension, and 1234
// keeps all four digits.
TEST(CutPlan, PartNamesKeepTheExtension) {
    EXPECT_EQ(part_name("raw.dat", 3), "raw_003.dat");
    EXPECT_EQ(part_name("series", 12), "series_012");
    EXPECT_EQ(part_name("../d.1/raw", 1), "../d.1/raw_001");
    EXPECT_EQ(part_name(".hidden", 2), ".hidden_002");
    EXPECT_EQ(part_name("big.dat", 1234), "big_1234.dat");
}

TEST(LineStream, EveryLineWithItsOwnEndAndTheBytesAllThere) {
    test_support::RunFolder folder;
    // Lines across the 1 MiB reads, LF and CR LF, an empty line, no end at the end.
    std::string text;
    for (int k = 0; k < 40000; ++k) text += std::string(k % 50, 'x') + (k % 3 ? "\r\n" : "\n");
    text += "\nlast";
    const std::string path = folder.write("lines.txt", text);
    const flux::platform::Opened in = flux::platform::open_for_reading(path);
    ASSERT_NE(in.file, flux::platform::NO_FILE);
    LineStream lines(in.file);
    std::string line, again;
    std::size_t count = 0;
    while (lines.next(line)) {
        again += line;
        ++count;
        if (count <= 40000) {
            EXPECT_EQ(line.back(), '\n');
        }
    }
    flux::platform::close_file(in.file);
    EXPECT_FALSE(lines.failed());
    // 40,000 generated lines, the empty line that the leading LF of "\nlast" ends, and the
    // unterminated "last" make 40,002.
    EXPECT_EQ(count, 40002u);
    EXPECT_EQ(line, "last");
    EXPECT_TRUE(again == text);
}

}  // namespace
