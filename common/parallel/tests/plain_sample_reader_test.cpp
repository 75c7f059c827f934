/*
 * Checks PlainSampleReader against reading one sample at a time with read_free. through_reader
 * takes blocks from the reader; when it gives nullptr, it reads up to ONE_BY_ONE_SAMPLES samples
 * itself before asking again. The samples must match one_by_one bit for bit for every thread
 * count, with and without helping. The files include odd records, CR LF, long records and no final
 * line end. A second test checks that only kept columns are filled, and that record texts and
 * measures leave out line ends.
 */
#include "plain_sample_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "free_reader.h"
#include "plain_records.h"
#include "run_folder.h"

using namespace flux;

namespace {

constexpr int VALUES = 7;

std::string plain_record(int i) {
    char r[128];
    // Seven numbers that vary with i over different periods, so neighbouring records differ.
    std::snprintf(r, sizeof r, "%.8f %.4f %.4f -%.3f %.5f %.5f %d\n", 10.0 + i / 230400.0, (i % 200) / 7.0,
                  (i % 37) * 0.25, (i % 13) / 3.0, 250.0 + (i % 1000) / 999.0, 260.5 - (i % 77) / 7.0, i % 100);
    return r;
}

// `count` plain records, `odd` put in front of record k for each k in `at`.
std::string series(int count, const std::vector<int>& at, const std::string& odd) {
    std::string text;
    std::size_t next = 0;
    for (int i = 0; i < count; ++i) {
        // Repeated entries in at add odd several times. at must be ascending: an entry smaller
        // than one before it is never matched here and lands at the end.
        while (next < at.size() && at[next] == i) {
            text += odd;
            ++next;
        }
        text += plain_record(i);
    }
    // Entries of count or more put odd after the last record.
    for (; next < at.size(); ++next) text += odd;
    return text;
}

struct Sample {
    std::vector<double> values;
    // Values are compared byte for byte, so results must be identical down to the sign of zero.
    bool operator==(const Sample& o) const {
        return values.size() == o.values.size() &&
               std::memcmp(values.data(), o.values.data(), values.size() * sizeof(double)) == 0;
    }
};

// Every sample read_free gives, one read after the other; nulls keep the last value.
std::vector<Sample> one_by_one(const std::string& path) {
    InputFile* f = open_existing(path, 8);
    std::vector<Sample> out;
    // v lives across reads, since a null field leaves the value read before it.
    double v[VALUES] = {};
    while (read_free(f, v, VALUES) == ReadStatus::ok) out.push_back({{v, v + VALUES}});
    close_run_files();
    return out;
}

// The same through the reader, one by one as its header says where it gives
// nullptr; every block's record text must parse to the sample given with it.
std::vector<Sample> through_reader(const std::string& path, int threads, bool helps, std::size_t& block_samples) {
    InputFile* f = open_existing(path, 8);
    std::vector<Sample> out;
    block_samples = 0;
    {
        Team team(threads);
        PlainSampleReader reader(team, f, {VALUES, VALUES, true, 3, false, nullptr, helps});
        double v[VALUES] = {};
        for (bool ended = false; !ended;) {
            if (const PlainSamples* b = reader.next()) {
                EXPECT_GT(b->count, 0u);
                for (std::size_t i = 0; i < b->count; ++i) {
                    // The block's values go through v, so when blocks stop, read_free's nulls keep
                    // the last value the block gave, as in one_by_one.
                    for (int k = 0; k < VALUES; ++k) v[k] = b->columns[k][i];
                    out.push_back({{v, v + VALUES}});
                    // The record text lacks its line end; one is added so read_plain_records
                    // parses it as one full record.
                    const std::string line = std::string(b->record(i)) + "\n";
                    double again[VALUES];
                    double* columns[VALUES];
                    for (int k = 0; k < VALUES; ++k) columns[k] = &again[k];
                    std::size_t used = 0;
                    EXPECT_EQ(read_plain_records(line.data(), line.data() + line.size(), VALUES, columns, 1, used), 1u);
                    EXPECT_EQ((Sample{{again, again + VALUES}}), out.back());
                }
                block_samples += b->count;
                continue;
            }
            // Reads one stretch through read_free, then asks the reader for blocks again; any
            // status other than ok ends the file.
            for (std::int32_t k = 0; k < ONE_BY_ONE_SAMPLES && !ended; ++k) {
                if (read_free(f, v, VALUES) == ReadStatus::ok) {
                    out.push_back({{v, v + VALUES}});
                } else {
                    ended = true;
                }
            }
        }
    }
    close_run_files();
    return out;
}

}  // namespace

TEST(PlainSampleReader, GivesWhatReadFreeGivesOneByOne) {
    const std::string null_record = "1.5,,3,4,5,6,7\n";  // keeps the value before it
    const std::string long_record = std::string(BLOCK_BYTES + 5000, ' ') + "1 2 3 4 5 6 7\n";
    std::vector<int> in_a_row;
    // More null records in a row than one stretch of one-by-one reads, all ahead of record 20000.
    for (int i = 0; i < 3 * ONE_BY_ONE_SAMPLES; ++i) in_a_row.push_back(20000);
    std::vector<int> every_few;
    // 8000 comma records, one before every fifth plain one, so no share is required from blocks.
    for (int i = 0; i < 40000; i += 5) every_few.push_back(i);
    std::string crlf = series(40000, {10000, 30000}, null_record);
    // Puts '\r' before each '\n', then searches again two bytes on, past the pair: "a\nb\n"
    // becomes "a\r\nb\r\n".
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, 1, '\r');
    const struct {
        const char* what;
        std::string text;
        int from_blocks_percent;  // of the samples at least
    } cases[] = {
        {"plain only", series(40000, {}, ""), 100},
        {"an odd record first", series(40000, {0}, null_record), 50},
        {"in the middle", series(40000, {17000}, "1 2 3\n4 5 6 7\n"), 50},
        {"last", series(40000, {40000}, "1 2 / 3\n"), 50},
        {"in a row, more than a stretch", series(40000, in_a_row, null_record), 50},
        {"every few records", series(40000, every_few, "1,2,3,4,5,6,7\n"), 0},
        {"a record longer than a block", series(40000, {9000}, long_record), 50},
        {"CR LF", crlf, 50},
        {"no final line end", series(40000, {}, "") + "1 2 3 4 5 6 7", 100},
        {"byte 26 ends the data", series(40000, {25000}, "\x1a\n"), 50},
        {"a value that is no number", series(40000, {39000}, "1 2 3 x 5 6 7\n"), 50},
        {"empty", "", 100},
    };
    test_support::RunFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.write("s.dat", c.text);
        // The reference for every thread count and helping mode.
        const std::vector<Sample> want = one_by_one(path);
        for (int threads : {1, 2, 3, 5, 8}) {
            for (bool helps : {false, true}) {
                SCOPED_TRACE(testing::Message() << threads << " threads" << (helps ? ", the caller helping" : ""));
                std::size_t from_blocks = 0;
                EXPECT_EQ(through_reader(path, threads, helps, from_blocks), want);
                // Blocks go on after the odd records: most samples still come from them.
                EXPECT_GE(100 * from_blocks, c.from_blocks_percent * want.size());
            }
        }
    }
}

TEST(PlainSampleReader, KeptValuesOnlyRecordTextsWithoutLineEndsAndTheirMeasures) {
    test_support::RunFolder folder;
    // Covers a CR LF ending, text after the values, a leading tab and a trailing slash.
    const std::string path = folder.write("s.dat", "1 2 3 4\r\n5 6 7 8 and more\n\t9 10 11 12/\n");
    InputFile* f = open_existing(path, 8);
    {
        Team team(2);
        const RecordMeasure length = [](std::string_view r) { return static_cast<int>(r.size()); };
        PlainSampleReader reader(team, f, {4, 2, true, 2, false, length});
        const PlainSamples* b = reader.next();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->count, 3u);
        EXPECT_EQ(std::vector<double>(b->columns[0], b->columns[0] + 3), (std::vector<double>{1, 5, 9}));
        EXPECT_EQ(std::vector<double>(b->columns[1], b->columns[1] + 3), (std::vector<double>{2, 6, 10}));
        // Only the first two columns are kept, so the third has no storage.
        EXPECT_EQ(b->columns[2], nullptr);
        EXPECT_EQ(b->record(0), "1 2 3 4");
        EXPECT_EQ(b->record(1), "5 6 7 8 and more");
        EXPECT_EQ(b->record(2), "\t9 10 11 12/");
        // Measures are lengths without line ends: the CR of the first record is not counted, so
        // its measure is 7.
        EXPECT_EQ(std::vector<int>(b->measures, b->measures + 3), (std::vector<int>{7, 16, 12}));
        EXPECT_EQ(reader.next(), nullptr);
    }
    double v[4];
    // The reader took all three records, so read_free finds the file ended.
    EXPECT_EQ(read_free(f, v, 4), ReadStatus::ended);
    close_run_files();
}
