// The vector instruction sets the flux program's two hot kernels (the
// cospectra window scan and the shifted sums) are compiled for, each kernel
// once per set. The set is chosen when the program runs, from what the
// processor reports, the same way on every platform (no loader support is
// needed, so a Windows executable chooses like a Linux one).
//
// Every copy performs the same IEEE operations in the same order: the
// results are bit-identical whichever copy runs. Examples:
//   on a processor with AVX-512F: best_instruction_set() == avx512f
//   on one with AVX2 only:        best_instruction_set() == avx2
//   runs_on_this_processor(InstructionSet::baseline) is always true
//   instruction_set_name(InstructionSet::avx2) == "avx2"
#pragma once

namespace flux {

enum class InstructionSet { avx512f, avx2, baseline };

// Best first: the order in which the dispatcher tries them.
constexpr InstructionSet INSTRUCTION_SETS[] = {InstructionSet::avx512f, InstructionSet::avx2,
                                               InstructionSet::baseline};

// True when this processor (and its operating system) runs code of the set.
bool runs_on_this_processor(InstructionSet set);
// The first of INSTRUCTION_SETS this processor runs; asked once, then kept.
InstructionSet best_instruction_set();
const char* instruction_set_name(InstructionSet set);
// True when this processor has fused multiply-add (any of the sets above may
// then use it; without it std::fma is a slow library call).
bool has_fused_multiply_add();

}  // namespace flux
