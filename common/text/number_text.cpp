/*
 * Reads number text into doubles and floats in two stages. normalise_number checks the syntax and
 * rewrites it into the form from_chars reads (sign, digits, point, 'e' exponent), then
 * convert_decimal_to converts it and sorts out-of-range results. parse_number_text joins the two,
 * first with a 128-byte stack buffer and then a heap one. parse_real_text adds the fixed-field
 * rules (blanks, empty as zero, NaN, Infinity) in front of it, while parse_free_number uses it
 * with no bare-sign exponent and no implied decimals; integer fields are read apart, digit by
 * digit.
 */
#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace flux {

namespace {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Folds ASCII lower-case letters to upper case before comparing; every other byte must match
// exactly.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

template <class T>
bool convert_decimal_to(const char* first, const char* last, T& out) {
    T value{};
    auto res = std::from_chars(first, last, value, std::chars_format::general);
    if (res.ec == std::errc() && res.ptr == last) {
        out = value;
        return true;
    }
    // Only an out-of-range result that still took the whole text goes on; a partial take or any
    // other error means the text is not a number.
    if (res.ec != std::errc::result_out_of_range || res.ptr != last) return false;
    // Out of range: strtod tells an underflow (kept) from an overflow.
    std::string text(first, last);
    T v;
    if constexpr (sizeof(T) == sizeof(float))
        v = std::strtof(text.c_str(), nullptr);
    else
        v = std::strtod(text.c_str(), nullptr);
    // strtod gives infinity on overflow and a subnormal or zero on underflow: "1e-400" keeps 0,
    // "1e999" is refused.
    if (std::isinf(v)) return false;
    out = v;
    return true;
}

}  // namespace

int normalise_number(std::string_view s, char* buf, int cap, bool allow_bare_sign_exponent, int implied_decimals) {
    std::size_t i = 0;
    int n = 0;
    // put counts every byte even past cap, so n ends as the length the full form needs and the
    // caller can tell a fit from -2.
    auto put = [&](char c) {
        if (n < cap) buf[n] = c;
        ++n;
    };
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (neg) put('-');
    // mant_digits_start marks where the digits begin after any '-', so the implied-decimal rewrite
    // below keeps the sign.
    int digits = 0, point_at = -1, mant_digits_start = n;
    while (i < s.size()) {
        if (is_digit(s[i])) {
            put(s[i]);
            ++digits;
        } else if (s[i] == '.' && point_at < 0) {
            point_at = digits;
            put('.');
        } else {
            break;
        }
        ++i;
    }
    if (digits == 0) return -1;
    // "12345" with 2 gives int_digits 3 and "123.45"; "5" with 3 gives int_digits -2 and "0.005".
    if (point_at < 0 && implied_decimals > 0) {
        // No point: the last d digits are the fraction.
        int int_digits = digits - implied_decimals;
        std::string mant(buf + mant_digits_start, buf + std::min(n, cap));
        n = mant_digits_start;
        if (int_digits <= 0) {
            put('0');
            put('.');
            for (int k = 0; k < -int_digits; ++k) put('0');
            for (char c : mant) put(c);
        } else {
            for (int k = 0; k < digits; ++k) {
                if (k == int_digits) put('.');
                put(mant[static_cast<std::size_t>(k)]);
            }
        }
    }
    if (i < s.size()) {
        char c = s[i];
        bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
        // A bare sign is not consumed here; the sign step below reads it as the exponent's sign,
        // so "1.5+2" becomes "1.5e2".
        bool bare_sign = allow_bare_sign_exponent && (c == '+' || c == '-');
        if (!letter && !bare_sign) return -1;
        if (letter) ++i;
        put('e');
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            if (s[i] == '-') put('-');
            ++i;
        }
        int exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) {
            put(s[i++]);
            ++exp_digits;
        }
        // At least one exponent digit and nothing after it: "1e" and "1e2x" both give -1.
        if (exp_digits == 0 || i != s.size()) return -1;
    }
    // -2 comes only after every syntax check has passed, so invalid text gives -1 whatever its
    // length.
    if (n > cap) return -2;
    return n;
}

bool convert_decimal(const char* first, const char* last, double& out) { return convert_decimal_to(first, last, out); }
bool convert_decimal(const char* first, const char* last, float& out) { return convert_decimal_to(first, last, out); }

namespace {

template <class T>
bool parse_number_text(std::string_view s, bool bare_sign_exponent, int implied_decimals, T& out) {
    char small[128];
    int n = normalise_number(s, small, sizeof small, bare_sign_exponent, implied_decimals);
    if (n == -1) return false;
    if (n == -2) {
        // Sized with room for the input bytes, the zeros implied decimals can add, and the
        // inserted '0.', '.' and 'e'.
        std::vector<char> big(s.size() * 2 + static_cast<std::size_t>(implied_decimals) + 8);
        n = normalise_number(s, big.data(), static_cast<int>(big.size()), bare_sign_exponent, implied_decimals);
        if (n < 0) return false;
        return convert_decimal_to(big.data(), big.data() + n, out);
    }
    return convert_decimal_to(small, small + n, out);
}

template <class T>
bool parse_real_text(std::string_view field, int decimals, T& out) {
    // Leading blanks, tabs and the control characters 10..13 are skipped;
    // after that, blanks anywhere are ignored.
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t' || (field[i] >= 10 && field[i] <= 13))) ++i;
    std::string text;
    text.reserve(field.size());
    for (; i < field.size(); ++i)
        if (field[i] != ' ') text += field[i];
    if (text.empty()) {
        out = 0;
        return true;
    }
    std::string_view word = text;
    bool neg = false;
    if (word[0] == '+' || word[0] == '-') {
        neg = word[0] == '-';
        word.remove_prefix(1);
    }
    // The sign is already removed, so "-nan" also gives NaN; the sign matters only for Infinity.
    if (iequals(word, "NaN")) {
        out = std::numeric_limits<T>::quiet_NaN();
        return true;
    }
    if (iequals(word, "Infinity")) {
        out = neg ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return true;
    }
    // text, not word, is passed so that the normaliser sees the sign.
    return parse_number_text(text, true, decimals, out);
}

}  // namespace

bool parse_real_field(std::string_view field, int decimals, double& out) { return parse_real_text(field, decimals, out); }
bool parse_single_field(std::string_view field, int decimals, float& out) { return parse_real_text(field, decimals, out); }

bool parse_integer_field(std::string_view field, std::int32_t& out) {
    std::int64_t value = 0;
    bool neg = false, sign_seen = false, digit_seen = false;
    for (char c : field) {
        if (c == ' ') continue;
        // A sign counts only once and only before any digit: "4-2" and "+-4" fail.
        if ((c == '+' || c == '-') && !sign_seen && !digit_seen) {
            sign_seen = true;
            neg = c == '-';
            continue;
        }
        if (!is_digit(c)) return false;
        digit_seen = true;
        value = value * 10 + (c - '0');
        // Stopping above 2^31 leaves room for the magnitude of -2147483648 before the sign is
        // applied, and keeps the int64 from overflowing on long digit runs.
        if (value > 2147483648LL) return false;
    }
    if (neg) value = -value;
    if (value > 2147483647LL || value < -2147483648LL) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

// Free-form values take neither a bare-sign exponent nor implied decimals.
bool parse_free_number(std::string_view text, double& out) { return parse_number_text(text, false, 0, out); }

}  // namespace flux
