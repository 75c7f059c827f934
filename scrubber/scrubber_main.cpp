#include "scrubber_main.h"

#include <algorithm>
#include <cstring>

#include "cleaned_series.h"
#include "cleaning_settings.h"
#include "file_aliases.h"
#include "memory_warmer.h"
#include "missing_runs.h"
#include "raw_series.h"
#include "spike_replacement.h"
#include "thread_budget.h"

namespace flux {

namespace {

constexpr char HEADING[] =
    " TIME(HOURS)    X(CM/S)    Y(CM/S)    Z(CM/S)     O21(uM)     O22(uM)     O21MEAN     O22MEAN";

}  // namespace

CleaningSettings derive_cleaning_settings(const ScrubberSettings& in) {
    CleaningDerivation d = derive_cleaning(in);
    if (d.refusal == CleaningDerivation::Refusal::integer_divide) fail_integer_divide();
    if (d.refusal != CleaningDerivation::Refusal::none) reject_configuration(d.reason);
    return d.settings;
}

void write_violation_report(OutputFile* log, const std::vector<GapViolation>& violations) {
    static const Layout row = parse_layout("1X,F12.5,4X,F6.1");
    const auto count = static_cast<std::int32_t>(violations.size());
    const std::vector<FreeItem> count_line = {free_integer(count),
                                              free_text(" INTERPOLATION VIOLATIONS WRITTEN TO WARNING_LOG.DAT")};
    write_free(console(), count_line);
    write_free(log, count_line);
    write_free(log, {free_text("STARTTIME(HR) LENGTH(S)")});
    for (const GapViolation& v : violations) {
        const FieldValue values[2] = {real_value(v.start_time_hours), real_value(v.length_seconds)};
        write_fields(log, row, values, 2);
    }
}

}  // namespace flux

int main() {
    using namespace flux;
    start_program("scrubber");

    ScrubberSettings settings;
    read_run_configuration(settings);
    // Checked before any other file is opened, so a bad configuration never
    // clobbers an earlier cleaned file.
    const CleaningSettings cleaning = derive_cleaning_settings(settings);
    const std::vector<RunFile> run_files = {{"configuration", CONFIGURATION_FILE_NAME, false},
                                            {"warning log", WARNING_LOG_NAME, true},
                                            {"raw series (record 4)", settings.input_file_name, false},
                                            {"cleaned series (record 19)", settings.output_file_name, true}};
    const std::vector<FileIdentity> named = refuse_clashing_files(run_files);

    // Both cores where there are two: the bytes written are the same.
    const int threads = thread_budget() > 1 ? 2 : 1;
    // Reserved before any output is opened: memory that cannot be had leaves every file as it was.
    ReservedSeries reserved(MAX_SAMPLES);
    SampleSeries& series = reserved.series;

    InputFile* raw = open_existing(settings.input_file_name, RAW_SERIES_UNIT);
    OutputFile* cleaned = open_for_writing(settings.output_file_name, CLEANED_SERIES_UNIT);
    OutputFile* log = open_for_writing(WARNING_LOG_NAME, WARNING_LOG_UNIT);
    refuse_clashing_opened_files(run_files, named,
                                 {{}, opened_run_file(log), opened_run_file(raw), opened_run_file(cleaned)});
    OutputFile* screen = console();

    skip_record(raw);
    {
        char* r = record_space(cleaned, sizeof HEADING - 1);
        std::memcpy(r, HEADING, sizeof HEADING - 1);
        end_record(cleaned, r + sizeof HEADING - 1);
    }

    {
        // The system's zeroing of the columns' fresh pages runs on the second
        // core, just ahead of the reading, which parses on both.
        MemoryWarmer warmer({series.time, series.x, series.y, series.z, series.o21, series.o22, series.o21_mean,
                             series.o22_mean},
                            sizeof(double), static_cast<std::int64_t>(MAX_SAMPLES) + 3, threads);
        read_raw_series_by_blocks(raw, series, MAX_SAMPLES, threads, &warmer);
    }

    std::vector<GapViolation> violations;
    const SpanSums sums = fill_missing_runs(series, cleaning, violations);
    const OxygenStatistics stats = compute_oxygen_statistics(series, cleaning, sums);
    compute_running_means(series, cleaning);
    remove_spikes(series, cleaning, stats, screen, threads);

    write_cleaned_series_by_blocks(cleaned, series, threads);
    write_violation_report(log, violations);

    close_run_files();
    return 0;
}
