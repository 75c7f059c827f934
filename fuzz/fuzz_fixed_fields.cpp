// Fixed-field reading of an arbitrary configuration text. A conversion error
// ends the process, so the fields are first cut out and parsed here with the
// parse functions; only when every field reads does the whole configuration
// read run in process, and its results must agree field by field. A read
// that ends the process although every field parsed is itself a finding.
// The parse functions are also checked against a plain reference on the
// field texts that are ordinary numbers.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "configuration_records.h"
#include "memory_input.h"
#include "run_configuration.h"

namespace {

// Columns from..from+width-1 (from counted from 0), cut at a comma.
std::string_view numeric_field(std::string_view rec, std::size_t from, std::size_t width) {
    // A record shorter than `from` gives an empty field; substr also clips the width at the
    // record's end, so a short last field keeps what it has.
    if (from >= rec.size()) return {};
    std::string_view f = rec.substr(from, width);
    std::size_t comma = f.find(',');
    return comma == std::string_view::npos ? f : f.substr(0, comma);
}

// Only ' ' is dropped, not tabs, so the reference reads " 1 2" as "12".
std::string without_blanks(std::string_view f) {
    std::string s;
    for (char c : f)
        if (c != ' ') s += c;
    return s;
}

// Plain decimal with a point: [sign] digits.digits [e[sign]digits], at least one digit.
bool plain_pointed(const std::string& s) {
    // Digits count on both sides of the point, so "5." and ".5" pass, while "." or text with no
    // point fails; an integer text such as "12" is skipped by check_real.
    std::size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') ++digits;
        else if (s[i] == '.' && !point) point = true;
        else break;
    }
    if (!point || digits == 0) return false;
    if (i == s.size()) return true;
    if (s[i] != 'e' && s[i] != 'E') return false;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++exp_digits;
    return exp_digits > 0 && i == s.size();
}

// The bit patterns are compared, so -0.0 differs from 0.0, and a NaN matches a NaN with the same
// bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void check_real(std::string_view field, bool ok, double got, bool single) {
    std::string s = without_blanks(field);
    if (!plain_pointed(s)) return;
    errno = 0;
    // For 'S' fields the reference is strtof's float widened to double, which is compared with the
    // parsed float widened by the call.
    double want = single ? static_cast<double>(std::strtof(s.c_str(), nullptr)) : std::strtod(s.c_str(), nullptr);
    // A reference that overflows to infinity marks text beyond the range; an underflow to zero or
    // a subnormal is still compared bit for bit below.
    if (std::isinf(want)) {
        if (ok) std::abort();  // beyond the range must be refused
        return;
    }
    // Plain pointed text within the range must be accepted and must give exactly the reference's
    // value.
    if (!ok || !same_bits(got, want)) {
        std::fprintf(stderr, "field '%.*s': ok=%d got %.17g want %.17g\n", static_cast<int>(field.size()),
                     field.data(), ok, got, want);
        std::abort();
    }
}

void check_integer(std::string_view field, bool ok, std::int32_t got) {
    std::string s = without_blanks(field);
    std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    // An empty field or a lone sign is skipped, because i then equals the size.
    if (i == s.size()) return;
    for (std::size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') {
            if (ok) std::abort();  // anything but sign and digits is refused
            return;
        }
    // Fields of more than 15 digits are skipped, so stoll cannot overflow long long.
    if (s.size() - i > 15) return;
    long long want = std::stoll(s);
    // Acceptance must follow the int32 range exactly: "2147483648" is to be refused and
    // "-2147483648" accepted.
    bool fits = want >= -2147483648LL && want <= 2147483647LL;
    if (ok != fits || (ok && got != want)) {
        std::fprintf(stderr, "field '%.*s': ok=%d got %d want %lld\n", static_cast<int>(field.size()), field.data(),
                     ok, got, want);
        std::abort();
    }
}

// Record and column are 1-based as in the record table, so parse_all subtracts 1 from each.
struct Field {
    int record;  // counted from 1
    int column;  // of the field's first character, counted from 1
    int width;
    char code;   // 'F', 'S' (single), 'I', 'A'
};

// The two programs' layouts, from the shared record table.
template <std::size_t N>
std::vector<Field> fields_of(const flux::ConfigurationRecord (&table)[N]) {
    std::vector<Field> out;
    for (const flux::ConfigurationRecord& r : table) {
        // Every kind other than text, integer and single maps to 'F'.
        const char code = r.kind == flux::RecordValue::text      ? 'A'
                          : r.kind == flux::RecordValue::integer ? 'I'
                          : r.kind == flux::RecordValue::single  ? 'S'
                                                                 : 'F';
        out.push_back({r.record, r.column, r.width, code});
    }
    return out;
}
const std::vector<Field> FLUX_FIELDS = fields_of(flux::FLUX_RECORDS);
const std::vector<Field> SCRUBBER_FIELDS = fields_of(flux::SCRUBBER_RECORDS);

// Values are kept per kind in field order, so the k-th entry of `reals` belongs to the layout's
// k-th 'F' field; `ok` turns false once any numeric field is refused.
struct Parsed {
    bool ok = true;
    std::vector<double> reals;
    std::vector<float> singles;
    std::vector<std::int32_t> integers;
    std::vector<std::string> texts;
};

Parsed parse_all(const std::vector<std::string_view>& records, const std::vector<Field>& fields) {
    Parsed p;
    for (const Field& fd : fields) {
        // A record beyond the input reads as empty, which gives blank texts and empty numeric
        // fields.
        std::string_view rec = fd.record <= static_cast<int>(records.size()) ? records[fd.record - 1] : "";
        const auto from = static_cast<std::size_t>(fd.column - 1);
        if (fd.code == 'A') {
            const auto width = static_cast<std::size_t>(fd.width);
            // Text fields keep their blanks, are not cut at a comma and are padded to the full
            // width: "ab" in a width of 4 becomes "ab  ".
            std::string t(from < rec.size() ? rec.substr(from, width) : std::string_view{});
            t.resize(width, ' ');
            p.texts.push_back(t);
            continue;
        }
        std::string_view field = numeric_field(rec, from, static_cast<std::size_t>(fd.width));
        bool ok;
        if (fd.code == 'F') {
            // Each value starts at -1, so a refused parse still leaves a value in its list and the
            // indexes of the later fields stay in step.
            double v = -1.0;
            // With 0 implied decimals the text is read as it is written.
            ok = flux::parse_real_field(field, 0, v);
            check_real(field, ok, v, false);
            p.reals.push_back(v);
        } else if (fd.code == 'S') {
            float v = -1.0f;
            ok = flux::parse_single_field(field, 0, v);
            check_real(field, ok, v, true);
            p.singles.push_back(v);
        } else {
            std::int32_t v = -1;
            ok = flux::parse_integer_field(field, v);
            check_integer(field, ok, v);
            p.integers.push_back(v);
        }
        p.ok = p.ok && ok;
    }
    return p;
}

bool same_float(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The low bit of the first byte picks the layout, and the second byte sets a block size from 1
    // to 256; the rest is the configuration text.
    if (size < 2) return 0;
    const bool flux_layout = (data[0] & 1) != 0;
    const std::size_t block = 1 + data[1];
    data += 2;
    size -= 2;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto records = split_records(text);

    // Implied decimals: the same fields with d from 0 to 9 must agree with
    // the digits placed by hand.
    for (std::string_view rec : records) {
        // Columns 24 to 35 of every record serve as a test field, whatever the layout.
        std::string_view field = numeric_field(rec, 23, 12);
        std::string s = without_blanks(field);
        // Only fields whose non-blank characters are at most 15 digits qualify, and each of them
        // must parse for every d.
        bool digits_only = !s.empty() && s.size() <= 15 && s.find_first_not_of("0123456789") == std::string::npos;
        if (!digits_only) continue;
        for (int d = 0; d <= 9; ++d) {
            double got = -1.0;
            if (!flux::parse_real_field(field, d, got)) std::abort();
            // With s = "12345" and d = 2 this gives "123.45"; with s = "7" and d = 3 it gives
            // "0.007", padding d − size zeros after the point.
            std::string placed = d == 0 ? s : s.size() > static_cast<std::size_t>(d)
                                     ? s.substr(0, s.size() - d) + "." + s.substr(s.size() - d)
                                     : "0." + std::string(static_cast<std::size_t>(d) - s.size(), '0') + s;
            if (!same_bits(got, std::strtod(placed.c_str(), nullptr))) std::abort();
        }
    }

    const std::vector<Field>& fields = flux_layout ? FLUX_FIELDS : SCRUBBER_FIELDS;
    const Parsed want = parse_all(records, fields);
    // The record of the last table entry is taken as the number of records the read needs.
    const auto needed = static_cast<std::size_t>(fields.back().record);
    if (!want.ok || records.size() < needed) return 0;  // the whole read would end the process

    // The same bytes, without the two control bytes, are loaded with the chosen block size before
    // the real read.
    flux::InputFile f;
    load_memory_input(f, data, size, block);
    if (flux_layout) {
        flux::FluxSettings s;
        flux::read_flux_records(&f, s);
        // These arrays must list the settings in the order their fields come in the table, because
        // index k is paired with the k-th parsed field of that kind.
        const double reals[] = {s.sample_rate_hz, s.flux_start_time_hours, s.flux_end_time_hours};
        const std::int32_t ints[] = {s.interval_seconds, s.oxygen_select, s.vertical_select, s.running_window_seconds};
        if (s.flux_input_file_name != want.texts[0] || s.results_file_name != want.texts[1]) std::abort();
        for (int k = 0; k < 3; ++k)
            if (!same_bits(reals[k], want.reals[static_cast<std::size_t>(k)])) std::abort();
        for (int k = 0; k < 4; ++k)
            if (ints[k] != want.integers[static_cast<std::size_t>(k)]) std::abort();
    } else {
        flux::ScrubberSettings s;
        flux::read_scrubber_records(&f, s);
        if (s.input_file_name != want.texts[0] || s.output_file_name != want.texts[1]) std::abort();
        const std::int32_t ints[] = {s.sample_rate_numerator, s.sample_rate_divisor, s.mean_window_seconds,
                                     s.iteration_count};
        for (int k = 0; k < 4; ++k)
            if (ints[k] != want.integers[static_cast<std::size_t>(k)]) std::abort();
        // The seven single fields are compared bit for bit as floats.
        for (int k = 0; k < 7; ++k)
            if (!same_float(s.unused_fields[k], want.singles[static_cast<std::size_t>(k)])) std::abort();
        const double reals[] = {s.span_start_hours,   s.span_end_hours, s.oxygen_sd_factor,
                                s.acceleration_limit, s.max_gap_seconds};
        for (int k = 0; k < 5; ++k)
            if (!same_bits(reals[k], want.reals[static_cast<std::size_t>(k)])) std::abort();
    }
    return 0;
}
