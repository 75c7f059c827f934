// How a run of the programs ends: the process ends with the status.
#include "platform.h"
#include "run_files.h"

namespace flux {

void end_run(int status) { platform::exit_process(status); }

}  // namespace flux
