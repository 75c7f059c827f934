// The despiking program's run sequence and its three files.
#pragma once

#include <string>
#include <vector>

#include "run_configuration.h"
#include "sample_series.h"
#include "text_records.h"

namespace flux {

constexpr int RAW_SERIES_UNIT = 8;
constexpr int CLEANED_SERIES_UNIT = 5;
constexpr int WARNING_LOG_UNIT = 99;
inline constexpr const char* WARNING_LOG_NAME = "WARNING_LOG.DAT";

// derive_cleaning (cleaning_settings.h) with its refusals made fatal: a zero
// divisor ends the run with message 164; a rate or window below 1, or one
// that overflows 32 bits, ends it with message 78, before any other file is
// opened.
CleaningSettings derive_cleaning_settings(const ScrubberSettings& settings);

// The count line on the console, then the warning log.
void write_violation_report(OutputFile* log, const std::vector<GapViolation>& violations);

}  // namespace flux
