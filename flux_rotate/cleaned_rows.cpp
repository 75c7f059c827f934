/*
 * Reads and rewrites 93-byte cleaned-series records. read_cleaned_row checks the length and the
 * blank before each field, then parses the time and the X, Y and Z fields. write_rotated_row
 * renders new velocity bytes with flux::render_cleaned_record and splices them into a copy of the
 * original record, so every other byte is kept.
 */
#include "cleaned_rows.h"

#include <cstring>

#include "cleaned_series.h"
#include "number_text.h"
#include "sample_series.h"

namespace flux_rotate {

namespace {

struct Field {
    std::size_t first, width;  // 0-based
};
// Offsets are 0-based. {13, 10} is X in columns 14 to 23 when counted from 1.
constexpr Field FIELDS[8] = {{0, 12}, {13, 10}, {24, 10}, {35, 10}, {46, 11}, {58, 11}, {70, 11}, {82, 11}};
// The end is exclusive: bytes 13 to 44 cover X, Y and Z and the blanks at 23 and 34 between them.
constexpr std::size_t VELOCITY_FIRST = 13, VELOCITY_END = 45;  // X .. Z with the blanks between
// An F10.6 field holds -99.9999995 < v < 999.9999995 once rounded.
constexpr double FIELD_LOW = -99.9999995, FIELD_HIGH = 999.9999995;

// Trims blanks at both ends. An all-blank field, or one with a blank inside such as "1 2", is
// refused before parsing.
bool read_field(std::string_view record, const Field& f, double& value) {
    std::string_view text = record.substr(f.first, f.width);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return !text.empty() && text.find(' ') == std::string_view::npos && flux::parse_free_number(text, value);
}

}  // namespace

bool read_cleaned_row(std::string_view record, CleanedRow& row, std::string& why) {
    // Checking the length first keeps every substr and index below inside the record.
    if (record.size() != flux::CLEANED_RECORD) {
        why = std::to_string(record.size()) + " characters where the cleaned series has 93";
        return false;
    }
    // Looks at the byte just before each field from the second on: offsets 12, 23, 34, 45, 57, 69
    // and 81.
    for (std::size_t k = 1; k < 8; ++k)
        if (record[FIELDS[k].first - 1] != ' ') {
            why = "no blank at column " + std::to_string(FIELDS[k].first) + " between fixed fields";
            return false;
        }
    static const char* const NAMES[4] = {"time", "X", "Y", "Z"};
    double v[4];
    // Only time and X, Y, Z are parsed. The oxygen fields are never checked as numbers.
    for (int k = 0; k < 4; ++k)
        if (!read_field(record, FIELDS[k], v[k])) {
            why = std::string("the ") + NAMES[k] + " field \"" +
                  std::string(record.substr(FIELDS[k].first, FIELDS[k].width)) + "\" is not a number";
            return false;
        }
    row.time = v[0];
    row.velocity = {v[1], v[2], v[3]};
    // Missing depends on X alone. Y and Z are still stored as read.
    row.missing = v[1] == flux::MISSING_VALUE;
    return true;
}

bool fits_cleaned_fields(const Velocity& v) {
    for (double c : {v.u, v.v, v.w})
        if (!(c > FIELD_LOW && c < FIELD_HIGH)) return false;
    return true;
}

void write_rotated_row(std::string_view record, const Velocity& v, char* out) {
    // scrubber's renderer on a one-sample series (position 1), so the
    // velocity fields come out exactly as scrubber would write them.
    double zero[2] = {0.0, 0.0}, x[2] = {0.0, v.u}, y[2] = {0.0, v.v}, z[2] = {0.0, v.w};
    flux::SampleSeries one;
    one.time = one.o21 = one.o22 = one.o21_mean = one.o22_mean = zero;
    one.x = x;
    one.y = y;
    one.z = z;
    one.sample_count = one.capacity = 1;
    char rendered[flux::CLEANED_RECORD];
    flux::render_cleaned_record(rendered, one, 1);
    std::memcpy(out, record.data(), flux::CLEANED_RECORD);
    // First the whole record is copied, then only bytes 13 to 44 are overwritten, so the time and
    // oxygen fields keep their exact bytes.
    std::memcpy(out + VELOCITY_FIRST, rendered + VELOCITY_FIRST, VELOCITY_END - VELOCITY_FIRST);
}

}  // namespace flux_rotate
