// The value records of ConfigTAVRIN.Dat: where each value stands and how it
// is read. One table for every program, tool and test that writes the file;
// the configuration reader's layouts are the authority, and a reader test
// checks this table against them record by record.
// Example: sample_rate_hz is record 33, columns 24 to 31, read as F8.0.
#pragma once

#include <string_view>

namespace flux {

enum class RecordValue { text, integer, real, single };  // single: a real kept in single precision

struct ConfigurationRecord {
    int record;  // counted from 1
    int column;  // first column of the value field, counted from 1
    int width;   // columns of the field
    RecordValue kind;
    const char* name;  // the setting it fills
};

// Records 4 to 26, read by the despiking program.
inline constexpr ConfigurationRecord SCRUBBER_RECORDS[] = {
    {4, 21, 20, RecordValue::text, "input_file_name"},
    {6, 24, 20, RecordValue::integer, "sample_rate_numerator"},
    {7, 24, 20, RecordValue::integer, "sample_rate_divisor"},
    {9, 24, 12, RecordValue::single, "unused_fields[0]"},
    {10, 24, 12, RecordValue::single, "unused_fields[1]"},
    {12, 24, 12, RecordValue::single, "unused_fields[2]"},
    {13, 24, 12, RecordValue::single, "unused_fields[3]"},
    {14, 24, 12, RecordValue::single, "unused_fields[4]"},
    {15, 24, 12, RecordValue::single, "unused_fields[5]"},
    {16, 24, 12, RecordValue::single, "unused_fields[6]"},
    {19, 24, 20, RecordValue::text, "output_file_name"},
    {20, 24, 12, RecordValue::real, "span_start_hours"},
    {21, 24, 12, RecordValue::real, "span_end_hours"},
    {22, 24, 20, RecordValue::integer, "mean_window_seconds"},
    {23, 24, 12, RecordValue::real, "oxygen_sd_factor"},
    {24, 24, 12, RecordValue::real, "acceleration_limit"},
    {25, 24, 20, RecordValue::integer, "iteration_count"},
    {26, 24, 12, RecordValue::real, "max_gap_seconds"},
};

// Records 29 to 39, read by the flux program.
inline constexpr ConfigurationRecord FLUX_RECORDS[] = {
    {29, 24, 20, RecordValue::text, "flux_input_file_name"},
    {32, 24, 20, RecordValue::text, "results_file_name"},
    {33, 24, 8, RecordValue::real, "sample_rate_hz"},
    {34, 24, 8, RecordValue::real, "flux_start_time_hours"},
    {35, 24, 8, RecordValue::real, "flux_end_time_hours"},
    {36, 24, 8, RecordValue::integer, "interval_seconds"},
    {37, 24, 1, RecordValue::integer, "oxygen_select"},
    {38, 24, 1, RecordValue::integer, "vertical_select"},
    {39, 24, 4, RecordValue::integer, "running_window_seconds"},
};

// The last record either program reads.
constexpr int LAST_CONFIGURATION_RECORD = 39;

// The record of a setting by its name; nullptr for a name in neither table.
constexpr const ConfigurationRecord* find_configuration_record(std::string_view name) {
    for (const ConfigurationRecord& r : SCRUBBER_RECORDS)
        if (name == r.name) return &r;
    for (const ConfigurationRecord& r : FLUX_RECORDS)
        if (name == r.name) return &r;
    return nullptr;
}

}  // namespace flux
