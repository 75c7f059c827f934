// Fw.d for a field whose width and decimals are known when compiling, the
// bytes of render_fixed (fixed_render.h) without its general layout step:
// values below 2^20 in magnitude are laid out straight into the field; NaN,
// infinities and larger values go to render_fixed. Examples:
//   render_small_fixed<11, 5>(out, 250.125)    -> "  250.12500"
//   render_small_fixed<10, 6>(out, -0.0000004) -> "  0.000000"   (no sign on zero)
//   render_small_fixed<5, 2>(out, -0.5)        -> "-0.50";  <4, 2> -> "-.50"
//   render_small_fixed<10, 6>(out, -1000.0)    -> "**********"
// Why it is exact: v = m * 2^e with m < 2^53; for |v| < 2^20 the exponent e
// is below zero, m * 10^d (d <= 12) is below 2^93 and held whole in 128 bits,
// and the rounded magnitude n = floor(m * 10^d / 2^-e + 1/2) is formed from
// the quotient and remainder of that shift, ties away from zero, as
// render_fixed forms it. n < 2^20 * 10^12 fits 64 bits.
#pragma once

#include <cstdint>
#include <cstring>

#include "decimal_digits.h"
#include "fixed_render.h"

namespace flux {

inline constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

template <int W, int D>
inline void render_small_fixed(char* out, double v) {
    static_assert(W >= 1 && W <= 40 && D >= 0 && D <= 12);
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased >= 1023 + 20) return render_fixed(out, v, W, D);  // large, infinite or NaN
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int s = biased == 0 ? 1074 : 1075 - biased;  // v = m / 2^s, s > 32
    std::uint64_t n = 0;
    if (s < 128) {
        const u128 scaled = static_cast<u128>(m) * POW10_128[D];
        const u128 q = scaled >> s;
        const u128 r = scaled - (q << s);
        n = static_cast<std::uint64_t>(q) + (r >= (static_cast<u128>(1) << (s - 1)) ? 1 : 0);
    }
    constexpr std::uint64_t SCALE = static_cast<std::uint64_t>(POW10_128[D]);
    std::uint64_t whole = n / SCALE;
    std::uint64_t part = n % SCALE;
    // Right-aligned in a scratch field wider than any text here, then copied.
    char t[64];
    std::memset(t, ' ', sizeof t);
    char* p = t + sizeof t;
    // Two digits a step: half the chain of dependent divisions.
    for (int i = 0; i < D / 2; ++i) {
        p -= 2;
        std::memcpy(p, DIGIT_PAIRS + 2 * (part % 100), 2);
        part /= 100;
    }
    if (D % 2 != 0) *--p = static_cast<char>('0' + part);
    *--p = '.';
    const char* const point = p;
    while (whole >= 10) {
        p -= 2;
        std::memcpy(p, DIGIT_PAIRS + 2 * (whole % 100), 2);
        whole /= 100;
    }
    if (whole > 0) *--p = static_cast<char>('0' + whole);
    const int int_digits = static_cast<int>(point - p);
    const bool sign = negative && n > 0;
    const int len = (sign ? 1 : 0) + int_digits + 1 + D;
    if (len > W) {
        std::memset(out, '*', W);
        return;
    }
    if (int_digits == 0 && len < W) *--p = '0';
    if (sign) *--p = '-';
    std::memcpy(out, t + sizeof t - W, W);
}

}  // namespace flux
