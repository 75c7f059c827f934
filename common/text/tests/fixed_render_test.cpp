/*
 * Checks render_fixed and render_fixed_plain against hand-worked cases and against an oracle built
 * on double-conversion's exact ToFixed, then checks render_integer on its own cases. Both fixed
 * renderers must give the same bytes as the oracle.
 */
#include "fixed_render.h"

#include <double-conversion/double-conversion.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace flux;

namespace {

std::string fixed(double v, int w, int d) {
    // The string starts filled with '?', so any byte the renderer leaves unwritten shows up in the
    // comparison.
    std::string s(static_cast<std::size_t>(w), '?');
    render_fixed(s.data(), v, w, d);
    return s;
}
std::string fixed_plain(double v, int w, int d) {
    std::string s(static_cast<std::size_t>(w), '?');
    render_fixed_plain(s.data(), v, w, d);
    return s;
}

// Independent oracle: the exact binary value rounded half away from zero,
// laid out by the same field rules.
std::string oracle(double v, int w, int d) {
    using double_conversion::DoubleToStringConverter;
    static const DoubleToStringConverter conv(DoubleToStringConverter::NO_FLAGS, "Infinity", "NaN", 'e', 0, 0, 0, 0);
    // NaN is left-aligned as " NaN" with trailing blanks, and a field narrower than 4 gets stars.
    if (std::isnan(v)) return w >= 4 ? " NaN" + std::string(static_cast<std::size_t>(w - 4), ' ') : std::string(static_cast<std::size_t>(w), '*');
    if (std::isinf(v)) {
        std::string t = v < 0 ? " -Infinity" : " Infinity";
        // " Infinity" takes 9 characters, so F8.2 gets "********" while F9.4 fits it exactly.
        return static_cast<std::size_t>(w) >= t.size() ? t + std::string(w - t.size(), ' ') : std::string(static_cast<std::size_t>(w), '*');
    }
    char buf[256];
    double_conversion::StringBuilder sb(buf, sizeof buf);
    // The magnitude is converted and the sign is added afterwards. A result made only of zeros,
    // such as -0.004 at 2 decimals, loses its sign.
    EXPECT_TRUE(conv.ToFixed(std::fabs(v), d, &sb));
    std::string t = sb.Finalize();
    bool zero = t.find_first_not_of("0.") == std::string::npos;
    bool neg = std::signbit(v) && !zero;
    // F4.0 still prints the point: 2.5 becomes "3." and then "  3.".
    if (d == 0) t += '.';
    // The leading zero is dropped first and comes back only if the field has room: 0.5 as F4.2
    // gives "0.50", as F3.2 gives ".50", and -0.5 as F4.2 gives "-.50".
    if (t.rfind("0.", 0) == 0) t.erase(0, 1);  // leading zero optional
    if (neg) t = "-" + t;
    if (t.size() > static_cast<std::size_t>(w)) return std::string(static_cast<std::size_t>(w), '*');
    if (t.size() < static_cast<std::size_t>(w) && (t[0] == '.' || (t[0] == '-' && t[1] == '.'))) {
        t.insert(t.begin() + (t[0] == '-' ? 1 : 0), '0');
    }
    return std::string(w - t.size(), ' ') + t;
}

struct RenderCase {
    double v;
    int w, d;
    const char* text;
};

}  // namespace

TEST(RenderFixed, WorkedExamples) {
    // 0.125 is an exact tie and rounds away from zero to 0.13. The doubles nearest 2.675, 1.005
    // and 0.15 lie just below their ties and round down, while 0.45 lies just above and rounds to
    // 0.5.
    const RenderCase cases[] = {
        {0.125, 5, 2, " 0.13"},     {-0.125, 5, 2, "-0.13"},   {2.5, 4, 0, "  3."},
        {-2.5, 4, 0, " -3."},       {0.375, 5, 2, " 0.38"},    {2.675, 5, 2, " 2.67"},
        {0.15, 5, 1, "  0.1"},      {0.45, 5, 1, "  0.5"},     {1.005, 5, 2, " 1.00"},
        {9.996, 5, 2, "10.00"},     {-0.004, 5, 2, " 0.00"},   {-0.0, 5, 2, " 0.00"},
        {-0.005, 5, 2, "-0.01"},    {0.5, 5, 2, " 0.50"},      {0.5, 4, 2, "0.50"},
        {-0.5, 4, 2, "-.50"},       {0.5, 3, 2, ".50"},        {-0.5, 6, 2, " -0.50"},
        {-0.5, 3, 2, "***"},        {-9.996, 5, 2, "*****"},   {99.996, 5, 2, "*****"},
        {12345.678, 8, 2, "12345.68"}, {-12345.678, 8, 2, "********"},
        {100.0, 12, 8, "100.00000000"}, {-100.0, 12, 8, "************"},
        {1.0, 12, 9, " 1.000000000"}, {10.123456789, 12, 9, "10.123456789"},
        {std::numeric_limits<double>::quiet_NaN(), 8, 2, " NaN    "},
        {std::numeric_limits<double>::infinity(), 12, 4, " Infinity   "},
        {-std::numeric_limits<double>::infinity(), 12, 4, " -Infinity  "},
        {std::numeric_limits<double>::infinity(), 9, 4, " Infinity"},
        {std::numeric_limits<double>::infinity(), 8, 2, "********"},
        {4.9e-324, 6, 2, "  0.00"}, {-4.9e-324, 6, 2, "  0.00"},
        {1e300, 12, 2, "************"},
    };
    for (const RenderCase& c : cases) {
        EXPECT_EQ(fixed(c.v, c.w, c.d), c.text) << c.v << " F" << c.w << "." << c.d;
        EXPECT_EQ(fixed_plain(c.v, c.w, c.d), c.text) << c.v << " F" << c.w << "." << c.d;
    }
}

TEST(RenderFixed, FastPathMatchesOracleOnRandomDoubles) {
    // A fixed seed makes any mismatch reproducible.
    std::mt19937_64 rng(20261211);
    std::uniform_int_distribution<int> width(1, 40), decimals(0, 20), scale(-30, 30);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // The RENDER_ITERATIONS environment variable overrides the default of 2,000,000 iterations.
    const long iterations = std::getenv("RENDER_ITERATIONS") ? std::atol(std::getenv("RENDER_ITERATIONS")) : 2000000;
    long mismatches = 0;
    // The loop stops after 10 mismatches to bound the output.
    for (long i = 0; i < iterations && mismatches < 10; ++i) {
        double v;
        switch (i % 4) {
            case 0: v = unit(rng) * std::pow(10.0, scale(rng)); break;
            case 1: {  // arbitrary bit patterns below 1e60
                std::uint64_t bits = rng();
                std::memcpy(&v, &bits, sizeof v);
                // The negated comparison also catches NaN, so NaN, infinite and huge bit patterns
                // are replaced by a value in (-1, 1).
                if (!(std::fabs(v) < 1e59)) v = unit(rng);
                break;
            }
            // Multiples of 1/1024 are exact in binary and end in ...5 when written out. For
            // example, 1/1024 = 0.0009765625 is a tie at 9 decimals.
            case 2: v = std::round(unit(rng) * 1e6) / 1024.0; break;  // exact ties
            default: v = unit(rng) * 1000.0; break;
        }
        int w = width(rng), d = decimals(rng);
        std::string got = fixed(v, w, d), want = oracle(v, w, d);
        if (got != want) {
            ++mismatches;
            // hexfloat prints the exact bits of the failing value.
            ADD_FAILURE() << std::hexfloat << v << " F" << w << "." << d << " got '" << got << "' want '" << want << "'";
        }
    }
}

TEST(RenderFixed, PlainPathMatchesOracle) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        // Magnitudes run from about 1e-20 to 1e19, with up to 29 decimals, so this test reaches
        // widths and decimals beyond what the random test above uses.
        double v = unit(rng) * std::pow(10.0, (i % 40) - 20);
        int w = 1 + i % 40, d = (i * 7) % 30;
        ASSERT_EQ(fixed_plain(v, w, d), oracle(v, w, d)) << v << " F" << w << "." << d;
    }
}

TEST(RenderInteger, Examples) {
    const struct { std::int64_t v; int w; const char* text; } cases[] = {
        {0, 4, "   0"}, {12345, 4, "****"}, {-12, 4, " -12"}, {-123, 4, "-123"}, {-1234, 4, "****"},
        {3, 12, "           3"}, {-2147483648LL, 11, "-2147483648"},
    };
    for (const auto& c : cases) {
        std::string s(static_cast<std::size_t>(c.w), '?');
        render_integer(s.data(), c.v, c.w);
        EXPECT_EQ(s, c.text);
    }
}
