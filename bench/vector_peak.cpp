#include "vector_peak.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <immintrin.h>  // declares the fused builtins below

namespace flux {
namespace {

using V512 = double __attribute__((vector_size(64)));
using V256 = double __attribute__((vector_size(32)));
using V128 = double __attribute__((vector_size(16)));

// The build forbids contraction, so the fused operation is asked for by name;
// these builtins are checked against the caller's target once inlined.
__attribute__((always_inline)) inline V512 fused(V512 x, V512 a, V512 b) {
    return __builtin_ia32_vfmaddpd512_mask(x, a, b, static_cast<unsigned char>(0xff), 4 /* current rounding */);
}
__attribute__((always_inline)) inline V256 fused(V256 x, V256 a, V256 b) { return __builtin_ia32_vfmaddpd256(x, a, b); }
__attribute__((always_inline)) inline V128 fused(V128 x, V128, V128) { return x; }  // never called: SSE2 has no FMA

// One step of chain c; mix cycles through the kinds the set has.
template <class V, VectorKind K, bool HasFma>
__attribute__((always_inline)) inline V step(int c, V x, V a, V b) {
    if constexpr (K == VectorKind::add) return x + b;
    if constexpr (K == VectorKind::multiply) return x * a;
    if constexpr (K == VectorKind::fma) return fused(x, a, b);
    const int turn = c % (HasFma ? 3 : 2);
    return turn == 0 ? x + b : turn == 1 ? x * a : fused(x, a, b);
}

// rounds x Chains operations; a just below 1 and b tiny keep every chain
// normal and finite however long it runs.
template <class V, VectorKind K, bool HasFma, int Chains>
__attribute__((always_inline)) inline double chains(std::int64_t rounds, double a1, double b1) {
    V a, b, x[Chains];
    for (int l = 0; l < static_cast<int>(sizeof(V) / sizeof(double)); ++l) a[l] = a1, b[l] = b1;
#pragma GCC unroll 16
    for (int c = 0; c < Chains; ++c) x[c] = a + static_cast<double>(c);
    for (std::int64_t r = 0; r < rounds; ++r) {
#pragma GCC unroll 16
        for (int c = 0; c < Chains; ++c) x[c] = step<V, K, HasFma>(c, x[c], a, b);
    }
    V s = x[0];
#pragma GCC unroll 16
    for (int c = 1; c < Chains; ++c) s = s + x[c];
    return s[0];
}

template <class V, bool HasFma, int Chains>
__attribute__((always_inline)) inline double chains_of(VectorKind kind, std::int64_t rounds, double a, double b) {
    switch (kind) {
        case VectorKind::add: return chains<V, VectorKind::add, HasFma, Chains>(rounds, a, b);
        case VectorKind::multiply: return chains<V, VectorKind::multiply, HasFma, Chains>(rounds, a, b);
        case VectorKind::fma: return chains<V, VectorKind::fma, HasFma, Chains>(rounds, a, b);
        case VectorKind::mix: return chains<V, VectorKind::mix, HasFma, Chains>(rounds, a, b);
    }
    return 0.0;
}

// Chains per set: as many as its registers hold beside the two constants
// (32 registers with AVX-512, 16 below); fewer leave the mix short of the
// three operations a cycle a 256-bit core can start.
constexpr int CHAINS_512 = 16, CHAINS_NARROW = 14;
int chains_in(InstructionSet set) { return set == InstructionSet::avx512f ? CHAINS_512 : CHAINS_NARROW; }

// One copy per set, as the scan's kernel is compiled.
__attribute__((target("avx512f"), flatten, noinline)) double chains_avx512f(VectorKind k, std::int64_t r, double a, double b) {
    return chains_of<V512, true, CHAINS_512>(k, r, a, b);
}
__attribute__((target("avx2,fma"), flatten, noinline)) double chains_avx2(VectorKind k, std::int64_t r, double a, double b) {
    return chains_of<V256, true, CHAINS_NARROW>(k, r, a, b);
}
__attribute__((flatten, noinline)) double chains_baseline(VectorKind k, std::int64_t r, double a, double b) {
    return chains_of<V128, false, CHAINS_NARROW>(k, r, a, b);
}

// Read at run time, so that no constant reaches the chains and none is folded.
volatile double chain_factor = 1.0 - 0x1p-33, chain_term = 0x1p-33;
volatile double sink;

double seconds_of(InstructionSet set, VectorKind kind, std::int64_t rounds) {
    const double a = chain_factor, b = chain_term;
    const auto start = std::chrono::steady_clock::now();
    double r = 0.0;
    switch (set) {
        case InstructionSet::avx512f: r = chains_avx512f(kind, rounds, a, b); break;
        case InstructionSet::avx2: r = chains_avx2(kind, rounds, a, b); break;
        case InstructionSet::baseline: r = chains_baseline(kind, rounds, a, b); break;
    }
    const auto end = std::chrono::steady_clock::now();
    sink = r;
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

const char* vector_kind_name(VectorKind kind) {
    switch (kind) {
        case VectorKind::add: return "add";
        case VectorKind::multiply: return "multiply";
        case VectorKind::fma: return "fma";
        case VectorKind::mix: return "mix";
    }
    return "?";
}

int vector_bits(InstructionSet set) {
    switch (set) {
        case InstructionSet::avx512f: return 512;
        case InstructionSet::avx2: return 256;
        case InstructionSet::baseline: break;
    }
    return 128;
}

bool has_kind(InstructionSet set, VectorKind kind) { return kind != VectorKind::fma || set != InstructionSet::baseline; }

double sustained_rate(InstructionSet set, VectorKind kind, double seconds, int repeats) {
    // Grow the run until it lasts a quarter of the target, then scale to it.
    std::int64_t rounds = 1 << 16;
    double t = seconds_of(set, kind, rounds);
    while (t < seconds / 4) {
        rounds *= 2;
        t = seconds_of(set, kind, rounds);
    }
    rounds = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(rounds) * seconds / t));
    double best = 0.0;
    for (int i = 0; i < repeats; ++i)
        best = std::max(best, static_cast<double>(rounds) * chains_in(set) / seconds_of(set, kind, rounds) / 1e9);
    return best;
}

}  // namespace flux
