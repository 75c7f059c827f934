/*
 * Builds test copies of the configuration file from named settings, using the shared record table
 * to place each value. configuration_record looks a name up and throws on a miss. sound_deployment
 * starts from a full default set and applies changes by name. configuration_text turns a set of
 * named values into one line per record, filling the records that have no value with free text.
 */
#include "configuration_text.h"

#include <map>
#include <stdexcept>

namespace test_support {

const flux::ConfigurationRecord& configuration_record(const std::string& name) {
    const flux::ConfigurationRecord* r = flux::find_configuration_record(name);
    // The message carries the name, so a misspelt setting in a test shows which one.
    if (r == nullptr) throw std::invalid_argument("no configuration record holds " + name);
    return *r;
}

ConfigurationValues sound_deployment(const ConfigurationValues& changes) {
    // clang-format off
    ConfigurationValues v = {
        {"input_file_name", "raw.dat"},          {"sample_rate_numerator", "16"},
        {"sample_rate_divisor", "1"},            {"output_file_name", "clean.dat"},
        {"span_start_hours", "0.0"},             {"span_end_hours", "100000.0"},
        {"mean_window_seconds", "2"},            {"oxygen_sd_factor", "5.0"},
        {"acceleration_limit", "2.56"},          {"iteration_count", "3"},
        {"max_gap_seconds", "1.0"},              {"flux_input_file_name", "clean.dat"},
        {"results_file_name", "results.dat"},    {"sample_rate_hz", "16"},
        {"flux_start_time_hours", "0"},          {"flux_end_time_hours", "0"},
        {"interval_seconds", "10"},              {"oxygen_select", "1"},
        {"vertical_select", "0"},                {"running_window_seconds", "2"}};
    // clang-format on
    for (const auto& [name, value] : changes) {
        // Only the table lookup matters here; its result is dropped, so a change to an unknown
        // setting fails before anything is replaced.
        configuration_record(name);  // an unknown name throws
        // Every entry with this name takes the value; a name in the table but absent from the
        // defaults is silently not added.
        for (auto& entry : v)
            if (entry.first == name) entry.second = value;
    }
    return v;
}

std::string configuration_text(const ConfigurationValues& values, int record_count) {
    // Keyed by record number, so the output comes out in record order whatever the order of
    // values; a second value for the same record replaces the first.
    std::map<int, std::string> lines;
    for (const auto& [name, value] : values) {
        const flux::ConfigurationRecord& r = configuration_record(name);
        std::string line = "record " + std::to_string(r.record);
        // The label is padded, or cut, to column - 1 characters, so the value starts exactly at
        // the record's column; with column 5, "record 7" becomes "reco".
        line.resize(static_cast<std::size_t>(r.column - 1), ' ');
        lines[r.record] = line + value;
    }
    std::string text;
    for (int k = 1; k <= record_count; ++k) {
        const auto it = lines.find(k);
        // Records 1 to record_count with no value get a placeholder; records above record_count
        // are dropped. Lines end in CR LF.
        text += (it != lines.end() ? it->second : "free text " + std::to_string(k)) + "\r\n";
    }
    return text;
}

}  // namespace test_support
