// The configuration check: reads ConfigTAVRIN.Dat in the working folder as
// scrubber and TAVRIN will (the same record splitting, field parsers and
// record readers), never ends the process and changes nothing. It returns
// what each program will read, one line per value record for the report, and
// adds a finding for every record a program would refuse, misread or fail on.
// Each finding's where is "ConfigTAVRIN.Dat record N" (or the file alone when
// it cannot be opened). Example, an interval written as "10.0":
//   failure  ConfigTAVRIN.Dat record 36
//            columns 24-31 hold "10.0", not a whole number: TAVRIN ends with
//            "input conversion error, unit 2030" (message 64) ...
#pragma once

#include <string>
#include <vector>

#include "cleaning_settings.h"
#include "findings.h"
#include "interval_settings.h"
#include "run_configuration.h"

namespace flux_check {

// One value record as the report lists it:
//   record 33  sample rate (Hz)     64.0          TAVRIN: 64 samples per second (whole part)
struct RecordLine {
    int record = 0;
    std::string label;    // short meaning: "sample rate (Hz)"
    std::string value;    // as the program reads it; the raw field in quotes when it cannot
    std::string meaning;  // what the program does with it
};

struct CheckedConfiguration {
    flux::ScrubberSettings scrubber;
    bool scrubber_readable = false;     // scrubber reads records 4-26 without ending the run
    flux::CleaningDerivation cleaning;  // scrubber's derived settings or its refusal (when readable)
    flux::FluxSettings flux;
    bool flux_readable = false;         // TAVRIN reads records 29-39 without ending the run
    flux::IntervalDerivation interval;  // TAVRIN's samples per interval or its refusal (when readable)
    // Which value of a sample (counted from 1) TAVRIN takes: oxygen 6 or 7 by
    // record 37, vertical velocity 5 or 4 by record 38; 0 when not readable.
    int oxygen_value = 0;
    int vertical_value = 0;
    std::vector<RecordLine> records;  // every value record, in record order
};

// Checks ConfigTAVRIN.Dat in the working folder: first how each field
// stands and reads, then what each program refuses, then whether the two
// rates agree.
CheckedConfiguration check_configuration(Findings& findings);

// A record line as the report prints it (no line end).
std::string record_line_text(const RecordLine& line);
std::vector<std::string> record_lines_text(const CheckedConfiguration& checked);

}  // namespace flux_check
