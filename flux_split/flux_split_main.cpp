// flux_split: cuts a raw series longer than scrubber's 7,000,000 samples
// into parts of whole TAVRIN intervals, each headed by the series' heading
// and copied byte for byte; with --join, puts the cleaned parts back under
// one heading, so that TAVRIN runs once over the whole record.
// Status 0: done; 2: refused or failed (the reason on standard error; a
// refused split writes nothing, a failed join removes its output).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cut_plan.h"
#include "line_stream.h"
#include "platform.h"
#include "interval_settings.h"
#include "run_configuration.h"
#include "run_files.h"
#include "series_reading.h"

namespace {

using namespace flux_split;
namespace platform = flux::platform;

constexpr const char* VERSION = "flux_split 1.0.0";
constexpr const char* USAGE =
    "Usage: flux_split [--samples N] [--interval-samples M] SERIES\n"
    "       flux_split --join OUTPUT PART...\n"
    "       flux_split --help | --version\n"
    "Cuts SERIES into SERIES_001, SERIES_002, ... (before its extension) of at\n"
    "most N samples (7000000), each of whole intervals of M samples (default:\n"
    "trunc(record 33) x record 36 of ConfigTAVRIN.Dat in the working folder),\n"
    "each with the heading; lines are copied byte for byte. --join writes OUTPUT:\n"
    "the first part's heading, then every part's samples in the order given.\n"
    "Existing files are never written over. Exit status: 0 done, 2 refused or\n"
    "failed. See flux_split(1).\n";
constexpr int EXIT_FAILED = 2;

// Writes the reason to standard error with the program prefix and returns the failure status, so
// callers can return it directly.
int refuse(const std::string& why) {
    const std::string line = "flux_split: " + why + "\n";
    std::fputs(line.c_str(), stderr);
    return EXIT_FAILED;
}

// A whole number from 1, or -1.
long long count_of(const std::string& text) {
    // Inputs longer than 15 digits are rejected, so n * 10 cannot overflow long long. Empty text,
    // zero, signs and any other character give -1.
    if (text.empty() || text.size() > 15) return -1;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n > 0 ? n : -1;
}

std::string_view without_line_end(std::string_view line) {
    // Strips a trailing LF and then a CR, so LF and CRLF lines count and compare alike.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool write_all(platform::FileHandle file, const std::string& text) {
    // A short write counts as a failure.
    return platform::write_file(file, text.data(), text.size()) == text.size();
}

std::string system_reason(const std::string& name, int system_error) {
    return flux::full_path(name) + ": " + platform::system_error_text(system_error);
}

// The samples the series holds, every line after the heading checked to be
// one sample; "" or why not.
std::string count_samples(const std::string& series, std::int64_t& samples) {
    // Reads the series once only to count and check it. split opens it again to copy.
    const platform::Opened in = platform::open_for_reading(series);
    if (in.file == platform::NO_FILE) return system_reason(series, in.system_error);
    LineStream lines(in.file);
    std::string line;
    std::int64_t number = 0;
    samples = 0;
    std::string why;
    while (why.empty() && lines.next(line)) {
        if (++number == 1) {
            // A heading without a line end means the file ends with it, so there are no samples.
            if (line.back() != '\n') why = series + " holds a heading and nothing else";
            continue;
        }
        const int values = flux_check::count_free_values(without_line_end(line));
        // Counting stops at the first line that is not exactly one sample, and the reason names
        // that line.
        if (values != SAMPLE_VALUES)
            why = series + " line " + std::to_string(number) + " holds " + std::to_string(values) +
                  " values, not one sample of " + std::to_string(SAMPLE_VALUES) +
                  ": the programs would read the samples across lines, and a cut by lines would not fall "
                  "between intervals (flux_check names such lines)";
        else
            ++samples;
    }
    // number 0 means not even a heading was read. A read error is reported only when no line fault
    // was found first.
    if (why.empty() && lines.failed()) why = system_reason(series, platform::last_system_error());
    if (why.empty() && number == 0) why = series + " is empty";
    platform::close_file(in.file);
    return why;
}

int split(const std::string& series, std::int64_t limit, std::int64_t interval_samples) {
    const std::int64_t part_size = samples_per_part(limit, interval_samples);
    if (part_size == 0)
        return refuse("an interval of " + std::to_string(interval_samples) + " samples does not fit in parts of " +
                      std::to_string(limit) + "; nothing written");
    std::int64_t samples = 0;
    if (const std::string why = count_samples(series, samples); !why.empty()) return refuse(why + "; nothing written");
    // Ceiling division: with part_size 6,969,600, 10,000,000 samples make 2 parts. A heading-only
    // series still makes one part holding the heading.
    const int parts = static_cast<int>(samples == 0 ? 1 : (samples + part_size - 1) / part_size);
    // Every part name is checked before any file is created, so a refusal here leaves nothing
    // written.
    for (int k = 1; k <= parts; ++k)
        if (platform::name_identity(part_name(series, k)).kind != platform::NameIdentity::Kind::absent)
            return refuse(part_name(series, k) + " is there already (or cannot be made); nothing written");

    const platform::Opened in = platform::open_for_reading(series);
    if (in.file == platform::NO_FILE) return refuse(system_reason(series, in.system_error));
    LineStream lines(in.file);
    std::string heading, line;
    // The heading keeps its line end and is written at the top of every part.
    lines.next(heading);
    for (int k = 1; k <= parts; ++k) {
        const std::string name = part_name(series, k);
        const platform::Opened out = platform::create_new_file(name);
        if (out.file == platform::NO_FILE) return refuse(system_reason(name, out.system_error));
        bool written = write_all(out.file, heading);
        std::int64_t n = 0;
        // Copies up to part_size lines with their own line ends, so the parts match the series
        // byte for byte.
        while (written && n < part_size && lines.next(line)) {
            written = write_all(out.file, line);
            ++n;
        }
        // The close runs even when writing failed. A failure here leaves earlier parts in place.
        if (!platform::close_file(out.file) || !written) return refuse(system_reason(name, platform::last_system_error()));
        // Samples are numbered from 1 across parts: with part_size 1,920, part 2 starts at 1,921.
        // The interval count rounds up, so a short final interval is counted.
        const std::int64_t first = (k - 1) * part_size + 1;
        std::printf("%s: samples %lld to %lld (%lld intervals of %lld)\n", name.c_str(),
                    static_cast<long long>(first), static_cast<long long>(first + n - 1),
                    static_cast<long long>((n + interval_samples - 1) / interval_samples),
                    static_cast<long long>(interval_samples));
    }
    platform::close_file(in.file);
    // A read error found after copying is still reported, though the parts are already written.
    return lines.failed() ? refuse(system_reason(series, platform::last_system_error())) : 0;
}

// Appends a part's samples to `out`; "" or why not.
std::string append_part(platform::FileHandle out, const std::string& part, bool first, std::string& heading,
                        bool& last_ended) {
    const platform::Opened in = platform::open_for_reading(part);
    if (in.file == platform::NO_FILE) return system_reason(part, in.system_error);
    LineStream lines(in.file);
    std::string line, why;
    // Every part must start with a heading that ends in a line end. Later headings are compared
    // without line ends, so LF and CRLF parts can join.
    if (!lines.next(line) || line.back() != '\n') why = part + " holds no heading line";
    else if (first) heading = line;
    else if (without_line_end(line) != without_line_end(heading))
        why = part + " has another heading than the first part: a part of another series?";
    // Only the first part's heading reaches the output, once.
    if (first && why.empty() && !write_all(out, heading)) why = "the output: " + platform::system_error_text(platform::last_system_error());
    // last_ended carries across parts. If the previous part's last line had no line end, appending
    // would fuse two lines, so the join stops. A heading-only part leaves the value unchanged.
    if (why.empty() && !last_ended) why = "the part before " + part + " ends without a line end";
    while (why.empty() && lines.next(line)) {
        last_ended = line.back() == '\n';
        if (!write_all(out, line)) why = "the output: " + platform::system_error_text(platform::last_system_error());
    }
    if (why.empty() && lines.failed()) why = system_reason(part, platform::last_system_error());
    platform::close_file(in.file);
    return why;
}

int join(const std::string& output, const std::vector<std::string>& parts) {
    const platform::Opened out = platform::create_new_file(output);
    if (out.file == platform::NO_FILE)
        return refuse(system_reason(output, out.system_error) + " (it is never written over)");
    std::string heading, why;
    bool last_ended = true;
    // Stops at the first part that fails, keeping its reason in why.
    for (std::size_t k = 0; k < parts.size() && why.empty(); ++k)
        why = append_part(out.file, parts[k], k == 0, heading, last_ended);
    // A close failure is reported only when no earlier reason is held.
    if (!platform::close_file(out.file) && why.empty()) why = system_reason(output, platform::last_system_error());
    if (!why.empty()) {
        // Removes the output that this run created, so a failed join leaves no partial file.
        platform::remove_file(output);
        return refuse(why + "; " + output + " removed");
    }
    std::printf("%s: %zu parts joined\n", output.c_str(), parts.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // --help and --version are recognised only as the first argument, before start_program runs.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (!args.empty() && args[0] == "--version") {
        std::printf("%s\n", VERSION);
        return 0;
    }
    flux::start_program("flux_split");
    if (!args.empty() && args[0] == "--join") {
        if (args.size() < 3) return refuse("--join needs the output and at least one part; see flux_split --help");
        return join(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    long long limit = DEFAULT_PART_LIMIT, interval = 0;
    std::string series;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        // A flag given as the last argument falls to the next branch and is refused as unexpected,
        // since it starts with '-'.
        if ((a == "--samples" || a == "--interval-samples") && k + 1 < args.size()) {
            const long long n = count_of(args[++k]);
            if (n < 0) return refuse(a + " takes a whole number from 1, not \"" + args[k] + "\"");
            (a == "--samples" ? limit : interval) = n;
        } else if (a.empty() || a[0] == '-' || !series.empty()) {
            return refuse("unexpected argument \"" + a + "\"; see flux_split --help");
        } else {
            series = a;
        }
    }
    if (series.empty()) return refuse("no series given; see flux_split --help");
    // interval stays 0 only when --interval-samples was not given, because count_of never returns
    // 0.
    if (interval == 0) {
        // TAVRIN's own reading of its records: a fault there ends the run as TAVRIN's would.
        flux::FluxSettings settings;
        flux::read_run_configuration(settings);
        // TAVRIN's own intervals, or its own refusal of them.
        const flux::IntervalDerivation d = flux::derive_interval(settings);
        if (d.refusal != flux::IntervalDerivation::Refusal::none)
            return refuse("ConfigTAVRIN.Dat: " + d.reason + " (records 33 and 36); give --interval-samples");
        interval = d.samples;
    }
    return split(series, limit, interval);
}
