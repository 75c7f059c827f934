// The despiking program at the edges of its process: a console that went
// away, standard streams closed, too little memory for its series, and its
// pause with standard input closed or interrupted while a command runs.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "file_text.h"
#include "fixtures.h"
#include "program_run.h"
#include "run_folder.h"

using namespace reliability;
using namespace test_support;

namespace {

#ifdef SCRUBBER_PATH

constexpr int RATE = 64;
const std::string OLD_CLEANED = "an earlier cleaned file\r\n";

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class DespikingEdges : public ::testing::Test {
protected:
    void SetUp() override { dir_ = make_temp_folder(); }
    void TearDown() override { remove_tree(dir_); }
    // A small raw series, or the cached one just past what the program holds (it pauses).
    void prepare(bool reach_pause, const std::string& configuration_tail = "") {
        if (reach_pause)
            ASSERT_EQ(symlink(cached_series(7000001, RATE).c_str(), (dir_ + "/raw.dat").c_str()), 0);
        else
            write_series(dir_ + "/raw.dat", 3000, RATE);
        write_file(dir_ + "/ConfigTAVRIN.Dat", scrubber_configuration("raw.dat", "clean.dat", RATE) + configuration_tail);
        write_file(dir_ + "/clean.dat", OLD_CLEANED);
    }
    std::string dir_;
};

TEST_F(DespikingEdges, BrokenPipeOnTheConsoleFailsItsWrite) {
    prepare(false);
    RunOptions o;
    o.console = Console::broken_pipe;
    ProgramRun f = run_program(SCRUBBER_PATH, dir_, o);
    EXPECT_EQ(f.signal, 0);
    EXPECT_EQ(f.status, 38);
    EXPECT_EQ(f.err, "scrubber: severe (38): error during write, unit 6, file /dev/stdout\n");
    for (const char* name : {"clean.dat", "WARNING_LOG.DAT"})
        EXPECT_TRUE(whole_records(read_file(dir_ + "/" + name))) << name;
}

TEST_F(DespikingEdges, FileSizeLimitFailsTheWriteAndCutsBackToTheLastWholeRecord) {
    // As under "ulimit -f": the signal keeps its default action.
    prepare(false);
    RunOptions o;
    o.file_size_limit = 100000;  // a third of the cleaned file
    ProgramRun f = run_program(SCRUBBER_PATH, dir_, o);
    EXPECT_EQ(f.signal, 0);
    EXPECT_EQ(f.status, 38);
    EXPECT_EQ(f.err, "scrubber: severe (38): error during write, unit 5, file " + dir_ + "/clean.dat\n");
    std::vector<std::string> records;
    const std::string cleaned = read_file(dir_ + "/clean.dat");
    EXPECT_TRUE(whole_records(cleaned, &records));
    EXPECT_GT(records.size(), 900u) << "the records that fitted are kept";
}

TEST_F(DespikingEdges, AllStandardStreamsClosedNeverPutTheConsoleIntoTheCleanedFile) {
    prepare(false);
    RunOptions o;
    o.input_from = StandardInput::closed;
    o.console = Console::closed;
    ProgramRun f = run_program(SCRUBBER_PATH, dir_, o);
    EXPECT_EQ(f.status, 38);
    const std::string cleaned = read_file(dir_ + "/clean.dat");
    EXPECT_EQ(cleaned.find("severe"), std::string::npos);
    EXPECT_TRUE(whole_records(cleaned));
    EXPECT_EQ(read_file(dir_ + "/raw.dat").substr(0, 4), "TIME") << "the raw series is untouched";
}

TEST_F(DespikingEdges, TooLittleMemoryForTheSeriesFailsBeforeAnyOutputIsTouched) {
    prepare(false);
    RunOptions o;
    o.address_space_limit = 256L << 20;  // the whole-series columns need about 450 MB
    ProgramRun f = run_program(SCRUBBER_PATH, dir_, o);
    EXPECT_EQ(f.signal, 0);
    EXPECT_EQ(f.status, 41);
    EXPECT_EQ(f.err, "scrubber: severe (41): insufficient virtual memory\n");
    EXPECT_EQ(read_file(dir_ + "/clean.dat"), OLD_CLEANED);
    EXPECT_FALSE(exists(dir_ + "/WARNING_LOG.DAT"));
}

TEST_F(DespikingEdges, PauseWithStandardInputClosedSeesTheEndOfInputNotTheConfiguration) {
    // A configuration longer than one read block, with a command where the
    // pause would go on reading if the configuration held descriptor 0.
    std::string tail;
    const std::size_t head = scrubber_configuration("raw.dat", "clean.dat", RATE).size();
    const std::size_t block = std::size_t{1} << 20;
    while (head + tail.size() + 80 < block) tail += std::string(78, '.') + "\r\n";
    tail += std::string(block - head - tail.size() - 1, '.') + "\n";
    tail += "touch pwned\n";
    prepare(true, tail);
    RunOptions o;
    o.input_from = StandardInput::closed;
    Running run = start_program(SCRUBBER_PATH, dir_, o);
    ASSERT_TRUE(wait_until([&] { return run.out_so_far().find("Enter") != std::string::npos; },
                           std::chrono::seconds(25)));
    EXPECT_FALSE(wait_until([&] { return exists(dir_ + "/pwned"); }, std::chrono::milliseconds(1500)))
        << "a line of the configuration ran as a command";
    // The run went on past the pause; it need not be waited for.
    const std::string out = run.out_so_far();
    EXPECT_EQ(out.find("to continue"), out.rfind("to continue")) << "the prompt came once";
    // A fast run may have ended on its own by now; one still going ends with the event.
    kill(run.pid, SIGTERM);
    ProgramRun f = finish_program(run);
    EXPECT_TRUE(f.status == 200 || f.status == 0) << f.status;
}

TEST_F(DespikingEdges, InterruptDuringACommandAtThePauseEndsTheRun) {
    struct Event {
        int signal;
        const char* name;
    };
    for (Event ev : {Event{SIGINT, "control-C"}, Event{SIGQUIT, "control-BREAK"}}) {
        SCOPED_TRACE(ev.name);
        remove_tree(dir_);
        dir_ = make_temp_folder();
        prepare(true);
        RunOptions o;
        o.input_from = StandardInput::held;
        Running run = start_program(SCRUBBER_PATH, dir_, o);
        ASSERT_TRUE(wait_until([&] { return run.out_so_far().find("Enter") != std::string::npos; },
                               std::chrono::seconds(25)));
        const char command[] = "touch started; sleep 3\n";
        ASSERT_EQ(write(run.stdin_fd, command, sizeof command - 1), static_cast<ssize_t>(sizeof command - 1));
        ASSERT_TRUE(wait_until([&] { return exists(dir_ + "/started"); }, std::chrono::seconds(5)));
        // As from the console: the whole process group gets the event.
        ASSERT_EQ(kill(-run.pid, ev.signal), 0);
        close(run.stdin_fd);  // nothing more is typed
        run.stdin_fd = -1;
        ProgramRun f = finish_program(run);
        EXPECT_EQ(f.status, 200);
        EXPECT_EQ(f.err, std::string("scrubber: error (200): program aborting due to ") + ev.name + " event\n");
        EXPECT_TRUE(whole_records(read_file(dir_ + "/clean.dat")));
    }
}

#endif

}  // namespace
