#include "plain_records.h"

#include <cstdint>
#include <cstring>

#include "plain_decimal.h"

namespace flux {

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where read_free ends a value token; CR and LF end it here only so that the
// caller can tell a record end from a stray CR.
inline bool ends_token(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/' || c == '\n' || c == '\r'; }

// One value from p: its digits gathered in the same pass that finds its end.
// Returns the byte that ends it, or nullptr when it is not a plain decimal
// ended as read_free ends a value. The value is read_plain_decimal's.
inline const char* read_value(const char* p, const char* limit, double& v) {
    const char* const tok = p;
    const bool negative = p < limit && *p == '-';
    if (negative) ++p;
    std::uint64_t m = 0;
    int digits = 0;
    const char* point = nullptr;
    for (; p < limit; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (d < 10) {
            m = m * 10 + d;
            ++digits;
        } else if (*p == '.' && point == nullptr) {
            point = p;
        } else {
            break;
        }
    }
    if (p == limit || !ends_token(*p) || digits == 0) return nullptr;
    // Beyond 19 digits m may have wrapped: the plain reader counts only
    // significant digits, so it decides.
    if (digits > 19) return read_plain_decimal(tok, p, v) ? p : nullptr;
    const int k = point == nullptr ? 0 : static_cast<int>(p - point - 1);
    if (m > (std::uint64_t{1} << 53) || k > 22) return nullptr;
    const double x = static_cast<double>(m) / EXACT_POW10[k];
    v = negative ? -x : x;
    return p;
}

// One record from p; the byte after its line end, or nullptr when it does not qualify.
const char* read_one(const char* p, const char* last, int count, double* const* columns, std::size_t i) {
    const char* const start = p;
    const char* const limit = last - start > static_cast<std::ptrdiff_t>(PLAIN_RECORD_MAX)
                                  ? start + PLAIN_RECORD_MAX + 1
                                  : last;
    for (int k = 0; k < count; ++k) {
        while (p < limit && is_blank(*p)) ++p;
        double v;
        p = read_value(p, limit, v);
        if (p == nullptr) return nullptr;
        // A CR ends the record only right before its LF; before the last
        // value any end but a blank leaves the read to read_free.
        if (*p == '\r' && (p + 1 == limit || p[1] != '\n')) return nullptr;
        if (k + 1 < count && !is_blank(*p)) return nullptr;
        if (columns[k] != nullptr) columns[k][i] = v;
    }
    // The read is complete: the rest of the record is passed over.
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(limit - p));
    if (nl == nullptr) return nullptr;
    return static_cast<const char*>(nl) + 1;
}

}  // namespace

std::size_t read_plain_records(const char* first, const char* last, int count, double* const* columns,
                               std::size_t max_records, std::size_t& used, std::uint32_t* ends) {
    const char* p = first;
    std::size_t n = 0;
    while (n < max_records && p < last) {
        const char* next = read_one(p, last, count, columns, n);
        if (next == nullptr) break;
        p = next;
        if (ends != nullptr) ends[n] = static_cast<std::uint32_t>(p - first);
        ++n;
    }
    used = static_cast<std::size_t>(p - first);
    return n;
}

}  // namespace flux
