/*
 * Tests the console pause by pointing standard input at a file of prepared lines and capturing
 * standard output. Each line read runs as a shell command that appends to a marker file, and the
 * prompt appears once per read. An empty line or the end of input ends the pause, lines are cut at
 * 1024 characters, and nothing is read when standard input is the series.
 */
#include "console_pause.h"

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "file_text.h"
#include "run_folder.h"

using namespace flux;

namespace {

const std::string PROMPT = " Enter a command, or press Enter to continue\n";

// Runs the pause with standard input read from `input`; returns the console.
std::string pause_with_input(const test_support::RunFolder& s, const std::string& input,
                             bool standard_input_is_series = false) {
    const std::string path = s.write("stdin.txt", input);
    // Standard input is saved on a spare descriptor and put back afterwards, so later tests read
    // the real standard input again.
    const int saved = dup(0);
    const int in = open(path.c_str(), O_RDONLY);
    dup2(in, 0);
    close(in);
    testing::internal::CaptureStdout();
    pause_for_user(standard_input_is_series);
    std::string out = testing::internal::GetCapturedStdout();
    dup2(saved, 0);
    close(saved);
    return out;
}

}  // namespace

TEST(ConsolePause, CommandsRunUntilAnEmptyLine) {
    test_support::RunFolder s;
    const std::string marker = s.dir() + "/marker";
    // The CR LF ending still runs its command, and the empty third line ends the pause. So the
    // fourth command never runs and three prompts appear.
    EXPECT_EQ(pause_with_input(s, "echo one >> " + marker + "\r\necho two >> " + marker + "\n\necho three >> " +
                                      marker + "\n"),
              PROMPT + PROMPT + PROMPT);
    EXPECT_EQ(test_support::read_file(marker), "one\ntwo\n");
}

TEST(ConsolePause, EndOfInputGoesOn) {
    test_support::RunFolder s;
    const std::string marker = s.dir() + "/marker";
    EXPECT_EQ(pause_with_input(s, ""), PROMPT);
    // An unterminated last line is still run, then the pause ends.
    EXPECT_EQ(pause_with_input(s, "echo last >> " + marker), PROMPT);
    EXPECT_EQ(test_support::read_file(marker), "last\n");
}

TEST(ConsolePause, LongLinesAreCutAt1024Characters) {
    test_support::RunFolder s;
    const std::string marker = s.dir() + "/marker";
    std::string command = "echo " + std::string(900, 'a') + " >> " + marker;
    // Padding with blanks to exactly 1024 characters puts the appended command at character 1025,
    // beyond the cut, so "not run" never reaches the marker.
    command.resize(1024, ' ');
    EXPECT_EQ(pause_with_input(s, command + "; echo not run >> " + marker + "\n\n"), PROMPT + PROMPT);
    EXPECT_EQ(test_support::read_file(marker), std::string(900, 'a') + "\n");
}

TEST(ConsolePause, NothingIsReadWhenStandardInputIsTheSeries) {
    test_support::RunFolder s;
    const std::string marker = s.dir() + "/marker";
    EXPECT_EQ(pause_with_input(s, "touch " + marker + "\n\n", true), PROMPT);
    EXPECT_FALSE(s.exists("marker"));
}
