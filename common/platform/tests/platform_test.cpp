/*
 * Tests the platform layer as built for a POSIX system, checking each call by what it leaves on
 * disk, in memory or in the process. Each test makes its scratch files in its own RunFolder and
 * compares results with getcwd, lstat, link and mkfifo. Failed opens are checked by message
 * number, and identities by device and index pairs. The death tests run their bodies in a child
 * process, so exit_process, signals and closed standard descriptors end only that child.
 */
#include "platform.h"

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_text.h"
#include "run_folder.h"

using namespace flux::platform;

// A missing file and a missing folder on the way both give 29, so a caller cannot tell them apart
// by the number alone; the handle is NO_FILE whenever failure is set.
TEST(Platform, OpenFailuresAsMessageNumbers) {
    test_support::RunFolder s;
    EXPECT_EQ(open_for_reading(s.dir() + "/missing").failure, 29);
    EXPECT_EQ(open_for_reading(s.dir() + "/missing").file, NO_FILE);
    EXPECT_EQ(open_uncut_for_writing(s.dir() + "/no/folder/x").failure, 29);
    EXPECT_EQ(open_uncut_for_writing(s.dir() + "/" + std::string(300, 'n')).failure, 43);  // name too long
    EXPECT_EQ(open_uncut_for_writing(s.dir()).failure, 30);                              // a folder
}

// The writer and reader are two handles on one file, so the reader sees the truncated length and
// both report the same device and index.
TEST(Platform, ReadWriteTruncateAndStatus) {
    test_support::RunFolder s;
    const std::string path = s.write("f.txt", "old contents\n");
    const Opened w = open_uncut_for_writing(path);
    ASSERT_NE(w.file, NO_FILE);
    EXPECT_EQ(test_support::read_file(path), "old contents\n");  // no truncation on open
    EXPECT_EQ(write_file(w.file, "abcdef", 6), 6u);
    // After six bytes the position is 6; truncating to 4 leaves that position past the end, while
    // the size reports 4.
    EXPECT_EQ(file_position(w.file), 6);
    ASSERT_TRUE(truncate_file(w.file, 4));
    const FileStatus st = file_status(w.file);
    EXPECT_TRUE(st.known && st.regular);
    EXPECT_EQ(st.size, 4u);

    const Opened r = open_for_reading(path);
    ASSERT_NE(r.file, NO_FILE);
    char buf[16];
    EXPECT_EQ(read_file(r.file, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    // At the end a read returns 0, not -1.
    EXPECT_EQ(read_file(r.file, buf, sizeof buf), 0);

    const HandleIdentity a = file_identity(w.file), b = file_identity(r.file);
    EXPECT_TRUE(a.known && b.known);
    EXPECT_EQ(a.device, b.device);
    EXPECT_EQ(a.index, b.index);
    const Opened other = open_uncut_for_writing(s.dir() + "/g.txt");
    EXPECT_NE(file_identity(other.file).index, a.index);

    // /dev/null opens for writing but is not regular, so its size must not be relied on.
    const Opened dev = open_uncut_for_writing("/dev/null");
    EXPECT_FALSE(file_status(dev.file).regular);
    for (FileHandle h : {w.file, r.file, other.file, dev.file}) close_file(h);
}

TEST(Platform, ReplacingRenamingAndRemoving) {
    test_support::RunFolder s;
    const std::string path = s.write("r.txt", "a longer old content\n");
    const Opened w = open_for_replacing(path);
    ASSERT_NE(w.file, NO_FILE);
    EXPECT_EQ(test_support::read_file(path), "");
    EXPECT_EQ(write_file(w.file, "new", 3), 3u);
    EXPECT_TRUE(close_file(w.file));
    const Opened r = open_for_reading(path);
    // file_size moves to the end to measure, so it must seek back; the next read getting 'n' shows
    // the position is at the start again.
    EXPECT_EQ(file_size(r.file), 3);
    char c;
    EXPECT_EQ(read_file(r.file, &c, 1), 1);  // back at the start after the size
    EXPECT_EQ(c, 'n');
    close_file(r.file);
    ASSERT_TRUE(rename_file(path, s.dir() + "/moved.txt"));
    EXPECT_EQ(test_support::read_file(s.dir() + "/moved.txt"), "new");
    remove_file(s.dir() + "/moved.txt");
    const Opened gone = open_for_reading(s.dir() + "/moved.txt");
    EXPECT_EQ(gone.failure, 29);
    // The failed open's system_error and last_system_error after a failed rename give the same
    // text, so both paths keep the system's reason.
    EXPECT_EQ(system_error_text(gone.system_error), "No such file or directory");
    EXPECT_FALSE(rename_file(s.dir() + "/moved.txt", s.dir() + "/again.txt"));
    EXPECT_EQ(system_error_text(last_system_error()), "No such file or directory");
}

TEST(Platform, PathsStatusesAndConsole) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Relative names are joined to getcwd; absolute ones come back unchanged.
    EXPECT_EQ(full_path("a.dat"), std::string(cwd) + "/a.dat");
    EXPECT_EQ(full_path("/x/a.dat"), "/x/a.dat");
    EXPECT_EQ(process_status(164), 164);
    // 300 comes back as 44, that is 300 - 256, so a message number fits the byte an exit status
    // holds; 164 is already inside it.
    EXPECT_EQ(process_status(300), 44);
    EXPECT_EQ(console_line_end(), "\n");
    EXPECT_GE(usable_processors(), 1u);
}

// Opened through a link: the file the open made goes, the link stays.
TEST(Platform, RemovingAnOpenFileRemovesWhatItLeadsTo) {
    test_support::RunFolder s;
    ASSERT_EQ(symlink("target.out", s.path("link.out").c_str()), 0);
    const Opened o = open_uncut_for_writing(s.path("link.out"));
    ASSERT_NE(o.file, NO_FILE);
    EXPECT_TRUE(o.created);
    // Opening a dangling link creates its target and sets created; removing by handle then deletes
    // the target and leaves the link.
    EXPECT_TRUE(s.exists("target.out"));
    remove_open_file(o.file);
    EXPECT_FALSE(s.exists("target.out"));
    struct stat st {};
    EXPECT_EQ(lstat(s.path("link.out").c_str(), &st), 0);
    close_file(o.file);
    // A file that was there is not made by the open.
    const Opened again = open_uncut_for_writing(s.write("there.out", "x"));
    EXPECT_FALSE(again.created);
    close_file(again.file);
}

// A working folder deeper than PATH_MAX: entered and left one level at a
// time, since no call takes its whole path.
TEST(Platform, FullPathOfAFolderDeeperThanPathMax) {
    test_support::RunFolder s;
    const int back = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(back, 0);
    ASSERT_EQ(chdir(s.dir().c_str()), 0);
    const std::string level(200, 'd');
    std::string deep = s.dir();
    int depth = 0;
    // Each level adds 201 characters, so about thirty levels pass 6000; a failed mkdir or chdir
    // ends the loop early and the EXPECT_GT below reports it.
    for (; deep.size() < 6000; ++depth, deep += "/" + level)
        if (mkdir(level.c_str(), 0755) != 0 || chdir(level.c_str()) != 0) break;
    EXPECT_GT(deep.size(), 6000u);
    EXPECT_EQ(full_path("ConfigTAVRIN.Dat"), deep + "/ConfigTAVRIN.Dat");
    for (; depth > 0; --depth)
        if (chdir("..") != 0 || rmdir(level.c_str()) != 0) break;
    // Unwinds the same number of levels; depth reaches 0 only if every chdir and rmdir succeeded.
    EXPECT_EQ(depth, 0);
    // Returns through the saved descriptor rather than a path, which works even if the start
    // folder's path is long.
    EXPECT_EQ(fchdir(back), 0);
    close(back);
}

TEST(Platform, ReservationsReadAsZero) {
    const std::size_t bytes = std::size_t{64} << 20;
    auto* p = static_cast<unsigned char*>(reserve_memory(bytes));
    ASSERT_NE(p, nullptr);
    // 64 MiB reserved; the first and last bytes read zero before anything is written.
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[bytes - 1], 0);
    p[bytes / 2] = 7;
    EXPECT_EQ(p[bytes / 2], 7);
    // Backing pages ahead keeps what is written and what reads as zero; an
    // unaligned start and a length inside a page are taken.
    EXPECT_TRUE(back_memory(p + bytes / 2 - 5, 4096 * 3 + 1));
    EXPECT_EQ(p[bytes / 2], 7);
    EXPECT_EQ(p[bytes / 2 - 5], 0);
    EXPECT_EQ(p[bytes / 2 + 4096 * 3], 0);
    release_memory(p, bytes);
}

TEST(Platform, NameIdentityWithoutOpening) {
    test_support::RunFolder s;
    const std::string path = s.write("raw.dat", "x\n");
    ASSERT_EQ(::link(path.c_str(), (s.dir() + "/link.dat").c_str()), 0);
    ASSERT_EQ(::mkdir((s.dir() + "/sub").c_str(), 0755), 0);
    const Opened o = open_for_reading(path);
    const HandleIdentity opened = file_identity(o.file);
    close_file(o.file);
    // The file, a hard link to it and a path through sub/.. all give the identity of the opened
    // handle.
    for (const std::string& name : {path, s.dir() + "/link.dat", s.dir() + "/sub/../raw.dat"}) {
        const NameIdentity id = name_identity(name);
        EXPECT_EQ(id.kind, NameIdentity::Kind::regular) << name;
        EXPECT_EQ(id.device, opened.device) << name;
        EXPECT_EQ(id.index, opened.index) << name;
    }
    const NameIdentity absent = name_identity(s.dir() + "/new.out");
    EXPECT_EQ(absent.kind, NameIdentity::Kind::absent);
    // An absent name carries its full path with its case kept.
    EXPECT_EQ(absent.path, s.dir() + "/new.out");
    // A folder reached through a link is the folder itself.
    ASSERT_EQ(::symlink("sub", (s.dir() + "/alias").c_str()), 0);
    // The link is resolved, so the absent name's path goes through sub itself, and alias/.. leads
    // back to the run folder.
    EXPECT_EQ(name_identity(s.dir() + "/alias/new.out").path, s.dir() + "/sub/new.out");
    EXPECT_EQ(name_identity(s.dir() + "/alias/../new.out").path, s.dir() + "/new.out");
    // A missing folder, a folder and the empty name all give other.
    for (const std::string& name : {s.dir() + "/nodir/new.out", s.dir() + "/sub", std::string()})
        EXPECT_EQ(name_identity(name).kind, NameIdentity::Kind::other) << name;
    // Devices and pipes are read as they come.
    ASSERT_EQ(::mkfifo((s.dir() + "/fifo").c_str(), 0644), 0);
    for (const std::string& name : {std::string("/dev/null"), s.dir() + "/fifo"})
        EXPECT_EQ(name_identity(name).kind, NameIdentity::Kind::stream) << name;
}

// Exiting with 200 lets the death test tell that the event reached the handler from the plain exit
// 0 after the command.
void end_on_event(ConsoleEvent) { exit_process(200); }

TEST(PlatformDeath, CommandsRunWithTheConsoleEventsInForce) {
    EXPECT_EQ(run_command("true"), 0);
    // run_command returns the command's status: 0 for true, nonzero for exit 3.
    EXPECT_NE(run_command("exit 3"), 0);
    // Under system() the interrupt would be ignored while the command runs.
    EXPECT_EXIT(
        {
            install_console_event_handler(end_on_event);
            (void)run_command("kill -INT $PPID; sleep 1");
            exit_process(0);
        },
        testing::ExitedWithCode(200), "");
}

// With 0 and 1 closed, prepare_process must keep those slots taken, so the new file gets a
// descriptor above 2, and reads and writes there return 0; exit 7 means all held and a write to a
// pipe without a reader returned 0 instead of raising SIGPIPE.
TEST(PlatformDeath, PreparedProcessKeepsStandardStreamsTakenAndFailsBrokenWrites) {
    test_support::RunFolder s;
    const std::string path = s.dir() + "/out.txt";
    EXPECT_EXIT(
        {
            ::close(0);
            ::close(1);
            prepare_process();
            const Opened o = open_uncut_for_writing(path);
            char c;
            const bool ok = o.file > 2 && read_file(standard_input(), &c, 1) == 0 &&
                            write_file(standard_output(), "x", 1) == 0;
            int p[2];
            if (::pipe(p) != 0) exit_process(2);
            ::close(p[0]);
            // No reader: the write fails instead of ending the process.
            exit_process(ok && write_file(p[1], "x", 1) == 0 ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");
}
