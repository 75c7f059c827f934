/*
 * Turns the sample rate and interval length into samples per interval, or into a refusal that
 * carries its reason text instead of ending the run. The tests run in order (rate, then interval,
 * then sample count), and the first that fails decides the refusal.
 */
#include "interval_settings.h"

#include <cmath>
#include <cstdio>

#include "interval_series.h"

namespace flux {

namespace {

// %.17g gives enough digits to read the same double back, and no trailing zeros, so 0.5 prints as
// "0.5".
std::string number_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

IntervalDerivation derive_interval(const FluxSettings& s) {
    IntervalDerivation out;
    auto refuse = [&](IntervalDerivation::Refusal refusal, std::string reason) {
        out.refusal = refusal;
        out.reason = std::move(reason);
        return out;
    };
    // Written negated so that a NaN rate fails too.
    if (!(s.sample_rate_hz >= 1.0))
        return refuse(IntervalDerivation::Refusal::rate,
                      "sample rate " + number_text(s.sample_rate_hz) + " Hz is below 1");
    if (s.interval_seconds < 1)
        return refuse(IntervalDerivation::Refusal::interval,
                      "interval of " + std::to_string(s.interval_seconds) + " s is below 1");
    // A fractional rate counts only its whole part: 64.7 Hz for 900 s gives 64 x 900 = 57600
    // samples.
    const double whole_rate = std::trunc(s.sample_rate_hz);
    const double samples = whole_rate * static_cast<double>(s.interval_seconds);
    if (samples < 2.0 || samples > static_cast<double>(MAX_INTERVAL_SAMPLES))
        return refuse(IntervalDerivation::Refusal::samples, "interval of " + std::to_string(s.interval_seconds) +
                                                                " s at " + number_text(whole_rate) + " Hz gives " +
                                                                number_text(samples) + " samples, outside 2 .. " +
                                                                std::to_string(MAX_INTERVAL_SAMPLES));
    out.samples = static_cast<std::int32_t>(samples);
    return out;
}

}  // namespace flux
