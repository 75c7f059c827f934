// The window scan of 900 s intervals at 64 Hz (57,600 samples, 989
// windows): the plain per-window scan (running-mean pass, then product
// pass) of one interval, against the block scan of eight intervals at once,
// per kernel copy: its time is milliseconds per block of eight intervals.
//   build/bench/window_scan_bench
// vector_peak_bench sets these rates beside the processor's peak.
#include <benchmark/benchmark.h>

#include <vector>

#include "scan_fixture.h"
#include "scan_kernel.h"

using namespace flux;

static void BM_ScanPlainOneInterval(benchmark::State& state) {
    std::vector<double> z = fixture_noise(1, 0.0, 0.01), o2 = fixture_noise(2, 250.0, 3.0);
    std::vector<std::int32_t> ladder = scan_window_ladder(FIXTURE_RATE, FIXTURE_SAMPLES);
    std::vector<double> out(ladder.size());
    for (auto _ : state) {
        scan_windows_plain(z.data(), o2.data(), FIXTURE_SAMPLES, FIXTURE_RATE, ladder, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["windows"] = static_cast<double>(ladder.size());
}
BENCHMARK(BM_ScanPlainOneInterval)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_ScanBlockOfEightIntervals(benchmark::State& state) {
    const IntervalLanes block = fixture_block(fixture_noise(1, 0.0, 0.01), fixture_noise(2, 250.0, 3.0));
    std::vector<std::int32_t> ladder = scan_window_ladder(FIXTURE_RATE, FIXTURE_SAMPLES);
    std::vector<double> out(ladder.size() * SCAN_LANES);
    const RateDivider divider = make_rate_divider(FIXTURE_RATE);
    ScanScratch scratch = make_scan_scratch(FIXTURE_SAMPLES, ladder.size());
    const InstructionSet set = INSTRUCTION_SETS[state.range(0)];
    if (!runs_on_this_processor(set)) {
        state.SkipWithError("instruction set not run by this processor");
        return;
    }
    state.SetLabel(instruction_set_name(set));
    for (auto _ : state) {
        scan_lanes(block, FIXTURE_SAMPLES, divider, ladder, scratch, out.data(), set);
        benchmark::DoNotOptimize(out.data());
    }
    // One iteration scans SCAN_LANES intervals: the time column is per block.
    state.counters["intervals_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * SCAN_LANES), benchmark::Counter::kIsRate);
    // In operations of eight lanes, whatever the copy's width.
    state.counters["G_ops8_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * scan_vector_operations(ladder, FIXTURE_SAMPLES) / 1e9,
        benchmark::Counter::kIsRate);
}
// One run per kernel copy: 0 AVX-512F, 1 AVX2 with FMA, 2 baseline.
BENCHMARK(BM_ScanBlockOfEightIntervals)->Unit(benchmark::kMillisecond)->Iterations(3)->DenseRange(0, 2);

BENCHMARK_MAIN();
