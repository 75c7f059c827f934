// A record of the cleaned series as scrubber writes it (93 bytes, fixed
// fields: time 1-12, X 14-23, Y 25-34, Z 36-45, the four oxygen fields from
// 47 on, one blank between fields), read for its velocities and written
// again with new ones. Only the X, Y and Z fields are rendered anew, by
// scrubber's own renderer; the time and oxygen fields keep their bytes.
//   " 10.00000000   5.000000   1.000000  -0.436000 ..." -> time 10, x 5, y 1, z -0.436
#pragma once

#include <string>
#include <string_view>

#include "rotation.h"

namespace flux_rotate {

struct CleanedRow {
    double time = 0.0;
    Velocity velocity;
    bool missing = false;  // X is -99.0: a sample scrubber left unfilled
};

// Reads a record; false, with `why` set, when it is not a cleaned-series
// record or a field is not a number the flux program reads.
bool read_cleaned_row(std::string_view record, CleanedRow& row, std::string& why);

// True when each component renders in its F10.6 field (not as asterisks).
bool fits_cleaned_fields(const Velocity& v);

// `out` (93 bytes) gets `record` with its X, Y and Z fields rendered from v.
void write_rotated_row(std::string_view record, const Velocity& v, char* out);

}  // namespace flux_rotate
