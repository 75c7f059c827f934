// Units of time shared by the flux arithmetic.
#pragma once

namespace flux {

// Fluxes per second become fluxes per day.
constexpr double SECONDS_PER_DAY = 86400.0;

}  // namespace flux
