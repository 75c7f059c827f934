// The command line and how many folders run side by side.
#include "batch_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job_count.h"

using namespace flux_batch;

namespace {

// A "--" ends the options, so "-odd" after it is taken as a folder. Options may also follow
// folders, and --help after a folder still asks for help.
TEST(BatchOptions, FoldersJobsAndAnswers) {
    const BatchOptions a = parse_options({"--jobs", "3", "s1", "--", "-odd", "s2"});
    EXPECT_EQ(a.action, BatchOptions::Action::run);
    EXPECT_EQ(a.jobs, 3u);
    EXPECT_EQ(a.folders, (std::vector<std::string>{"s1", "-odd", "s2"}));
    EXPECT_EQ(parse_options({"-j", "2", "s"}).jobs, 2u);
    EXPECT_EQ(parse_options({"--jobs=4", "s"}).jobs, 4u);
    EXPECT_EQ(parse_options({"s", "--help"}).action, BatchOptions::Action::help);
    EXPECT_EQ(parse_options({"--version"}).action, BatchOptions::Action::version);
}

// Each refusal's text is compared whole. --jobs with nothing after it quotes an empty value, and
// "2x" is refused rather than read as 2.
TEST(BatchOptions, Refusals) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no deployment folder given"},
        {{"--jobs"}, "--jobs takes a whole number from 1, not \"\""},
        {{"--jobs", "0", "s"}, "--jobs takes a whole number from 1, not \"0\""},
        {{"--jobs", "2x", "s"}, "--jobs takes a whole number from 1, not \"2x\""},
        {{"--frobnicate", "s"}, "unknown option \"--frobnicate\""},
    };
    for (const auto& [arguments, why] : cases) {
        const BatchOptions o = parse_options(arguments);
        EXPECT_EQ(o.action, BatchOptions::Action::refuse);
        EXPECT_EQ(o.refusal, why);
    }
}

// As the cases show, the count is bounded by the folders, the processors, the memory's share per
// job and a nonzero request, and it is never below 1. A memory of zero sets no memory bound.
TEST(JobCount, ProcessorsFoldersMemoryAndTheUsersLimit) {
    constexpr std::uint64_t GB = 1024ull * 1024 * 1024;
    struct Case {
        unsigned folders, processors;
        std::uint64_t memory;
        unsigned requested, jobs;
    };
    // In the last case the memory is just over four jobs' worth, so memory, not the 16 processors,
    // sets 4.
    for (const Case& c : std::vector<Case>{{8, 2, 16 * GB, 0, 2},
                                           {8, 8, 1 * GB, 0, 2},   // 450 MB each
                                           {8, 8, 100, 0, 1},      // never none
                                           {3, 2, 0, 0, 2},        // memory not known
                                           {1, 8, 16 * GB, 0, 1},
                                           {8, 8, 16 * GB, 3, 3},
                                           {8, 0, 16 * GB, 0, 1},
                                           {8, 16, 4 * JOB_MEMORY_BYTES + 1, 0, 4}})
        EXPECT_EQ(job_count(c.folders, c.processors, c.memory, c.requested), c.jobs)
            << c.folders << " " << c.processors << " " << c.memory << " " << c.requested;
}

}  // namespace
