// A series that another program changes while a run reads it: cut short, the
// run ends as at the end of its input, with every completed record whole; made
// longer, the run reads what is there when it gets to it. Each changed run is
// compared, file by file, with an undisturbed run over the series as the
// changed run found it.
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
constexpr long SAMPLES = 200000;  // about 12 MB: the change comes in the middle of the reading

struct Program {
    const char* name;
    std::string path;
    std::vector<std::string> outputs;
};

std::vector<Program> programs() {
    std::vector<Program> p = {{"TAVRIN", TAVRIN_PATH, {"results.dat", "Cospectra.out", "cumflux.out", "cumfluxSHIFT.out"}}};
#ifdef SCRUBBER_PATH
    p.push_back({"scrubber", SCRUBBER_PATH, {"clean.dat", "WARNING_LOG.DAT"}});
#endif
    return p;
}

// A run folder holding the configuration and the given series.
std::string folder_with(const Program& p, const std::string& series) {
    const std::string dir = make_temp_folder();
    write_file(dir + "/ConfigTAVRIN.Dat", std::string(p.name) == "TAVRIN"
                                              ? flux_configuration("series.dat", "results.dat", RATE, 10, 5)
                                              : scrubber_configuration("series.dat", "clean.dat", RATE));
    write_file(dir + "/series.dat", series);
    return dir;
}

// Runs the program over `series` changed as `change` says (shim settings),
// then over the series as the change left it, and expects both runs to agree;
// returns the series as the change left it.
std::string expect_same_as_undisturbed(const Program& p, const std::string& series,
                                       const std::vector<std::string>& change) {
    const std::string changed = folder_with(p, series);
    RunOptions o;
    o.environment = {std::string("LD_PRELOAD=") + SERIES_CHANGE_SHIM, "SERIES_CHANGE_NAME=/series.dat",
                     "SERIES_CHANGE_REPORT=" + changed + "/.size"};
    o.environment.insert(o.environment.end(), change.begin(), change.end());
    const ProgramRun f = run_program(p.path, changed, o);
    EXPECT_FALSE(read_file(changed + "/.size").empty()) << "the series was never changed";
    const std::string as_found = read_file(changed + "/series.dat");

    const std::string plain = folder_with(p, as_found);
    const ProgramRun g = run_program(p.path, plain);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.status, g.status);
    EXPECT_EQ(f.out, g.out);
    EXPECT_EQ(f.err, g.err);
    for (const std::string& name : p.outputs) {
        const std::string text = read_file(changed + "/" + name);
        EXPECT_TRUE(whole_records(text)) << name;
        EXPECT_EQ(text, read_file(plain + "/" + name)) << name;
    }
    remove_tree(changed);
    remove_tree(plain);
    return as_found;
}

std::string full_series() {
    const std::string dir = make_temp_folder();
    write_series(dir + "/s.dat", SAMPLES, RATE);
    std::string text = read_file(dir + "/s.dat");
    remove_tree(dir);
    return text;
}

TEST(ChangingSeries, CutShortWhileReadEndsAsAtTheEndOfTheInput) {
    const std::string series = full_series();
    const std::size_t after = series.size() / 2;
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.name);
        // 1,000 bytes into a read in the middle of the series: inside a record.
        const std::string cut = expect_same_as_undisturbed(
            p, series, {"SERIES_CHANGE_AFTER=" + std::to_string(after), "SERIES_CHANGE_KEEP=1000"});
        EXPECT_GT(cut.size(), after);
        EXPECT_LT(cut.size(), series.size());
        EXPECT_EQ(series.compare(0, cut.size(), cut), 0);
        EXPECT_NE(cut.back(), '\n') << "the cut should fall inside a record";
    }
}

TEST(ChangingSeries, GrowingWhileReadGivesWhatIsThereWhenReached) {
    const std::string series = full_series();
    // The first half of the records is there at the start; the rest arrives
    // while the run reads the first half.
    const std::size_t half = series.find('\n', series.size() / 2) + 1;
    const std::string dir = make_temp_folder();
    write_file(dir + "/rest.dat", series.substr(half));
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.name);
        const std::string grown = expect_same_as_undisturbed(
            p, series.substr(0, half),
            {"SERIES_CHANGE_AFTER=" + std::to_string(half / 2), "SERIES_CHANGE_APPEND=" + dir + "/rest.dat"});
        EXPECT_EQ(grown, series);
    }
    remove_tree(dir);
}

}  // namespace
