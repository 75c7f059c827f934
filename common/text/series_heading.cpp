/*
 * Splits a series heading into column names, and from those names picks and describes the oxygen
 * column that a select value chooses. oxygen_column works on the list that heading_names returns.
 */
#include "series_heading.h"

namespace flux {

namespace {
bool is_heading_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }
}  // namespace

std::vector<std::string> heading_names(std::string_view heading) {
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < heading.size()) {
        // A run of separators yields no empty names, so ",, a;b" gives {"a", "b"} and an
        // all-separator heading gives an empty list.
        if (is_heading_separator(heading[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < heading.size() && !is_heading_separator(heading[j])) ++j;
        names.emplace_back(heading.substr(i, j - i));
        i = j;
    }
    return names;
}

OxygenColumn oxygen_column(int oxygen_select, const std::vector<std::string>& names) {
    OxygenColumn c;
    // The value is a 1-based column number: select 1 gives 6, and any other select, such as 0, 2
    // or -1, gives 7.
    c.value = oxygen_select == 1 ? 6 : 7;
    // With fewer names than the value, for example 6 names and value 7, a placeholder is used
    // instead of indexing past the end.
    c.name = c.value <= static_cast<int>(names.size()) ? names[static_cast<std::size_t>(c.value - 1)]
                                                       : "a column the heading does not name";
    // names[6] is the seventh name, the column for value 7. A heading of exactly 7 names whose
    // seventh is not O21MEAN gets an empty meaning.
    const bool cleaned = names.size() >= 7 && names[6] == "O21MEAN";
    if (cleaned)
        c.meaning = c.value == 6 ? "the second sensor" : "the first sensor's running mean, not a measured value";
    else if (names.size() >= 8)
        c.meaning = c.value == 6 ? "the raw series' second oxygen sensor" : "not an oxygen value";
    return c;
}

}  // namespace flux
