/*
 * Computes a radix-2 complex transform. The inputs are copied in bit-reversed order, then
 * butterfly stages double the block size from 2 up to N. The inverse direction finally scales
 * every output by 1/N.
 */
#include "processors/oscillators/fft.h"

#include <cmath>

namespace kestrel {

namespace {
uint32_t ReverseBits(uint32_t I, int Bits) {
  uint32_t r = 0;
  // With Bits = 3, index 1 (001) maps to 4 (100), and index 6 (110) maps to 3 (011).
  for (int b = 0; b < Bits; ++b, I >>= 1) r = (r << 1) | (I & 1u);
  return r;
}
}  // namespace

void FFT(int32_t N, const float* RealIn, const float* ImagIn, float* RealOut, float* ImagOut, float Angle) {
  // Any other size returns at once and leaves the outputs untouched.
  if (!IsFftSize(N)) return;
  int bits = 0;
  while ((N >> bits) != 1) ++bits;
  for (int32_t i = 0; i < N; ++i) {
    const uint32_t r = ReverseBits(static_cast<uint32_t>(i), bits);
    RealOut[r] = RealIn[i];
    ImagOut[r] = ImagIn[i];
  }
  // blockEnd is half the current block size, and each butterfly pairs position j with j +
  // blockEnd.
  int32_t blockEnd = 1;
  for (int32_t blockSize = 2; blockSize <= N; blockSize <<= 1) {
    const float delta = Angle / static_cast<float>(blockSize);
    const float half = std::sin(delta * 0.5f);
    const float alpha = 2.0f * half * half;
    const float beta = std::sin(delta);
    for (int32_t start = 0; start < N; start += blockSize) {
      // (c, s) turns by delta per position: c - (alpha c + beta s) is
      // c cos(delta) - s sin(delta), without the loss of 1 - cos(delta).
      float c = 1.0f, s = 0.0f;
      for (int32_t j = start; j < start + blockEnd; ++j) {
        const int32_t k = j + blockEnd;
        const float tr = c * RealOut[k] - s * ImagOut[k];
        const float ti = c * ImagOut[k] + s * RealOut[k];
        RealOut[k] = RealOut[j] - tr;
        ImagOut[k] = ImagOut[j] - ti;
        RealOut[j] += tr;
        ImagOut[j] += ti;
        const float c2 = c - (alpha * c + beta * s);
        s = s - (alpha * s - beta * c);
        c = c2;
      }
    }
    blockEnd = blockSize;
  }
  if (Angle < 0.0f) {
    const float scale = 1.0f / static_cast<float>(N);
    for (int32_t i = 0; i < N; ++i) {
      RealOut[i] *= scale;
      ImagOut[i] *= scale;
    }
  }
}

}  // namespace kestrel
