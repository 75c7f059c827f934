/*
 * Checks that render_small_fixed, with width and decimals fixed at compile time, writes the same
 * bytes as render_fixed for the same field. It covers a set of hard values and their negations for
 * eleven width and decimal pairs, and adds a few worked examples.
 */
#include "small_fixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace flux;

namespace {

template <int W, int D>
void expect_as_render_fixed(double v) {
    char fast[W], general[W];
    render_small_fixed<W, D>(fast, v);
    render_fixed(general, v, W, D);
    // The two fields are compared as W-byte strings because neither buffer ends with a null byte.
    ASSERT_EQ(std::string(fast, W), std::string(general, W)) << "F" << W << "." << D << " of " << v;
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
        // Factors just under 10 put the value on or beside a carry that adds a digit at some
        // decimal count.
        for (double f : {1.0, 0.5, 5.0, 9.9999995, 9.99999949, 9.9999999995})
            v.insert(v.end(), {p * f, std::nextafter(p * f, 0.0), std::nextafter(p * f, 1e9)});
    }
    // Exact ties: odd multiples of 2^-k sit half way at the k-th binary place.
    for (int k = 1; k <= 40; ++k) v.push_back(std::ldexp(2 * k + 1, -k));
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 22);
    // A fraction in [0, 1) scaled by 2^-30 to 2^22 gives magnitudes up to about 4.2 million.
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
    // -0.0000004 rounds to zero at 6 decimals, and the minus sign is dropped with it.
    render_small_fixed<10, 6>(f, -0.0000004);
    EXPECT_EQ(std::string(f, 10), "  0.000000");
    render_small_fixed<10, 6>(f, -1000.0);
    EXPECT_EQ(std::string(f, 10), "**********");
    render_small_fixed<5, 2>(f, -0.5);
    EXPECT_EQ(std::string(f, 5), "-0.50");
    // At width 4 there is no room for the leading zero of -0.50, so the field is -.50.
    render_small_fixed<4, 2>(f, -0.5);
    EXPECT_EQ(std::string(f, 4), "-.50");
}
