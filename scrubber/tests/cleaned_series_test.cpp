// The cleaned series' records, written plain and by blocks on several threads.
#include "cleaned_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "file_text.h"
#include "run_folder.h"

namespace flux {
namespace {

// A series of n samples of mixed magnitudes, with values too wide for their
// fields, NaN, infinities and negative zero among them.
struct MixedSeries {
    // Owned by the fixture: the destructor hands it back to release_series, so each MixedSeries
    // must outlive every use of its series.
    SampleSeries s;
    // Every one of the eight columns is filled from index 1 to n, so index 0 is never set. A fixed
    // seed makes each series repeatable. About one draw in 97 takes one of the six special values;
    // the rest are uniform in (-1, 1) scaled by 10^-8 to 10^13.
    explicit MixedSeries(std::int32_t n, unsigned seed) {
        s = reserve_series(n);
        s.sample_count = n;
        std::mt19937_64 g(seed);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        std::uniform_int_distribution<int> scale(-8, 13);
        const double specials[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(), -0.0, 99999.999995, -9.9999995};
        double* columns[] = {s.time, s.x, s.y, s.z, s.o21, s.o22, s.o21_mean, s.o22_mean};
        // Indices run 1..n because the series is one-based; the same bounds are used by
        // render_cleaned_record.
        for (std::int32_t j = 1; j <= n; ++j)
            for (double* c : columns)
                c[j] = g() % 97 == 0 ? specials[g() % 6] : unit(g) * std::pow(10.0, scale(g));
    }
    ~MixedSeries() { release_series(s); }
};

// The file is read back only after close_run_files, so the comparison sees what was written
// through the OutputFile.
std::string written(const test_support::RunFolder& f, const std::string& name,
                    const std::function<void(OutputFile*)>& write) {
    write(open_for_writing(f.path(name), 5));
    close_run_files();
    return test_support::read_file(f.path(name));
}

}  // namespace

TEST(CleanedSeries, RecordFieldsAndTheirBlanks) {
    MixedSeries m(1, 1);
    double* columns[] = {m.s.time, m.s.x, m.s.y, m.s.z, m.s.o21, m.s.o22, m.s.o21_mean, m.s.o22_mean};
    // 123456.0 is too wide for z's field and 1e7 for o22_mean's, so both come out as asterisks.
    // -0.000004 rounds to 0.00000 at five decimals, and NaN prints as the text NaN.
    const double values[] = {10.5, -1.25, 0.0, 123456.0, 250.125, -0.000004, std::nan(""), 1e7};
    for (int c = 0; c < 8; ++c) columns[c][1] = values[c];
    char r[CLEANED_RECORD];
    render_cleaned_record(r, m.s, 1);
    EXPECT_EQ(std::string(r, CLEANED_RECORD),
              " 10.50000000  -1.250000   0.000000 ********** "
              "  250.12500     0.00000  NaN        ***********");
}

TEST(CleanedSeries, ByBlocksWritesThePlainBytesWhateverTheThreads) {
    const std::int32_t b = CLEANED_BLOCK_SAMPLES;
    // Sizes around the block boundary: empty, one sample, one short of a block, exactly one, one
    // over, and runs that end part-way into a later block.
    for (std::int32_t n : {0, 1, b - 1, b, b + 1, 3 * b + 5, 11 * b + 7}) {
        MixedSeries m(n, static_cast<unsigned>(n) + 3);
        test_support::RunFolder f;
        const std::string plain = written(f, "plain.dat", [&](OutputFile* o) { write_cleaned_series(o, m.s); });
        // Each record is CLEANED_RECORD bytes plus a two-byte line end, with no heading. With 0
        // samples the file is empty.
        ASSERT_EQ(plain.size(), static_cast<std::size_t>(n) * (CLEANED_RECORD + 2));
        for (int threads : {1, 2, 3, 5, 8}) {
            Team team(threads);
            OrderedBlocks rendering(team, CLEANED_BLOCK_BYTES);
            std::string name = "blocks";
            name += std::to_string(threads);
            name += ".dat";
            EXPECT_EQ(written(f, name, [&](OutputFile* o) { write_cleaned_series_by_blocks(o, m.s, rendering); }), plain)
                << n << " samples, " << threads << " threads";
        }
    }
}

}  // namespace flux
