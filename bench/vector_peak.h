// The processor's sustained double-precision vector throughput on one core:
// independent chains of one kind of operation held in registers (16 with
// AVX-512, 14 below), so that neither latency nor memory limits the rate:
// four cycles of latency at up to three operations a cycle need twelve.
//   sustained_rate(InstructionSet::avx512f, VectorKind::fma) ~ 6.7 (G/s, two a cycle)
//   has_kind(InstructionSet::baseline, VectorKind::fma) == false (SSE2 has no FMA)
#pragma once

#include "instruction_sets.h"

namespace flux {

// mix: the chains take turns at add, multiply and FMA (those of the set),
// as a kernel mixing them does; it may reach more than any kind alone.
enum class VectorKind { add, multiply, fma, mix };
constexpr VectorKind VECTOR_KINDS[] = {VectorKind::add, VectorKind::multiply, VectorKind::fma, VectorKind::mix};

const char* vector_kind_name(VectorKind kind);
// 512, 256 or 128: the register width of the set's vector operations.
int vector_bits(InstructionSet set);
bool has_kind(InstructionSet set, VectorKind kind);

// Billions of vector operations per second, the best of `repeats` timings of
// about `seconds` each; the set must run on this processor.
double sustained_rate(InstructionSet set, VectorKind kind, double seconds = 0.1, int repeats = 5);

}  // namespace flux
