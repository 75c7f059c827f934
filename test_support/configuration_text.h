// ConfigTAVRIN.Dat for tests, laid out by the shared record table
// (configuration_records.h). Values are named by their setting; each stands
// at its record's column, exactly as given (blanks, stray points and
// over-long texts included), after a free label. Every other record up to
// record_count is free text.
// Example: configuration_text({{"sample_rate_hz", "8"}, {"interval_seconds", "1"}})
//   gives 39 records; record 33 is "record 33" padded to column 23, then "8".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "configuration_records.h"

namespace test_support {

using ConfigurationValues = std::vector<std::pair<std::string, std::string>>;

std::string configuration_text(const ConfigurationValues& values,
                               int record_count = flux::LAST_CONFIGURATION_RECORD);

// Every setting of a small sound deployment: raw.dat cleaned into clean.dat
// at 16 samples per second, intervals of 10 s, results.dat; `changes`
// replace settings by name (for configuration_text).
ConfigurationValues sound_deployment(const ConfigurationValues& changes = {});

// The table entry of a setting; throws std::invalid_argument for an unknown name.
const flux::ConfigurationRecord& configuration_record(const std::string& name);

}  // namespace test_support
