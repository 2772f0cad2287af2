#pragma once
// A small complex radix-2 Fourier transform (decimation in time) for the
// ramp oscillator's band-limited tables. Single precision, with the twiddle
// factors advanced by a rotation recurrence, so a table built here comes
// out the same on every machine.
#include <cstdint>

namespace kestrel {

inline constexpr float kForwardAngle = 6.2831855f;  // 2 pi as a float
inline constexpr float kInverseAngle = -6.2831855f;

// True for 2, 4, ..., 2^30.
inline bool IsFftSize(int32_t N) { return N >= 2 && (N & (N - 1)) == 0; }

// Transforms N points (N a power of two, at least 2) from the inputs into
// the outputs; the inputs and outputs must not overlap. Angle +2 pi is the
// forward transform; -2 pi the inverse, which also divides by N.
void FFT(int32_t N, const float* RealIn, const float* ImagIn, float* RealOut, float* ImagOut, float Angle);

}  // namespace kestrel
