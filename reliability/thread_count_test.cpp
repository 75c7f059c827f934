// FLUX_THREADS sets how many threads a run uses and nothing else: both
// programs write the same bytes with one thread as with two.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_harness.h"

using namespace reliability;

namespace {

constexpr int RATE = 64;

TEST(ThreadCount, OneThreadWritesWhatTwoWrite) {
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
        std::vector<std::string> dirs;
        std::vector<Finished> runs;
        for (const char* threads : {"FLUX_THREADS=1", "FLUX_THREADS=2"}) {
            const std::string dir = make_temp_dir();
            write_file(dir + "/ConfigTAVRIN.Dat", p.configuration);
            write_series(dir + "/series.dat", 40 * RATE * 10 + 77, RATE);
            RunOptions o;
            o.environment = {threads};
            runs.push_back(run_program(p.path, dir, o));
            dirs.push_back(dir);
        }
        EXPECT_EQ(runs[0].exit_status, 0) << runs[0].err;
        EXPECT_EQ(runs[0].exit_status, runs[1].exit_status);
        EXPECT_EQ(runs[0].out, runs[1].out);
        EXPECT_EQ(runs[0].err, runs[1].err);
        for (const std::string& name : p.outputs) {
            const std::string one = read_file(dirs[0] + "/" + name);
            EXPECT_FALSE(one.empty()) << name;
            EXPECT_EQ(one, read_file(dirs[1] + "/" + name)) << name;
        }
        for (const std::string& dir : dirs) remove_tree(dir);
    }
}

}  // namespace
