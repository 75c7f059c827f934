// The two file names of ConfigTAVRIN.Dat that only the despiking program
// reads (records 4 and 19), for the report's check of its own files. Only
// these two text fields are read, so a fault in a record no other program
// reads (a bad integer in record 6) never stops the report:
//   record 6 "Sample rate numerator  abc" -> names read as configured
#pragma once

#include <string>

#include "run_files.h"

namespace flux_report {

struct ScrubberNames {
    std::string raw_series;      // record 4, as configured (blanks kept)
    std::string cleaned_series;  // record 19
};

// Reads them from ConfigTAVRIN.Dat in the working folder. Fatal only as the
// flux records' own read is: no file (29), too few records (24), a failed
// read (39); call it after read_run_configuration.
ScrubberNames read_scrubber_names();

// The same read from an already opened file (for tests).
ScrubberNames read_scrubber_names(flux::InputFile* file);

}  // namespace flux_report
