/*
 * Turns closed-form formulas of the phase into oscillator elements. Each formula struct inherits a
 * phase unit giving the wrap point, wrap step and pitch offset, and TComputedWave<Formula> copies
 * those constants into the element and calls Formula::Eval with Phase and Shape. Many formulas cut
 * the cycle position f into pieces, while the trigonometric and exponential mixes also use p
 * directly as an angle or exponent, so their shape depends on the unit's range.
 */
#pragma once
// Computed waveforms: a formula of the phase p (and of its cycle position
// f = p - floor(p) and the shape s), evaluated every sample. Each formula
// is a small struct; TComputedWave<Formula> makes it an oscillator element
// with the formula's phase unit and pitch offset.
#include <algorithm>
#include <cmath>

#include "processors/oscillators/base_oscillator.h"

namespace kestrel {

inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kPi = 3.1415927f;

// The base phase unit: one cycle per whole number, wrap 96 -> 48.
struct TCycleUnit {
  // Dropping 48 whole units leaves f and sin(2πp) unchanged, so the wrap is invisible to formulas
  // that read only those.
  static constexpr float kPhaseMax = 96.0f, kPhaseRange = 48.0f, kPitchOffset = 0.0f;
};
// Other units: the phase wraps from kPhaseMax down by kPhaseRange, and the
// pitch is offset by kPitchOffset. Named structs rather than a template on
// the three floats, which not every compiler of ours takes yet.
struct TOneUnit {
  // With wrap point and step both 1, p covers a single unit, so SqrtTan, TanExp and CoTanExp use
  // it unreduced.
  static constexpr float kPhaseMax = 1.0f, kPhaseRange = 1.0f, kPitchOffset = 0.0f;
};
struct TOneAndHalfUnit7 {
  static constexpr float kPhaseMax = 1.5f, kPhaseRange = 1.5f, kPitchOffset = 7.0f;
};
struct TFourUnit12 {
  // p spans [0, 4), so shapes built on f repeat four times per wrap, while sin(p) and cos(p) see
  // only four radians.
  static constexpr float kPhaseMax = 4.0f, kPhaseRange = 4.0f, kPitchOffset = 12.0f;
};
struct TFourUnit24 {
  static constexpr float kPhaseMax = 4.0f, kPhaseRange = 4.0f, kPitchOffset = 24.0f;
};
struct TFourUnit3096 {
  static constexpr float kPhaseMax = 4.0f, kPhaseRange = 4.0f, kPitchOffset = 30.96f;
};
struct TTwoPiUnit {
  static constexpr float kPhaseMax = kTwoPi, kPhaseRange = kTwoPi, kPitchOffset = 0.0f;
};
struct TTwoPiUnit3173 {
  static constexpr float kPhaseMax = kTwoPi, kPhaseRange = kTwoPi, kPitchOffset = 31.73f;
};
struct TTwoPiUnit3182 {
  static constexpr float kPhaseMax = kTwoPi, kPhaseRange = kTwoPi, kPitchOffset = 31.82f;
};

template <class Formula>
class TComputedWave final : public TOscillatorElement<TComputedWave<Formula>> {
 public:
  // The offset is in place from construction, before the switchable oscillator hands on its pitch.
  TComputedWave() {
    this->PhaseMax = Formula::kPhaseMax;
    this->PhaseRange = Formula::kPhaseRange;
    this->PitchOffset = Formula::kPitchOffset;
  }
  // Only evaluates: advancing and wrapping Phase happen elsewhere, so Output follows the phase as
  // it stands at the call.
  void Process() { this->Output = Formula::Eval(this->Phase, this->Shape); }
};

namespace wave {

// A piecewise-linear cycle through the given corner values at u = 0..N.
template <int N>
inline float Corners(const float (&V)[N + 1], float f) {
  // Example with N = 8 and f = 0.3: u = 2.4, k = 2, w = 0.4, giving V[2] + 0.4 * (V[3] - V[2]).
  const float u = f * N;
  int k = static_cast<int>(u);
  // f reaching 1 would give k = N and read V[N + 1]; after clamping, k = N - 1 and w = 1 return
  // V[N].
  if (k >= N) k = N - 1;
  const float w = u - static_cast<float>(k);
  return V[k] + (V[k + 1] - V[k]) * w;
}

// RoundInt(tan(...)) lowered by one when it exceeds p: the "integer part"
// two of the trigonometric mixes compare against.
inline float TanFloor(float T, float P) {
  float k = static_cast<float>(RoundInt(T));
  // Example: if RoundInt gives 3 and p is 2.8, k drops to 2, below p.
  if (k > P) k -= 1.0f;
  return k;
}

struct Saw : TCycleUnit {
  static float Eval(float p, float) { return 2.0f * CyclePosition(p) - 1.0f; }
};
struct SoftSaw : TCycleUnit {
  static float Eval(float p, float) {
    const float f = CyclePosition(p);
    // The line and the cosine meet only roughly: at f = 0.1 they give 0.8 and about 0.81, and at f
    // = 0.9 they give -0.8 and about 0.81.
    return (f < 0.1f || f > 0.9f) ? 1.0f - 2.0f * f : std::cos(kTwoPi * f);
  }
};
struct AltSaw : TCycleUnit {
  static float Eval(float p, float s) {
    const float f = CyclePosition(p);
    return f >= s ? 1.0f - 2.0f * f : 2.0f * f;
  }
};
struct Triangle : TCycleUnit {
  static float Eval(float p, float s) {
    const float f = CyclePosition(p);
    // The two lines meet only at s = 0.5, where f = 0 gives -1 and f = 0.5 gives 1; any other
    // shape puts a step at f = s.
    return f >= s ? 3.0f - 4.0f * f : 4.0f * f - 1.0f;
  }
};
struct Triangle2 : TCycleUnit {
  static float Eval(float p, float) { return 2.5f * (std::fabs(CyclePosition(p) - 0.5f) - 0.25f); }
};
struct Square : TCycleUnit {
  static float Eval(float p, float s) { return CyclePosition(p) >= s ? -1.0f : 1.0f; }
};
struct Sine : TCycleUnit {
  static float Eval(float p, float) { return std::sin(kTwoPi * p); }
};
struct Cosine : TCycleUnit {
  static float Eval(float p, float) { return std::cos(kTwoPi * p); }
};
struct Hex : TCycleUnit {
  static float Eval(float p, float) {
    const float f = CyclePosition(p);
    // A trapezoid: it rises to 1 over the first eighth, holds, falls from 1 to -1 between 0.375
    // and 0.625, holds at -1, then returns to 0.
    if (f < 0.125f) return 8.0f * f;
    if (f < 0.375f) return 1.0f;
    if (f < 0.625f) return 4.0f - 8.0f * f;
    if (f < 0.875f) return -1.0f;
    return 8.0f * f - 8.0f;
  }
};
template <int Turns>
struct BumpsOf : TCycleUnit {
  static float Eval(float p, float s) {
    const float f = CyclePosition(p);
    const float c = std::cos(Turns * kPi * f);
    // cos(Turns * pi * f) gives Turns / 2 raised-cosine bumps per cycle, positive before f = s and
    // mirrored negative after it.
    return f >= s ? 0.5f * (c - 1.0f) : 0.5f * (1.0f - c);
  }
};
using Bumps = BumpsOf<4>;
using DblBumps = BumpsOf<8>;
// Six segments of u = 6f, each a half-cosine bump |sin(pi u)| with its own
// sign (Glass3 and Glass4), or a flat step (SquareGls).
struct AltBumps1 : TCycleUnit {
  static float Eval(float p, float) {
    static constexpr float sign[6] = {1, 1, -1, 1, -1, -1};
    const float u = 6.0f * CyclePosition(p);
    const int k = std::min(static_cast<int>(u), 5);
    return 0.25f * sign[k] * std::fabs(std::sin(kPi * u));
  }
};
struct AltBumps2 : TCycleUnit {
  static float Eval(float p, float) {
    const float u = 6.0f * CyclePosition(p);
    const int k = std::min(static_cast<int>(u), 5);
    return 0.5f * ((k & 1) ? -1.0f : 1.0f) * std::fabs(std::sin(kPi * u));
  }
};
struct SquareBumps : TCycleUnit {
  static float Eval(float p, float) {
    const float u = 6.0f * CyclePosition(p);
    const int k = std::min(static_cast<int>(u), 5);
    const float bump = std::fabs(std::sin(kPi * u));
    switch (k) {
      case 1: return 1.0f;
      case 4: return -1.0f;
      case 0:
      case 2: return bump;
      default: return -bump;
    }
  }
};
// Eight linear segments of u = 8f through fixed corners, scaled by 0.1.
struct Multi1 : TCycleUnit {
  static float Eval(float p, float) {
    static constexpr float corner[9] = {0, 8, 4, 10, 0, -10, -4, -8, 0};
    // At f = 0.3 the corners give 6.4, so the output is 0.64; the corner peaks of ±10 come out as
    // ±1.
    return 0.1f * Corners<8>(corner, CyclePosition(p));
  }
};
struct Multi2 : TCycleUnit {
  static float Eval(float p, float) {
    const float u = 8.0f * CyclePosition(p);
    // Over u = 0..8 the output goes up to 1, down to 0, up to 1, down to -1 at u = 5, up to 0,
    // down to -1, and back to 0.
    if (u < 1.0f) return u;
    if (u < 2.0f) return 2.0f - u;
    if (u < 3.0f) return u - 2.0f;
    if (u < 5.0f) return 4.0f - u;
    if (u < 6.0f) return u - 6.0f;
    if (u < 7.0f) return 6.0f - u;
    return u - 8.0f;
  }
};
struct Multi3 : TFourUnit24 {
  static float Eval(float p, float) {
    const float f = CyclePosition(p);
    float y;
    // Checks run from the top: above 0.9 cos, (0.8, 0.9] sin, (0.7, 0.8] cos, (0.5, 0.7] sin,
    // (0.4, 0.5] cos, (0.3, 0.4] and (0.1, 0.2] sin; f up to 0.1 or in (0.2, 0.3] falls through to
    // Tan.
    if (f > 0.9f) y = std::cos(p);
    else if (f > 0.8f) y = std::sin(p);
    else if (f > 0.7f) y = std::cos(p);
    else if (f > 0.5f) y = std::sin(p);
    else if (f > 0.4f) y = std::cos(p);
    else if (f > 0.3f) y = std::sin(p);
    else if (f > 0.1f && f <= 0.2f) y = std::sin(p);
    else y = Tan(p);
    return 0.25f * y;
  }
};
struct SinExp : TOneAndHalfUnit7 {
  static float Eval(float p, float) { return 1.2f * std::sin(std::exp(p) + 0.1f); }
};
struct SinCos : TFourUnit12 {
  static float Eval(float p, float s) {
    const float sn = std::sin(kPi * p);
    return CyclePosition(p) > s ? sn - std::cos(kPi * p) : sn;
  }
};
template <class Unit, int Half>
struct SinCosTanOf : Unit {
  static float Eval(float p, float s) {
    // When s lies below p minus TanFloor(tan(sin p), p), the sine branch is taken; otherwise the
    // branch is cos(pi p).
    const float y = s < p - TanFloor(std::tan(std::sin(p)), p) ? std::sin(0.05488615f * p) : std::cos(kPi * p);
    return Half ? 0.5f * y : y;
  }
};
using SinCosTan = SinCosTanOf<TFourUnit3096, 1>;
using SinCosTan2 = SinCosTanOf<TTwoPiUnit3173, 0>;
struct SinCosSqrt : TFourUnit24 {
  static float Eval(float p, float) {
    const float f = CyclePosition(p);
    const float y = f > 0.75f ? std::sin(p) : f > 0.25f ? std::cos(p) : std::sqrt(std::fabs(p));
    return 0.25f * y;
  }
};
struct CosExp : TTwoPiUnit3182 {
  static float Eval(float p, float) { return std::cos(std::exp(p) - 9.0f); }
};
struct CosSqrtTan : TFourUnit24 {
  static float Eval(float p, float) {
    const float f = CyclePosition(p);
    const float y = f > 0.75f ? std::cos(p) : f > 0.25f ? std::sqrt(std::fabs(p)) : Tan(p);
    return 0.25f * y;
  }
};
struct SqrtExp : TFourUnit24 {
  // sqrt(exp(p)) is exp(p / 2); over [0, 4) it runs from 1 to about 7.39, so the output spans
  // about -0.6 to 0.68.
  static float Eval(float p, float) { return 0.2f * (std::sqrt(std::exp(p)) - 4.0f); }
};
struct SqrtTan : TOneUnit {
  static float Eval(float p, float s) {
    const float y = s < p - TanFloor(std::tan(p), p) ? std::sqrt(std::fabs(kPi * p)) : Tan(kPi * p);
    return 0.25f * y;
  }
};
struct Exp : TTwoPiUnit3182 {
  // The factors make 0.004, and exp(p) - 9 spans -8 to about 526, so the output runs from -0.032
  // to about 2.1.
  static float Eval(float p, float) { return 0.2f * 0.02f * (std::exp(p) - 9.0f); }
};
struct TanExp : TOneUnit {
  // With ClampFinite's bounds of -2 and 2, the output stays within ±0.5.
  static float Eval(float p, float) { return 0.25f * ClampFinite(0.5f * Tan(std::exp(p) - 0.26f), -2.0f, 2.0f); }
};
struct CoTanExp : TOneUnit {
  static float Eval(float p, float) { return 1.2f / Tan(std::exp(p) + 0.26f); }
};
struct SawSin : TCycleUnit {
  static float Eval(float p, float s) {
    // 0.15915494 is 1 / 2π, so g follows p measured in turns; above s the output is -sin(p), and
    // below it the ramp 2g - 1.
    const float g = FracSigned(p * 0.15915494f);
    return g > s ? -std::sin(p) : 2.0f * g - 1.0f;
  }
};
// Phase over [-2, 2), four units per cycle.
struct Parabola {
  static constexpr float kPhaseMax = 2.0f, kPhaseRange = 4.0f, kPitchOffset = 24.0f;
  // p = 1 gives 1, p = -1 gives -1, and 0 and ±2 give 0: two parabolic arches of opposite sign.
  static float Eval(float p, float) { return p * (2.0f - std::fabs(p)); }
};
struct RoseCurve : TTwoPiUnit {
  static float Eval(float p, float) {
    const float a = std::sin(5.0f * p);
    // The two factors multiply to about 1, so b equals a up to rounding.
    const float b = 57.29578f * 0.017453292f * a;
    const float c = std::sin(b);
    const float d = std::cos(b) + 2.0f;
    return 6.0f * (1.0f / (c * c + d * d + 1.0f) + std::cos(c * std::cos(b)) - 1.03f);
  }
};

}  // namespace wave

using TSawOsc1 = TComputedWave<wave::Saw>;
using TSoftsawOsc1 = TComputedWave<wave::SoftSaw>;
using TAltSawOsc1 = TComputedWave<wave::AltSaw>;
using TTriangleOsc1 = TComputedWave<wave::Triangle>;
using TTriangleOsc2 = TComputedWave<wave::Triangle2>;
using TSquareOsc1 = TComputedWave<wave::Square>;
using TSineOsc1 = TComputedWave<wave::Sine>;
using TCosineOsc1 = TComputedWave<wave::Cosine>;
using THexOsc1 = TComputedWave<wave::Hex>;
using TBumpsOsc1 = TComputedWave<wave::Bumps>;
using TDblBumpsOsc1 = TComputedWave<wave::DblBumps>;
using TAltBumpsOsc1 = TComputedWave<wave::AltBumps1>;
using TAltBumpsOsc2 = TComputedWave<wave::AltBumps2>;
using TSquareBumpsOsc1 = TComputedWave<wave::SquareBumps>;
using TMultiOsc1 = TComputedWave<wave::Multi1>;
using TMultiOsc2 = TComputedWave<wave::Multi2>;
using TMultiOsc3 = TComputedWave<wave::Multi3>;
using TSinExpOsc1 = TComputedWave<wave::SinExp>;
using TSinCosOsc1 = TComputedWave<wave::SinCos>;
using TSinCosTanOsc1 = TComputedWave<wave::SinCosTan>;
using TSinCosTanOsc2 = TComputedWave<wave::SinCosTan2>;
using TSinCosSqrtOsc1 = TComputedWave<wave::SinCosSqrt>;
using TCosExpOsc1 = TComputedWave<wave::CosExp>;
using TCosSqrtTanOsc1 = TComputedWave<wave::CosSqrtTan>;
using TSqrtExpOsc1 = TComputedWave<wave::SqrtExp>;
using TSqrtTanOsc1 = TComputedWave<wave::SqrtTan>;
using TExpOsc1 = TComputedWave<wave::Exp>;
using TTanExpOsc1 = TComputedWave<wave::TanExp>;
using TCoTanExpOsc1 = TComputedWave<wave::CoTanExp>;
using TSawSinOsc1 = TComputedWave<wave::SawSin>;
using TParabolaOsc1 = TComputedWave<wave::Parabola>;
using TRoseCurveOsc1 = TComputedWave<wave::RoseCurve>;

}  // namespace kestrel
