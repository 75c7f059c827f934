// Fault injection, end to end: the flux program runs on a small series while
// an output device is full, a file grows past its limit, an input cannot be
// read, descriptors run out, or its folder disappears. Each case checks the
// one failure line and status, and that the files hold every record completed
// before the failure and no partial one: each file must be a record-aligned
// prefix of what an undisturbed run writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "descriptor_text.h"
#include "file_text.h"
#include "fixtures.h"
#include "program_run.h"
#include "run_folder.h"

using namespace reliability;
using namespace test_support;

namespace {

constexpr int RATE = 64;
constexpr int INTERVAL = 10;  // seconds: 640 samples
constexpr long ROWS_PER_INTERVAL = RATE * INTERVAL;
constexpr long INTERVALS = 20;
constexpr long SAMPLES = INTERVALS * ROWS_PER_INTERVAL + 100;  // the last interval stays incomplete
const char* const OUTPUTS[] = {"results.dat", "Cospectra.out", "cumflux.out", "cumfluxSHIFT.out"};

std::string line(int number, const std::string& text, int unit, const std::string& path) {
    return "TAVRIN: severe (" + std::to_string(number) + "): " + text + ", unit " + std::to_string(unit) +
           ", file " + path + "\n";
}

std::size_t count_records(const std::string& text) {
    std::vector<std::string> r;
    whole_records(text, &r);
    return r.size();
}

class FluxFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        reference_dir_ = make_temp_folder();
        prepare(reference_dir_);
        ProgramRun f = run_program(TAVRIN_PATH, reference_dir_);
        ASSERT_EQ(f.status, 0) << f.err;
        for (const char* name : OUTPUTS) reference_[name] = read_file(reference_dir_ + "/" + name);
        ASSERT_EQ(count_records(reference_["results.dat"]) , results_heading() + INTERVALS);
    }
    static void TearDownTestSuite() { remove_tree(reference_dir_); }

    void SetUp() override {
        dir_ = make_temp_folder();
        prepare(dir_);
    }
    void TearDown() override { remove_tree(dir_); }

    static void prepare(const std::string& dir, const std::string& results = "results.dat") {
        write_file(dir + "/ConfigTAVRIN.Dat", flux_configuration("series.dat", results, RATE, INTERVAL, 5));
        write_series(dir + "/series.dat", SAMPLES, RATE);
    }
    static std::size_t results_heading() { return count_records(reference_["results.dat"]) - INTERVALS; }
    static std::size_t cumulative_heading() {
        return count_records(reference_["cumflux.out"]) - INTERVALS * ROWS_PER_INTERVAL;
    }

    // Every output present is a record-aligned prefix of the undisturbed
    // run's file, and every file but the failing ones holds, as a prefix,
    // what a run over exactly the completed intervals writes. Returns the
    // number of completed intervals.
    std::size_t check_nothing_partial_nothing_lost(const ProgramRun& f, const std::vector<std::string>& failing = {},
                                                   bool console_captured = true) {
        const std::size_t done = count_records(regular_text(dir_ + "/results.dat")) > results_heading()
                                     ? count_records(regular_text(dir_ + "/results.dat")) - results_heading()
                                     : 0;
        const std::string upto = make_temp_folder();
        write_file(upto + "/ConfigTAVRIN.Dat", flux_configuration("series.dat", "results.dat", RATE, INTERVAL, 5));
        write_series(upto + "/series.dat", static_cast<long>(done) * ROWS_PER_INTERVAL, RATE);
        EXPECT_EQ(run_program(TAVRIN_PATH, upto).status, 0);
        for (const char* name : OUTPUTS) {
            SCOPED_TRACE(name);
            const std::string text = regular_text(dir_ + "/" + name);
            EXPECT_TRUE(whole_records(text)) << "ends inside a record: " << text.size() << " bytes";
            EXPECT_EQ(reference_[name].compare(0, text.size(), text), 0) << "not a prefix of the full run's file";
            const bool failed = std::find(failing.begin(), failing.end(), name) != failing.end();
            if (std::string(name) != "Cospectra.out" && !failed) {
                const std::string completed = read_file(upto + "/" + name);
                EXPECT_EQ(text.compare(0, completed.size(), completed), 0)
                    << "records of the " << done << " completed intervals are missing";
            }
        }
        remove_tree(upto);
        if (console_captured) {
            EXPECT_EQ(static_cast<std::size_t>(std::count(f.out.begin(), f.out.end(), '\n')), done)
                << "one progress line per completed interval";
        }
        return done;
    }

    // A file's text; empty when it is absent or not a regular file (a device).
    static std::string regular_text(const std::string& path) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
        return read_file(path);
    }

    static inline std::string reference_dir_;
    static inline std::map<std::string, std::string> reference_;
    std::string dir_;
};

TEST_F(FluxFaults, OutputOnFullDeviceFailsWithWriteErrorOfThatFile) {
    struct Row {
        const char* name;
        int unit;
    };
    for (Row row : {Row{"cumflux.out", 43}, Row{"results.dat", 9}, Row{"cumfluxSHIFT.out", 889},
                    Row{"Cospectra.out", 40}}) {
        SCOPED_TRACE(row.name);
        remove_tree(dir_);
        dir_ = make_temp_folder();
        prepare(dir_);
        ASSERT_EQ(symlink("/dev/full", (dir_ + "/" + row.name).c_str()), 0);
        ProgramRun f = run_program(TAVRIN_PATH, dir_);
        EXPECT_EQ(f.status, 38);
        EXPECT_EQ(f.err, line(38, "error during write", row.unit, dir_ + "/" + row.name));
        check_nothing_partial_nothing_lost(f, {row.name});
    }
}

TEST_F(FluxFaults, FileSizeLimitMidRunCutsBackToTheLastWholeRecord) {
    // The limit falls inside a record of the two cumulative files, after
    // several intervals: the system takes part of the buffered records and
    // refuses the rest.
    const long limit = static_cast<long>(reference_["cumflux.out"].size() / 2 + 7);
    RunOptions o;
    o.file_size_limit = limit;
    ProgramRun f = run_program(TAVRIN_PATH, dir_, o);
    EXPECT_EQ(f.status, 38);
    EXPECT_EQ(f.err, line(38, "error during write", 43, dir_ + "/cumflux.out"));
    const std::size_t done = check_nothing_partial_nothing_lost(f, {"cumflux.out", "cumfluxSHIFT.out"});
    EXPECT_GE(done, static_cast<std::size_t>(INTERVALS / 2 - 2));
    EXPECT_LT(done, static_cast<std::size_t>(INTERVALS));
}

TEST_F(FluxFaults, BrokenPipeOnTheConsoleFailsItsWriteAndKeepsTheIntervalsRecords) {
    // As under "TAVRIN | head -n 1" once head has gone: the first progress
    // line fails, after the first interval's rows were completed.
    RunOptions o;
    o.console = Console::broken_pipe;
    ProgramRun f = run_program(TAVRIN_PATH, dir_, o);
    EXPECT_EQ(f.signal, 0);
    EXPECT_EQ(f.status, 38);
    EXPECT_EQ(f.err, line(38, "error during write", 6, "/dev/stdout"));
    EXPECT_EQ(check_nothing_partial_nothing_lost(f, {}, false), 1u);
}

TEST_F(FluxFaults, AllStandardStreamsClosedNeverPutTheConsoleIntoARunFile) {
    // The console write fails as on a closed stream; the failure line has
    // nowhere to go, and above all not into results.dat.
    RunOptions o;
    o.input_from = StandardInput::closed;
    o.console = Console::closed;
    ProgramRun f = run_program(TAVRIN_PATH, dir_, o);
    EXPECT_EQ(f.status, 38);
    for (const char* name : OUTPUTS) EXPECT_EQ(read_file(dir_ + "/" + name).find("severe"), std::string::npos) << name;
    EXPECT_EQ(check_nothing_partial_nothing_lost(f, {}, false), 1u);
}

TEST_F(FluxFaults, EndlessLastRecordIsPassedOverInBoundedMemory) {
    // An unterminated last line far larger than the memory the run may have:
    // it is not read, and the run ends as the undisturbed one.
    {
        std::string endless(std::size_t{160} << 20, '1');
        FILE* series = fopen((dir_ + "/series.dat").c_str(), "ab");
        ASSERT_NE(series, nullptr);
        ASSERT_EQ(fwrite(endless.data(), 1, endless.size(), series), endless.size());
        ASSERT_EQ(fclose(series), 0);
    }
    RunOptions o;
    o.address_space_limit = 160L << 20;
    ProgramRun f = run_program(TAVRIN_PATH, dir_, o);
    EXPECT_EQ(f.signal, 0);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, "");
    for (const char* name : OUTPUTS) EXPECT_EQ(read_file(dir_ + "/" + name), reference_[name]) << name;
}

TEST_F(FluxFaults, IntervalsTooLongForTheMemoryLimitFailBeforeAnyOutputIsTouched) {
    // 960,000 samples per interval: the series, workspace and cospectra
    // blocks cannot be had under the limit.
    const std::string old_text = "an earlier run's results\r\n";
    write_file(dir_ + "/results.dat", old_text);
    write_file(dir_ + "/ConfigTAVRIN.Dat", flux_configuration("series.dat", "results.dat", RATE, 15000, 5));
    RunOptions o;
    o.address_space_limit = 96L << 20;
    ProgramRun f = run_program(TAVRIN_PATH, dir_, o);
    EXPECT_EQ(f.signal, 0);
    EXPECT_EQ(f.status, 41);
    EXPECT_EQ(f.err, "TAVRIN: severe (41): insufficient virtual memory\n");
    EXPECT_EQ(read_file(dir_ + "/results.dat"), old_text);
    for (const char* name : {"Cospectra.out", "cumflux.out", "cumfluxSHIFT.out"})
        EXPECT_NE(access((dir_ + "/" + name).c_str(), F_OK), 0) << name;
}

TEST_F(FluxFaults, FolderGivenAsInputFailsWithReadError) {
    ASSERT_EQ(mkdir((dir_ + "/adir").c_str(), 0755), 0);
    write_file(dir_ + "/ConfigTAVRIN.Dat", flux_configuration("adir", "results.dat", RATE, INTERVAL, 5));
    ProgramRun f = run_program(TAVRIN_PATH, dir_);
    EXPECT_EQ(f.status, 39);
    EXPECT_EQ(f.err, line(39, "error during read", 8, dir_ + "/adir"));
    for (const char* name : OUTPUTS) EXPECT_NE(access((dir_ + "/" + name).c_str(), F_OK), 0) << name;
}

TEST_F(FluxFaults, FolderGivenAsConfigurationFailsWithReadError) {
    unlink((dir_ + "/ConfigTAVRIN.Dat").c_str());
    ASSERT_EQ(mkdir((dir_ + "/ConfigTAVRIN.Dat").c_str(), 0755), 0);
    ProgramRun f = run_program(TAVRIN_PATH, dir_);
    EXPECT_EQ(f.status, 39);
    EXPECT_EQ(f.err, line(39, "error during read", 2030, dir_ + "/ConfigTAVRIN.Dat"));
}

TEST_F(FluxFaults, SeriesUnreadableMidwayFailsWithReadErrorAfterTheCompletedIntervals) {
    const std::string series = read_file(dir_ + "/series.dat");
    const std::size_t cut = series.size() / 2;
    // Samples whose line lies whole before the failing byte; the heading is not one.
    const long readable = static_cast<long>(std::count(series.begin(), series.begin() + static_cast<long>(cut), '\n')) - 1;
    RunOptions o;
    o.environment = {std::string("LD_PRELOAD=") + READ_FAULT_SHIM, "READ_FAULT_NAME=/series.dat",
                     "READ_FAULT_AFTER=" + std::to_string(cut)};
    ProgramRun f = run_program(TAVRIN_PATH, dir_, o);
    EXPECT_EQ(f.status, 39);
    EXPECT_EQ(f.err, line(39, "error during read", 8, dir_ + "/series.dat"));
    EXPECT_EQ(check_nothing_partial_nothing_lost(f), static_cast<std::size_t>(readable / ROWS_PER_INTERVAL));
}

TEST_F(FluxFaults, WriteErrorReportedAtTheCloseFailsTheRun) {
    // A file system may report a lost write only when the file is closed.
    RunOptions o;
    o.environment = {std::string("LD_PRELOAD=") + CLOSE_FAULT_SHIM, "CLOSE_FAULT_NAME=/cumflux.out"};
    ProgramRun f = run_program(TAVRIN_PATH, dir_, o);
    EXPECT_EQ(f.status, 38);
    EXPECT_EQ(f.err, line(38, "error during write", 43, dir_ + "/cumflux.out"));
    EXPECT_EQ(check_nothing_partial_nothing_lost(f), static_cast<std::size_t>(INTERVALS));
}

TEST_F(FluxFaults, SeriesWithoutReadPermissionFailsWithPermissionDenied) {
    // Root reads through permission bits, so the run drops to an unprivileged user.
    if (const std::string why = unprivileged_obstacle(dir_); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir_ + "/ConfigTAVRIN.Dat").c_str(), 0644), 0);
    ASSERT_EQ(chmod((dir_ + "/series.dat").c_str(), 0), 0);
    RunOptions o;
    o.as_unprivileged = true;
    ProgramRun f = run_program(TAVRIN_PATH, dir_, o);
    EXPECT_EQ(f.status, 9);
    EXPECT_EQ(f.err, line(9, "permission to access file denied", 8, dir_ + "/series.dat"));
}

TEST_F(FluxFaults, TooManyOpenFilesFailsWithOpenFailureAndLeavesUnwrittenFilesAlone) {
    // Descriptors 0-2 are the console; the program opens the configuration,
    // the series and then the outputs in order, one descriptor each. (A limit
    // of 3 stops the loader before the program starts, so the configuration
    // itself cannot be reached this way.)
    struct Row {
        long limit;
        int unit;
        const char* name;
    };
    for (Row row : {Row{4, 8, "series.dat"}, Row{5, 9, "results.dat"},
                    Row{6, 40, "Cospectra.out"}, Row{7, 43, "cumflux.out"}, Row{8, 889, "cumfluxSHIFT.out"}}) {
        SCOPED_TRACE(row.name);
        const std::string old_text = "an earlier run's results\r\n";
        write_file(dir_ + "/results.dat", old_text);
        RunOptions o;
        o.open_files_limit = row.limit;
        ProgramRun f = run_program(TAVRIN_PATH, dir_, o);
        EXPECT_EQ(f.status, 30);
        EXPECT_EQ(f.err, line(30, "open failure", row.unit, dir_ + "/" + row.name));
        EXPECT_EQ(read_file(dir_ + "/results.dat"), old_text) << "an output opened but never written keeps its text";
        for (const char* name : {"Cospectra.out", "cumflux.out", "cumfluxSHIFT.out"}) unlink((dir_ + "/" + name).c_str());
    }
}

#ifdef SCRUBBER_PATH
// The despiking program reads ahead by large stretches: a device failing in
// the middle still ends the run with the read error, after the heading only.
TEST(ScrubberFaults, RawSeriesUnreadableMidwayFailsWithReadError) {
    const std::string dir = make_temp_folder();
    write_file(dir + "/ConfigTAVRIN.Dat", scrubber_configuration("raw.dat", "clean.dat", RATE));
    write_series(dir + "/raw.dat", 120000, RATE);
    const std::size_t cut = read_file(dir + "/raw.dat").size() / 2;
    RunOptions o;
    o.environment = {std::string("LD_PRELOAD=") + READ_FAULT_SHIM, "READ_FAULT_NAME=/raw.dat",
                     "READ_FAULT_AFTER=" + std::to_string(cut)};
    ProgramRun f = run_program(SCRUBBER_PATH, dir, o);
    EXPECT_EQ(f.status, 39);
    EXPECT_EQ(f.err, "scrubber: severe (39): error during read, unit 8, file " + dir + "/raw.dat\n");
    EXPECT_EQ(read_file(dir + "/clean.dat"),
              " TIME(HOURS)    X(CM/S)    Y(CM/S)    Z(CM/S)     O21(uM)     O22(uM)     O21MEAN     O22MEAN\r\n");
    EXPECT_EQ(read_file(dir + "/WARNING_LOG.DAT"), "");
    remove_tree(dir);
}
#endif

TEST(FluxFolderRemoved, RunGoesOnAndItsOpenFilesHoldEveryRecord) {
    // The files stay open, so the run completes into them after their folder
    // is gone; the test keeps its own descriptors to read them afterwards.
    constexpr long SAMPLES_LONG = 300000;
    const std::string outer = make_temp_folder();
    const std::string dir = outer + "/run";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(symlink(cached_series(SAMPLES_LONG, RATE).c_str(), (dir + "/series.dat").c_str()), 0);
    write_file(dir + "/ConfigTAVRIN.Dat", flux_configuration("series.dat", "results.dat", RATE, INTERVAL, 5));
    Running run = start_program(TAVRIN_PATH, dir);
    ASSERT_TRUE(wait_until([&] { return count_records(read_file(dir + "/results.dat")) >= 6; },
                           std::chrono::seconds(20)));
    std::map<std::string, int> fds;
    for (const char* name : OUTPUTS) fds[name] = open((dir + "/" + name).c_str(), O_RDONLY);
    remove_tree(dir);
    ProgramRun f = finish_program(run);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.err, "");
    const long intervals = SAMPLES_LONG / ROWS_PER_INTERVAL;
    const std::string results = read_descriptor(fds["results.dat"]);
    const std::string cumflux = read_descriptor(fds["cumflux.out"]);
    EXPECT_TRUE(whole_records(results));
    EXPECT_TRUE(whole_records(cumflux));
    EXPECT_TRUE(whole_records(read_descriptor(fds["cumfluxSHIFT.out"])));
    EXPECT_TRUE(whole_records(read_descriptor(fds["Cospectra.out"])));
    EXPECT_FALSE(read_descriptor(fds["Cospectra.out"]).empty()) << "the cospectra are written at the end";
    EXPECT_GE(count_records(results), static_cast<std::size_t>(intervals));
    EXPECT_EQ(count_records(cumflux) % ROWS_PER_INTERVAL, count_records(results) - static_cast<std::size_t>(intervals))
        << "heading records of both files";
    EXPECT_EQ(static_cast<std::size_t>(std::count(f.out.begin(), f.out.end(), '\n')), static_cast<std::size_t>(intervals));
    for (auto& [name, fd] : fds) close(fd);
    remove_tree(outer);
}

}  // namespace
