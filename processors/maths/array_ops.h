#pragma once
// Whole-block arithmetic shared by the maths and utility elements. Plain
// loops the compiler vectorises; N is the block size in samples.
#include <cstdint>

namespace kestrel {

inline void ArrayMultiply(float* D, const float* P, const float* Q, int32_t N) {
  for (int32_t i = 0; i < N; ++i) D[i] = P[i] * Q[i];
}
inline void ArrayAdd(float* D, const float* P, const float* Q, int32_t N) {
  for (int32_t i = 0; i < N; ++i) D[i] = P[i] + Q[i];
}
inline void ArraySubtract(float* D, const float* P, const float* Q, int32_t N) {
  for (int32_t i = 0; i < N; ++i) D[i] = P[i] - Q[i];
}
// K is a pair applied to even and odd samples; callers pass one constant twice.
inline void ArrayScale(float* D, const float* S, const float K[2], int32_t N) {
  for (int32_t i = 0; i < N; ++i) D[i] = S[i] * K[i & 1];
}
inline void ArrayOffset(float* D, const float* S, const float K[2], int32_t N) {
  for (int32_t i = 0; i < N; ++i) D[i] = S[i] + K[i & 1];
}

}  // namespace kestrel
