/*
 * Checks the processor probe against the features the Linux kernel lists in /proc/cpuinfo. Each
 * wide set must be reported as runnable exactly when the kernel lists its flag, and baseline must
 * always run. The best set must be the first one listed in the order below, and each set must have
 * its fixed name.
 */
#include "instruction_sets.h"

#include <gtest/gtest.h>

#include "processor_flags.h"

using namespace flux;
using flux::test_data::kernel_lists_flag;

TEST(InstructionSets, TheProbeAgreesWithTheKernelAndTheBestIsTheFirstThatRuns) {
    EXPECT_EQ(runs_on_this_processor(InstructionSet::avx512f), kernel_lists_flag("avx512f"));
    EXPECT_EQ(runs_on_this_processor(InstructionSet::avx2), kernel_lists_flag("avx2"));
    EXPECT_TRUE(runs_on_this_processor(InstructionSet::baseline));
    // The preference order is avx512f, then avx2, then baseline, so a processor listing both wide
    // flags expects avx512f.
    const InstructionSet expected = kernel_lists_flag("avx512f") ? InstructionSet::avx512f
                                    : kernel_lists_flag("avx2")  ? InstructionSet::avx2
                                                                 : InstructionSet::baseline;
    EXPECT_EQ(best_instruction_set(), expected);
    EXPECT_STREQ(instruction_set_name(InstructionSet::avx512f), "avx512f");
    EXPECT_STREQ(instruction_set_name(InstructionSet::avx2), "avx2");
    EXPECT_STREQ(instruction_set_name(InstructionSet::baseline), "baseline");
}
