// The real flux_batch over a season of generated deployments, one broken and
// one asking for a tilt correction that is not installed: each good folder's
// outputs equal those of the chain run by hand, byte for byte; the broken one
// stops at the check and touches nothing else; the summary, the progress
// lines and the exit status are compared whole. Then the refusals: the
// batch's summary as a deployment's file, and a program of the chain missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "program_run.h"
#include "run_folder.h"

namespace fs = std::filesystem;

namespace {

using test_support::Console;
using test_support::ProgramRun;
using test_support::run_program;

// A generated deployment: 16 Hz, half an hour, intervals of 300 s.
void generate(const std::string& folder, int seed) {
    // The folder must exist before the generator is run in it.
    fs::create_directories(folder);
    // The seed fixes the series: site_a and reference/site_a both use seed 1, and the
    // byte-for-byte comparison relies on that.
    const ProgramRun g = run_program(GENERATOR_PATH, folder,
                                     {.arguments = {"--rate", "16", "--hours", "0.5", "--interval", "300", "--window",
                                                    "2", "--seed", std::to_string(seed)},
                                      .console = Console::together});
    // With the console together, standard error is in out as well, so a failing generator's
    // message shows in the assertion.
    ASSERT_EQ(g.status, 0) << g.out;
}

// The chain by hand, as a user runs it.
void run_chain_by_hand(const std::string& folder) {
    // This folder has no ROTATE, so flux_rotate is left out here, as it is in the batch. A failing
    // ASSERT returns only from this helper.
    ASSERT_EQ(run_program(FLUX_CHECK_PATH, folder).status, 0);
    // Scrubber is given a single line end on standard input.
    ASSERT_EQ(run_program(SCRUBBER_PATH, folder, {.input = "\n"}).status, 0);
    ASSERT_EQ(run_program(TAVRIN_PATH, folder).status, 0);
    ASSERT_EQ(run_program(FLUX_REPORT_PATH, folder).status, 0);
}

// Every file of folder a but `except` equals that of folder b.
void expect_same_files(const std::string& a, const std::string& b, const std::string& except) {
    // `except` is dropped only from a's names: the batch's folder holds its log, and the hand-run
    // folder has none.
    std::vector<std::string> names_a, names_b;
    for (const auto& e : fs::directory_iterator(a))
        if (e.path().filename() != except) names_a.push_back(e.path().filename().string());
    for (const auto& e : fs::directory_iterator(b)) names_b.push_back(e.path().filename().string());
    std::sort(names_a.begin(), names_a.end());
    std::sort(names_b.begin(), names_b.end());
    // Names are compared before contents, so a missing or extra file fails here before any file is
    // read.
    ASSERT_EQ(names_a, names_b);
    for (const std::string& n : names_a)
        EXPECT_TRUE(test_support::read_file(a + "/" + n) == test_support::read_file(b + "/" + n)) << n << " differs";
}

// The lines sorted, each "[k/n]" made "[k]", since the folders end in any
// order; the counters must still run 1, 2, ... in the order printed.
std::vector<std::string> sorted_lines(const std::string& text, bool printed = false) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    int counted = 0;
    for (std::string line; std::getline(in, line);) {
        // Without a '[', open is npos and the search for '/' from npos finds nothing, so the line
        // is kept as it is.
        const std::size_t open = line.find('['), slash = line.find('/', open);
        if (open != std::string::npos && slash != std::string::npos && line.find("] ") != std::string::npos) {
            if (printed) {
                // The first bracketed line printed must read [1/…], the next [2/…], and so on;
                // "[2/3]" printed first fails.
                EXPECT_EQ(line.substr(open + 1, slash - open - 1), std::to_string(++counted)) << line;
            }
            // Example: "flux_batch: [2/3] season/site_b: failed…" becomes "flux_batch: [k/3]
            // season/site_b: failed…", matching the expected text, which already holds k.
            line.replace(open + 1, slash - open - 1, "k");
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// bin/ holds a copy of flux_batch and links to the chain's programs beside it.
std::string make_bin(const std::string& root, bool with_tavrin) {
    const std::string bin = root + "/bin";
    fs::create_directories(bin);
    // flux_batch is copied, not linked, so the folder it runs from is bin/, where the chain's
    // links sit beside it.
    fs::copy_file(FLUX_BATCH_PATH, bin + "/flux_batch");
    // flux_rotate is never linked here, so site_c's ROTATE finds no program; with_tavrin false
    // also leaves TAVRIN out.
    for (const char* p : {FLUX_CHECK_PATH, SCRUBBER_PATH, TAVRIN_PATH, FLUX_REPORT_PATH})
        if (with_tavrin || std::string(p) != TAVRIN_PATH)
            fs::create_symlink(p, bin + "/" + fs::path(p).filename().string());
    return bin + "/flux_batch";
}

class Season : public ::testing::Test {
protected:
    // Runs once for the suite. It makes three season folders and the hand-run reference, then runs
    // the one batch with two jobs whose result every Season test reads.
    static void SetUpTestSuite() {
        root_ = new test_support::RunFolder();
        const std::string season = dir() + "/season";
        generate(season + "/site_a", 1);
        generate(season + "/site_b", 2);
        generate(season + "/site_c", 3);
        // Broken: the raw series is not there.
        fs::remove(season + "/site_b/raw.dat");
        // Asks for the tilt correction, which this bin/ lacks.
        test_support::write_file(season + "/site_c/ROTATE", "rotated.dat\n");
        // Uses the same seed as season/site_a, so both start identical and the reference shows
        // what the batch should leave.
        generate(root() + "/reference/site_a", 1);
        run_chain_by_hand(root() + "/reference/site_a");
        batch_ = make_bin(root(), true);
        first_ = run_program(batch_, dir(),
                             {.arguments = {"--jobs", "2", "season/site_a", "season/site_b", "season/site_c"},
                              .console = Console::together});
    }
    static void TearDownTestSuite() { delete root_; }
    static const std::string& dir() { return root_->dir(); }
    static const std::string& root() { return root_->root(); }

    static test_support::RunFolder* root_;
    static std::string batch_;
    static ProgramRun first_;
};
test_support::RunFolder* Season::root_ = nullptr;
std::string Season::batch_;
ProgramRun Season::first_;

constexpr const char* SUMMARY_HEADING =
    "folder,status,side,flux_mmol_m2_d,flux_se_mmol_m2_d,lag_s,intervals,intervals_passing_pct,flux_check,"
    "scrubber,flux_rotate,TAVRIN,flux_report,failure,warnings\n";
// site_a has no ROTATE, so flux_rotate is "not asked"; the two trailing commas are the empty
// failure and warnings cells.
constexpr const char* SITE_A_ROW = "season/site_a,ok,uptake,-17.0683,0.7526,-0.50,6,83.3,0,0,not asked,0,0,,\n";

TEST_F(Season, AFailedFolderMakesStatusTwoAndTheSummaryHasEveryFolder) {
    // Any failed folder makes the batch's status 2, even though the other two folders ran on.
    EXPECT_EQ(first_.status, 2) << first_.out;
    // site_b stops at flux_check status 2, so its finding becomes the failure and every later step
    // is "not run". site_c's warning holds commas, so it is quoted.
    EXPECT_EQ(test_support::read_file(dir() + "/flux_batch_summary.csv"),
              std::string(SUMMARY_HEADING) + SITE_A_ROW +
                  "season/site_b,failed,,,,,,,2,not run,not run,not run,not run,flux_check: raw.dat: the raw "
                  "series (record 4) cannot be read: no such file; scrubber stops at once.,\n"
                  "season/site_c,warnings,uptake,-16.3233,0.5014,-0.50,6,83.3,0,0,skipped,0,0,,"
                  "\"the folder asks for the tilt correction (ROTATE), but flux_rotate was found neither beside "
                  "flux_batch nor on PATH: skipped\"\n");
}

TEST_F(Season, OneProgressLinePerFolderAsItEnds) {
    // The first line counts folders and jobs. Folder lines come as each folder ends, so sorted
    // lines are compared, with the counters checked in printed order.
    EXPECT_EQ(sorted_lines(first_.out, true),
              sorted_lines("flux_batch: 3 folders, 2 at a time\n"
                           "flux_batch: [k/3] season/site_a: ok, flux -17.0683 +- 0.7526 mmol m-2 d-1 (uptake), "
                           "lag -0.50 s, 83.3 % of intervals passing\n"
                           "flux_batch: [k/3] season/site_b: failed: flux_check: raw.dat: the raw series (record 4) "
                           "cannot be read: no such file; scrubber stops at once.\n"
                           "flux_batch: [k/3] season/site_c: warnings, flux -16.3233 +- 0.5014 mmol m-2 d-1 "
                           "(uptake), lag -0.50 s, 83.3 % of intervals passing; the folder asks for the tilt "
                           "correction (ROTATE), but flux_rotate was found neither beside flux_batch nor on PATH: "
                           "skipped\n"
                           "flux_batch: wrote " +
                           dir() +
                           "/flux_batch_summary.csv\n"
                           "flux_batch: wrote " +
                           dir() + "/flux_batch_index.html\n"))
        << first_.out;
}

TEST_F(Season, EachFolderHoldsWhatTheChainByHandMakes) {
    // site_a must equal the hand-run reference in every file except the batch's log.
    expect_same_files(dir() + "/season/site_a", root() + "/reference/site_a", "flux_batch.log");
    // The broken folder: only the log was added.
    std::vector<std::string> names;
    // site_b holds only the configuration and the log, since raw.dat was removed and the failed
    // check stopped the chain before any output.
    for (const auto& e : fs::directory_iterator(dir() + "/season/site_b")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ConfigTAVRIN.Dat", "flux_batch.log"}));
    const std::string log = test_support::read_file(dir() + "/season/site_a/flux_batch.log");
    // The log marks each program with a "$ name" line before its run and "(name: status)" after
    // it.
    for (const char* step : {"$ flux_check\n", "(flux_check: 0)\n", "$ scrubber\n", "(scrubber: 0)\n", "$ TAVRIN\n",
                             "(TAVRIN: 0)\n", "$ flux_report\n", "(flux_report: 0)\n"})
        EXPECT_NE(log.find(step), std::string::npos) << step;
}

TEST_F(Season, TheIndexLinksEachReport) {
    const std::string html = test_support::read_file(dir() + "/flux_batch_index.html");
    // These folder names hold nothing report_link encodes, so the links are the plain relative
    // paths; site_b, without figures, is a plain cell.
    EXPECT_NE(html.find("<a href=\"season/site_a/flux_report.html\">season/site_a</a>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"season/site_c/flux_report.html\">season/site_c</a>"), std::string::npos);
    EXPECT_NE(html.find("<td>season/site_b</td>"), std::string::npos);
}

TEST_F(Season, WarningsAloneMakeStatusOneAndAllFineZero) {
    // Only site_c brings a warning, so this run ends with status 1.
    const ProgramRun warned =
        run_program(batch_, dir(), {.arguments = {"season/site_c", "season/site_a"}, .console = Console::together});
    EXPECT_EQ(warned.status, 1) << warned.out;
    const ProgramRun fine = run_program(batch_, dir(), {.arguments = {"season/site_a"}, .console = Console::together});
    EXPECT_EQ(fine.status, 0) << fine.out;
    // Each run rewrites the summary in the working folder, so after this run it holds site_a's row
    // alone.
    EXPECT_EQ(test_support::read_file(dir() + "/flux_batch_summary.csv"), std::string(SUMMARY_HEADING) + SITE_A_ROW);
}

#ifdef FLUX_ROTATE_PATH
// A folder asking for the planar fit: TAVRIN and the report read the
// rotated series, and the configuration is given its own bytes back; the
// outputs equal those of the chain by hand.
TEST_F(Season, TheTiltCorrectionFeedsTavrinAndTheConfigurationIsGivenBack) {
    // Both folders use seed 5: the batch runs in site, the chain is run by hand in by_hand, and
    // the two are compared at the end.
    const std::string site = root() + "/rotated/site_r", by_hand = root() + "/rotated_by_hand/site_r";
    generate(site, 5);
    generate(by_hand, 5);
    test_support::write_file(site + "/ROTATE", "rotated.dat\n");
    const std::string configuration = test_support::read_file(site + "/ConfigTAVRIN.Dat");
    const std::string bin = root() + "/with_rotate";
    fs::create_directories(bin);
    const std::string batch = make_bin(bin, true);
    // Here flux_rotate is linked beside this flux_batch, so the ROTATE request is met.
    fs::create_symlink(FLUX_ROTATE_PATH, bin + "/bin/flux_rotate");
    const ProgramRun ran =
        run_program(batch, root() + "/rotated", {.arguments = {"site_r"}, .console = Console::together});
    EXPECT_EQ(ran.status, 0) << ran.out;
    // The batch feeds TAVRIN the rotated series through the configuration, then writes the
    // configuration's original bytes back.
    EXPECT_TRUE(test_support::read_file(site + "/ConfigTAVRIN.Dat") == configuration);

    ASSERT_EQ(run_program(FLUX_CHECK_PATH, by_hand).status, 0);
    ASSERT_EQ(run_program(SCRUBBER_PATH, by_hand, {.input = "\n"}).status, 0);
    ASSERT_EQ(run_program(FLUX_ROTATE_PATH, by_hand, {.arguments = {"rotated.dat"}}).status, 0);
    std::string pointed = configuration;
    // By hand, TAVRIN is pointed at rotated.dat through the configuration's second mention of
    // clean.dat; the first mention is left as it is.
    pointed.replace(pointed.find("clean.dat", pointed.find("clean.dat") + 1), 11, "rotated.dat");
    test_support::write_file(by_hand + "/ConfigTAVRIN.Dat", pointed);
    ASSERT_EQ(run_program(TAVRIN_PATH, by_hand).status, 0);
    ASSERT_EQ(run_program(FLUX_REPORT_PATH, by_hand).status, 0);
    // The original configuration and a ROTATE file are written back, so by_hand holds the same
    // files as the batch's folder.
    test_support::write_file(by_hand + "/ConfigTAVRIN.Dat", configuration);
    test_support::write_file(by_hand + "/ROTATE", "rotated.dat\n");
    expect_same_files(site, by_hand, "flux_batch.log");
}
#endif

TEST_F(Season, RefusesWhenItsSummaryIsADeploymentsFile) {
    // The working folder is a deployment whose results table bears the name of its log.
    const std::string site = root() + "/own_names";
    generate(site, 4);
    std::string configuration = test_support::read_file(site + "/ConfigTAVRIN.Dat");
    const std::size_t at = configuration.find("results.dat");
    ASSERT_NE(at, std::string::npos);
    // The deployment's results table now bears the name the batch gives its own log when it runs
    // "." in this folder.
    configuration.replace(at, 14, "flux_batch.log");
    test_support::write_file(site + "/ConfigTAVRIN.Dat", configuration);
    const ProgramRun refused = run_program(batch_, site, {.arguments = {"."}, .console = Console::together});
    // The clash is found before anything runs: status 2, one line of output, and no log, summary
    // or clean.dat written.
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(
        refused.out,
        "flux_batch: the batch's ./flux_batch.log is ./flux_batch.log, a file of the deployment .; nothing run\n");
    EXPECT_FALSE(fs::exists(site + "/flux_batch.log"));
    EXPECT_FALSE(fs::exists(site + "/flux_batch_summary.csv"));
    EXPECT_FALSE(fs::exists(site + "/clean.dat"));
}

TEST_F(Season, RefusesWhenAProgramOfTheChainIsMissing) {
    const std::string elsewhere = root() + "/no_tavrin";
    fs::create_directories(elsewhere);
    const std::string batch = make_bin(elsewhere, false);
    // PATH names the folder above bin/, which holds no program, and bin/ lacks TAVRIN, so TAVRIN
    // is found nowhere.
    const ProgramRun refused = run_program(
        batch, dir(),
        {.arguments = {"season/site_a"}, .console = Console::together, .environment = {"PATH=" + elsewhere}});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "flux_batch: TAVRIN found neither beside flux_batch nor on PATH; nothing run\n");
}

}  // namespace
