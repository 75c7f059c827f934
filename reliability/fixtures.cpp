/*
 * Builds the inputs the fault cases run on and checks what the programs wrote. Both configurations
 * come from one list of named values handed to configuration_text. The flux list extends the
 * despiking list, so both programs' configurations share their leading records. write_series makes
 * a deterministic series, and cached_series keeps large ones on disk for reuse. whole_records
 * checks that text ends in CR LF and can split it into records.
 */
#include "fixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "configuration_text.h"
#include "file_text.h"

namespace reliability {

namespace {

// These values are common to both programs, and flux_configuration appends its own values after
// them.
test_support::ConfigurationValues despiking_values(const std::string& raw, const std::string& cleaned, int rate_hz) {
    return {{"input_file_name", raw},        {"sample_rate_numerator", std::to_string(rate_hz)},
            {"sample_rate_divisor", "1"},    {"unused_fields[0]", "0"},
            {"unused_fields[1]", "0"},       {"unused_fields[2]", "0"},
            {"unused_fields[3]", "0"},       {"unused_fields[4]", "0"},
            {"unused_fields[5]", "0"},       {"unused_fields[6]", "0"},
            {"output_file_name", cleaned},   {"span_start_hours", "0.0"},
            {"span_end_hours", "0.0"},       {"mean_window_seconds", "10"},
            {"oxygen_sd_factor", "3"},       {"acceleration_limit", "5.0"},
            {"iteration_count", "1"},        {"max_gap_seconds", "1.0"}};
}

}  // namespace

std::string flux_configuration(const std::string& series, const std::string& results, int rate_hz,
                               int interval_seconds, int window_seconds) {
    // The despiking file names stay fixed here; only the flux values take the caller's series and
    // results names.
    test_support::ConfigurationValues values = despiking_values("raw.dat", "clean.dat", rate_hz);
    values.insert(values.end(), {{"flux_input_file_name", series},
                                 {"results_file_name", results},
                                 {"sample_rate_hz", std::to_string(rate_hz) + ".0"},
                                 {"flux_start_time_hours", "0"},
                                 {"flux_end_time_hours", "0"},
                                 {"interval_seconds", std::to_string(interval_seconds)},
                                 {"oxygen_select", "1"},
                                 {"vertical_select", "0"},
                                 {"running_window_seconds", std::to_string(window_seconds)}});
    return test_support::configuration_text(values, 40);
}

std::string scrubber_configuration(const std::string& raw, const std::string& cleaned, int rate_hz) {
    return test_support::configuration_text(despiking_values(raw, cleaned, rate_hz), 27);
}

void write_series(const std::string& path, long n, int rate_hz) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    // A 1 MB buffer lets millions of short fprintf calls reach the file in large writes.
    std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
    std::fputs("TIME X Y Z O21 O22 O21MEAN O22MEAN\r\n", f);
    // Small deterministic wobbles; integer arithmetic keeps generation fast.
    unsigned state = 12345;
    for (long i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps, so each call from state 12345 yields the same values, and a
        // shorter series is a byte prefix of a longer one.
        state = state * 1103515245u + 12345u;
        const int a = static_cast<int>((state >> 8) % 2000) - 1000;
        const int b = static_cast<int>((state >> 16) % 600) - 300;
        // Time is counted in millionths of an hour from 10 hours. At 64 Hz, sample 64 gives
        // 10000000 + 64000000/230400 = 10000277, printed as "10.000277".
        const long micro_hours = 10000000L + i * 1000000L / (3600L * rate_hz);
        // For a = 537 the second field prints as "0.537".
        std::fprintf(f, "%ld.%06ld %d.%03d 1.5 %d.%02d 0.1 %d.%d 250.0 240.0\r\n", micro_hours / 1000000L,
                     micro_hours % 1000000L, a / 1000, std::abs(a % 1000), b / 100, std::abs(b % 100),
                     200 + (a & 31), std::abs(b) % 10);
    }
    // fclose flushes the last buffered block, so a failed write shows up here.
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
}

std::string cached_series(long n, int rate_hz) {
    // The result is ignored because the folder usually exists already.
    mkdir(LARGE_INPUT_CACHE, 0755);
    const std::string path = std::string(LARGE_INPUT_CACHE) + "/series8_" + std::to_string(n) + "_" +
                             std::to_string(rate_hz) + ".dat";
    struct stat st {};
    // The marker is written only after the rename. A cached file without its marker is therefore
    // generated again.
    if (stat((path + ".done").c_str(), &st) != 0) {
        // Tests run in parallel may both generate it: each writes its own
        // file and renames it into place whole, so no run reads a half file.
        const std::string tmp = path + ".tmp." + std::to_string(getpid());
        write_series(tmp, n, rate_hz);
        if (rename(tmp.c_str(), path.c_str()) != 0) throw std::runtime_error("rename");
        test_support::write_file(path + ".done", "");
    }
    return path;
}

bool whole_records(const std::string& text, std::vector<std::string>* records) {
    // Empty text counts as whole and has no records. Otherwise the text must end in CR LF, which
    // also means find below always succeeds. For example, "a\r\nb\r\n" splits into "a" and "b".
    if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)) return false;
    if (records) {
        records->clear();
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find("\r\n", at);
            records->push_back(text.substr(at, end - at));
            at = end + 2;
        }
    }
    return true;
}

}  // namespace reliability
