/*
 * Designs the coefficients of many filter classes from the cutoff, resonance and bandwidth the
 * base keeps. Constructors first narrow the working ranges and then Reset; some also Recalculate
 * at once. Each Recalculate reads Cutoff, mostly as ScaledCutoff, runs the base maps it needs and
 * writes the coefficients and feedback factors that its class's Process reads. Reset calls the
 * base Reset and zeroes the class's delay values.
 */
#include "processors/filters/filter_elements.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrel {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kSqrt2 = std::numbers::sqrt2_v<float>;
}  // namespace

// ---- TButterworthFilter1 ---------------------------------------------------

TButterworthFilter1::TButterworthFilter1() {
  CutoffLo = 40.0f;
  ResonanceLo = 0.001;
  ResonanceHi = 1.3f;
  Reset();
}

void TButterworthFilter1::Recalculate() {
  MapResonance();
  // r is the damping term: raising the resonance lowers it, and at full resonance (WorkResonance =
  // ResonanceHi = 1.3) r is 0.
  const float r = ResonanceHi - WorkResonance;
  float f = ScaledCutoff();
  // The low-pass designs at the mirrored frequency: tan of it is 1/tan(F).
  if (Mode == 0) f = Nyquist() - f;
  // Keeps tan's argument below pi/2, where it diverges: the frequency stays at least 40 Hz and 5 x
  // SamplesPerMs hertz under Nyquist.
  ClampSingle(f, 40.0f, Nyquist() - 5.0f * static_cast<float>(Timing->SamplesPerMs));
  if (Mode > 1) Mode = 0;
  const float t = Tan(f * PiPeriod);
  const float e = 1.0f / (1.0f + r * t + t * t);
  a0 = e;
  a2 = e;
  if (Mode == 0) {
    a1 = 2.0f * e;
    b1 = 2.0f * e * (1.0f - t * t);
  } else {
    a1 = -2.0f * e;
    b1 = 2.0f * e * (t * t - 1.0f);
  }
  b2 = e * (1.0f - r * t + t * t);
}

void TButterworthFilter1::Reset() {
  TDSPFilter::Reset();
  x1 = x2 = y1 = y2 = 0.0f;
}

// ---- TButterworthFilter2 ---------------------------------------------------

void TButterworthFilter2::Reset() {
  TDSPFilter::Reset();
  x1 = x2 = y1 = y2 = 0.0f;
}

float TButterworthFilter2::DesignFrequency() const {
  float f = ScaledCutoff();
  ClampSingle(f, 0.001f, Nyquist() - 5.0f * static_cast<float>(Timing->SamplesPerMs));
  return f;
}

void TButterworthFilter2LP::Recalculate() {
  // c = cot(pi f / fs). For f = fs/4, c = 1, so a0 = 1/(2 + sqrt2) ≈ 0.293, a1 ≈ 0.586, b1 = 0 and
  // b2 ≈ 0.172.
  const float c = 1.0f / Tan(DesignFrequency() * PiPeriod);
  a0 = 1.0f / (1.0f + kSqrt2 * c + c * c);
  a1 = 2.0f * a0;
  a2 = a0;
  b1 = 2.0f * a0 * (1.0f - c * c);
  b2 = a0 * (1.0f - kSqrt2 * c + c * c);
}

void TButterworthFilter2HP::Recalculate() {
  // The high-pass uses tan directly; with a1 = -2 a0 the feed-forward sum a0 + a1 + a2 is 0, a
  // zero at DC.
  const float c = Tan(DesignFrequency() * PiPeriod);
  a0 = 1.0f / (1.0f + kSqrt2 * c + c * c);
  a1 = -2.0f * a0;
  a2 = a0;
  b1 = 2.0f * a0 * (c * c - 1.0f);
  b2 = a0 * (1.0f - kSqrt2 * c + c * c);
}

void TButterworthFilter2BP::Recalculate() {
  // Bandwidth is taken as a fraction of Nyquist: 0.5 at 44100 Hz gives a band 11025 Hz wide.
  const float c = 1.0f / Tan(Nyquist() * Bandwidth * PiPeriod);
  const float d = 2.0f * std::cos(ScaledCutoff() * TwoPiPeriod);
  a0 = 1.0f / (1.0f + c);
  a1 = 0.0f;
  a2 = -a0;
  b1 = -c * d * a0;
  b2 = a0 * (c - 1.0f);
}

void TButterworthFilter2BR::Recalculate() {
  const float c = Tan(Nyquist() * Bandwidth * PiPeriod);
  const float d = 2.0f * std::cos(ScaledCutoff() * TwoPiPeriod);
  a0 = 1.0f / (1.0f + c);
  a1 = -d * a0;
  a2 = a0;
  b1 = -d * a0;
  b2 = a0 * (1.0f - c);
}

// ---- T24DBResonantFilter2 --------------------------------------------------

T24DBResonantFilter2::T24DBResonantFilter2() {
  ResonanceLo = 0.001;
  ResonanceHi = 0.88f;
  Reset();
}

void T24DBResonantFilter2::Recalculate() {
  const float f = Cutoff / 22050.0f;
  WorkCutoff = f;
  MapResonance();
  const float q = 1.0f - f;
  // Pole = f + 0.8 f (1 - f); f = 0.5 gives 0.7 and CoefA = 0.4.
  Pole = f + 0.8f * f * q;
  CoefA = 2.0f * Pole - 1.0f;
  // The resonance factor grows as the cutoff falls: the polynomial term gives 3.8 at f = 0 and 1
  // at f = 1.
  CoefB = (0.5f * q * (1.0f - q + 5.6f * q * q) + 1.0f) * WorkResonance;
}

void T24DBResonantFilter2::Reset() {
  TDSPFilter::Reset();
  x0 = s1 = s2 = s3 = s4 = 0.0f;
}

// ---- T24DBResonantLPFilter1 ------------------------------------------------

T24DBResonantLPFilter1::T24DBResonantLPFilter1() {
  CutoffLo = 0.1f;
  CutoffHi = 1.0f;
  ResonanceLo = 0.001;
  ResonanceHi = 3.999f;
  Reset();
  Recalculate();
}

void T24DBResonantLPFilter1::Recalculate() {
  // v is the cutoff scaled onto 0 .. Rate24 (0.24 x the sample rate), the input range of the map
  // into CutoffLo .. CutoffHi.
  const float v = Cutoff / 22050.0f * Rate24;
  WorkCutoff = MapRange(CutoffHi, CutoffLo, Rate24, 0.001f, v);
  MapResonance();
  const float f = 1.16f * WorkCutoff;
  CoefA = f;
  // G = 0.35013 f^4; WorkCutoff 1 gives f = 1.16 and G ≈ 0.634.
  G = 0.35013f * f * f * f * f;
  h = 1.0f - f;
  CoefB = (1.0f - 0.15f * f * f) * WorkResonance;
}

void T24DBResonantLPFilter1::Reset() {
  TDSPFilter::Reset();
  i1 = i2 = i3 = i4 = y1 = y2 = y3 = y4 = 0.0f;
}

// ---- T24DBResonantFilter3 --------------------------------------------------

T24DBResonantFilter3::T24DBResonantFilter3() {
  ResonanceLo = 0.001;
  ResonanceHi = 1.0f;
  Reset();
}

void T24DBResonantFilter3::Recalculate() {
  const float top = 0.12f * SampleRate();
  WorkCutoff = Cutoff / 22050.0f * top;
  ClampSingle(WorkCutoff, 0.001f, top);
  MapResonance();
  const float p = WorkCutoff * TwoPeriod;
  CoefA = p;
  k = 3.6f * p - 1.6f * p * p - 1.0f;
  g = (k + 1.0f) * 0.5f;
  // CoefB = WorkResonance x p^((1 - g) x 1.386249); the p > 0 test keeps log from a zero argument.
  CoefB = p > 0.0f ? WorkResonance * std::exp(std::log(p) * ((1.0f - g) * 1.386249f)) : 0.0f;
}

void T24DBResonantFilter3::Reset() {
  TDSPFilter::Reset();
  x0 = o1 = o2 = o3 = s1 = s2 = s3 = s4 = 0.0f;
}

// ---- TXResonantFilter1 -----------------------------------------------------

TXResonantFilter1::TXResonantFilter1() {
  CutoffLo = 0.001f;
  CutoffHi = 0.999f;
  ResonanceLo = 0.001;
  ResonanceHi = 0.999f;
  Reset();
}

void TXResonantFilter1::Recalculate() {
  WorkCutoff = MapRange(CutoffHi, CutoffLo, Rate24, 0.001f, Cutoff);
  // Above about 0.24 x the sample rate f would reach 1, where the feedback
  // divides by zero; the top of the mapping is the limit.
  ClampSingle(WorkCutoff, CutoffLo, CutoffHi);
  MapResonance();
  // With WorkCutoff capped at 0.999 the divisor is at least 0.001; WorkResonance 0.5 and
  // WorkCutoff 0.5 give CoefB = 1.5.
  CoefB = WorkResonance + WorkResonance / (1.0f - WorkCutoff);
}

void TXResonantFilter1::Reset() {
  TDSPFilter::Reset();
  b0 = b1 = 0.0f;
}

// ---- TIIRNotchFilter1 ------------------------------------------------------

TIIRNotchFilter1::TIIRNotchFilter1() {
  ResonanceLo = 0.001;
  ResonanceHi = 0.999f;
  Reset();
}

void TIIRNotchFilter1::Recalculate() {
  MapResonance();
  const float r = WorkResonance;
  const float c = std::cos(ScaledCutoff() * TwoPiPeriod);
  // g = r + (1 - r)^2 / (2 (|cos| + 1)); r = 0.9 with the notch at fs/4 (cos 0) gives 0.905.
  g = r + (1.0f - r) * (1.0f - r) / ((std::fabs(c) + 1.0f) * 2.0f);
  a1 = -2.0f * c * g;
  b1 = -2.0f * c * r;
  b2 = r * r;
}

void TIIRNotchFilter1::Reset() {
  TDSPFilter::Reset();
  x1 = x2 = w = w1 = w2 = 0.0f;
}

// ---- TStateVariableFilter1 -------------------------------------------------

TStateVariableFilter1::TStateVariableFilter1() {
  ResonanceLo = 0.03;
  ResonanceHi = 0.999f;
  Reset();
}

void TStateVariableFilter1::Recalculate() {
  // The section runs Passes times a sample, so its frequency coefficient
  // is that of a section at Passes x the sample rate. The peak output
  // works within its own cutoff window (CutoffLo..CutoffHi).
  float f = ScaledCutoff();
  if (Mode == 4) {
    f = MapRange(CutoffHi, CutoffLo, 0.48f * SampleRate(), 0.0f, Cutoff);
    ClampSingle(f, CutoffLo, CutoffHi);
  }
  ClampSingle(f, 1.0f, Nyquist());
  Passes = 2;
  Freq = f;
  MapResonance();
  // Damping is ResonanceHi + ResonanceLo - WorkResonance, so more resonance means less damping;
  // the low-pass at full resonance gets 0.03.
  Damping = ResonanceHi + static_cast<float>(ResonanceLo) - WorkResonance;
  MapBandwidth();
  // One pass is stable while f1^2 + 2 f1 d < 4; keep a margin below it.
  f1 = 2.0f * std::sin(kPi * Freq / (static_cast<float>(Passes) * SampleRate()));
  // sqrt(d^2 + 4) - d is the root of f1^2 + 2 d f1 = 4; with d = 0.03 it is about 1.97, capping f1
  // near 1.77.
  f1 = std::min(f1, 0.9f * (std::sqrt(Damping * Damping + 4.0f) - Damping));
  const float q = 2.0f * std::cos(std::pow(Damping, 0.1f) * kPi * 0.5f);
  Scale = q != 0.0f ? std::sqrt(0.5f * q + 0.01f) : 0.0f;
}

void TStateVariableFilter1::Reset() {
  TDSPFilter::Reset();
  high = band = low = notch = peak = 0.0f;
}

TStateVariableFilter1LP::TStateVariableFilter1LP() {
  // Mode picks the section's output: 0 low-pass, 1 high-pass, 2 band-pass, 3 notch, 4 peak; each
  // class narrows the resonance range it maps into.
  Mode = 0;
  ResonanceHi = 0.4f;
}
TStateVariableFilter1HP::TStateVariableFilter1HP() {
  Mode = 1;
  ResonanceLo = 0.33;
  ResonanceHi = 0.55f;
}
TStateVariableFilter1BP::TStateVariableFilter1BP() {
  Mode = 2;
  ResonanceLo = 0.395;
  ResonanceHi = 0.55f;
}
TStateVariableFilter1NOTCH::TStateVariableFilter1NOTCH() {
  Mode = 3;
  ResonanceLo = 0.3;
  ResonanceHi = 0.65f;
}
TStateVariableFilter1PEAKING::TStateVariableFilter1PEAKING() {
  Mode = 4;
  CutoffLo = 3000.0f;
  CutoffHi = 5000.0f;
  ResonanceLo = 0.7;
  ResonanceHi = 0.999f;
}

// ---- TResonatorFilter2 -----------------------------------------------------

TResonatorFilter2::TResonatorFilter2() {
  BandwidthLo = 1.0f;
  BandwidthHi = 22050.0f;
  Reset();
}

void TResonatorFilter2::Recalculate() {
  MapBandwidth();
  // Pole radius from the bandwidth in hertz: 100 Hz at 44100 gives R ≈ 0.986.
  R = std::exp(-WorkBandwidth * Timing->SamplePeriod * 2.0f * kPi);
  b1 = std::cos(ScaledCutoff() * TwoPiPeriod) * (-4.0f * R / (R + 1.0f));
  a0 = (1.0f - R) * std::sqrt(1.0f - b1 * b1 / (4.0f * R));
}

// ---- TCFilterX -------------------------------------------------------------

TCFilterX::TCFilterX() {
  // The designs divide by 256, so 1 .. 255 keeps g within 1/256 .. 255/256, below 1.
  ResonanceLo = 1.0;
  ResonanceHi = 255.0f;
  Reset();
}

void TCFilterX::Reset() {
  TDSPFilter::Reset();
  x1 = x2 = y1 = y2 = 0.0f;
  a0 = a1 = a2 = b1 = b2 = 0.0f;
}

void TCFilterXBP::Recalculate() {
  MapResonance();
  const float g = WorkResonance / 256.0f;
  const float c = std::cos(ScaledCutoff() * TwoPiPeriod);
  a0 = (1.0f - g) * std::sqrt(g * (g - 4.0f * c * c + 2.0f) + 1.0f);
  b1 = 2.0f * g * c;
  b2 = -g * g;
}

void TCFilterXPhaser::Recalculate() {
  MapResonance();
  const float g = WorkResonance / 256.0f;
  const float w = ScaledCutoff() * TwoPiPeriod;
  const float c = std::cos(w), s = std::sin(w);
  a0 = g * g;
  a1 = -2.0f * g * c;
  // g^2 ((c/g)^2 + (s/g)^2) is algebraically c^2 + s^2, so a2 is 1 up to rounding; g is at least
  // 1/256, so the division is defined.
  a2 = g * g * ((c / g) * (c / g) + (s / g) * (s / g));
  b1 = 2.0f * g * c;
  b2 = -(g * s) * (g * s) - (g * c) * (g * c);
}

// ---- TPinkNoiseFilter ------------------------------------------------------

void TPinkNoiseFilter::Reset() {
  TDSPFilter::Reset();
  p0 = p1 = p2 = 0.0f;
}

// ---- one-pole family -------------------------------------------------------

void TDSPOnePoleFilter::Recalculate() {
  // c is the cutoff fraction and CoefA = 1 - c the pole; Cutoff 8000 gives c ≈ 0.363 and a pole ≈
  // 0.637.
  const float c = Cutoff / 22050.0f;
  WorkCutoff = Nyquist() * c;
  CoefA = 1.0f - c;
}

void TDSPOnePoleFilter::Reset() {
  TDSPFilter::Reset();
  x1 = x2 = y1 = y2 = y3 = y4 = 0.0f;
}

void TDSPOnePoleFilterLP::Recalculate() {
  TDSPOnePoleFilter::Recalculate();
  // Pole at P like the rest of the family, so a higher cutoff opens the
  // filter (unity gain at DC either way).
  const float p = CoefA;
  a0 = 1.0f - p;
  b1 = p;
}

void TDSPOnePoleFilterHP::Recalculate() {
  TDSPOnePoleFilter::Recalculate();
  const float p = CoefA;
  a0 = (p + 1.0f) / 2.0f;
  a1 = -(p + 1.0f) / 2.0f;
  b1 = p;
}

void TDSPOnePoleFilterLP4::Recalculate() {
  TDSPOnePoleFilter::Recalculate();
  const float p = CoefA;
  const float q = 1.0f - p;
  // Four poles at p: the b terms expand (1 - p z^-1)^4, and a0 = (1 - p)^4 restores unity gain at
  // DC.
  a0 = q * q * q * q;
  b1 = 4.0f * p;
  b2 = -6.0f * p * p;
  b3 = 4.0f * p * p * p;
  b4 = -p * p * p * p;
}

void TDSPOnePoleFilterB::Design(double& R, double& C, double& K) {
  TDSPOnePoleFilter::Recalculate();
  // R = 1 - 1.5 x Bandwidth; the default 0.5 gives 0.25.
  R = 1.0 - 1.5 * static_cast<double>(Bandwidth);
  // The pole angle is the working cutoff over the sample rate, kept at
  // least 10 Hz so that K's denominator 2 - 2C stays away from zero.
  const double hz = std::clamp(static_cast<double>(WorkCutoff), 10.0, static_cast<double>(Nyquist()));
  C = std::cos(2.0 * std::numbers::pi * hz / static_cast<double>(SampleRate()));
  // K sets the band-reject's DC gain to 1: its zeros give K (2 - 2C) at DC and the poles 1 - 2RC +
  // R^2.
  K = (1.0 - 2.0 * R * C + R * R) / (2.0 - 2.0 * C);
}

void TDSPOnePoleFilterBP::Recalculate() {
  double r, c, k;
  Design(r, c, k);
  // The band-pass numerator is the poles' own polynomial 1 - 2RC z^-1 + R^2 z^-2 minus the
  // band-reject's, so the two outputs sum to the input.
  a0 = static_cast<float>(1.0 - k);
  a1 = static_cast<float>(2.0 * (k - r) * c);
  a2 = static_cast<float>(r * r - k);
  b1 = static_cast<float>(2.0 * r * c);
  b2 = static_cast<float>(-r * r);
}

void TDSPOnePoleFilterBR::Recalculate() {
  double r, c, k;
  Design(r, c, k);
  a0 = static_cast<float>(k);
  a1 = static_cast<float>(-2.0 * k * c);
  a2 = static_cast<float>(k);
  b1 = static_cast<float>(2.0 * r * c);
  b2 = static_cast<float>(-r * r);
}

}  // namespace kestrel
