// The fuzz targets' end of a run: back to the harness, which drives
// thousands of runs a second in one process.
#include "run_ended.h"
#include "run_files.h"

namespace flux {

void end_run(int status) { throw RunEnded{status}; }

}  // namespace flux
