// Threads change no byte: FLUX_THREADS sets how many a run uses, and a
// thread the system will not start only means fewer of them (one at worst);
// both programs write what an undisturbed run with two threads writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_harness.h"

using namespace reliability;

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
Finished run_in_new_folder(const Program& p, const std::vector<std::string>& environment, std::string& dir) {
    dir = make_temp_dir();
    write_file(dir + "/ConfigTAVRIN.Dat", p.configuration);
    write_series(dir + "/series.dat", 30 * RATE * 10 + 77, RATE);
    RunOptions o;
    o.environment = environment;
    return run_program(p.path, dir, o);
}

// The run under `environment` ends as the plain two-thread run and writes
// the same bytes.
void expect_as_with_two_threads(const Program& p, const std::vector<std::string>& environment) {
    std::string plain_dir, dir;
    const Finished plain = run_in_new_folder(p, {"FLUX_THREADS=2"}, plain_dir);
    const Finished f = run_in_new_folder(p, environment, dir);
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    EXPECT_EQ(f.signal, 0);
    EXPECT_EQ(f.exit_status, 0) << f.err;
    EXPECT_EQ(f.out, plain.out);
    EXPECT_EQ(f.err, plain.err);
    for (const std::string& name : p.outputs) {
        const std::string text = read_file(dir + "/" + name);
        EXPECT_FALSE(text.empty()) << name;
        EXPECT_EQ(text, read_file(plain_dir + "/" + name)) << name;
    }
    remove_tree(dir);
    remove_tree(plain_dir);
}

TEST(ThreadCount, OneThreadWritesWhatTwoWrite) {
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.path);
        expect_as_with_two_threads(p, {"FLUX_THREADS=1"});
    }
}

TEST(ThreadRefusal, ProgramsGoOnWithTheThreadsTheyHave) {
    for (const Program& p : programs())
        // No thread at all, then one, two and three before the refusals.
        for (const char* after : {"0", "1", "2", "3"}) {
            SCOPED_TRACE(p.path + ", threads refused after " + after);
            expect_as_with_two_threads(p, {"FLUX_THREADS=2", std::string("LD_PRELOAD=") + THREAD_REFUSAL_SHIM,
                                           std::string("THREAD_REFUSE_AFTER=") + after});
        }
}

}  // namespace
