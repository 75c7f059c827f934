// Fixed-point rendering of numbers into fields: Fw.d for reals, Iw for
// integers. The exact binary value is rounded to d decimals, ties away from
// zero; a value that does not fit fills the field with asterisks.
//
// Worked examples:
//   0.125  F5.2 -> " 0.13"     2.675 F5.2 -> " 2.67" (stored slightly below)
//   -0.004 F5.2 -> " 0.00"     -0.005 F5.2 -> "-0.01"
//   0.5    F4.2 -> "0.50"      -0.5  F4.2 -> "-.50"    -0.5 F3.2 -> "***"
//   9.996  F5.2 -> "10.00"     NaN   F8.2 -> " NaN    " inf  F8.2 -> "********"
//   -12    I4   -> " -12"      12345 I4   -> "****"
#pragma once

#include <cstdint>

namespace flux {

// Writes v as Fw.d into out[0..w). Exact for every double, 1 <= w, 0 <= d.
void render_fixed(char* out, double v, int w, int d);
// The same result by a plain decimal expansion of the exact value; slower.
void render_fixed_plain(char* out, double v, int w, int d);
// Writes v as Iw into out[0..w).
void render_integer(char* out, std::int64_t v, int w);

}  // namespace flux
