// The benches' window scan input: eight 900 s intervals at 64 Hz (57,600
// samples and 989 windows each) of noise like a deployment's, laid side by
// side in one block, and the vector operations its scan performs.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "cospectra.h"
#include "scan_kernel.h"

namespace flux {

constexpr std::int32_t FIXTURE_SAMPLES = 57600;
constexpr double FIXTURE_RATE = 64.0;

inline std::vector<double> fixture_noise(std::uint64_t seed, double mean, double sd) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g(mean, sd);
    std::vector<double> v(FIXTURE_SAMPLES);
    for (double& x : v) x = g(rng);
    return v;
}

// Lane l holds the one series scaled and shifted by l, so no two lanes agree.
inline IntervalLanes fixture_block(const std::vector<double>& z, const std::vector<double>& o2) {
    IntervalLanes block = make_interval_lanes(FIXTURE_SAMPLES, 0);
    for (int l = 0; l < SCAN_LANES; ++l) {
        std::vector<double> zl(z), ol(o2);
        for (std::int32_t k = 0; k < FIXTURE_SAMPLES; ++k) {
            zl[k] = z[k] * (1 + l);
            ol[k] = o2[k] + l;
        }
        put_scan_interval(block, l, zl.data(), ol.data(), FIXTURE_SAMPLES);
    }
    return block;
}

// Vector operations of SCAN_LANES lanes in the scan of one block, window by
// window: a growth step costs 4 (two residuals, the product, the
// accumulation), a steady step 14 (running sums 2 + 2, exact quotients 3 + 3,
// residuals 2, product 1, accumulation 1), a tail step 13 (the sums lose one
// value each, and the count falls by one). The prefix means and the checks
// of the values are left out: under 0.1 % of the work at 989 windows.
//   scan_vector_operations({2}, 10) == 4 * 1 + 14 * 8 + 13 * 1
inline double scan_vector_operations(const std::vector<std::int32_t>& ladder, std::int32_t n) {
    double ops = 0.0;
    for (std::int32_t w : ladder) {
        const std::int32_t h = w / 2;
        ops += 4.0 * (w - h) + 14.0 * (n - w) + 13.0 * h;
    }
    return ops;
}

}  // namespace flux
