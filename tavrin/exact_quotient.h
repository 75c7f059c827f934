// Division by a whole count as a multiplication by its reciprocal and one
// fused correction, giving the very bits of the division.
//
//   const double b = 3.0, r = 1.0 / b;
//   exact_quotient(1.0, b, r)   == 1.0 / 3.0       (0x1.5555555555555p-2)
//   exact_quotient(-7.25, b, r) == -7.25 / 3.0
//   exact_quotient(-0.0, b, r)  == -0.0            (zero keeps its sign)
//   exact_quotient(1e-310, b, r) == 1e-310 / 3.0   (infinities, NaN, tiny and
//                                                   subnormal quotients divide
//                                                   plainly)
//
// Contract: b is a whole number in [1, 2^31) (a window count), r == 1.0 / b
// as the division rounds it, a any double, rounding to nearest. The result is
// then a / b bit for bit.
//
// Why. Let t = a / b (real) and u = 2^-53.
//  1. q0 = RN(a * r). b r = 1 + e with |e| <= u, so a r = t (1 + e) and
//     |q0 - t| <= u |t| + ulp(t) / 2 < 1.5 ulp(t) (if q0 rounds up to the
//     power of two above t, it lies between t and a r: |q0 - t| <= u |t|).
//  2. rho = fma(-q0, b, a) = a - b q0 exactly. Since b >= 1, |a| >= |t|, so a
//     is a multiple of ulp(t); b q0 is a multiple of ulp(q0) >= ulp(t) / 2
//     (b is whole). Hence a - b q0 is a multiple of ulp(t) / 2 of magnitude
//     < 1.5 b ulp(t) < 2^33 ulp(t) / 2: it fits in 53 bits, and the grid
//     ulp(t) / 2 is on or above 2^-1074 while |q0| >= 2^-1018 (checked), so the
//     single rounding of the fma is exact.
//  3. q1 = fma(rho, r, q0) = RN(q0 + (t - q0)(1 + e)) = RN(t + d) with
//     |d| = |t - q0| |e| < 1.5 u ulp(t) < 2^-52 ulp(t).
//  4. RN(t + d) = RN(t) unless a midpoint m of the rounding grid lies between
//     t and t + d. Such an m is within 2^-52 ulp(t) of t, so it is an odd
//     multiple of ulp(t) / 4 at the finest (the binade below t), and b m is a
//     multiple of ulp(t) / 4. a != b m: m has 54 significant bits and so has
//     b m, which a double cannot. So |a - b m| >= ulp(t) / 4 and
//     |t - m| >= ulp(t) / (4 b) > 2^-33 ulp(t) > |d|: no midpoint in between.
// The argument needs a normal quotient away from the bottom of the range
// (the residual's grid and steps 1 and 3 assume no underflow) and finite
// operands (inf - inf would give NaN in step 2): a non-zero a with |q0|
// outside [2^-1018, DBL_MAX] goes to the plain division, which covers
// infinities, NaN and quotients that underflow. A zero a gives q0 = a and
// rho = +0, so step 3 returns a, with its sign (see exact_quotient_fused).
// Overflow cannot arise: r <= 1, so |q0| <= |a|, and the fma keeps the
// product b q0 unrounded.
//
// std::fma is written on purpose: the build forbids contraction, and each
// fused step above is part of the argument.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

namespace flux {

// Quotients smaller than this, in magnitude, divide plainly (see above).
constexpr double EXACT_QUOTIENT_SMALLEST = 0x1p-1018;
constexpr double EXACT_QUOTIENT_LARGEST = std::numeric_limits<double>::max();

// True when q0 = a * r lets the fused path give a / b: a zero numerator, or a
// finite quotient away from the bottom of the range.
inline bool exact_quotient_applies(double a, double q0) {
    const double m = std::fabs(q0);
    return a == 0.0 || (m >= EXACT_QUOTIENT_SMALLEST && m <= EXACT_QUOTIENT_LARGEST);
}

// The fused path alone: a / b wherever exact_quotient_applies(a, a * r).
// The last step is written negated, -RN(-q0 - rho r), which is RN(q0 + rho r)
// for a non-zero quotient and gives a zero numerator's sign back (q0 = -0 and
// rho = +0 would otherwise sum to +0).
//   exact_quotient_fused(-0.0, 3.0, 1.0 / 3.0) == -0.0
template <class T>
__attribute__((always_inline)) inline T exact_quotient_fused(T a, T b, T r) {
    const T q0 = a * r;
    const T rho = std::fma(-q0, b, a);
    return -std::fma(-rho, r, -q0);
}

// a / b for whole b in [1, 2^31) with r == 1.0 / b; bit-identical to the division.
inline double exact_quotient(double a, double b, double r) {
    if (!exact_quotient_applies(a, a * r)) return a / b;
    return exact_quotient_fused(a, b, r);
}

// True when every value is zero or of magnitude in [smallest, largest] (NaN is not).
//   zero_or_within({0.0, -2.0}, 2, 1.0, 4.0) == true; zero_or_within({0.5}, 1, 1.0, 4.0) == false
inline bool zero_or_within(const double* v, std::size_t count, double smallest, double largest) {
    bool within = true;
    for (std::size_t i = 0; i < count; ++i) {
        const double m = std::fabs(v[i]);
        within &= m == 0.0 || (m >= smallest && m <= largest);
    }
    return within;
}

// True when the fused path applies to every running sum the values can form:
// each value is zero or of magnitude in [2^-900, 2^960]. All are then
// multiples of 2^-952 (the ulp of 2^-900), and so is every rounded sum or
// difference of them, so a non-zero sum is at least 2^-952 and its quotient by
// a count below 2^31 at least about 2^-983, above 2^-1018. A running sum of
// fewer than 2^32 additions and subtractions stays below 2^960 * 2^32 (1 + u)^(2^32)
// < 2^993: finite. No sum needs a check of its own then.
//   exact_quotient_covers({0.0, -3.5, 1e-200}) == true
//   exact_quotient_covers({1e-300}) == false, and so for 1e300, inf and NaN
inline bool exact_quotient_covers(const double* v, std::size_t count) {
    return zero_or_within(v, count, 0x1p-900, 0x1p960);
}

// The fused path over every lane of a GCC vector type V of N doubles, with no
// check: for sums of values that exact_quotient_covers.
//   exact_quotient_lanes<V, 8>(sums, counts, reciprocals) == sums / counts
template <class V, int N>
__attribute__((always_inline)) inline V exact_quotient_lanes(V a, V b, V r) {
    V q0 = a * r, rho, q1;
    for (int l = 0; l < N; ++l) rho[l] = std::fma(-q0[l], b[l], a[l]);
    for (int l = 0; l < N; ++l) q1[l] = -std::fma(-rho[l], r[l], -q0[l]);
    return q1;
}

}  // namespace flux
