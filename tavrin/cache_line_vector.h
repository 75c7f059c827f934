// A vector whose first element starts a cache line (64 bytes), so that rows
// of eight doubles laid from its start never straddle two lines: every wide
// load of one is a single access.
//   CacheLineVector<double> v(16);  // reinterpret_cast<std::uintptr_t>(v.data()) % 64 == 0
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace flux {

constexpr std::size_t CACHE_LINE = 64;

template <class T>
struct CacheLineAllocator {
    using value_type = T;
    CacheLineAllocator() = default;
    template <class U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    // Throws std::bad_alloc as the default allocator does.
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{CACHE_LINE})); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t{CACHE_LINE}); }
    template <class U>
    bool operator==(const CacheLineAllocator<U>&) const {
        return true;
    }
};

template <class T>
using CacheLineVector = std::vector<T, CacheLineAllocator<T>>;

}  // namespace flux
