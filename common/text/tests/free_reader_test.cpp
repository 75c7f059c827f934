#include "free_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "field_layout.h"
#include "input_buffer.h"
#include "file_text.h"
#include "run_folder.h"

using namespace flux;

TEST(ReadFree, SeparatorsRepeatsNullsAndRecords) {
    test_support::RunFolder s;
    std::string path = s.write("in.txt",
                               "1 2 3 4\r\n5 6 7 8 9\n"          // 7 values over two records, 8 9 passed over
                               "10,,12 , 13\n"                  // null leaves the variable
                               "3*2.5 1d1\n"                    // repeat, D exponent
                               "2* 7 8\n"                       // two nulls
                               "1 2 / 99\n"                     // slash ends the read
                               "\n\n  4\t5,6\n"                 // blank records skipped
                               "1 2 x 4\n"                      // invalid value ends the input
                               "1 2 3 4\n");
    InputFile* f = open_existing(path, 8);
    double v[7] = {};
    ASSERT_EQ(read_free(f, v, 7), ReadStatus::ok);
    EXPECT_EQ(std::vector<double>(v, v + 7), (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
    double w[4] = {0, -1, 0, 0};
    ASSERT_EQ(read_free(f, w, 4), ReadStatus::ok);
    EXPECT_EQ(std::vector<double>(w, w + 4), (std::vector<double>{10, -1, 12, 13}));
    double x[4] = {};
    ASSERT_EQ(read_free(f, x, 4), ReadStatus::ok);
    EXPECT_EQ(std::vector<double>(x, x + 4), (std::vector<double>{2.5, 2.5, 2.5, 10}));
    double y[4] = {-1, -2, 0, 0};
    ASSERT_EQ(read_free(f, y, 4), ReadStatus::ok);
    EXPECT_EQ(std::vector<double>(y, y + 4), (std::vector<double>{-1, -2, 7, 8}));
    double z[4] = {0, 0, -3, -4};
    ASSERT_EQ(read_free(f, z, 4), ReadStatus::ok);
    EXPECT_EQ(std::vector<double>(z, z + 4), (std::vector<double>{1, 2, -3, -4}));
    double t[3] = {};
    ASSERT_EQ(read_free(f, t, 3), ReadStatus::ok);
    EXPECT_EQ(std::vector<double>(t, t + 3), (std::vector<double>{4, 5, 6}));
    double u[4] = {};
    EXPECT_EQ(read_free(f, u, 4), ReadStatus::ended);
}

TEST(ReadFree, EndOfFileForms) {
    test_support::RunFolder s;
    const struct { const char* content; int complete; } cases[] = {
        {"1 2\n3 4", 1},            // unterminated last line is not read
        {"1 2\n\x1a\n3 4\n", 1},    // a record of byte 26 alone ends the file
        {"1 2\n3\n", 1},            // file ends inside a read
        {"1 2\n3 4\n", 2},
        {"1 2\n+3 -4e0\n", 2},
        {"1 2\n1e999 4\n", 1},      // overflow is not a number
        {"1 2\nNaN 4\n", 1},
    };
    for (const auto& c : cases) {
        InputFile* f = open_existing(s.write("e.txt", c.content), 8);
        double v[2];
        int n = 0;
        while (read_free(f, v, 2) == ReadStatus::ok) ++n;
        EXPECT_EQ(n, c.complete) << c.content;
    }
}


TEST(ReadFree, RecordsLongerThanTheHeldPartArePassedOverInBoundedMemory) {
    test_support::RunFolder s;
    const std::string far(3 * MAX_RECORD_HELD, ' ');
    const std::string content = "1 2" + far + "3\n"          // the values read lie in the held part
                                + far + "7 8\n"              // they lie beyond it: not readable
                                + "4 5\n"
                                + "6 " + std::string(2 * MAX_RECORD_HELD, '9') + "\n"  // a value cut by the bound
                                + "9 9\n"
                                + "1 " + far;                  // unterminated: the end of the data
    InputFile* f = open_existing(s.write("long.txt", content), 8);
    double v[2] = {};
    ASSERT_EQ(read_free(f, v, 2), ReadStatus::ok);
    EXPECT_EQ(std::vector<double>(v, v + 2), (std::vector<double>{1, 2}));
    EXPECT_EQ(read_free(f, v, 2), ReadStatus::ended);
    ASSERT_EQ(read_free(f, v, 2), ReadStatus::ok);
    EXPECT_EQ(std::vector<double>(v, v + 2), (std::vector<double>{4, 5}));
    EXPECT_EQ(read_free(f, v, 2), ReadStatus::ended);
    ASSERT_EQ(read_free(f, v, 2), ReadStatus::ok);
    EXPECT_EQ(std::vector<double>(v, v + 2), (std::vector<double>{9, 9}));
    EXPECT_EQ(read_free(f, v, 2), ReadStatus::ended);
    EXPECT_LE(f->buffer.capacity(), 2 * MAX_RECORD_HELD);
}

TEST(ReadFields, RecordAfterAVeryLongOneIsReadWhole) {
    test_support::RunFolder s;
    const std::string path = s.write("cfg.txt", std::string(3 * MAX_RECORD_HELD, 'x') + "\r\n  12.5\r\n");
    InputFile* f = open_existing(path, 2030);
    skip_record(f);
    double v = 0;
    read_fields(f, parse_layout("F6.0"), {real_target(v)});
    EXPECT_EQ(v, 12.5);
    EXPECT_LE(f->buffer.capacity(), 2 * MAX_RECORD_HELD);
}

TEST(ReadFreeHeld, RecordsTakenStaySeenAfterTheRead) {
    test_support::RunFolder s;
    InputFile* f = open_existing(s.write("h.txt", "H\n1 2\r\n3 4\n5 6\n7"), 8);
    skip_record(f);
    double v[3] = {};
    HeldRead r = read_free_held(f, v, 3);
    ASSERT_TRUE(r.held);
    EXPECT_EQ(r.status, ReadStatus::ok);
    EXPECT_EQ(r.taken, "1 2\r\n3 4\n");
    EXPECT_EQ(r.rest, "5 6\n7");
    EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{1, 2, 3}));
    // The end of the data: the read ends, the unterminated line is left.
    r = read_free_held(f, v, 3);
    ASSERT_TRUE(r.held);
    EXPECT_EQ(r.status, ReadStatus::ended);
    EXPECT_EQ(r.taken, "5 6\n");
    EXPECT_EQ(r.rest, "7");
    EXPECT_TRUE(end_reported(f));
    EXPECT_EQ(held_unread(f), "7");
    close_run_files();
}

TEST(ReadFreeHeld, AReadBeyondWhatCanBeHeldTakesNothing) {
    test_support::RunFolder s;
    // More than 4 MiB of empty records before the value.
    InputFile* f = open_existing(s.write("e.txt", std::string(5 << 20, '\n') + "8 9\n"), 8);
    double v[2] = {-1, -2};
    const HeldRead r = read_free_held(f, v, 2);
    EXPECT_FALSE(r.held);
    EXPECT_EQ(std::vector<double>(v, v + 2), (std::vector<double>{-1, -2}));  // as they were
    ASSERT_EQ(read_free(f, v, 2), ReadStatus::ok);  // read_free goes on from the same place
    EXPECT_EQ(std::vector<double>(v, v + 2), (std::vector<double>{8, 9}));
    // A read that the held bytes can hold after all grows them as it needs.
    InputFile* g = open_existing(s.write("g.txt", std::string(600 << 10, '\n') + "8 9\n"), 8);
    const HeldRead grown = read_free_held(g, v, 2);
    ASSERT_TRUE(grown.held);
    EXPECT_EQ(grown.taken.size(), (600u << 10) + 4);
    close_run_files();
}

TEST(ReadFreeHeld, ReadFailureIsReported) {
    test_support::RunFolder s;
    // A folder opens but fails every read: fatal 39 once a read needs the bytes.
    EXPECT_EXIT(
        {
            InputFile* f = open_existing(s.dir(), 8);
            double v = 0;
            (void)read_free_held(f, &v, 1);
        },
        ::testing::ExitedWithCode(39), "error during read");
}
