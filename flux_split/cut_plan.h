// Where a series is cut: every part holds whole intervals of TAVRIN's
// (samples_per_interval = trunc(record 33) x record 36), as many as fit in
// the limit, so no interval straddles a cut and the cumulative totals of the
// joined series run on as over the whole record.
//   limit 7,000,000, 57,600 a interval  -> 6,969,600 (121 intervals)
//   limit 2,500, 960 an interval         -> 1,920
//   limit 500, 960 an interval           -> 0 (no interval fits: refused)
// And the part names: "raw.dat", part 3 -> "raw_003.dat"; "series", 12 -> "series_012".
#pragma once

#include <cstdint>
#include <string>

namespace flux_split {

constexpr std::int64_t DEFAULT_PART_LIMIT = 7000000;  // scrubber's pause

std::int64_t samples_per_part(std::int64_t limit, std::int64_t samples_per_interval);

std::string part_name(const std::string& series, int part);

// A sample of the raw series is one line of eight values (as the programs'
// free-form reading counts them); other lines would shift the programs'
// samples against the cut.
constexpr int SAMPLE_VALUES = 8;

}  // namespace flux_split
