/*
 * Clamps the number of side-by-side jobs by processors, folders, the user's limit and available
 * memory divided by JOB_MEMORY_BYTES, never below one; 300 MiB available still gives 1.
 */
#include "job_count.h"

#include <algorithm>

namespace flux_batch {

unsigned job_count(unsigned folders, unsigned processors, std::uint64_t available_memory, unsigned requested) {
    std::uint64_t jobs = std::max(1u, processors);
    jobs = std::min<std::uint64_t>(jobs, std::max(1u, folders));
    if (requested > 0) jobs = std::min<std::uint64_t>(jobs, requested);
    if (available_memory > 0) jobs = std::min<std::uint64_t>(jobs, available_memory / JOB_MEMORY_BYTES);
    return static_cast<unsigned>(std::max<std::uint64_t>(1, jobs));
}

}  // namespace flux_batch
