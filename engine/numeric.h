#pragma once
// The numeric helper kit every processing object uses. Rounding is
// round-to-nearest with ties to even (2.5 -> 2), whatever the FPU's mode, and
// the truncating helpers are built on it exactly as the engine always did:
// FloorInt(1.0) is round(0.5) = 0, not 1.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kestrel {

inline int32_t RoundEven(double X) {
  const double f = std::floor(X);
  const double d = X - f;
  double r = f;
  if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0.0)) r = f + 1.0;
  // Out-of-range and NaN give the x86 "integer indefinite" value.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
  return static_cast<int32_t>(r);
}

inline int32_t RoundInt(float X) { return RoundEven(X); }
inline int32_t RoundOutward(float X) { return X >= 0 ? RoundEven(double(X) + 0.5) : RoundEven(double(X) - 0.5); }
inline int32_t TruncInt(float X) { return X >= 0 ? RoundEven(double(X) - 0.5) : RoundEven(double(X) + 0.5); }
inline int32_t TruncDouble(double X) { return X >= 0 ? RoundEven(X - 0.5) : RoundEven(X + 0.5); }
inline int32_t FloorInt(float X) { return RoundEven(double(X) - 0.5); }
inline float FracSigned(float X) { return X - static_cast<float>(TruncInt(X)); }
inline float FracPositive(float X) { return X - static_cast<float>(RoundEven(double(X) - 0.5)); }

inline float SplitIntFrac(int32_t& IntPart, float X) {
  if (X == 0.0f) {
    IntPart = 0;
    return 0.0f;
  }
  IntPart = TruncInt(X);
  return FracSigned(X);
}

inline int16_t SignOf(float X) { return X > 0 ? 1 : -1; }

inline float LnXP1(float X) { return std::log1p(X); }
inline float Log2(float X) { return std::log2(X); }
inline float LogN(float Base, float X) { return std::log2(X) / std::log2(Base); }
inline float Log10(float X) { return std::log2(X) * 0.30102999566398119521f; }
inline float Tan(float X) { return std::tan(X); }
inline float Cot(float X) { return 1.0f / std::tan(X); }
inline float ArcTan2(float Y, float X) { return std::atan2(Y, X); }
inline float ArcSin(float X) { return ArcTan2(X, std::sqrt(1.0f - X * X)); }
inline float ArcCos(float X) { return ArcTan2(std::sqrt(1.0f - X * X), X); }

inline float Hypot(float A, float B) {
  float big = std::fabs(A), small = std::fabs(B);
  if (small > big) std::swap(big, small);
  if (small == 0.0f) return big;
  const float r = small / big;
  return big * std::sqrt(1.0f + r * r);
}

inline float Sinh(float X) {
  const float e = 0.5f * std::exp(X);
  return e + (-0.25f) / e;
}

inline void ClampSmallInt(int16_t& V, int16_t Lo, int16_t Hi) {
  if (V < Lo) V = Lo;
  else if (V > Hi) V = Hi;
}
inline void ClampInteger(int32_t& V, int32_t Lo, int32_t Hi) {
  if (V < Lo) V = Lo;
  else if (V > Hi) V = Hi;
}
inline void ClampSingle(float& V, float Lo, float Hi) {
  if (V < Lo) V = Lo;
  else if (V > Hi) V = Hi;
}

// Base^Exponent as 2^(Exponent*log2(Base)), with the two fixed answers.
inline float Power(float Exponent, float Base) {
  if (Exponent == 0.0f) return 1.0f;
  if (Base == 0.0f && Exponent > 0.0f) return 0.0f;
  return std::exp2(Exponent * std::log2(Base));
}

inline float MapRange(float OutHi, float OutLo, float InHi, float InLo, float Value) {
  if (InHi == InLo) return OutLo;
  return OutLo + (OutHi - OutLo) * (Value - InLo) / (InHi - InLo);
}

inline constexpr float kLn2 = 0.69314718055994530942f;

// Note 69 is 440 Hz.
inline float PitchToFrequency(float Note) { return std::exp((Note + 3.0f) * kLn2 / 12.0f) * 6.875f; }
inline float FrequencyToPitch(float Hz) { return 12.0f * std::log2(Hz * (1.0f / 6.875f)) - 3.0f; }
inline float SafeFrequencyToPitch(float Hz) { return Hz == 0.0f ? 0.0f : FrequencyToPitch(Hz); }
inline float PitchToDelayRatio(int32_t SampleRate, float Pitch, float Length) {
  const float d = Pitch - FrequencyToPitch(static_cast<float>(SampleRate) / Length);
  return std::exp(d * (1.0f / 12.0f) * kLn2);
}
inline float SafeReciprocal(float X) { return X == 0.0f ? 0.0f : 1.0f / X; }

// Not NaN and not infinite: the exponent bits are not all one. A bit test,
// so it holds whatever the compiler assumes about floating point.
inline bool IsFiniteSample(float V) {
  uint32_t bits;
  std::memcpy(&bits, &V, 4);
  return (bits & 0x7F800000u) != 0x7F800000u;
}

// A denormal (exponent bits all zero, mantissa not): what a recursive
// state decays into in silence, and slow to compute with on x86.
inline bool IsDenormalSample(float V) {
  uint32_t bits;
  std::memcpy(&bits, &V, 4);
  return (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0;
}

// Whether any of N samples is NaN or infinite. Integer work only, with no
// early exit, so the loop vectorises.
inline bool AnyNonFinite(const float* X, int32_t N) {
  uint32_t all = 0;
  for (int32_t i = 0; i < N; ++i) {
    uint32_t bits;
    std::memcpy(&bits, X + i, 4);
    all |= static_cast<uint32_t>((bits & 0x7F800000u) == 0x7F800000u);
  }
  return all != 0;
}

// Results whose exponent bits are all zero (denormals and -0) become +0.
inline void FlushDenormal(float& V) {
  uint32_t bits;
  std::memcpy(&bits, &V, 4);
  if ((bits & 0x7F800000u) == 0) V = 0.0f;
}
inline void SnapTiny(float& V) {
  if (V > -1e-5f && V < 1e-5f) V = 0.0f;
}

}  // namespace kestrel
