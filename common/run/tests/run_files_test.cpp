/*
 * Tests the run's file registry through its public calls. An output keeps its old contents until
 * its first record, and records stay buffered until flush_all or close_run_files. Console records
 * end with a plain newline. Each failure ends the process with its number, after the completed
 * records are written. put_record is the reserve, copy and end sequence that every record goes
 * through.
 */
#include "run_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "file_text.h"
#include "run_folder.h"

using namespace flux;

namespace {

void put_record(OutputFile* f, const std::string& text) {
    char* r = record_space(f, text.size());
    std::memcpy(r, text.data(), text.size());
    end_record(f, r + text.size());
}

}  // namespace

TEST(RunFiles, OldContentsStayUntilTheFirstRecord) {
    test_support::RunFolder s;
    const std::string keep = s.write("keep.txt", "old\n");
    const std::string cut = s.write("cut.txt", "old contents, longer than the new ones\n");
    // keep.txt is opened but gets no record, so flush_all leaves its old line in place. cut.txt
    // gets one record, so its longer old contents are gone and the file holds only "new" and CR
    // LF.
    open_for_writing(keep, 9);
    put_record(open_for_writing("  " + cut + "  ", 10), "new");  // the name is trimmed of blanks
    flush_all();
    EXPECT_EQ(test_support::read_file(keep), "old\n");
    EXPECT_EQ(test_support::read_file(cut), "new\r\n");
}

TEST(RunFiles, CloseWritesWhatIsPendingAndEmptiesTheRegistry) {
    test_support::RunFolder s;
    const std::string path = s.dir() + "/a.txt";
    put_record(open_for_writing(path, 9), "first");
    EXPECT_EQ(test_support::read_file(path), "");  // still buffered
    close_run_files();
    EXPECT_EQ(test_support::read_file(path), "first\r\n");
    // A new run in the same process starts from an empty registry.
    put_record(open_for_writing(path, 9), "second");
    close_run_files();
    EXPECT_EQ(test_support::read_file(path), "second\r\n");
}

TEST(RunFiles, ConsoleLinesEndWithTheConsoleLineEnd) {
    testing::internal::CaptureStdout();
    put_record(console(), " line");
    flush_all();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " line\n");
}

TEST(RunFilesDeath, FailuresReportTheirNumberAfterTheCompletedRecords) {
    test_support::RunFolder s;
    EXPECT_EXIT(open_existing(s.dir() + "/missing.txt", 8), testing::ExitedWithCode(29),
                "^program: severe \\(29\\): file not found, unit 8, file .*/missing.txt\n$");
    // A missing folder fails an open for writing with the same number, 29, as a missing input
    // file.
    EXPECT_EXIT(open_for_writing(s.dir() + "/no/such/folder.txt", 9), testing::ExitedWithCode(29), "file not found");
    EXPECT_EXIT(fail_integer_divide(), testing::ExitedWithCode(164),
                "^program: severe \\(164\\): Program Exception - integer divide by zero\n$");
    // A device that cannot be cut is written as it is; one that takes nothing is a write failure.
    EXPECT_EXIT(
        {
            put_record(open_for_writing("/dev/full", 7), "x");
            flush_all();
        },
        testing::ExitedWithCode(38), "severe \\(38\\): error during write, unit 7, file /dev/full");
    const std::string path = s.dir() + "/done.txt";
    // The ended record "whole" reaches the file before the process ends, while the reserved but
    // never-ended "part" does not. The expected status 64 is the number FAIL_CONVERSION stands
    // for, and its text is the one in the expected line.
    EXPECT_EXIT(
        {
            OutputFile* f = open_for_writing(path, 9);
            put_record(f, "whole");
            char* r = record_space(f, 4);
            std::memcpy(r, "part", 4);  // never ended: not written
            fail_run(FAIL_CONVERSION, failure_text(FAIL_CONVERSION), 9, path);
        },
        testing::ExitedWithCode(64), "input conversion error, unit 9");
    EXPECT_EQ(test_support::read_file(path), "whole\r\n");
}

TEST(RunFilesDeath, MemoryThatCannotBeHadEndsWithItsLineAndKeepsCompletedRecords) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator reports an impossible size itself";
#else
    test_support::RunFolder s;
    const std::string path = s.dir() + "/out.txt";
    // start_program sets up the handling of memory that cannot be had, so the allocation of 2^62
    // bytes ends the child with 41 and the one line. The record put before it has already reached
    // the file.
    EXPECT_EXIT(
        {
            start_program("prog");
            put_record(open_for_writing(path, 9), " done");
            void* volatile never = ::operator new(std::size_t{1} << 62);
            (void)never;
        },
        testing::ExitedWithCode(41), "^prog: severe \\(41\\): insufficient virtual memory\n$");
    // The file is read in the test's own process after the child has exited, which shows the
    // record was handed to the system before the end.
    EXPECT_EQ(test_support::read_file(path), " done\r\n");
#endif
}
