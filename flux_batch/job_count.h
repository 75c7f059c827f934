// How many folders run side by side: no more than the processors, the
// folders, a --jobs limit, nor the jobs the available memory holds at
// JOB_MEMORY_BYTES each; always at least one.
//   8 folders, 2 processors, 16 GB            -> 2
//   8 folders, 8 processors, 1 GB             -> 2   (memory)
//   3 folders, 2 processors, memory unknown   -> 2
//   --jobs 1                                  -> 1
#pragma once

#include <cstdint>

namespace flux_batch {

// A scrubber job at 7,000,000 samples: the series in eight columns of
// doubles and what the chain keeps beside it.
constexpr std::uint64_t JOB_MEMORY_BYTES = 450ull * 1024 * 1024;

// requested 0: no limit; available_memory 0: not known, not a limit.
unsigned job_count(unsigned folders, unsigned processors, std::uint64_t available_memory, unsigned requested);

}  // namespace flux_batch
