// Inputs of the fault cases: configurations for both programs, generated
// series, and the check that a written file ends with a whole record.
#pragma once

#include <string>
#include <vector>

namespace reliability {

// A configuration whose flux records name the series and results files.
std::string flux_configuration(const std::string& series, const std::string& results, int rate_hz,
                               int interval_seconds, int window_seconds);
// A configuration for the despiking program (records 1 to 39).
std::string scrubber_configuration(const std::string& raw, const std::string& cleaned, int rate_hz);
// A heading and n samples of eight values at rate_hz, written to path (the
// raw form of the despiking program; the flux program reads the first seven).
void write_series(const std::string& path, long n, int rate_hz);

// A series of n samples at rate_hz generated once into the build folder's
// cache and shared by later runs; returns its path.
std::string cached_series(long n, int rate_hz);

// Records of a file written by the programs: CR LF ends each; false when the
// text does not end with a complete record.
bool whole_records(const std::string& text, std::vector<std::string>* records = nullptr);

}  // namespace reliability
