/*
 * Computes biquad coefficients for two filter families built on TDSPFilter's cutoff, resonance and
 * bandwidth mapping. In the cookbook family, TRBJFilter::Recalculate scales and clamps the cutoff
 * and maps resonance and bandwidth. ComputeOmega then sets the angle, its sine and cosine, and the
 * shared A1. Each subclass fills the raw B0..A2, and Normalize divides them by A0 into b0..a2. The
 * direct-design family writes coefficients that are already normalized, mostly through DesignPeak,
 * with the frequency kept inside LimitFrequency's range. Each family keeps its own two-sample
 * history, which Reset clears.
 */
#include "processors/filters/biquad.h"

#include <cmath>
#include <numbers>

namespace kestrel {

namespace {
// Half the natural log of 2; it converts a bandwidth into Alpha through sinh.
constexpr float kHalfLn2 = 0.69314718f / 2.0f;
}  // namespace

// ---- cookbook family -------------------------------------------------------

TRBJFilter::TRBJFilter() {
  ResonanceLo = 0.001;
  ResonanceHi = 0.999f;
  BandwidthLo = 0.001f;
  BandwidthHi = 0.999f;
  CutoffLo = 0.001f;
  Reset();
}

void TRBJFilter::Recalculate() {
  // Example at 44100 Hz: CutoffHi is 10804.5, and a Cutoff of 11025 maps to half of it, 5402.25,
  // before it is clamped between CutoffLo and CutoffHi.
  CutoffHi = 0.245f * SampleRate();
  WorkCutoff = Cutoff / 22050.0f * CutoffHi;
  ClampSingle(WorkCutoff, CutoffLo, CutoffHi);
  MapResonance();
  MapBandwidth();
}

void TRBJFilter::Reset() {
  TDSPFilter::Reset();
  x1 = x2 = y1 = y2 = 0.0f;
}

void TRBJFilter::Normalize() {
  // When A0 is zero, every coefficient is set to 0 instead of dividing by zero.
  if (A0 != 0.0f) {
    const float r = 1.0f / A0;
    b0 = B0 * r;
    b1 = B1 * r;
    b2 = B2 * r;
    a1 = A1 * r;
    a2 = A2 * r;
  } else {
    b0 = b1 = b2 = a1 = a2 = 0.0f;
  }
}

void TRBJFilter::ComputeOmega() {
  Omega = WorkCutoff * TwoPiPeriod;
  SinOmega = std::sin(Omega);
  CosOmega = std::cos(Omega);
  // The low-pass, high-pass, band, notch and peaking forms all share this A1; the shelves
  // overwrite it.
  A1 = -2.0f * CosOmega;
}

void TRBJFilterLP::Recalculate() {
  TRBJFilter::Recalculate();
  ComputeOmega();
  const float cs = CosOmega;
  // Here the resonance serves as Q.
  Alpha = SinOmega / (2.0f * WorkResonance);
  B0 = (1.0f - cs) / 2.0f;
  B1 = 1.0f - cs;
  B2 = (1.0f - cs) / 2.0f;
  A0 = 1.0f + Alpha;
  A2 = 1.0f - Alpha;
  Normalize();
}

void TRBJFilterHP::Recalculate() {
  TRBJFilter::Recalculate();
  ComputeOmega();
  const float cs = CosOmega;
  Alpha = SinOmega / (2.0f * WorkResonance);
  B0 = (1.0f + cs) / 2.0f;
  B1 = -(1.0f + cs);
  B2 = (1.0f + cs) / 2.0f;
  A0 = 1.0f + Alpha;
  A2 = 1.0f - Alpha;
  Normalize();
}

void TRBJFilterBTP::ComputeBandAlpha() {
  TRBJFilter::Recalculate();
  ComputeOmega();
  // BandwidthScale stretches the mapped bandwidth before it sets Alpha. The A0 and A2 set here are
  // shared by the all-pass, both band-pass forms and the notch.
  Alpha = SinOmega * Sinh(kHalfLn2 * WorkBandwidth * BandwidthScale * Omega / SinOmega);
  A0 = 1.0f + Alpha;
  A2 = 1.0f - Alpha;
}

void TRBJFilterAPF::Recalculate() {
  ComputeBandAlpha();
  B0 = 1.0f - Alpha;
  B1 = -2.0f * CosOmega;
  B2 = 1.0f + Alpha;
  Normalize();
}

void TRBJFilterBPFS::Recalculate() {
  ComputeBandAlpha();
  // This band-pass form scales its numerator by the resonance, whereas BPFP uses Alpha alone.
  B0 = WorkResonance * Alpha;
  B1 = 0.0f;
  B2 = -WorkResonance * Alpha;
  Normalize();
}

void TRBJFilterBPFP::Recalculate() {
  ComputeBandAlpha();
  B0 = Alpha;
  B1 = 0.0f;
  B2 = -Alpha;
  Normalize();
}

void TRBJFilterNotch::Recalculate() {
  ComputeBandAlpha();
  B0 = 1.0f;
  B1 = -2.0f * CosOmega;
  B2 = 1.0f;
  Normalize();
}

void TRBJFilterPeakIngEQ::Recalculate() {
  TRBJFilter::Recalculate();
  ComputeOmega();
  WorkResonance = 1.9675f * WorkResonance;
  GainFactor = std::exp(2.3025851f * WorkResonance);
  const float a = GainFactor;
  // When SinOmega is 0, Alpha is 0, so B0, B2, A0 and A2 are all 1 and the section is flat. Unlike
  // ComputeBandAlpha, this form does not use BandwidthScale.
  Alpha = SinOmega != 0.0f ? SinOmega * Sinh(kHalfLn2 * WorkBandwidth * Omega / SinOmega) : 0.0f;
  B0 = 1.0f + Alpha * a;
  B1 = -2.0f * CosOmega;
  B2 = 1.0f - Alpha * a;
  A0 = 1.0f + Alpha / a;
  A2 = 1.0f - Alpha / a;
  Normalize();
}

void TRBJFilterShelf::ComputeShelf() {
  TRBJFilter::Recalculate();
  ComputeOmega();
  WorkResonance = 78.7f * WorkResonance;
  if (WorkResonance < 0.001f) WorkResonance = 0.001f;
  // The shelves use the raw Bandwidth in place of the mapped WorkBandwidth.
  WorkBandwidth = Bandwidth;
  GainFactor = std::exp(0.057564627f * WorkResonance);
  const float a = GainFactor;
  Beta = std::sqrt((a * a + 1.0f) / WorkBandwidth - (a - 1.0f) * (a - 1.0f));
  BetaSin = Beta * SinOmega;
}

void TRBJFilterLowShelf::Recalculate() {
  ComputeShelf();
  const float a = GainFactor, cs = CosOmega, bs = BetaSin;
  B0 = a * ((a + 1.0f) - (a - 1.0f) * cs + bs);
  B1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cs);
  B2 = a * ((a + 1.0f) - (a - 1.0f) * cs - bs);
  A0 = (a + 1.0f) + (a - 1.0f) * cs + bs;
  // The shelves need their own A1 instead of the one set by ComputeOmega.
  A1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * cs);
  A2 = (a + 1.0f) + (a - 1.0f) * cs - bs;
  Normalize();
}

void TRBJFilterHighShelf::Recalculate() {
  ComputeShelf();
  const float a = GainFactor, cs = CosOmega, bs = BetaSin;
  B0 = a * ((a + 1.0f) + (a - 1.0f) * cs + bs);
  B1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cs);
  B2 = a * ((a + 1.0f) + (a - 1.0f) * cs - bs);
  A0 = (a + 1.0f) - (a - 1.0f) * cs + bs;
  A1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * cs);
  A2 = (a + 1.0f) - (a - 1.0f) * cs - bs;
  Normalize();
}

// ---- direct-design family --------------------------------------------------

float FormantFrequency(float High, float Mid, float Low, float V) {
  // This is piecewise linear: V of 0 gives Low, 120 gives Mid and 240 gives High, and values
  // outside that range extrapolate. Example with 800, 400, 270 and V 60: 270 + 130 * 0.5 = 335.
  if (V < 120.0f) return Low + (Mid - Low) * V / 120.0f;
  return Mid + (High - Mid) * (V - 120.0f) / 120.0f;
}

TBiquadFilter1Base::TBiquadFilter1Base() {
  VowelScale = 0.2f * SampleRate();
  RateFortyPercent = 0.4f * SampleRate();
  Reset();
}

void TBiquadFilter1Base::SetTiming(TDSPTimingInfo* Info) {
  TDSPFilter::SetTiming(Info);
  // Both scales follow the sample rate, so they are recomputed whenever the timing changes.
  VowelScale = 0.2f * SampleRate();
  RateFortyPercent = 0.4f * SampleRate();
}

void TBiquadFilter1Base::Reset() {
  TDSPFilter::Reset();
  x1 = x2 = y1 = y2 = 0.0f;
}

void TBiquadFilter1Base::DesignPeak(float Gain, float Rate, float PeakGain, float Q, float Freq) {
  // k is the tangent of half the normalized angle, and n makes the denominator's leading term 1.
  // With PeakGain 1 the numerator matches the denominator, so the response is flat and scaled by
  // Gain.
  const float k = Tan((2.0f * std::numbers::pi_v<float> * Freq / Rate) * 0.5f);
  const float n = 1.0f / (1.0f + k / Q + k * k);
  b0 = Gain * n * (1.0f + PeakGain * k / Q + k * k);
  b1 = Gain * n * 2.0f * (k * k - 1.0f);
  b2 = Gain * n * (1.0f - PeakGain * k / Q + k * k);
  a1 = 2.0f * (k * k - 1.0f) * n;
  a2 = (1.0f - k / Q + k * k) * n;
}

float TBiquadFilter1Base::LimitFrequency(float F) const {
  // At the top of the band tan(pi/2) would put both poles on the unit
  // circle; the design stays a few hundred hertz below it.
  const float top = Nyquist() - 5.0f * static_cast<float>(Timing->SamplesPerMs);
  // Example at 48000 Hz with 48 samples per ms: the top is 24000 - 240 = 23760 Hz. The 33 Hz floor
  // is applied last, so it wins if the top ever falls below it.
  if (F > top) F = top;
  if (F < 33.0f) F = 33.0f;
  return F;
}

float TBiquadFilter1Base::PeakFrequency() const { return LimitFrequency(ScaledCutoff()); }

TBiquadFilter1::TBiquadFilter1() {
  ResonanceLo = 0.01;
  ResonanceHi = 265.0f;
}

void TBiquadFilter14PoleLP::Recalculate() {
  MapResonance();
  const float m = WorkResonance;
  const float t = Tan(PeakFrequency() * PiPeriod);
  const float c = 1.0f / t;
  // With a resonance of 0, u is about 1.005 and d about 0.0995; a higher resonance raises both.
  const float u = std::sqrt(14.0f * m / 240.0f + 1.01f);
  const float d = std::sqrt(u * u - 1.0f) / u;
  const float l = 2.0f * d * (1.0f - d) * c;
  const float f = d * c * c;
  const float n = 1.0f / (1.0f + l + f);
  // The numerator 1, 2, 1 scaled by n puts both zeros at the Nyquist frequency, which gives the
  // low-pass shape.
  b0 = n;
  b1 = 2.0f * n;
  b2 = n;
  a1 = n * (2.0f - 2.0f * f);
  a2 = n * (f + 1.0f - l);
}

void TBiquadFilter14PoleEQ1::Recalculate() {
  MapResonance();
  const float m = WorkResonance;
  // Example: a resonance of 240 gives a gain of 0.4 / (0 + 1) = 0.4, and a resonance of 0 gives
  // 0.4 / 3, about 0.133. Peak gain and Q both rise with resonance.
  DesignPeak(0.4f / ((240.0f - m) / 120.0f + 1.0f), SampleRate(), 6.0f + m / 30.0f, 1.0f + m / 12.0f,
             PeakFrequency());
}

void TBiquadFilter14PoleEQ2::Recalculate() {
  MapResonance();
  DesignPeak(0.5f, SampleRate(), 9.0f, 8.0f, PeakFrequency());
}

void TBiquadFilter1Vocal1::Recalculate() {
  MapResonance();
  const float m = WorkResonance;
  // Example at 44100 Hz, where VowelScale is 8820: a Cutoff of 300 gives v = 120, which selects
  // the middle formant at 400 Hz.
  const float v = Cutoff / 22050.0f * VowelScale;
  DesignPeak(0.3f, SampleRate(), 6.0f + m / 24.0f, 2.0f + m / 48.0f,
             LimitFrequency(FormantFrequency(800.0f, 400.0f, 270.0f, v)));
}

void TBiquadFilter1Vocal2::Recalculate() {
  MapResonance();
  const float m = WorkResonance;
  const float v = Cutoff / 22050.0f * VowelScale;
  // This differs from Vocal1 only in its 650 Hz top formant and its resonance divisors.
  DesignPeak(0.3f, SampleRate(), 6.0f + m / 16.0f, 2.0f + m / 56.0f,
             LimitFrequency(FormantFrequency(650.0f, 400.0f, 270.0f, v)));
}

}  // namespace kestrel
