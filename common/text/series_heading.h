// The names a series' heading gives its columns, and which oxygen sensor
// record 37 selects from them, for every program that names a column.
//   " TIME(HOURS)    X(CM/S) ... O21MEAN     O22MEAN" -> {"TIME(HOURS)", "X(CM/S)", ..., "O22MEAN"}
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace flux {

// The heading's words, split at blanks, tabs, commas and semicolons.
std::vector<std::string> heading_names(std::string_view heading);

// The oxygen column record 37 selects (1: value 6, else value 7).
struct OxygenColumn {
    int value;            // 6 or 7
    std::string name;     // as the heading names it
    std::string meaning;  // "the second sensor", ...; empty when the heading is not one we know
};

// With a cleaned series' heading (value 7 named O21MEAN): value 6 is the
// second sensor (O22) and value 7 the first sensor's running mean; with a raw
// series' heading (8 names, value 7 not a mean), value 6 is the second sensor
// and value 7 is not oxygen.
OxygenColumn oxygen_column(int oxygen_select, const std::vector<std::string>& names);

}  // namespace flux
