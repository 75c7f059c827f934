// Threads change no byte: FLUX_THREADS sets how many a run uses, and a
// thread the system will not start only means fewer of them (one at worst);
// both programs write what a run with one thread writes, for every count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_text.h"
#include "fixtures.h"
#include "program_run.h"
#include "run_folder.h"

using namespace reliability;
using namespace test_support;

namespace {

constexpr int RATE = 64;

struct Program {
    std::string path, configuration;
    std::vector<std::string> outputs;
};

std::vector<Program> programs() {
    std::vector<Program> p = {{TAVRIN_PATH, flux_configuration("series.dat", "results.dat", RATE, 10, 5),
                               {"results.dat", "Cospectra.out", "cumflux.out", "cumfluxSHIFT.out"}}};
#ifdef SCRUBBER_PATH
    p.push_back({SCRUBBER_PATH, scrubber_configuration("series.dat", "clean.dat", RATE),
                 {"clean.dat", "WARNING_LOG.DAT"}});
#endif
    return p;
}

// A run over 30 intervals and a part with the given environment; its
// folder is left in `dir` for the caller to read and remove.
ProgramRun run_in_new_folder(const Program& p, const std::vector<std::string>& environment, std::string& dir) {
    dir = make_temp_folder();
    write_file(dir + "/ConfigTAVRIN.Dat", p.configuration);
    write_series(dir + "/series.dat", 30 * RATE * 10 + 77, RATE);
    RunOptions o;
    o.environment = environment;
    return run_program(p.path, dir, o);
}

// What a plain run with one thread leaves: its streams and outputs.
struct Left {
    ProgramRun run;
    std::vector<std::string> outputs;
};

Left run_and_read(const Program& p, const std::vector<std::string>& environment) {
    std::string dir;
    Left left{run_in_new_folder(p, environment, dir), {}};
    for (const std::string& name : p.outputs) left.outputs.push_back(read_file(dir + "/" + name));
    remove_tree(dir);
    return left;
}

// The run under `environment` ends as the one-thread run and writes the same bytes.
void expect_as_alone(const Program& p, const Left& alone, const std::vector<std::string>& environment) {
    const Left f = run_and_read(p, environment);
    EXPECT_EQ(f.run.signal, 0);
    EXPECT_EQ(f.run.status, 0) << f.run.err;
    EXPECT_EQ(f.run.out, alone.run.out);
    EXPECT_EQ(f.run.err, alone.run.err);
    for (std::size_t i = 0; i < p.outputs.size(); ++i) {
        EXPECT_FALSE(f.outputs[i].empty()) << p.outputs[i];
        EXPECT_TRUE(f.outputs[i] == alone.outputs[i]) << p.outputs[i];
    }
}

// More threads than this machine's cores among them.
constexpr int THREAD_COUNTS[] = {2, 3, 5, 8};

TEST(ThreadCount, EveryCountWritesWhatOneThreadWrites) {
    for (const Program& p : programs()) {
        const Left alone = run_and_read(p, {"FLUX_THREADS=1"});
        ASSERT_EQ(alone.run.status, 0) << alone.run.err;
        for (int n : THREAD_COUNTS) {
            SCOPED_TRACE(p.path + ", " + std::to_string(n) + " threads");
            expect_as_alone(p, alone, {"FLUX_THREADS=" + std::to_string(n)});
        }
    }
}

TEST(ThreadRefusal, ProgramsGoOnWithTheThreadsTheyHave) {
    for (const Program& p : programs()) {
        const Left alone = run_and_read(p, {"FLUX_THREADS=1"});
        ASSERT_EQ(alone.run.status, 0) << alone.run.err;
        for (int n : THREAD_COUNTS)
            // No thread at all, then every count short of the one asked for.
            for (int after = 0; after < n - 1; ++after) {
                SCOPED_TRACE(p.path + ", " + std::to_string(n) + " threads asked, refused after " +
                             std::to_string(after));
                expect_as_alone(p, alone,
                                {"FLUX_THREADS=" + std::to_string(n), std::string("LD_PRELOAD=") + THREAD_REFUSAL_SHIM,
                                 "THREAD_REFUSE_AFTER=" + std::to_string(after)});
            }
    }
}

}  // namespace
