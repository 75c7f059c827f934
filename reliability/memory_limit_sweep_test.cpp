// Both programs under address-space limits (as under `ulimit -v`), in small
// steps from below what their start needs to above what a whole run needs,
// each run over a folder holding an earlier run's outputs. A run ends with
// status 0 or with the memory failure, never by a signal. At the failure,
// every output keeps its earlier bytes or, where the run had opened it,
// holds whole records of what a complete run writes, at least one past its
// heading. At 0 every output is what a complete run writes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "configuration_text.h"
#include "file_text.h"
#include "fixtures.h"
#include "program_run.h"
#include "run_folder.h"

using namespace test_support;

namespace {

constexpr long MB = 1L << 20;
constexpr long STEP = MB / 2;             // some faults show at one limit of this sweep and not at the next
constexpr long SAMPLES = 4000;            // 250 s at 16 Hz: 25 intervals of 10 s
constexpr std::size_t PARALLEL_RUNS = 2;  // the runs are short; two at a time keep both cores busy
// The plain run, and runs with workers whose stacks a limit may refuse.
const char* const THREAD_COUNTS[] = {"1", "2", "4"};

struct Sweep {
    const char* name;  // as the failure line names the program
    std::string path;
    std::vector<std::string> outputs;
    long from, to;  // limits in bytes: the lowest the program runs under lies below its start's need,
                    // the highest above a whole run's
};

void PrintTo(const Sweep& s, std::ostream* os) { *os << s.name; }

std::vector<Sweep> sweeps() {
    std::vector<Sweep> s = {
        {"TAVRIN", TAVRIN_PATH, {"results.dat", "Cospectra.out", "cumflux.out", "cumfluxSHIFT.out"}, 4 * MB, 72 * MB}};
#ifdef SCRUBBER_PATH
    s.push_back({"scrubber", SCRUBBER_PATH, {"clean.dat", "WARNING_LOG.DAT"}, 384 * MB, 512 * MB});
#endif
    return s;
}

std::size_t records_in(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string earlier_text(const std::string& output) { return "an earlier run's " + output + "\r\n"; }

// The system's loader, not the program, failed: the limit is below what
// loading needs (about 7 MB), so the program never ran.
bool refused_by_the_loader(const ProgramRun& r) {
    return r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos;
}

// One deployment for both programs: the flux program reads the raw series
// itself, so that each program's run stands alone.
class Deployment {
public:
    Deployment() {
        reliability::write_series(shared_.path("raw.dat"), SAMPLES, 16);
        const std::string raw = read_file(shared_.path("raw.dat"));
        write_file(shared_.path("heading.dat"), raw.substr(0, raw.find('\n') + 1));
    }
    // A folder with the configuration, the series (`series` of the shared
    // folder, linked) and the outputs of an earlier run when asked.
    void lay_out(const RunFolder& folder, const std::string& series, const std::vector<std::string>& earlier) const {
        folder.write("ConfigTAVRIN.Dat", configuration_text(sound_deployment({{"flux_input_file_name", "raw.dat"}})));
        if (symlink(shared_.path(series).c_str(), folder.path("raw.dat").c_str()) != 0)
            throw std::runtime_error("symlink " + series);
        for (const std::string& name : earlier) folder.write(name, earlier_text(name));
    }

private:
    RunFolder shared_;  // the series, and its heading alone (heading.dat)
};

// What a run without a limit writes into each output, in the sweep's order.
std::vector<std::string> run_unlimited(const Sweep& s, const Deployment& d, const std::string& series) {
    RunFolder folder;
    d.lay_out(folder, series, {});
    const ProgramRun r = run_program(s.path, folder);
    if (r.status != 0)
        throw std::runtime_error(std::string(s.name) + " without a limit ended " + std::to_string(r.status) + ": " +
                                 r.err);
    std::vector<std::string> texts;
    for (const std::string& name : s.outputs) texts.push_back(folder.read(name));
    return texts;
}

// What is wrong with the end of one limited run and its outputs, given what
// a complete run and a run over the series' heading alone write; empty when
// nothing is.
std::string faults_of(const Sweep& s, const RunFolder& folder, const ProgramRun& r,
                      const std::vector<std::string>& complete, const std::vector<std::string>& headings) {
    std::ostringstream faults;
    if (refused_by_the_loader(r)) {
        for (const std::string& name : s.outputs)
            if (folder.read(name) != earlier_text(name)) faults << name << " changed, though the program never ran; ";
        return faults.str();
    }
    if (r.signal != 0) faults << "ended by signal " << r.signal << "; ";
    if (r.status != 0 && r.status != 41) faults << "ended with status " << r.status << ": " << r.err << "; ";
    const std::string failure_line = std::string(s.name) + ": severe (41): insufficient virtual memory\n";
    if (r.status == 41 && r.err != failure_line) faults << "standard error is '" << r.err << "'; ";
    if (r.status == 0 && !r.err.empty()) faults << "standard error is '" << r.err << "'; ";
    for (std::size_t k = 0; k < s.outputs.size(); ++k) {
        const std::string& name = s.outputs[k];
        const std::string text = folder.read(name);
        if (r.status == 0) {
            if (text != complete[k]) faults << name << " is not what a complete run writes; ";
            continue;
        }
        if (r.status != 41 || text == earlier_text(name)) continue;
        if (complete[k].compare(0, text.size(), text) != 0)
            faults << name << " (" << text.size() << " bytes) is not the start of what a complete run writes; ";
        else if (!text.empty() && text.back() != '\n')
            faults << name << " ends inside a record; ";
        else if (records_in(text) <= records_in(headings[k]))
            faults << name << " lost its earlier bytes and holds " << records_in(text) << " records, its heading "
                   << records_in(headings[k]) << "; ";
    }
    return faults.str();
}

class MemoryLimitSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(MemoryLimitSweep, EndsWithZeroOrTheMemoryFailureAndLosesNoOutput) {
    const Sweep s = GetParam();
    const Deployment deployment;
    const std::vector<std::string> complete = run_unlimited(s, deployment, "raw.dat");
    const std::vector<std::string> headings = run_unlimited(s, deployment, "heading.dat");
    for (const char* threads : THREAD_COUNTS) {
        RunOptions options;
        options.environment = {std::string("FLUX_THREADS=") + threads};
        int lowest_status = -1, highest_status = -1;
        for (long first = s.from; first <= s.to; first += static_cast<long>(PARALLEL_RUNS) * STEP) {
            // A few runs at a time, each in its own folder.
            std::vector<RunFolder> folders(PARALLEL_RUNS);
            std::vector<Running> running;
            std::vector<long> limits;
            for (long limit = first; limit <= s.to && limits.size() < PARALLEL_RUNS; limit += STEP) {
                RunFolder& folder = folders[limits.size()];
                deployment.lay_out(folder, "raw.dat", s.outputs);
                options.address_space_limit = limit;
                options.capture_dir = folder.root();
                running.push_back(start_program(s.path, folder.dir(), options));
                limits.push_back(limit);
            }
            for (std::size_t k = 0; k < running.size(); ++k) {
                const ProgramRun r = finish_program(running[k]);
                if (lowest_status == -1 && !refused_by_the_loader(r)) lowest_status = r.status;
                if (limits[k] + STEP > s.to) highest_status = r.status;
                const std::string faults = faults_of(s, folders[k], r, complete, headings);
                EXPECT_EQ(faults, "") << s.name << " at a limit of " << limits[k] / 1024
                                      << " KB, FLUX_THREADS=" << threads << ", status " << r.status;
            }
        }
        EXPECT_EQ(lowest_status, 41) << s.name << " at the lowest limit it ran under, FLUX_THREADS=" << threads
                                     << ": the sweep should start below what the start needs";
        EXPECT_EQ(highest_status, 0) << s.name << " at the sweep's highest limit, FLUX_THREADS=" << threads
                                     << ": the sweep should end above what a whole run needs";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, MemoryLimitSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& i) { return std::string(i.param.name); });

}  // namespace
