#include "sample_series.h"

#include <cstdlib>

#include "platform.h"
#include "text_records.h"

namespace flux {

namespace {
constexpr std::size_t COLUMNS = 8;
constexpr std::size_t GUARD_SLOTS = 3;  // position 0, and two after the capacity
constexpr std::size_t PAGE = 2 * 1024 * 1024;  // columns start 2 MB apart, on no shared page

std::size_t column_stride(std::int32_t capacity) {
    std::size_t bytes = (static_cast<std::size_t>(capacity) + GUARD_SLOTS) * sizeof(double);
    return (bytes + PAGE - 1) / PAGE * PAGE;
}
}  // namespace

SampleSeries reserve_series(std::int32_t capacity) {
    const std::size_t stride = column_stride(capacity);
    // Reserved pages read as zero and take memory only once written.
    void* block = platform::reserve_memory(stride * COLUMNS);
    if (block == nullptr) fail_out_of_memory();
    auto* base = static_cast<char*>(block);
    // Small pages: fresh large ones proved dearer to clear on a virtual
    // machine (a quarter of a 7,000,000-sample run's CPU time), and small
    // ones are backed by the team ahead of the reading anyway
    // (memory_warmer.h).
    auto column = [&](std::size_t c) { return reinterpret_cast<double*>(base + c * stride); };
    SampleSeries s;
    s.time = column(0);
    s.x = column(1);
    s.y = column(2);
    s.z = column(3);
    s.o21 = column(4);
    s.o22 = column(5);
    s.o21_mean = column(6);
    s.o22_mean = column(7);
    s.capacity = capacity;
    return s;
}

void release_series(SampleSeries& s) {
    if (s.time != nullptr) platform::release_memory(s.time, column_stride(s.capacity) * COLUMNS);
    s = SampleSeries{};
}

}  // namespace flux
