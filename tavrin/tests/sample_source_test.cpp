#include "sample_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "run_folder.h"

using namespace flux;

namespace {

// Eight values per record, as the cleaned series has them.
std::string plain_record(std::mt19937_64& rng, int i) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    char buf[160];
    std::snprintf(buf, sizeof buf, " %11.8f %10.6f %10.6f %10.6f %11.5f %11.5f %11.5f %11.5f\r\n", 10.0 + i / 230400.0,
                  unit(rng) * 5, unit(rng) * 5, unit(rng), 250 + unit(rng) * 9, 250 + unit(rng) * 9, -0.0,
                  unit(rng) * 1e-3);
    return buf;
}

// Every read until the first ended, the values after each: through the
// source on a team of `threads`, or by read_free alone when threads is 0.
std::vector<std::vector<double>> all_reads(const std::string& path, int threads) {
    InputFile* f = open_existing(path, 8);
    std::vector<std::vector<double>> out;
    double v[SAMPLE_VALUES] = {-1, -1, -1, -1, -1, -1, -1};
    if (threads == 0) {
        while (read_free(f, v, SAMPLE_VALUES) == ReadStatus::ok) out.emplace_back(v, v + SAMPLE_VALUES);
    } else {
        Team team(threads);
        SampleSource source;
        start_sample_source(source, f, team);
        while (next_sample(source, v) == ReadStatus::ok) out.emplace_back(v, v + SAMPLE_VALUES);
    }
    out.emplace_back(v, v + SAMPLE_VALUES);  // what the ending read left
    close_run_files();
    return out;
}

bool same_bits(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(a[i].data(), b[i].data(), SAMPLE_VALUES * sizeof(double)) != 0) return false;
    return true;
}

}  // namespace

TEST(SampleSource, BlocksReadAheadGiveExactlyTheReadsOfReadFree) {
    // Each input holds 60,000 plain records with one kind of record that the
    // blocks leave to read_free, at a place of its own.
    const struct {
        const char* what;
        int at;
        std::string record;
    } inputs[] = {
        {"nothing else; unterminated last line", 60000, "1 2 3 4 5 6 7"},
        {"a slash", 30000, " 1 2 / 3\r\n"},
        {"a read over two records", 45001, " 1 2 3 4\r\n 5 6 7 8\r\n"},
        {"a null keeping the last value", 10, "1,,3,4,5,6,7\n"},
        {"byte 26", 50000, "\x1a\r\n"},
        {"a value that is no number", 59999, "1 2 3 4 x 6 7\n"},
        {"a record longer than a block", 20000, std::string(300000, ' ') + "1 2 3 4 5 6 7 8\n"},
        {"a repeat in the first record", 0, "7*1.5\n"},
    };
    test_support::RunFolder s;
    for (const auto& input : inputs) {
        std::mt19937_64 rng(42);
        std::string text;
        for (int i = 0; i < 60000; ++i) {
            if (i == input.at) text += input.record;
            text += plain_record(rng, i);
        }
        if (input.at == 60000) text += input.record;
        const std::string path = s.write("in.dat", text);
        const auto want = all_reads(path, 0);
        EXPECT_GT(want.size(), 10u) << input.what;
        for (int threads : {1, 2, 3, 5, 8}) EXPECT_TRUE(same_bits(all_reads(path, threads), want)) << input.what << ", " << threads << " threads";
    }
}
