// The raw series read one sample after the other and by the reader on several
// threads: the same columns and count on records that make the blocks stop.
#include "raw_series.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plain_records.h"
#include "run_folder.h"

namespace flux {
namespace {

constexpr std::int32_t CAPACITY = 80000;

std::string plain_record(int i) {
    char r[128];
    std::snprintf(r, sizeof r, "%.8f %.4f %.4f %.4f %.4f %.4f %d %.3f\n", 10.0 + i / 230400.0, (i % 200) / 7.0 - 14.0,
                  (i % 37) * 0.25, -(i % 13) / 3.0, 250.0 + (i % 1000) / 999.0, 260.5 - (i % 77) / 7.0, i % 100,
                  8.0 + (i % 10) / 1000.0);
    return r;
}

// Records that read_free reads but that stop a piece, each once in turn.
const char* const ODD_RECORDS[] = {
    "10.1 1.5 2.5\n 3.5 250 251 99 8.3\n",   // a sample over two records
    "10.1 1.5 2.5 3.5 250 251 99 8.3 / junk\n",
    "10.1 1.5 2.5 3.5 250 / 99 8.3\n",      // slash: o22 left as it was
    "10.1,1.5,2.5,3.5,250,251,99,8.3\r\n",
    "10.1 1.5 ,, 3.5 250 251 99 8.3\n",     // null y
    "10.1 1e1 2.5 3.5 2*3.5 99 8.3\n",
    "+10.1 1.5 2.5 3.5 250 251 99 8.3\n",
    "\n\n10.1 1.5 2.5 3.5 250 251 99 8.3\n",
    "10.1 1.5 2.5 3.5 250 251 99                                                             8.3\n",
    "10.1\t1.5\t2.5\t3.5\t250\t251\t99\t8.3\r\n",
    "10.1 1.5 2.5 3.5 250 251 99 8.3 12 13 14\n",
};
constexpr int ODD_KINDS = sizeof ODD_RECORDS / sizeof ODD_RECORDS[0];

// About 4 MB: several rounds of pieces, odd records every `spacing` records.
std::string body(int records, int spacing) {
    std::string text;
    for (int i = 0; i < records; ++i) {
        text += plain_record(i);
        if (spacing > 0 && i % spacing == spacing - 1) {
            std::string odd = ODD_RECORDS[(i / spacing) % ODD_KINDS];
            if ((i / spacing) % ODD_KINDS == 8) odd.insert(4, PLAIN_RECORD_MAX, ' ');  // a long record
            text += odd;
        }
    }
    return text;
}

// The whole records of text that start before byte `at`.
std::string records_before(const std::string& text, std::size_t at) { return text.substr(0, text.find('\n', at) + 1); }

struct Read {
    SampleSeries s = reserve_series(CAPACITY);
    ~Read() { release_series(s); }
};

// The samples as read_free gives them one after the other, a null leaving 0.0.
void read_one_by_one(InputFile* in, SampleSeries& s) {
    std::int32_t n = 0;
    for (; n < CAPACITY; ++n) {
        double v[8] = {};
        if (read_free(in, v, 8) != ReadStatus::ok) break;
        double* const columns[] = {s.time, s.x, s.y, s.z, s.o21, s.o22};
        for (int k = 0; k < 6; ++k) columns[k][n + 1] = v[k];
    }
    s.sample_count = n;
}

// Read one by one when threads < 0, else by the reader on a team of `threads`.
void read_file_into(const test_support::RunFolder& f, const std::string& text, Read& r, int threads) {
    InputFile* in = open_existing(f.write("raw.dat", text), 8);
    if (threads < 0) {
        read_one_by_one(in, r.s);
    } else {
        Team team(threads);
        RawSeriesReader reader(team, in, r.s);
        reader.read(CAPACITY);
    }
    close_run_files();
}

void expect_same_columns(const Read& a, const Read& b) {
    ASSERT_EQ(a.s.sample_count, b.s.sample_count);
    const double* ca[] = {a.s.time, a.s.x, a.s.y, a.s.z, a.s.o21, a.s.o22, a.s.o21_mean, a.s.o22_mean};
    const double* cb[] = {b.s.time, b.s.x, b.s.y, b.s.z, b.s.o21, b.s.o22, b.s.o21_mean, b.s.o22_mean};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(std::memcmp(ca[k], cb[k], (CAPACITY + 3) * sizeof(double)), 0) << "column " << k;
}

}  // namespace

TEST(RawSeries, ReaderReadsWhatThePlainReadingReads) {
    const std::string clean = body(66000, 0);
    const std::string odd = body(60000, 397);
    const struct { const char* what; std::string text; std::int32_t samples; } cases[] = {
        {"plain records", clean, 66000},
        {"odd records among them", odd, 60000 + 60000 / 397},
        {"unterminated last record", clean + "11.0 1 2 3 4 5 6 7", 66000},
        {"byte 26 ends the data", records_before(clean, 2000000) + "\x1a\n" + clean, -1},
        {"a sample cut short by the end", clean + "11.0 1 2 3\n", 66000},
        {"a value that is no number", records_before(clean, 3000000) + "11.0 1 2 x 4 5 6 7\n" + clean, -1},
        {"LF only", [&] {
             std::string t = odd;
             std::erase(t, '\r');
             return t;
         }(), 60000 + 60000 / 397},
        {"odd records every few", body(20000, 3), 20000 + 20000 / 3},
        {"empty", "", 0},
    };
    test_support::RunFolder f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Read plain;
        read_file_into(f, c.text, plain, -1);
        if (c.samples >= 0) {
            EXPECT_EQ(plain.s.sample_count, c.samples);
        }
        for (int threads : {1, 2, 3, 5, 8}) {
            SCOPED_TRACE(threads);
            Read blocks;
            read_file_into(f, c.text, blocks, threads);
            expect_same_columns(plain, blocks);
        }
    }
}

// Records near and beyond the length a block holds go to read_free, which
// keeps the first MAX_RECORD_HELD bytes of a record.
TEST(RawSeries, LongRecords) {
    test_support::RunFolder f;
    for (std::size_t blanks : {std::size_t{900} << 10, std::size_t{3} << 20}) {
        const std::string text =
            plain_record(0) + "10.1" + std::string(blanks, ' ') + "1 2 3 4 5 6 7\n" + plain_record(1);
        Read plain, blocks;
        read_file_into(f, text, plain, -1);
        read_file_into(f, text, blocks, 2);
        if (blanks < MAX_RECORD_HELD) {
            EXPECT_EQ(plain.s.sample_count, 3);
        }
        expect_same_columns(plain, blocks);
    }
}

}  // namespace flux
