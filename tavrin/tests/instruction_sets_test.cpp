#include "instruction_sets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace flux;

namespace {

// The processor's features as the Linux kernel lists them.
bool kernel_lists_flag(const std::string& flag) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string w;
        while (words >> w)
            if (w == flag) return true;
        return false;
    }
    return false;
}

}  // namespace

TEST(InstructionSets, TheProbeAgreesWithTheKernelAndTheBestIsTheFirstThatRuns) {
    EXPECT_EQ(runs_on_this_processor(InstructionSet::avx512f), kernel_lists_flag("avx512f"));
    EXPECT_EQ(runs_on_this_processor(InstructionSet::avx2), kernel_lists_flag("avx2"));
    EXPECT_TRUE(runs_on_this_processor(InstructionSet::baseline));
    const InstructionSet expected = kernel_lists_flag("avx512f") ? InstructionSet::avx512f
                                    : kernel_lists_flag("avx2")  ? InstructionSet::avx2
                                                                 : InstructionSet::baseline;
    EXPECT_EQ(best_instruction_set(), expected);
    EXPECT_STREQ(instruction_set_name(InstructionSet::avx512f), "avx512f");
    EXPECT_STREQ(instruction_set_name(InstructionSet::avx2), "avx2");
    EXPECT_STREQ(instruction_set_name(InstructionSet::baseline), "baseline");
}
