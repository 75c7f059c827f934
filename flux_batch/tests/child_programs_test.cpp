// Starting programs through the platform seam as the batch does: working
// folder, standard input, console, status, a signal, a program that cannot
// start, and two children at once, neither holding the other's pipes.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"
#include "run_folder.h"
#include "side_by_side.h"

namespace platform = flux::platform;

namespace {

platform::ProgramOutcome shell(const std::string& script, const std::string& folder, const std::string& input = "") {
    return platform::run_program({"/bin/sh", {"-c", script}, folder, input});
}

TEST(ChildPrograms, FolderInputConsoleAndStatus) {
    test_support::RunFolder folder;
    const platform::ProgramOutcome o = shell("pwd; read line; echo \"got [$line]\"; echo err >&2; exit 7", folder.dir(), "a b\n");
    EXPECT_TRUE(o.started);
    EXPECT_EQ(o.status, 7);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.console, folder.dir() + "\ngot [a b]\nerr\n");
}

TEST(ChildPrograms, ASignalAndAProgramThatCannotStart) {
    test_support::RunFolder folder;
    const platform::ProgramOutcome killed = shell("kill -9 $$", folder.dir());
    EXPECT_TRUE(killed.started);
    EXPECT_EQ(killed.status, -1);
    EXPECT_EQ(killed.signal, 9);
    const platform::ProgramOutcome missing = platform::run_program({folder.path("none"), {}, folder.dir(), ""});
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(platform::system_error_text(missing.system_error), "No such file or directory");
    const platform::ProgramOutcome no_folder = shell("exit 0", folder.path("none"));
    EXPECT_FALSE(no_folder.started);
}

// A child started while another runs holds no end of the other's pipes
// (else the other's output would end only when both had ended): it sees the
// same open files as one started alone.
TEST(ChildPrograms, ChildrenStartedTogetherDoNotHoldEachOthersPipes) {
    test_support::RunFolder folder;
    const std::string list = "ls /proc/$$/fd";
    const platform::ProgramOutcome alone = shell(list, folder.dir());
    platform::ProgramOutcome beside;
    // The second child lists its files while the first still sleeps.
    flux::run_side_by_side(
        2, 2,
        [&](std::size_t k) {
            if (k == 0)
                shell("sleep 2", folder.dir());
            else
                beside = shell("sleep 0.3; " + list, folder.dir());
        },
        [](std::size_t) {});
    EXPECT_EQ(beside.console, alone.console);
}

TEST(ChildPrograms, ProgramPathAndMemory) {
    EXPECT_EQ(platform::program_path("sh").empty(), false);
    EXPECT_EQ(platform::program_path("no_such_program_here"), "");
    EXPECT_GT(platform::available_memory(), 0u);
}

}  // namespace
