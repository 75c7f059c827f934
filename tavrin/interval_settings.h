// The interval length of the flux program and the configurations it refuses,
// decided without ending the run, so that a checking tool reaches the same
// verdict as the program itself. Examples:
//   64 Hz, 900 s   -> 57600 samples per interval
//   0.5 Hz         -> refusal of the rate: "sample rate 0.5 Hz is below 1"
//   64 Hz, 20000 s -> refusal of the samples:
//      "interval of 20000 s at 64 Hz gives 1280000 samples, outside 2 .. 1000000"
#pragma once

#include <cstdint>
#include <string>

#include "run_configuration.h"

namespace flux {

struct IntervalDerivation {
    enum class Refusal { none, rate, interval, samples };
    Refusal refusal = Refusal::none;
    std::string reason;        // the refusal's text, empty for none
    std::int32_t samples = 0;  // per interval: trunc(rate) x interval, when refusal is none
};

// Where a sample of time t (hours) goes by records 34 and 35, each test only
// when its time is above 0; the start test comes first:
//   start 10, t 9.5 -> skipped      end 20, t 20.5 -> ends_run      else taken
enum class SampleTime { taken, skipped, ends_run };
inline SampleTime place_in_time(const FluxSettings& s, double t) {
    if (s.flux_start_time_hours > 0.0 && t < s.flux_start_time_hours) return SampleTime::skipped;
    if (s.flux_end_time_hours > 0.0 && t > s.flux_end_time_hours) return SampleTime::ends_run;
    return SampleTime::taken;
}

// The samples per interval from records 33 and 36; a rate below 1 (or not a
// number), an interval below 1 s, or samples outside 2 .. MAX_INTERVAL_SAMPLES
// is a refusal.
IntervalDerivation derive_interval(const FluxSettings& settings);

}  // namespace flux
