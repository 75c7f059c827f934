// The despiking program's derived settings and the configurations it refuses,
// decided without ending the run, so that a checking tool reaches the same
// verdict as the program itself. Examples:
//   numerator 64, divisor 1, window 2 s -> 64 samples per second, 128 samples
//   divisor 0                           -> refusal integer_divide
//   numerator 1, divisor 2              -> refusal of the rate:
//      "sample rate 1 / 2 = 0 samples per second, below 1"
#pragma once

#include <string>

#include "run_configuration.h"
#include "sample_series.h"

namespace flux {

struct CleaningDerivation {
    enum class Refusal { none, integer_divide, rate, mean_window };
    Refusal refusal = Refusal::none;
    std::string reason;         // the refusal's text (empty for none and integer_divide)
    CleaningSettings settings;  // complete only when refusal is none
};

// Forms samples per second (record 6 / record 7, whole) and the mean window in
// samples; a zero divisor, a rate or window below 1, or one beyond 32 bits is
// a refusal.
CleaningDerivation derive_cleaning(const ScrubberSettings& settings);

}  // namespace flux
