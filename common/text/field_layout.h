// Fixed-width field layouts: the notation, reading records through a layout
// into variables, and writing values through a layout or as free-form text.
//
// Notation: Fw.d (real), Iw (integer), Aw (text), nX (skip n columns), n/
// (next record), "text" or 'text' (written as it stands), a repeat count
// before F, I or A; commas and blanks separate.
//   1X,"ITERATION = ",I4,2X,I8  with 1, 12 -> " ITERATION =    1        12"
//   1X,F5.2,3X,F5.2,"|",2X      with 1 value  -> "  1.00" (the record ends
//       after the last value's field); with 5 values the layout restarts on
//       new records: "  1.00    2.00|", "  3.00    4.00|", "  5.00"
// Reading: a numeric field may end early at a comma; a record shorter than
// the layout reads as blanks; Aw keeps the last characters of a field wider
// than its variable, and pads a narrower one with blanks.
//
// Free-form writing: records of at most 80 characters; texts start after one
// blank, integers take 12 columns:
//   3, " INTERPOLATION VIOLATIONS WRITTEN TO WARNING_LOG.DAT"
//     -> "           3 INTERPOLATION VIOLATIONS WRITTEN TO WARNING_LOG.DAT"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run_files.h"

namespace flux {

enum class CodeKind : std::uint8_t { real, integer, text, skip, next_record, literal };

struct FieldCode {
    CodeKind kind;
    int width = 0;     // Fw.d, Iw, Aw: w; nX: n; n/: n
    int decimals = 0;  // Fw.d: d
    std::string literal;
};

// A parsed layout; a repeat count stays beside its code rather than being
// expanded, so that "10000F9.4" stays small.
struct Layout {
    std::vector<FieldCode> codes;
    std::vector<int> repeat;  // parallel to codes
};

// Parses layout notation such as  1X,"ITERATION = ",I4,2X,I8  or  28/,23X,A20.
// Throws std::invalid_argument on a malformed layout (a programming error).
Layout parse_layout(std::string_view notation);

// ---- reading -----------------------------------------------------------------
enum class TargetKind : std::uint8_t { real, single, integer, text };
struct FieldTarget {
    TargetKind kind;
    void* variable;
    int text_length = 0;
};
inline FieldTarget real_target(double& v) { return {TargetKind::real, &v, 0}; }
inline FieldTarget single_target(float& v) { return {TargetKind::single, &v, 0}; }
inline FieldTarget integer_target(std::int32_t& v) { return {TargetKind::integer, &v, 0}; }
inline FieldTarget text_target(std::string& v, int length) { return {TargetKind::text, &v, length}; }

// Reads records through the layout into the targets, in order. Fatal on
// the end of the file (24), a read error (39) or an unreadable field (64).
void read_fields(InputFile* file, const Layout& layout, const std::vector<FieldTarget>& targets);

// ---- writing -----------------------------------------------------------------
struct FieldValue {
    bool is_integer;
    double real;
    std::int32_t integer;
};
inline FieldValue real_value(double v) { return {false, v, 0}; }
inline FieldValue integer_value(std::int32_t v) { return {true, 0.0, v}; }

// Writes one record (or more, when values outrun the layout's data codes).
void write_fields(OutputFile* file, const Layout& layout, const FieldValue* values, std::size_t count);

struct FreeItem {
    bool is_integer;
    std::string_view text;
    std::int32_t integer;
};
inline FreeItem free_text(std::string_view t) { return {false, t, 0}; }
inline FreeItem free_integer(std::int32_t v) { return {true, {}, v}; }
void write_free(OutputFile* file, const std::vector<FreeItem>& items);

}  // namespace flux
