// Random intervals for the scan tests: pairs of z (small, drifting) and O2
// (around 250, drifting) series of n samples; interval i is data[2 i], data[2 i + 1].
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace flux::test_data {

inline std::vector<std::vector<double>> random_intervals(int count, int n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g;
    std::vector<std::vector<double>> out;
    for (int i = 0; i < 2 * count; ++i) {
        std::vector<double> v(static_cast<std::size_t>(n));
        double drift = g(rng);
        for (int k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = (i % 2 ? 250.0 + 3 * g(rng) : 0.01 * g(rng)) + drift * k * 1e-4;
        out.push_back(v);
    }
    return out;
}

}  // namespace flux::test_data
