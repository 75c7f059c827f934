#include "plain_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "free_reader.h"
#include "run_folder.h"

using namespace flux;

namespace {

constexpr int COUNT = 4;

struct Taken {
    std::size_t records = 0;
    std::size_t used = 0;
    std::vector<double> values;  // record by record
};

Taken take_plain(const std::string& text) {
    std::vector<double> columns(COUNT * 16, -7.0);
    double* const cols[COUNT] = {&columns[0], &columns[16], nullptr, &columns[48]};
    Taken t;
    t.records = read_plain_records(text.data(), text.data() + text.size(), COUNT, cols, 16, t.used);
    for (std::size_t i = 0; i < t.records; ++i)
        for (int k = 0; k < COUNT; ++k) t.values.push_back(k == 2 ? -7.0 : columns[16 * k + i]);
    return t;
}

}  // namespace

// Whatever is taken must be what read_free takes from the same records, and
// the next read_free must start right after them.
TEST(PlainRecords, TakeWhatReadFreeTakesAndStopWhereItWouldDoMore) {
    const struct { std::string text; std::size_t records; } cases[] = {
        {"10.5 -1.25 3 4\r\n1\t2  3 4 junk\n-0.0 .5 5. 4/\n", 3},
        {"1 2 3 4,\n1 2 3 4 / x\n", 2},        // after the last value anything goes
        {"1 2 3\n4\n", 0},                     // the read spans records
        {"1 2 3 4\n1,2,3,4\n", 1},             // commas
        {"1 2 3 4\n1 2 , 3 4\n", 1},
        {"1 2 3 4\n1 2/ 3 4\n", 1},            // slash before the last value
        {"1 2 3 4\n1e2 2 3 4\n", 1},           // exponent
        {"1 2 3 4\n+1 2 3 4\n", 1},
        {"1 2 3 4\n2*1 3 4\n", 1},             // repeat
        {"1 2 3 4\n1 2 x 4\n", 1},             // not a number
        {"1 2 3 4\n\x1a\n1 2 3 4\n", 1},       // byte 26
        {"1 2 3 4\n\n1 2 3 4\n", 1},           // blank record
        {"1 2 3 4\n1 2\r3 4\n", 1},            // a CR inside a record
        {"1 2 3 4\n1 2 3 4\r\r\n", 1},
        {"1 2 3 4\n1 2 3 4", 1},               // no line end before the stretch ends
        {"12345678901234567890 2 3 4\n", 0},   // beyond the exact range
        {"9007199254740993 2 3 4\n", 0},       // 2^53 + 1
        {"9007199254740992 2 3 4\n", 1},
        {"-00000000000000000000001.5 2 3 4\n", 1},  // leading zeros are not significant
        {"0.00000000000000000000001 2 3 4\n", 0},  // 23 decimals
        {"-0.000 -.5 5. 1.2.3\n", 0},
        {"1 2 3 4" + std::string(PLAIN_RECORD_MAX, ' ') + "\n", 0},
        {"1 2 3 4" + std::string(PLAIN_RECORD_MAX - 8, ' ') + "\n", 1},
    };
    test_support::RunFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const Taken t = take_plain(c.text);
        ASSERT_EQ(t.records, c.records);
        InputFile* f = open_existing(folder.write("in.txt", c.text + "9 9 9 9\n"), 8);
        for (std::size_t i = 0; i < t.records; ++i) {
            double v[COUNT] = {-7, -7, -7, -7};
            ASSERT_EQ(read_free(f, v, COUNT), ReadStatus::ok);
            v[2] = -7.0;
            for (int k = 0; k < COUNT; ++k) {
                const double want = t.values[i * COUNT + static_cast<std::size_t>(k)];
                EXPECT_EQ(std::signbit(v[k]), std::signbit(want));
                EXPECT_EQ(v[k], want);
            }
        }
        // The bytes used are exactly the records read_free passed over.
        std::string_view rest;
        const std::string after = c.text.substr(t.used) + "9 9 9 9";
        if (after.rfind("\x1a\n", 0) == 0) {
            EXPECT_EQ(next_record(f, rest), RecordResult::end_of_file);
            continue;
        }
        ASSERT_EQ(next_record(f, rest), RecordResult::got);
        EXPECT_EQ(std::string(rest), after.substr(0, std::min(after.find('\n'), after.find("\r\n"))));
    }
}

TEST(PlainRecords, StopsAtTheRecordBound) {
    const std::string text = "1 2 3 4\n5 6 7 8\n9 9 9 9\n";
    double a[2], b[2], c[2], d[2];
    double* const cols[COUNT] = {a, b, c, d};
    std::size_t used = 0;
    EXPECT_EQ(read_plain_records(text.data(), text.data() + text.size(), COUNT, cols, 2, used), 2u);
    EXPECT_EQ(used, 16u);
    EXPECT_EQ(a[1], 5.0);
    EXPECT_EQ(d[1], 8.0);
}
