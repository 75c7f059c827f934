// flux_check: run in a deployment folder before scrubber and TAVRIN, it reads
// ConfigTAVRIN.Dat and the series it names as the two programs will, prints
// what they will do with them, and changes nothing. Status 0: nothing to warn
// about; 1: warnings; 2: a run would fail or produce nothing.
#include <cstdio>
#include <string>
#include <string_view>

#include "configuration_check.h"
#include "findings.h"
#include "report_text.h"
#include "run_files.h"
#include "series_check.h"
#include "thread_budget.h"

namespace {

constexpr const char* VERSION = "flux_check 1.0.0";
constexpr const char* USAGE =
    "Usage: flux_check [--help | --version]\n"
    "Run in the folder of a deployment: reads ConfigTAVRIN.Dat and the series it\n"
    "names exactly as scrubber and TAVRIN will, says what they will do with them,\n"
    "record by record and line by line, and changes nothing.\n"
    "Exit status: 0 nothing to warn about, 1 warnings, 2 a run would fail or\n"
    "produce nothing (or an unknown argument). See flux_check(1).\n";
constexpr int EXIT_FAILURES = 2;

// --help and --version answer on standard output; anything else is refused.
int answer_arguments(std::string_view argument) {
    if (argument == "--help" || argument == "-h") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argument == "--version") {
        std::printf("%s\n", VERSION);
        return 0;
    }
    std::fprintf(stderr, "flux_check: unknown argument \"%.*s\"; see flux_check --help\n",
                 static_cast<int>(argument.size()), argument.data());
    return EXIT_FAILURES;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace flux_check;
    if (argc > 2) return answer_arguments(argv[2]);
    if (argc == 2) return answer_arguments(argv[1]);
    flux::start_program("flux_check");

    flux::Team team(static_cast<int>(flux::thread_budget()));
    Findings findings;
    const CheckedConfiguration configuration = check_configuration(findings);
    if (configuration.scrubber_readable)
        check_raw_series(configuration.scrubber, configuration.flux_readable ? &configuration.flux : nullptr,
                         findings, team);
    if (configuration.flux_readable)
        check_flux_series(configuration.flux, configuration.scrubber_readable ? &configuration.scrubber : nullptr,
                          findings, team);

    const std::string report = render_report(record_lines_text(configuration), findings);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return std::fflush(stdout) == 0 ? findings.status() : EXIT_FAILURES;
}
