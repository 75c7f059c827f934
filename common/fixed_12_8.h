// F12.8 alone, the field of the per-sample rows, without the general
// renderer's choices of width and decimals. Same text as
// render_fixed(out, v, 12, 8) for every double:
//   0.0, -0.0, -4e-9 -> "  0.00000000"     -5e-9      -> " -0.00000001"
//   10.00000434      -> " 10.00000434"     -0.5       -> " -0.50000000"
//   999.999999994    -> "999.99999999"     999.999999995 -> "************"
//   -99.999999994    -> "-99.99999999"     -100.0     -> "************"
//   NaN              -> " NaN        "     -infinity  -> " -Infinity  "
// Why it is exact: v = m / 2^s with m < 2^53; a value that can fit is below
// 1024, so s >= 43, and m * 10^8 < 2^80 is exact in 128 bits; adding half of
// 2^s before the shift rounds the exact quotient half away from zero.
#pragma once

#include <cstdint>
#include <cstring>

#include "fixed_render.h"

namespace flux {

namespace fixed_12_8_detail {

inline constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Four digits of x < 10000 into out[0..4).
inline void four_digits(char* out, std::uint32_t x) {
    std::memcpy(out, DIGIT_PAIRS + 2 * (x / 100), 2);
    std::memcpy(out + 2, DIGIT_PAIRS + 2 * (x % 100), 2);
}

}  // namespace fixed_12_8_detail

// Writes v as F12.8 into out[0..12).
inline void render_f12_8(char* out, double v) {
    using namespace fixed_12_8_detail;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    // 2^10 and beyond never fits; NaN and the infinities take their words.
    if (biased >= 1023 + 10) {
        if (biased == 0x7FF) return render_fixed(out, v, 12, 8);
        std::memset(out, '*', 12);
        return;
    }
    const bool negative = (bits >> 63) != 0;
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int s = biased == 0 ? 1074 : 1075 - biased;
    std::uint64_t n = 0;
    // From s = 82 on, m * 10^8 < 2^80 is below half of 2^s: the value rounds to 0.
    if (s < 82) {
        const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * 100000000u;
        n = static_cast<std::uint64_t>((scaled + (static_cast<unsigned __int128>(1) << (s - 1))) >> s);
    }
    const bool minus = negative && n != 0;
    // Three columns before the point, one of them the sign when negative.
    if (n >= (minus ? 10000000000u : 100000000000u)) {
        std::memset(out, '*', 12);
        return;
    }
    const auto whole = static_cast<std::uint32_t>(n / 100000000u);
    const auto part = static_cast<std::uint32_t>(n % 100000000u);
    out[3] = '.';
    four_digits(out + 4, part / 10000);
    four_digits(out + 8, part % 10000);
    if (whole >= 100) {
        out[0] = static_cast<char>('0' + whole / 100);
        std::memcpy(out + 1, DIGIT_PAIRS + 2 * (whole % 100), 2);
    } else if (whole >= 10) {
        out[0] = minus ? '-' : ' ';
        std::memcpy(out + 1, DIGIT_PAIRS + 2 * whole, 2);
    } else {
        // A whole part of 0 keeps its zero: there is always a column for it.
        out[0] = ' ';
        out[1] = minus ? '-' : ' ';
        out[2] = static_cast<char>('0' + whole);
    }
}

}  // namespace flux
