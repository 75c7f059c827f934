// How a run ends inside the fuzzer: end_run (run_end_return.cpp) throws
// RunEnded with the status the program would have ended with.
#pragma once

struct RunEnded {
    int status;
};
