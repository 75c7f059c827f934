#include "fixed_12_8.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace flux;

namespace {

std::string general(double v) {
    std::string s(12, '?');
    render_fixed(s.data(), v, 12, 8);
    return s;
}
std::string special(double v) {
    std::string s(12, '?');
    render_f12_8(s.data(), v);
    return s;
}

double from_bits(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Checks v and its two neighbours, both signs; stops the test after a few faults.
struct Comparison {
    int faults = 0;
    void one(double v) {
        const std::string want = general(v), got = special(v);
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

TEST(RenderF12_8, WorkedExamples) {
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
        EXPECT_EQ(special(c.v), c.text) << c.v;
        EXPECT_EQ(general(c.v), c.text) << c.v;
    }
}

TEST(RenderF12_8, MatchesTheGeneralRendererOnEveryKindOfDouble) {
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
