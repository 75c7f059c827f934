// Checks of the two series files as the programs will read them
// (series_reading.h): the raw series scrubber reads (record 4) and the series
// TAVRIN reads (record 29). Each finding stands at "<name> line N" (the
// heading is line 1), at "<name>" for the file as a whole, or at the record
// of ConfigTAVRIN.Dat it concerns. Nothing is written.
// Example: raw.dat whose line 9001 holds "NaN" ->
//   warning "raw.dat line 9001": "NaN" is not a number: scrubber stops reading
//   here after 8999 samples ...
#pragma once

#include "findings.h"
#include "run_configuration.h"
#include "team.h"

namespace flux_check {

// The raw series of record 4, read 8 values a sample. With the flux settings,
// also its rate against record 33 and, when TAVRIN reads the cleaned series
// (record 29 names record 19's file), the intervals that series will give.
void check_raw_series(const flux::ScrubberSettings& scrubber, const flux::FluxSettings* flux, Findings& findings,
                      flux::Team& team);

// The series of record 29, read 7 values a sample, and which of its columns
// records 37 and 38 select. With the despiking settings: a file that scrubber
// writes (record 19's) may be absent (a note), and what it holds now is only
// noted, since scrubber writes it anew; a file that is the raw series has its
// columns named as the raw series holds them.
void check_flux_series(const flux::FluxSettings& flux, const flux::ScrubberSettings* scrubber, Findings& findings,
                       flux::Team& team);

}  // namespace flux_check
