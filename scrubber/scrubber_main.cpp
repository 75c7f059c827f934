/*
 * Runs the despiking program from start to end. It reads and checks the configuration, refuses
 * clashing file names, and makes every reservation before the raw, cleaned and warning-log files
 * are opened. The samples are read into one shared series. fill_missing_runs fills that series and
 * gathers gap violations and span sums; the statistics come from those sums, and remove_spikes
 * takes the statistics after the running means are computed. The cleaned file is written from the
 * series afterwards, and the gathered violations are reported last.
 */
#include "scrubber_main.h"

#include <algorithm>

#include "cleaned_series.h"
#include "cleaning_settings.h"
#include "file_aliases.h"
#include "missing_runs.h"
#include "raw_series.h"
#include "spike_replacement.h"
#include "thread_budget.h"

namespace flux {

namespace {

// Room for the long gaps of an ordinary record, taken with the other reservations.
constexpr std::size_t EXPECTED_VIOLATIONS = 4096;

}  // namespace

CleaningSettings derive_cleaning_settings(const ScrubberSettings& in) {
    CleaningDerivation d = derive_cleaning(in);
    // A zero divisor has its own failure path; every other refusal goes to reject_configuration
    // with its reason text.
    if (d.refusal == CleaningDerivation::Refusal::integer_divide) fail_integer_divide();
    if (d.refusal != CleaningDerivation::Refusal::none) reject_configuration(d.reason);
    return d.settings;
}

void write_violation_report(OutputFile* log, const std::vector<GapViolation>& violations) {
    // Static, so the layout is parsed only once: one blank, the start time as F12.5, four blanks,
    // then the length as F6.1.
    static const Layout row = parse_layout("1X,F12.5,4X,F6.1");
    const auto count = static_cast<std::int32_t>(violations.size());
    // The same count line goes to both the console and the log, so both show the same total.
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
    // The identities found here are kept to be compared again once the files are open.
    const std::vector<platform::NameIdentity> named = refuse_clashing_files(run_files);

    // Made before any output is opened, like every reservation: memory or
    // threads that cannot be had leave every file as it was.
    Team team(static_cast<int>(thread_budget()));
    // Room for MAX_SAMPLES is taken up front; its pages use memory only once written.
    ReservedSeries reserved(MAX_SAMPLES);
    SampleSeries& series = reserved.series;
    OrderedBlocks rendering(team, CLEANED_BLOCK_BYTES);
    std::vector<GapViolation> violations;
    violations.reserve(EXPECTED_VIOLATIONS);
    OutputFile* screen = console();

    InputFile* raw = open_existing(settings.input_file_name, RAW_SERIES_UNIT);
    // Made after the raw file opens but before either output, as the reader's constructor
    // requires.
    RawSeriesReader raw_reader(team, raw, series);
    OutputFile* cleaned = open_for_writing(settings.output_file_name, CLEANED_SERIES_UNIT);
    OutputFile* log = open_for_writing(WARNING_LOG_NAME, WARNING_LOG_UNIT);
    // These entries line up with run_files; the configuration, not held open here, gets an empty
    // entry.
    refuse_clashing_opened_files(run_files, named,
                                 {{}, opened_run_file(log), opened_run_file(raw), opened_run_file(cleaned)});

    // The raw file's heading record is passed over so that reading starts at the first sample.
    skip_record(raw);
    write_cleaned_heading(cleaned);
    raw_reader.read(MAX_SAMPLES);

    const SpanSums sums = fill_missing_runs(series, cleaning, violations);
    const OxygenStatistics stats = compute_oxygen_statistics(series, cleaning, sums);
    compute_running_means(series, cleaning);
    remove_spikes(series, cleaning, stats, screen, team);

    // The same bytes as the plain record loop, rendered by blocks on the team.
    write_cleaned_series_by_blocks(cleaned, series, rendering);
    write_violation_report(log, violations);

    close_run_files();
    return 0;
}
