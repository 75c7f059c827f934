/*
 * Checks the domain of sqrt, acos and atan before calling the standard functions, and ends the run
 * with the MATH domain message on any argument outside it.
 */
#include "checked_math.h"

#include <cmath>

#include "platform.h"
#include "run_files.h"

namespace flux {

namespace {

[[noreturn]] void domain_error(const char* function) {
    // Completed records reach the system before the message, and each message line ends the
    // console's way.
    flush_all();
    const std::string_view end = platform::console_line_end();
    write_standard_error(end);
    write_standard_error("run-time error M6201: MATH");
    write_standard_error(end);
    write_standard_error("- ");
    write_standard_error(function);
    write_standard_error(": DOMAIN error");
    write_standard_error(end);
    end_run(EXIT_DOMAIN_ERROR);
}

}  // namespace

double checked_sqrt(double x) {
    // -0.0 < 0.0 is false, so negative zero passes and std::sqrt returns -0.0.
    if (std::isnan(x) || x < 0.0) domain_error("sqrt");
    return std::sqrt(x);
}

double checked_acos(double x) {
    if (std::isnan(x) || x < -1.0 || x > 1.0) domain_error("acos");
    return std::acos(x);
}

double checked_atan(double x) {
    if (std::isnan(x)) domain_error("atan");
    return std::atan(x);
}

}  // namespace flux
