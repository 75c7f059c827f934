#include "fixed_render.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "decimal_digits.h"

namespace flux {

namespace {

void fill_asterisks(char* out, int w) { std::memset(out, '*', static_cast<std::size_t>(w)); }

// Left-aligned word after one blank, or asterisks when it does not fit.
void render_word(char* out, int w, std::string_view word) {
    if (static_cast<std::size_t>(w) < word.size() + 1) return fill_asterisks(out, w);
    std::memset(out, ' ', static_cast<std::size_t>(w));
    std::memcpy(out + 1, word.data(), word.size());
}

// Lays out the rounded magnitude n (the value times 10^d, as digits) with its
// sign into w columns, following the leading-zero and overflow rules.
void place_digits(char* out, int w, int d, const char* digits, int nd, bool negative) {
    // digits: nd decimal digits of the scaled value, no leading zeros (nd = 0 for zero).
    int int_digits = nd > d ? nd - d : 0;
    int len = (negative ? 1 : 0) + int_digits + 1 + d;
    if (len > w) return fill_asterisks(out, w);
    bool leading_zero = int_digits == 0 && len < w;
    if (leading_zero) ++len;
    int pos = w - len;
    std::memset(out, ' ', static_cast<std::size_t>(pos));
    if (negative) out[pos++] = '-';
    if (leading_zero) out[pos++] = '0';
    std::memcpy(out + pos, digits, static_cast<std::size_t>(int_digits));
    pos += int_digits;
    out[pos++] = '.';
    // Fraction: the last d digits, zero-padded on the left when nd < d.
    int frac_from_digits = nd < d ? nd : d;
    int pad = d - frac_from_digits;
    std::memset(out + pos, '0', static_cast<std::size_t>(pad));
    pos += pad;
    std::memcpy(out + pos, digits + (nd - frac_from_digits), static_cast<std::size_t>(frac_from_digits));
}

bool render_special(char* out, double v, int w) {
    if (std::isnan(v)) {
        render_word(out, w, "NaN");
        return true;
    }
    if (std::isinf(v)) {
        render_word(out, w, v < 0 ? "-Infinity" : "Infinity");
        return true;
    }
    return false;
}

}  // namespace

void render_fixed_plain(char* out, double v, int w, int d) {
    if (render_special(out, v, w)) return;
    // The exact decimal expansion: a double's binary fraction ends within 1074
    // decimal places, so this precision loses nothing.
    static thread_local std::vector<char> text(2000 + 400);
    int n = std::snprintf(text.data(), text.size(), "%.1100f", std::fabs(v));
    const char* point = static_cast<const char*>(std::memchr(text.data(), '.', static_cast<std::size_t>(n)));
    int int_len = static_cast<int>(point - text.data());
    // Digits of the value times 10^d, truncated, then rounded half away from zero.
    std::string digits(text.data(), static_cast<std::size_t>(int_len));
    digits.append(point + 1, static_cast<std::size_t>(d));
    bool up = point[1 + d] >= '5';
    if (up) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0)
            ++digits[static_cast<std::size_t>(i)];
        else
            digits.insert(digits.begin(), '1');
    }
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) first = digits.size();
    int nd = static_cast<int>(digits.size() - first);
    place_digits(out, w, d, digits.data() + first, nd, std::signbit(v) && nd > 0);
}

void render_fixed(char* out, double v, int w, int d) {
    // Fast path: v = m * 2^e exactly; the rounded magnitude of v * 10^d is
    // formed in 128-bit integers. m < 2^53 and 10^d < 2^74 for d <= 22, so
    // m * 10^d never exceeds 2^127.
    if (d > MAX_FAST_DECIMALS) return render_fixed_plain(out, v, w, d);
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bool negative = (bits >> 63) != 0;
    int biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) {
        render_special(out, v, w);
        return;
    }
    std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    int e = biased == 0 ? -1074 : biased - 1075;
    u128 scaled = static_cast<u128>(m) * POW10_128[d];
    u128 n;
    if (e >= 0) {
        // Whole numbers; beyond 2^127 the text cannot fit any field we render here.
        int bitlen = 128 - count_leading_zeros_128(scaled);
        if (scaled != 0 && bitlen + e > 127) return render_fixed_plain(out, v, w, d);
        n = scaled << e;
    } else {
        int s = -e;
        if (s >= 128) {
            n = 0;  // scaled < 2^127 <= 2^(s-1): below one half
        } else {
            u128 q = scaled >> s;
            u128 r = scaled - (q << s);
            u128 half = static_cast<u128>(1) << (s - 1);
            n = q + (r >= half ? 1 : 0);
        }
    }
    char digits[48];
    if (n <= static_cast<u128>(~std::uint64_t{0})) {
        // Usual case: the digits are produced in place, right-aligned.
        int nd = u64_digits_backward(static_cast<std::uint64_t>(n), digits + sizeof digits);
        place_digits(out, w, d, digits + sizeof digits - nd, nd, negative && nd > 0);
        return;
    }
    int nd = u128_to_digits(n, digits);
    place_digits(out, w, d, digits, nd, negative && nd > 0);
}

void render_integer(char* out, std::int64_t v, int w) {
    char digits[24];
    std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    int nd = u128_to_digits(mag, digits);
    if (nd == 0) digits[nd++] = '0';
    int len = nd + (v < 0 ? 1 : 0);
    if (len > w) return fill_asterisks(out, w);
    int pos = w - len;
    std::memset(out, ' ', static_cast<std::size_t>(pos));
    if (v < 0) out[pos++] = '-';
    std::memcpy(out + pos, digits, static_cast<std::size_t>(nd));
}

}  // namespace flux
