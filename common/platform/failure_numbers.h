// The message numbers of the failures a run reports; each is also the run's
// exit status (through platform::process_status).
#pragma once

namespace flux {

enum FailureNumber : int {
    FAIL_END_OF_FILE = 24,
    FAIL_NOT_FOUND = 29,
    FAIL_PERMISSION = 9,
    FAIL_NAME = 43,
    FAIL_NO_DEVICE = 42,
    FAIL_OPEN = 30,
    FAIL_CONVERSION = 64,
    FAIL_READ = 39,
    FAIL_WRITE = 38,
    FAIL_INVALID_CONFIGURATION = 78,
    FAIL_INTEGER_DIVIDE = 164,
    // Not one of the documented numbers: memory that cannot be had, before any
    // output is opened or while the run grows; "insufficient virtual memory".
    FAIL_OUT_OF_MEMORY = 41,
};
constexpr int EXIT_DOMAIN_ERROR = 3;
constexpr int EXIT_INTERRUPT = 200;

}  // namespace flux
