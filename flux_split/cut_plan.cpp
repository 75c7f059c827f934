/*
 * Sizes parts as whole numbers of intervals within a sample limit, and names part files by
 * inserting a three-digit number before the extension.
 */
#include "cut_plan.h"

#include <cstdio>

namespace flux_split {

std::int64_t samples_per_part(std::int64_t limit, std::int64_t samples_per_interval) {
    if (limit <= 0 || samples_per_interval <= 0) return 0;
    // Integer division rounds down to whole intervals: 2500 / 960 = 2, and 2 x 960 = 1920. A limit
    // below one interval gives 0.
    return limit / samples_per_interval * samples_per_interval;
}

std::string part_name(const std::string& series, int part) {
    const std::size_t slash = series.find_last_of("/\\");
    const std::size_t dot = series.find_last_of('.');
    // A leading dot starts a name, not an extension.
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    // A dot in a folder name also doesn't count: "dir.x/series" has its slash at 5 and its dot at
    // 3, so it becomes "dir.x/series_001".
    const bool has_extension = dot != std::string::npos && dot > name_start;
    char number[16];
    std::snprintf(number, sizeof number, "_%03d", part);
    return has_extension ? series.substr(0, dot) + number + series.substr(dot) : series + number;
}

}  // namespace flux_split
