// Reading numbers from text: the fixed-field forms (Fw.d and Iw input) and
// the free-form values, both through one normalisation and one conversion.
//
// A real field: leading blanks, tabs and bytes 10..13 skipped, blanks inside
// ignored, empty means zero; an optional sign, digits with at most one point,
// then E, D or Q (either case) or a bare sign, and the exponent. Without a
// point the last d digits are the fraction. NaN and Infinity in any case.
//   "1 5" -> 15     "1.5+2" -> 150    "2q1" -> 20     "12345" F.2 -> 123.45
//   "5" F.3 -> 0.005   "-nan" -> NaN   "1e999" -> error   "1e-400" -> 0
// An integer field: blanks ignored, one leading sign, digits; 32 bits.
//   "- 4 2" -> -42    "7." -> error    "2147483648" -> error
#pragma once

#include <cstdint>
#include <string_view>

namespace flux {

// Checks a number and writes its normalised form ("-123.45e-6") into
// buf[0..cap); returns its length, -1 when it is not a number, -2 when it
// does not fit in cap bytes.
//   optional sign, digits with at most one point (at least one digit), then
//   optionally E/D/Q (either case) and an optionally signed integer; with
//   allow_bare_sign_exponent also a sign followed by an integer (1.5+2).
//   With no point, implied_decimals > 0 places one before the last digits.
int normalise_number(std::string_view s, char* buf, int cap, bool allow_bare_sign_exponent, int implied_decimals);

// Converts a normalised text to the nearest value. Overflow is an error;
// underflow gives the nearest subnormal or zero.
bool convert_decimal(const char* first, const char* last, double& out);
bool convert_decimal(const char* first, const char* last, float& out);

// One fixed field's text. Returns false on a conversion error.
bool parse_real_field(std::string_view field, int decimals, double& out);
bool parse_single_field(std::string_view field, int decimals, float& out);
bool parse_integer_field(std::string_view field, std::int32_t& out);

// A free-form value: a number without a bare-sign exponent or implied
// decimals ("1.5+2" and "NaN" are not numbers here).
bool parse_free_number(std::string_view text, double& out);

}  // namespace flux
