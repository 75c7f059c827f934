// How many threads a run asks its team for (team.h): the processors the
// process may run on (its affinity mask, as taskset or a batch scheduler
// grants it), unless the environment variable FLUX_THREADS holds a whole
// number from 1 up (a batch of runs side by side asks each for 1). It changes
// no byte of any output. A value that is not such a number is passed over,
// silently, as if unset (standard error is output too):
//   FLUX_THREADS=1 -> 1     unset, "", "0", "-2", "two", "3x" -> the processors
#pragma once

#include <string_view>

namespace flux {

unsigned thread_budget();

// The rule above, for a value of the variable and the machine's count.
unsigned thread_budget_from(std::string_view value, unsigned machine);

}  // namespace flux
