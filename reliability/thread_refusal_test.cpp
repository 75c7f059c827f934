// A thread the system cannot start is not a failure: both programs go on
// with the threads they have, one at worst, and write every byte an
// undisturbed run writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_harness.h"

using namespace reliability;

namespace {

constexpr int RATE = 64;

TEST(ThreadRefusal, ProgramsGoOnWithTheThreadsTheyHave) {
    struct Program {
        std::string path, configuration;
        std::vector<std::string> outputs;
    };
    std::vector<Program> programs = {{TAVRIN_PATH, flux_configuration("series.dat", "results.dat", RATE, 10, 5),
                                      {"results.dat", "Cospectra.out", "cumflux.out", "cumfluxSHIFT.out"}}};
#ifdef SCRUBBER_PATH
    programs.push_back({SCRUBBER_PATH, scrubber_configuration("series.dat", "clean.dat", RATE),
                        {"clean.dat", "WARNING_LOG.DAT"}});
#endif
    for (const Program& p : programs) {
        SCOPED_TRACE(p.path);
        auto run = [&](const std::vector<std::string>& environment, std::string& dir) {
            dir = make_temp_dir();
            write_file(dir + "/ConfigTAVRIN.Dat", p.configuration);
            write_series(dir + "/series.dat", 30 * RATE * 10 + 77, RATE);
            RunOptions o;
            o.environment = environment;
            o.environment.push_back("FLUX_THREADS=2");
            return run_program(p.path, dir, o);
        };
        std::string plain_dir;
        const Finished plain = run({}, plain_dir);
        ASSERT_EQ(plain.exit_status, 0) << plain.err;
        // No thread at all, then one, two and three before the refusals.
        for (const char* after : {"0", "1", "2", "3"}) {
            SCOPED_TRACE(std::string("threads refused after ") + after);
            std::string dir;
            const Finished f = run({std::string("LD_PRELOAD=") + THREAD_REFUSAL_SHIM,
                                    std::string("THREAD_REFUSE_AFTER=") + after},
                                   dir);
            EXPECT_EQ(f.signal, 0);
            EXPECT_EQ(f.exit_status, 0) << f.err;
            EXPECT_EQ(f.out, plain.out);
            EXPECT_EQ(f.err, plain.err);
            for (const std::string& name : p.outputs)
                EXPECT_EQ(read_file(dir + "/" + name), read_file(plain_dir + "/" + name)) << name;
            remove_tree(dir);
        }
        remove_tree(plain_dir);
    }
}

}  // namespace
