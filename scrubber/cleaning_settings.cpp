/*
 * Turns the configuration's raw numbers into cleaning settings, or into a refusal with its reason,
 * without ending the run. The rate is a whole-number quotient formed in 64 bits and kept within 1
 * .. INT32_MAX. The window is seconds times rate, also in 64 bits, and is checked against the
 * 32-bit range before it is checked against 1. The settings are filled in only after every check
 * passes.
 */
#include "cleaning_settings.h"

#include <cstdint>
#include <limits>

namespace flux {

CleaningDerivation derive_cleaning(const ScrubberSettings& in) {
    CleaningDerivation out;
    auto refuse = [&](CleaningDerivation::Refusal refusal, std::string reason) {
        out.refusal = refusal;
        out.reason = std::move(reason);
        return out;
    };
    // Tested before the division, which would fail on zero; this refusal carries no text.
    if (in.sample_rate_divisor == 0) return refuse(CleaningDerivation::Refusal::integer_divide, {});
    // In 64 bits, so that the most negative numerator over -1 cannot trap.
    const std::int64_t rate =
        static_cast<std::int64_t>(in.sample_rate_numerator) / static_cast<std::int64_t>(in.sample_rate_divisor);
    const std::string rate_text = "sample rate " + std::to_string(in.sample_rate_numerator) + " / " +
                                  std::to_string(in.sample_rate_divisor) + " = " + std::to_string(rate);
    // Numerator 1 over divisor 2 gives 0, and a negative quotient also lands here.
    if (rate < 1) return refuse(CleaningDerivation::Refusal::rate, rate_text + " samples per second, below 1");
    if (rate > std::numeric_limits<std::int32_t>::max())
        return refuse(CleaningDerivation::Refusal::rate, rate_text + " samples per second, beyond 32 bits");
    // Example: 2 s at 64 samples per second gives 128 samples.
    const std::int64_t window = static_cast<std::int64_t>(in.mean_window_seconds) * rate;
    const std::string window_text = "mean window " + std::to_string(in.mean_window_seconds) + " s x " +
                                    std::to_string(rate) + " samples per second = " + std::to_string(window) +
                                    " samples";
    // Tested before the below-1 test, so a large negative window is reported as beyond 32 bits
    // rather than below 1.
    if (window > std::numeric_limits<std::int32_t>::max() || window < std::numeric_limits<std::int32_t>::min())
        return refuse(CleaningDerivation::Refusal::mean_window, window_text + ", beyond 32 bits");
    if (window < 1) return refuse(CleaningDerivation::Refusal::mean_window, window_text + ", below 1");

    // Only the rate and window are checked; the span, factors, iteration count and gap limit are
    // copied as given.
    CleaningSettings& s = out.settings;
    s.samples_per_second = static_cast<std::int32_t>(rate);
    s.mean_window_samples = static_cast<std::int32_t>(window);
    s.span_start_hours = in.span_start_hours;
    s.span_end_hours = in.span_end_hours;
    s.oxygen_sd_factor = in.oxygen_sd_factor;
    s.acceleration_limit = in.acceleration_limit;
    s.iteration_count = in.iteration_count;
    s.max_gap_seconds = in.max_gap_seconds;
    return out;
}

}  // namespace flux
