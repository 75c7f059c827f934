#include "exact_quotient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace flux;

namespace {

// Random cases per test; FLUX_EXACT_QUOTIENT_CASES raises it for a long run by hand.
std::uint64_t case_count(std::uint64_t fallback) {
    const char* v = std::getenv("FLUX_EXACT_QUOTIENT_CASES");
    return v ? std::strtoull(v, nullptr, 10) : fallback;
}

std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

double from_bits(std::uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Counts and the first few misses against the true division.
struct Tally {
    std::uint64_t cases = 0, misses = 0;
    void check(double a, std::int32_t count) {
        const double b = static_cast<double>(count), r = 1.0 / b;
        const double want = a / b, got = exact_quotient(a, b, r);
        ++cases;
        if (bits(want) == bits(got) || (std::isnan(want) && std::isnan(got))) return;
        if (++misses <= 5)
            ADD_FAILURE() << std::hexfloat << a << " / " << count << ": " << got << " instead of " << want;
    }
};

constexpr std::int32_t LARGEST_COUNT = 0x7fffffff;

// Window counts as the scan meets them (mostly up to 1,000,000), and the contract's edge.
std::int32_t random_count(std::mt19937_64& rng) {
    switch (rng() % 4) {
        case 0: return static_cast<std::int32_t>(1 + rng() % 64);
        case 1: return static_cast<std::int32_t>(1 + rng() % 60000);
        case 2: return static_cast<std::int32_t>(1 + rng() % 1000000);
        default: return static_cast<std::int32_t>(1 + rng() % LARGEST_COUNT);
    }
}

// A numerator whose quotient by count lies as near a rounding midpoint as a
// double allows: the double next to count * (q + ulp(q) / 2), moved by `step` ulps.
double near_midpoint(double q, std::int32_t count, int step) {
    const double b = static_cast<double>(count);
    const double half = (std::nextafter(q, 2 * q) - q) / 2;  // b * half is exact
    const double p = b * q;
    const double low = std::fma(b, q, -p);  // b * q == p + low exactly
    double a = p + (low + b * half);
    for (; step > 0; --step) a = std::nextafter(a, std::numeric_limits<double>::infinity());
    for (; step < 0; ++step) a = std::nextafter(a, -std::numeric_limits<double>::infinity());
    return a;
}

}  // namespace

TEST(ExactQuotient, EdgesOfTheRangeAndSpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double max = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double numerators[] = {0.0, -0.0, 1.0, -1.0, inf, -inf, nan, -nan, max, -max, tiny, -tiny,
                                 std::numeric_limits<double>::min(), 0x1p-1018, -0x1p-1018,
                                 std::nextafter(0x1p-1018, 0.0), 0x1p-1000, 0x1.fffffffffffffp-1018,
                                 3.0, 1e300, -7.25, 0x1.fffffffffffffp1023 / 3};
    const std::int32_t counts[] = {1, 2, 3, 5, 7, 10, 64, 3840, 57600, 999999, 1000000, 1 << 30, LARGEST_COUNT};
    Tally t;
    for (double a : numerators)
        for (std::int32_t c : counts) {
            t.check(a, c);
            for (int s = 1; s <= 3; ++s) {
                t.check(std::nextafter(a, inf) * s, c);
                t.check(std::nextafter(a, -inf) * s, c);
            }
        }
    EXPECT_EQ(t.misses, 0u) << "of " << t.cases;
    // Zero keeps its sign, as the division gives it.
    EXPECT_TRUE(std::signbit(exact_quotient(-0.0, 3.0, 1.0 / 3.0)));
}

TEST(ExactQuotient, RandomNumeratorsOfEveryMagnitudeAgainstTheDivision) {
    std::mt19937_64 rng(20261212);
    const std::uint64_t n = case_count(4000000);
    Tally t;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::int32_t c = random_count(rng);
        double a;
        if (i % 2) {
            a = from_bits(rng());  // any bit pattern: all exponents, subnormals, inf, NaN
        } else {
            // Sums as the scan meets them: a few orders of magnitude around one.
            std::uniform_real_distribution<double> g(-1.0, 1.0);
            a = std::ldexp(g(rng), static_cast<int>(rng() % 64) - 20);
        }
        t.check(a, c);
    }
    EXPECT_EQ(t.misses, 0u) << "of " << t.cases;
}

TEST(ExactQuotient, QuotientsWithinAHairOfAMidpoint) {
    std::mt19937_64 rng(14);
    // Every small count, then random ones; quotients across the exponent range.
    std::vector<std::int32_t> counts;
    for (std::int32_t c = 1; c <= 4096; ++c) counts.push_back(c);
    const std::uint64_t extra = case_count(4000000) / 400;
    for (std::uint64_t i = 0; i < extra; ++i) counts.push_back(random_count(rng));
    Tally t;
    for (std::int32_t c : counts) {
        for (int k = 0; k < 40; ++k) {
            std::uniform_real_distribution<double> g(1.0, 2.0);
            const int exponent = k < 30 ? static_cast<int>(rng() % 80) - 40 : static_cast<int>(rng() % 2040) - 1017;
            double q = std::ldexp(g(rng), exponent);
            if (k % 2) q = -q;
            if (k == 0) q = 1.0;
            if (k == 1) q = std::nextafter(2.0, 0.0);  // at the top of a binade
            for (int step = -2; step <= 2; ++step) t.check(near_midpoint(q, c, step), c);
        }
    }
    EXPECT_EQ(t.misses, 0u) << "of " << t.cases;
}

TEST(ExactQuotient, CoveredValuesNeedNoCheckInAnyRunningSum) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> values;
        bool covered;
    };
    const std::vector<Case> cases = {
        {{0.0, -0.0, -3.5, 1e-200, 0x1p-900, -0x1p960, 250.125}, true},
        {{}, true},
        {{1.0, std::nextafter(0x1p-900, 0.0)}, false},
        {{1.0, -std::nextafter(0x1p960, inf)}, false},
        {{1.0, std::numeric_limits<double>::denorm_min()}, false},
        {{inf, 1.0}, false},
        {{1.0, std::numeric_limits<double>::quiet_NaN()}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(exact_quotient_covers(c.values.data(), c.values.size()), c.covered);

    // Running sums of covered values at the two ends of the range, by the
    // lanes path, against the division.
    using V = double __attribute__((vector_size(4 * sizeof(double))));
    std::mt19937_64 rng(5);
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        const double sign = rng() % 2 ? 1.0 : -1.0;
        const std::uint64_t pick = rng() % 4;
        values.push_back(pick == 0 ? sign * 0x1p-900 * (1 + static_cast<double>(rng() % 7))
                         : pick == 1 ? sign * std::ldexp(1.0 + static_cast<double>(rng() % 1000) / 1000.0, 958)
                         : pick == 2 ? 0.0
                                     : sign * std::ldexp(1.0 + static_cast<double>(rng() % 4096) / 4096.0, -899));
    }
    ASSERT_TRUE(exact_quotient_covers(values.data(), values.size()));
    const V counts = {1.0, 3.0, 57600.0, 2147483647.0};
    const V reciprocals = 1.0 / counts;
    V sum = {};
    std::uint64_t misses = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i], old = values[(i * 7919) % values.size()];
        sum = sum + V{v, -v, v, v};
        if (i % 3 == 0) sum = sum - V{old, -old, old, -old};
        const V want = sum / counts, got = exact_quotient_lanes<V, 4>(sum, counts, reciprocals);
        for (int l = 0; l < 4; ++l) misses += bits(got[l]) != bits(want[l]);
    }
    EXPECT_EQ(misses, 0u);
}
