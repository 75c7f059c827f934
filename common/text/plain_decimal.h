// Plain decimal text read without the general converter, where one IEEE
// division is provably the correctly rounded value (the form most series use).
//   "-12.345678" -> -12345678 / 1e6      "7" -> 7      "0.5" -> 5 / 1e1
//   "-0.000" -> -0.0     "5." -> 5     ".25" -> 25 / 1e2
//   "1e3", "+1", "-", ".", "1.2.3"        -> false (not this form)
//   "12345678901234567890" (20 digits)     -> false (beyond the exact range)
// Why it is exact: with m the digits as an integer and k the digits after the
// point, the value is m / 10^k. When m <= 2^53 and k <= 22 both m and 10^k
// are doubles exactly (5^22 < 2^53), and IEEE division rounds their exact
// quotient correctly once, which is what a correct converter returns. The
// sign is applied after, exactly. Anything else returns false, value untouched.
#pragma once

#include <cstdint>

namespace flux {

inline constexpr double EXACT_POW10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// [first, last) as "[-]digits[.digits]" with at least one digit.
inline bool read_plain_decimal(const char* first, const char* last, double& value) {
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (negative) ++p;
    std::uint64_t m = 0;
    int significant = 0;  // digits from the first non-zero one
    int digits = 0;
    int fraction = -1;    // digits after the point, -1 before it
    for (; p != last; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            ++digits;
            if (fraction >= 0) ++fraction;
            if (m != 0 || c != '0') {
                if (++significant > 19) return false;  // m stays below 10^19 < 2^64
                m = m * 10 + static_cast<std::uint64_t>(c - '0');
            }
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    const int k = fraction < 0 ? 0 : fraction;
    if (m > (std::uint64_t{1} << 53) || k > 22) return false;
    const double v = static_cast<double>(m) / EXACT_POW10[k];
    value = negative ? -v : v;
    return true;
}

}  // namespace flux
