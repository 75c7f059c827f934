/*
 * Turns FLUX_THREADS into a thread count: one to six plain digits worth at least 1 win, anything
 * else the affinity mask's processors.
 */
#include "thread_budget.h"

#include "platform.h"

namespace flux {

unsigned thread_budget_from(std::string_view value, unsigned machine) {
    // Six digits keep n at most 999999, far from unsigned overflow.
    if (value.empty() || value.size() > 6) return machine;
    unsigned n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return machine;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n >= 1 ? n : machine;
}

unsigned thread_budget() {
    return thread_budget_from(platform::environment_value("FLUX_THREADS"), platform::usable_processors());
}

}  // namespace flux
