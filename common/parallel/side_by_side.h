// Tasks that spend their time waiting on child programs, run side by side:
// the one place where threads do more than compute, so the team's rules
// (team.h) are loosened here, and only here, as follows:
//   - task(k) runs on a thread of its own and may allocate and start child
//     programs; it writes none of the caller's files and prints nothing.
//   - finished(k) runs on the calling thread, once per task, in the order the
//     tasks end: the caller alone prints and writes.
//   - Threads start through platform::start_threads_leaving_console_events,
//     so console events stay with the caller; a thread the system will not
//     start means fewer, and with none the caller runs every task itself.
// Example: run_side_by_side(3, 2, run_folder, print_progress) runs folders 0
// and 1 at once, then 2 on whichever thread is free first; three progress
// lines follow as the folders end.
#pragma once

#include <cstddef>
#include <functional>

namespace flux {

void run_side_by_side(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task,
                      const std::function<void(std::size_t)>& finished);

}  // namespace flux
