// Configurations whose files name one another: an output that is also an
// input, the configuration, or another output is refused with the
// invalid-configuration line before any file is opened for writing, and
// every file in the folder stays as it was. So is a name holding a NUL byte.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "file_text.h"
#include "fixtures.h"
#include "program_run.h"
#include "run_folder.h"

using namespace reliability;
using namespace test_support;

namespace {

constexpr int RATE = 64;

std::map<std::string, std::string> folder_files(const std::string& dir) {
    std::map<std::string, std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name[0] != '.' && name != "sub") files[name] = read_file(dir + "/" + name);
        }
        closedir(d);
    }
    return files;
}

struct Case {
    const char* program;   // "TAVRIN" or "scrubber"
    std::string output;    // results (record 32) or cleaned (record 19) name
    const char* prepare;   // "", "hardlink" (link.dat to the input), "uplink" (sub/up -> ..),
                           // "earlier" (an earlier run's outputs), or links made before a
                           // first run, to files not there yet: "dangling" (the output ->
                           // the run's other output), "twolinks" (the output and the other
                           // output -> target.out), "sublink" (sub/r.dat -> ../cumflux.out)
    std::string reason;    // after "<config path>: "
};

std::string configuration(const Case& c) {
    return std::string(c.program) == "TAVRIN" ? flux_configuration("input.dat", c.output, RATE, 10, 5)
                                              : scrubber_configuration("input.dat", c.output, RATE);
}

const std::string CLEANED = "cleaned series (record 19) \"";
const std::string RESULTS = "results file (record 32) \"";

const Case CASES[] = {
    {"scrubber", "input.dat", "", CLEANED + "input.dat\" names the same file as raw series (record 4) \"input.dat\""},
    {"scrubber", "./input.dat", "", CLEANED + "./input.dat\" names the same file as raw series (record 4) \"input.dat\""},
    {"scrubber", "link.dat", "hardlink", CLEANED + "link.dat\" names the same file as raw series (record 4) \"input.dat\""},
    {"scrubber", "WARNING_LOG.DAT", "", CLEANED + "WARNING_LOG.DAT\" names the same file as warning log \"WARNING_LOG.DAT\""},
    {"scrubber", "ConfigTAVRIN.Dat", "", CLEANED + "ConfigTAVRIN.Dat\" names the same file as configuration \"ConfigTAVRIN.Dat\""},
    {"scrubber", std::string("clean\0.dat", 10), "", "cleaned series (record 19) holds a NUL byte in its name"},
    {"TAVRIN", "input.dat", "", RESULTS + "input.dat\" names the same file as flux input file (record 29) \"input.dat\""},
    {"TAVRIN", "ConfigTAVRIN.Dat", "", RESULTS + "ConfigTAVRIN.Dat\" names the same file as configuration \"ConfigTAVRIN.Dat\""},
    {"TAVRIN", "cumflux.out", "", RESULTS + "cumflux.out\" names the same file as cumulative flux file \"cumflux.out\""},
    {"TAVRIN", "cumflux.out", "earlier", RESULTS + "cumflux.out\" names the same file as cumulative flux file \"cumflux.out\""},
    {"TAVRIN", "sub/../Cospectra.out", "", RESULTS + "sub/../Cospectra.out\" names the same file as cospectra file \"Cospectra.out\""},
    {"TAVRIN", "sub/up/cumflux.out", "uplink", RESULTS + "sub/up/cumflux.out\" names the same file as cumulative flux file \"cumflux.out\""},
    {"TAVRIN", std::string("res\0ults.dat", 11), "", "results file (record 32) holds a NUL byte in its name"},
    {"TAVRIN", "results.dat", "dangling", RESULTS + "results.dat\" names the same file as cumulative flux file \"cumflux.out\""},
    {"TAVRIN", "results.dat", "twolinks", RESULTS + "results.dat\" names the same file as cumulative flux file \"cumflux.out\""},
    {"TAVRIN", "sub/r.dat", "sublink", RESULTS + "sub/r.dat\" names the same file as cumulative flux file \"cumflux.out\""},
    {"scrubber", "out.dat", "dangling", CLEANED + "out.dat\" names the same file as warning log \"WARNING_LOG.DAT\""},
    {"scrubber", "out.dat", "twolinks", CLEANED + "out.dat\" names the same file as warning log \"WARNING_LOG.DAT\""},
};

// Failure listings show the output name, not the bytes of the case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " output \"" << c.output.c_str() << "\""; }

class Aliases : public ::testing::TestWithParam<Case> {};

TEST_P(Aliases, AreRefusedBeforeAnyFileIsTouched) {
    const Case& c = GetParam();
    const std::string program = std::string(c.program) == "TAVRIN" ? TAVRIN_PATH :
#ifdef SCRUBBER_PATH
                                                                    SCRUBBER_PATH;
#else
                                                                    "";
    if (program.empty()) GTEST_SKIP() << "the despiking program is not part of this build";
#endif
    const std::string dir = make_temp_folder();
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    write_series(dir + "/input.dat", 1300, RATE);
    if (std::string(c.prepare) == "hardlink") {
        ASSERT_EQ(link((dir + "/input.dat").c_str(), (dir + "/link.dat").c_str()), 0);
    }
    if (std::string(c.prepare) == "uplink") {  // sub/up leads back to the run folder
        ASSERT_EQ(symlink("..", (dir + "/sub/up").c_str()), 0);
    }
    // The other output of the run, which the links lead to or stand in for.
    const std::string other = std::string(c.program) == "TAVRIN" ? "cumflux.out" : "WARNING_LOG.DAT";
    if (std::string(c.prepare) == "dangling") {
        ASSERT_EQ(symlink(other.c_str(), (dir + "/" + c.output).c_str()), 0);
    }
    if (std::string(c.prepare) == "twolinks") {
        ASSERT_EQ(symlink("target.out", (dir + "/" + c.output).c_str()), 0);
        ASSERT_EQ(symlink("target.out", (dir + "/" + other).c_str()), 0);
    }
    if (std::string(c.prepare) == "sublink") {
        ASSERT_EQ(symlink("../cumflux.out", (dir + "/sub/r.dat").c_str()), 0);
    }
    if (std::string(c.prepare) == "earlier") {
        for (const char* name : {"cumflux.out", "cumfluxSHIFT.out", "Cospectra.out"})
            write_file(dir + "/" + name, std::string("an earlier ") + name + "\r\n");
    }
    write_file(dir + "/ConfigTAVRIN.Dat", configuration(c));
    const auto before = folder_files(dir);

    ProgramRun f = run_program(program, dir);
    EXPECT_EQ(f.status, 78) << f.err;
    EXPECT_EQ(f.err, std::string(c.program) + ": severe (78): invalid configuration, unit 2030, file " + dir +
                         "/ConfigTAVRIN.Dat: " + c.reason + "\n");
    const auto after = folder_files(dir);
    for (const auto& [name, text] : after) {
        EXPECT_TRUE(before.count(name) && before.at(name) == text) << name << " was created or changed";
    }
    EXPECT_EQ(after.size(), before.size()) << "a file was removed";
    remove_tree(dir);
}

INSTANTIATE_TEST_SUITE_P(Configurations, Aliases, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

TEST(AliasesNot, NamesThatCannotBeOpenedKeepTheirOpenFailure) {
    // A results file in a missing folder fails at its open, as before.
    const std::string dir = make_temp_folder();
    write_series(dir + "/input.dat", 1300, RATE);
    write_file(dir + "/ConfigTAVRIN.Dat", flux_configuration("input.dat", "nodir/input.dat", RATE, 10, 5));
    ProgramRun f = run_program(TAVRIN_PATH, dir);
    EXPECT_EQ(f.status, 29);
    EXPECT_EQ(f.err, "TAVRIN: severe (29): file not found, unit 9, file " + dir + "/nodir/input.dat\n");
    remove_tree(dir);
}

}  // namespace
