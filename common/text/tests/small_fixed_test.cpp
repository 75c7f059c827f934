#include "small_fixed.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace flux;

namespace {

// v as Fw.d by render_small_fixed, then by render_fixed.
template <int W, int D>
std::pair<std::string, std::string> both_renderings(double v) {
    std::string fast(W, '?'), general(W, '?');
    render_small_fixed<W, D>(fast.data(), v);
    render_fixed(general.data(), v, W, D);
    return {fast, general};
}

template <int W, int D>
void expect_as_render_fixed(double v) {
    const auto [fast, general] = both_renderings<W, D>(v);
    ASSERT_EQ(fast, general) << "F" << W << "." << D << " of " << v;
}

template <int W, int D>
void expect_all(const std::vector<double>& values) {
    for (double v : values) {
        expect_as_render_fixed<W, D>(v);
        expect_as_render_fixed<W, D>(-v);
    }
}

// Values where the layout changes or rounding is hardest: powers of ten and
// their neighbours, ties at the last decimal, the 2^20 bound, subnormals,
// and random values of every magnitude.
std::vector<double> hard_values() {
    std::vector<double> v = {0.0, 0.5, 0.125, 2.675, 9.996, 99.996, 1e-300, 4.9e-324, 2.2250738585072014e-308,
                             1048576.0, std::nextafter(1048576.0, 0.0), 1048577.0, 1e7, 1e300,
                             std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (int k = -14; k <= 7; ++k) {
        const double p = std::pow(10.0, k);
        for (double f : {1.0, 0.5, 5.0, 9.9999995, 9.99999949, 9.9999999995})
            v.insert(v.end(), {p * f, std::nextafter(p * f, 0.0), std::nextafter(p * f, 1e9)});
    }
    // Exact ties: odd multiples of 2^-k sit half way at the k-th binary place.
    for (int k = 1; k <= 40; ++k) v.push_back(std::ldexp(2 * k + 1, -k));
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 22);
    for (int i = 0; i < 200000; ++i) v.push_back(std::ldexp(unit(g), exponent(g)));
    return v;
}

}  // namespace

TEST(SmallFixed, SameBytesAsRenderFixed) {
    const std::vector<double> v = hard_values();
    expect_all<12, 8>(v);
    expect_all<10, 6>(v);
    expect_all<11, 5>(v);
    expect_all<12, 5>(v);
    expect_all<6, 1>(v);
    expect_all<5, 2>(v);
    expect_all<4, 2>(v);
    expect_all<3, 2>(v);
    expect_all<4, 0>(v);
    expect_all<1, 0>(v);
    expect_all<24, 12>(v);
}

TEST(SmallFixed, WorkedExamples) {
    char f[11];
    render_small_fixed<11, 5>(f, 250.125);
    EXPECT_EQ(std::string(f, 11), "  250.12500");
    render_small_fixed<10, 6>(f, -0.0000004);
    EXPECT_EQ(std::string(f, 10), "  0.000000");
    render_small_fixed<10, 6>(f, -1000.0);
    EXPECT_EQ(std::string(f, 10), "**********");
    render_small_fixed<5, 2>(f, -0.5);
    EXPECT_EQ(std::string(f, 5), "-0.50");
    render_small_fixed<4, 2>(f, -0.5);
    EXPECT_EQ(std::string(f, 4), "-.50");
}

// The cumulative rows' field, F12.8, over every kind of double.
namespace {


double from_bits(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Checks v and its two neighbours, both signs; stops the test after a few faults.
struct Comparison {
    int faults = 0;
    void one(double v) {
        const auto [got, want] = both_renderings<12, 8>(v);
        if (got != want && ++faults <= 10)
            ADD_FAILURE() << std::hexfloat << v << " got '" << got << "' want '" << want << "'";
    }
    void around(double v) {
        for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 2.0 * v + 1.0)}) {
            one(w);
            one(-w);
        }
    }
};

}  // namespace

TEST(SmallFixedF12_8, WorkedExamples) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0.0, "  0.00000000"},           {-0.0, "  0.00000000"},           {-4e-9, "  0.00000000"},
        {-5e-9, " -0.00000001"},         {10.00000434, " 10.00000434"},    {-0.5, " -0.50000000"},
        {999.999999994, "999.99999999"}, {999.999999995, "************"}, {-99.999999994, "-99.99999999"},
        {-99.999999996, "************"}, {-100.0, "************"},         {100.0, "100.00000000"},
        {1.0 / 512, "  0.00195313"},     {-1.0 / 512, " -0.00195313"},     {1024.0, "************"},
        {4.9e-324, "  0.00000000"},      {-DBL_MAX, "************"},       {std::nan(""), " NaN        "},
        {-inf, " -Infinity  "},          {inf, " Infinity   "},
    };
    for (const auto& c : cases) {
        const auto [fast, general] = both_renderings<12, 8>(c.v);
        EXPECT_EQ(fast, c.text) << c.v;
        EXPECT_EQ(general, c.text) << c.v;
    }
}

TEST(SmallFixedF12_8, MatchesTheGeneralRendererOnEveryKindOfDouble) {
    Comparison cmp;
    // Every exact tie at 8 decimals below 1000: odd multiples of 2^-9.
    for (std::int64_t j = 1; j < 512000 + 2; j += 2) cmp.around(static_cast<double>(j) / 512.0);
    // The boundaries of rounding, of the columns and of the sign, and the specials.
    for (double v : {0.0, 5e-9, 1.5e-8, 9.5, 9.999999995, 10.0, 99.999999995, 100.0, 999.999999995, 1000.0,
                     1023.9999999999999, 1024.0, 1e300, DBL_MAX, DBL_MIN, 4.9e-324, 2.2250738585072009e-308})
        cmp.around(v);
    for (double v : {std::nan(""), -std::nan(""), std::numeric_limits<double>::infinity()}) {
        cmp.one(v);
        cmp.one(-v);
    }
    std::mt19937_64 rng(20261212);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> scale(-14, 3);
    std::uniform_int_distribution<std::int64_t> half_steps(0, 200000000000LL);
    for (long i = 0; i < 4000000; ++i) {
        // Any sign and fraction, exponents up to 2^67 (beyond, both only fill asterisks).
        cmp.one(from_bits((rng() & 0x800FFFFFFFFFFFFFull) | (rng() % 1090) << 52));
        cmp.one(unit(rng) * 1100.0);                                     // the rows' own range
        cmp.one(unit(rng) * std::pow(10.0, scale(rng)));                 // every magnitude that fits
        cmp.around((static_cast<double>(half_steps(rng)) + 0.5) * 1e-8);  // nearest to a decimal tie
    }
    EXPECT_EQ(cmp.faults, 0);
}
