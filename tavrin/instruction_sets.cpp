#include "instruction_sets.h"

namespace flux {

bool runs_on_this_processor(InstructionSet set) {
    // The compiler's own processor probe: it also checks that the system
    // saves the wide registers, and it works in ELF and PE executables alike.
    __builtin_cpu_init();
    switch (set) {
        case InstructionSet::avx512f: return __builtin_cpu_supports("avx512f");
        case InstructionSet::avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case InstructionSet::baseline: return true;
    }
    return false;
}

InstructionSet best_instruction_set() {
    static const InstructionSet best = [] {
        for (InstructionSet set : INSTRUCTION_SETS)
            if (runs_on_this_processor(set)) return set;
        return InstructionSet::baseline;
    }();
    return best;
}

bool has_fused_multiply_add() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}

const char* instruction_set_name(InstructionSet set) {
    switch (set) {
        case InstructionSet::avx512f: return "avx512f";
        case InstructionSet::avx2: return "avx2";
        case InstructionSet::baseline: return "baseline";
    }
    return "baseline";
}

}  // namespace flux
