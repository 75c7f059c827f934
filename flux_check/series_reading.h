// A series file read sample by sample exactly as the programs read it (the
// shared plain-record and free-form readers, free_reader.h), while keeping
// the line each sample was taken from and what each line holds, so that a
// check can name lines. Lines are counted from 1; the heading is line 1.
//   "H\n1 2 3\n4 5 6\n", 3 values a sample -> heading "H"; lines 2 and 3,
//   3 values each; samples {1,2,3} (line 2) and {4,5,6} (line 3)
//   "H\n1 2\n3 4\n", 3 values -> sample {1,2,3} from line 2 (line 3 passed
//   over after its first value); then the reading ends at the end of data
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run_files.h"
#include "team.h"

namespace flux_check {

constexpr int MOST_SAMPLE_VALUES = 8;

// What one line holds: the values a free-form read finds on it, counted with
// the free-form separators (blanks, tabs, a comma with optional blanks; r*v
// counts r; a slash ends the count).
struct SeriesLine {
    std::int64_t number = 0;
    std::string_view text;  // without its line end; valid during the call only
    int values = 0;
};

class SeriesVisitor {
public:
    virtual ~SeriesVisitor() = default;
    // Every line the reading consumes after the heading, in order.
    virtual void line(const SeriesLine& line) = 0;
    // Sample `index` (from 1), first taken from line `line_number`.
    virtual void sample(std::int64_t index, std::int64_t line_number, const double* values) = 0;
};

struct SeriesEnd {
    bool empty = false;           // not even a heading: the programs fail at the heading
    std::string heading;          // line 1
    std::int64_t samples = 0;     // samples read before the reading ended
    std::int64_t last_line = 0;   // the last line the reading consumed (1: the heading)
    // Why the reading ended where it did. Only `complete` reads every record.
    enum class Reason { complete, unreadable_value, incomplete_sample, unterminated_line, end_marker } reason =
        Reason::complete;
    std::int64_t stop_line = 0;   // the line of the unreadable value, the last partial or unread line
    std::string stop_text;        // that line, whole
    std::string bad_value;        // the value that is not a number
    int partial_values = 0;       // values of an incomplete last sample
    std::int64_t lines = 0;       // records in the file, the heading included
    bool lines_exact = true;      // false only past a single read spanning megabytes of lines
};

// Values each line's free-form read sees; see SeriesLine.
int count_free_values(std::string_view line);
// The first value on the line that a free-form read cannot take, or "":
//   "1 NaN 3" -> "NaN"    "1,5;2,5" -> "5;2"    "1 2 3" -> ""
std::string first_unreadable_value(std::string_view line);

// Reads the open file from its start: the heading, then samples of
// `values_per_sample` values (at most MOST_SAMPLE_VALUES) until a read ends,
// then counts the lines left unread. A null leaves the previous sample's value
// when `nulls_keep_previous`, else 0. Fatal only when the system fails a read.
// Plain records are parsed by blocks on the team (plain_sample_reader.h).
SeriesEnd read_series(flux::InputFile* file, int values_per_sample, bool nulls_keep_previous,
                      SeriesVisitor& visitor, flux::Team& team);

}  // namespace flux_check
