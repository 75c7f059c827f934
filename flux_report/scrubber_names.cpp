/*
 * Reads only the raw and cleaned series names from the configuration file. The read layout is
 * built from the shared configuration record table, so each name is taken where that table places
 * it and every other field is passed over unparsed.
 */
#include "scrubber_names.h"

#include "configuration_records.h"
#include "field_layout.h"
#include "run_configuration.h"

namespace flux_report {

namespace {

// "3/,20X,A20,15/,23X,A20": the two fields where the shared record table
// puts them, every other field of the records passed over unread.
std::string names_layout(const flux::ConfigurationRecord& first, const flux::ConfigurationRecord& second) {
    // Each piece moves down records_down records, skips column − 1 characters and reads text of
    // the field's width. For example, record 4, column 21 and width 20 give "3/,20X,A20".
    auto field = [](int records_down, const flux::ConfigurationRecord& r) {
        return std::to_string(records_down) + "/," + std::to_string(r.column - 1) + "X,A" + std::to_string(r.width);
    };
    // The second field's record move is counted from the first field's record, which is why the
    // static_assert requires the first record to come before the second.
    return field(first.record - 1, first) + "," + field(second.record - first.record, second);
}

}  // namespace

ScrubberNames read_scrubber_names(flux::InputFile* file) {
    const flux::ConfigurationRecord& raw = *flux::find_configuration_record("input_file_name");
    const flux::ConfigurationRecord& cleaned = *flux::find_configuration_record("output_file_name");
    static_assert(flux::find_configuration_record("input_file_name")->record <
                  flux::find_configuration_record("output_file_name")->record);
    // The layout is parsed once and kept for the life of the process.
    static const flux::Layout layout = flux::parse_layout(names_layout(raw, cleaned));
    ScrubberNames names;
    flux::read_fields(file, layout,
                      {flux::text_target(names.raw_series, raw.width),
                       flux::text_target(names.cleaned_series, cleaned.width)});
    return names;
}

ScrubberNames read_scrubber_names() {
    return read_scrubber_names(flux::open_existing(flux::CONFIGURATION_FILE_NAME, flux::CONFIGURATION_UNIT));
}

}  // namespace flux_report
