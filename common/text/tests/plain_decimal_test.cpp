/*
 * Tests read_plain_decimal, which takes only plain decimal texts and must leave its output
 * untouched when it refuses one. Fixed cases pin the accepted forms and limits, and two random
 * sweeps check that every text taken converts to the same bits as std::from_chars, including texts
 * that lie close to rounding ties.
 */
#include "plain_decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

using namespace flux;

namespace {

std::uint64_t bits(double v) {
    // Comparing bits rather than values tells -0.0 from 0.0.
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// True when from_chars reads the whole text to the same bits as the fast path.
// Returns whether the fast path took the text at all.
bool agrees_with_from_chars(const std::string& t, std::string& why) {
    // A sentinel value reveals a refusal that still wrote to the output.
    double fast = 12345.0;
    if (!read_plain_decimal(t.data(), t.data() + t.size(), fast)) {
        if (fast != 12345.0) why = "refused but changed the value: " + t;
        return false;
    }
    double ref = 0.0;
    // from_chars must consume the whole text, so a text it only partly reads counts as a
    // disagreement.
    const auto r = std::from_chars(t.data(), t.data() + t.size(), ref, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        why = "taken but from_chars refuses: " + t;
    else if (bits(fast) != bits(ref))
        why = "different value: " + t;
    // Returns true even when a disagreement was recorded. Callers stop on a non-empty why, not on
    // the result.
    return true;
}

}  // namespace

TEST(PlainDecimal, FormsTakenAndRefused) {
    struct Case {
        const char* text;
        bool taken;
        double value;
    };
    const Case cases[] = {
        {"-12.345678", true, -12.345678}, {"7", true, 7.0},          {"0.5", true, 0.5},
        {"5.", true, 5.0},                {".25", true, 0.25},        {"-0.000", true, -0.0},
        {"000123.4500", true, 123.45},    {"9007199254740992", true, 9007199254740992.0},
        {"0.0000000000000000000001", true, 1e-22},  // 22 decimals
        {"0.00000000000000000000001", false, 0},    // 23 decimals
        {"0.1000000000000000000000", false, 0},     // 22 significant digits
        {"9007199254740993", false, 0},           // above 2^53
        {"1234567890123456789", false, 0},        // 19 digits, above 2^53
        {"1e3", false, 0}, {"+1", false, 0},      {"-", false, 0},           {".", false, 0},
        {"1.2.3", false, 0}, {"--1", false, 0},   {"", false, 0},            {"1-", false, 0},
        {"nan", false, 0},
    };
    for (const Case& c : cases) {
        double v = 99.0;
        EXPECT_EQ(read_plain_decimal(c.text, c.text + std::strlen(c.text), v), c.taken) << c.text;
        if (c.taken) {
            EXPECT_EQ(bits(v), bits(c.value)) << c.text;
        } else {
            EXPECT_EQ(v, 99.0) << c.text;
        }
    }
}

TEST(PlainDecimal, SameBitsAsFromCharsOnRandomTexts) {
    std::mt19937_64 g(20261212);
    std::string t, why;
    long taken = 0;
    const long n = 8000000;
    // The sweep stops at the first disagreement so that why names a single text.
    for (long i = 0; i < n && why.empty(); ++i) {
        t.clear();
        if (g() % 2) t += '-';
        const int whole = static_cast<int>(g() % 21);
        const int frac = static_cast<int>(g() % 25);
        // Texts have up to 20 whole and 24 fraction digits. A text with no whole digits always
        // gets a point, which gives forms such as ".5", "." and "-.".
        const bool point = whole == 0 || g() % 8 != 0;
        // Runs of 0s and 9s put the digits near carries and powers of ten.
        const int style = static_cast<int>(g() % 4);
        auto digit = [&] {
            const int d = static_cast<int>(g() % 10);
            // Style 1 maps digits 0 to 6 to 9, so about 8 in 10 digits are nines. Style 2 likewise
            // makes about 8 in 10 digits zeros.
            return static_cast<char>('0' + (style == 1 ? (d < 7 ? 9 : d) : style == 2 ? (d < 7 ? 0 : d) : d));
        };
        for (int k = 0; k < whole; ++k) t += digit();
        if (point) {
            t += '.';
            for (int k = 0; k < frac; ++k) t += digit();
        }
        if (agrees_with_from_chars(t, why)) ++taken;
    }
    EXPECT_EQ(why, "");
    // The comparison must not be empty: short texts are taken.
    EXPECT_GT(taken, n / 10);
}

TEST(PlainDecimal, SameBitsAsFromCharsNearTies) {
    // Midpoints of neighbouring doubles, exact in long double, written with
    // 12 to 16 significant digits: texts a hair from a rounding tie.
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> mag(-4.0, 8.0);
    std::string why;
    long taken = 0;
    const long n = 2000000;
    char buf[64];
    for (long i = 0; i < n && why.empty(); ++i) {
        const double d = std::pow(10.0, mag(g)) * (g() % 2 ? -1 : 1);
        // nextafter toward 2*d steps away from zero, so mid lies halfway between d and its
        // neighbour of larger magnitude.
        const long double mid = (static_cast<long double>(d) + std::nextafter(d, 2 * d)) / 2;
        const int digits = 12 + static_cast<int>(g() % 5);
        // before counts the integer digits, so 1234.5 gives 4 and 14 digits leave 10 decimals.
        // Below 1, before is 0 or less and all the digits become decimals.
        const int before = static_cast<int>(std::floor(std::log10(std::fabs(d)))) + 1;
        const int decimals = std::max(0, digits - std::max(before, 0));
        const auto r = std::to_chars(buf, buf + sizeof buf, mid, std::chars_format::fixed, decimals);
        if (agrees_with_from_chars(std::string(buf, r.ptr), why)) ++taken;
    }
    EXPECT_EQ(why, "");
    // At least half of these near-tie texts must be taken, so that the check is not vacuous.
    EXPECT_GT(taken, n / 2);
}
