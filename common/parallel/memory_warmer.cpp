#include "memory_warmer.h"

#include <algorithm>

#include "platform.h"

namespace flux {

MemoryWarmer::MemoryWarmer(Team& team, std::vector<void*> arrays, std::size_t element_bytes, std::int64_t length)
    : team_(team), arrays_(std::move(arrays)), element_bytes_(element_bytes), length_(length) {}

MemoryWarmer::~MemoryWarmer() { team_.drop(job_); }

void MemoryWarmer::back(void* warmer, int, int) {
    auto& w = *static_cast<MemoryWarmer*>(warmer);
    const auto offset = static_cast<std::size_t>(w.from_) * w.element_bytes_;
    const auto bytes = static_cast<std::size_t>(w.posted_ - w.from_) * w.element_bytes_;
    // A system that cannot back pages ahead leaves it to the first writes.
    for (void* a : w.arrays_) (void)platform::back_memory(static_cast<char*>(a) + offset, bytes);
}

// The caller's side: posts what was announced once the job before is done.
void MemoryWarmer::post_announced() {
    if (!team_.done(job_)) return;
    backed_ = posted_;
    if (announced_ <= posted_) return;
    from_ = posted_;
    posted_ = announced_;
    team_.post_first(job_, &back, this, 0);
}

void MemoryWarmer::warm_up_to(std::int64_t n) {
    if (team_.threads() <= 1) return;
    announced_ = std::max(announced_, std::min(n, length_));
    post_announced();
}

std::int64_t MemoryWarmer::warmed() {
    if (team_.threads() > 1) post_announced();
    return backed_;
}

}  // namespace flux
