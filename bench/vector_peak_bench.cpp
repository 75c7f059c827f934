// The processor's sustained vector add, multiply and FMA rates on one core,
// per instruction set it runs, and beside them the window scan's achieved
// rate per kernel copy and its share of the peak of the copy's width.
//   build/bench/vector_peak_bench
// Peak: best of 5 timings of 0.1 s. Scan: one block of eight 900 s
// intervals at 64 Hz, best and median of 5 scans after one unmeasured.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "scan_fixture.h"
#include "vector_peak.h"

using namespace flux;

namespace {

constexpr int SCANS = 5;

// The highest rate of any kind: the peak a kernel of that width is held to.
std::map<int, double> print_peaks() {
    std::printf("Sustained vector throughput, one core, G vector operations/s (independent chains in registers)\n");
    std::printf("%-9s %5s", "set", "bits");
    for (VectorKind kind : VECTOR_KINDS) std::printf(" %9s", vector_kind_name(kind));
    std::printf(" %9s\n", "peak");
    std::map<int, double> peak;
    for (InstructionSet set : INSTRUCTION_SETS) {
        if (!runs_on_this_processor(set)) continue;
        std::printf("%-9s %5d", instruction_set_name(set), vector_bits(set));
        double best = 0.0;
        for (VectorKind kind : VECTOR_KINDS) {
            if (!has_kind(set, kind)) {
                std::printf(" %9s", "-");
                continue;
            }
            const double rate = sustained_rate(set, kind);
            best = std::max(best, rate);
            std::printf(" %9.2f", rate);
            std::fflush(stdout);
        }
        std::printf(" %9.2f\n", best);
        peak[vector_bits(set)] = best;
    }
    return peak;
}

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void print_scan(const std::map<int, double>& peak) {
    const IntervalLanes block = fixture_block(fixture_noise(1, 0.0, 0.01), fixture_noise(2, 250.0, 3.0));
    const std::vector<std::int32_t> ladder = scan_window_ladder(FIXTURE_RATE, FIXTURE_SAMPLES);
    const RateDivider divider = make_rate_divider(FIXTURE_RATE);
    ScanScratch scratch = make_scan_scratch(FIXTURE_SAMPLES, ladder.size());
    const double ops = scan_vector_operations(ladder, FIXTURE_SAMPLES);
    std::printf("\nWindow scan, one block of %d intervals x %d samples, %zu windows: %.1f M operations of %d lanes\n",
                SCAN_LANES, FIXTURE_SAMPLES, ladder.size(), ops / 1e6, SCAN_LANES);
    std::printf("%-9s %5s %10s %10s %12s %8s %9s\n", "copy", "bits", "best ms", "median ms", "G ops/s", "of peak",
                "same bits");
    std::vector<double> first;
    for (InstructionSet set : INSTRUCTION_SETS) {
        if (!runs_on_this_processor(set)) continue;
        std::vector<double> out(ladder.size() * SCAN_LANES);
        scan_lanes(block, FIXTURE_SAMPLES, divider, ladder, scratch, out.data(), set);
        std::vector<double> ms;
        for (int i = 0; i < SCANS; ++i) {
            const auto start = std::chrono::steady_clock::now();
            scan_lanes(block, FIXTURE_SAMPLES, divider, ladder, scratch, out.data(), set);
            ms.push_back(milliseconds_since(start));
        }
        std::sort(ms.begin(), ms.end());
        // An operation of 8 lanes is 512 / bits operations of the copy's own width.
        const int bits = vector_bits(set);
        const double rate = ops * (512.0 / bits) / (ms.front() / 1e3) / 1e9;
        if (first.empty()) first = out;
        const bool same = std::memcmp(first.data(), out.data(), out.size() * sizeof(double)) == 0;
        std::printf("%-9s %5d %10.1f %10.1f %12.2f %7.1f%% %9s\n", instruction_set_name(set), bits, ms.front(),
                    ms[ms.size() / 2], rate, 100.0 * rate / peak.at(bits), same ? "yes" : "NO");
        std::fflush(stdout);
    }
    std::printf("G ops/s: operations of the copy's width at the best time; of peak: against the peak of that width.\n");
}

}  // namespace

int main() {
    print_scan(print_peaks());
    return 0;
}
