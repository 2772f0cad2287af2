#pragma once
// The process-wide uniform random generator every noise source draws from.
// It is shared without a lock, as the noise sources always were; the state
// is an atomic word read and written with relaxed order, so concurrent use
// from two audio threads may repeat a value but is never undefined.
#include <atomic>
#include <cstdint>

namespace kestrel {

namespace detail {
uint32_t ClockSeed();
inline std::atomic<uint32_t> RandomState{ClockSeed()};
}  // namespace detail

// Uniform value in [0, 1) (xorshift32, 24 bits of mantissa).
inline float RandomUniform() {
  uint32_t s = detail::RandomState.load(std::memory_order_relaxed);
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  detail::RandomState.store(s, std::memory_order_relaxed);
  return static_cast<float>(s >> 8) * (1.0f / 16777216.0f);
}

// Fixes the sequence (tests and renders that must repeat). Zero is not a
// valid xorshift state and is replaced.
inline void SeedRandom(uint32_t Seed) { detail::RandomState.store(Seed ? Seed : 0x2545F491u, std::memory_order_relaxed); }

}  // namespace kestrel
