#pragma once
// Biquad filter elements. The cookbook family (TRBJFilter) designs raw
// coefficients per member and normalises them by A0; its working cutoff
// is kept within 0.001 .. 0.245 x the sample rate. The TBiquadFilter1Base
// family designs directly into normalised coefficients (a resonant
// low-pass and peaking sections, two of them on a vowel-formant curve)
// and limits its output to +-900000, snapping |y| <= 1e-5 to zero.
#include "processors/filters/filter_element.h"

namespace kestrel {

class TRBJFilter : public TDSPFilter {
 public:
  TRBJFilter();
  // Common part: CutoffHi, WorkCutoff, Q (WorkResonance) and BW
  // (WorkBandwidth). Members call it first, then design and Normalize.
  void Recalculate() override;
  void Reset() override;
  virtual void Normalize();
  void Process() override {
    const float y = b0 * Input + b1 * x1 + b2 * x2 - a2 * y2 - a1 * y1;
    x2 = x1;
    x1 = Input;
    y2 = y1;
    y1 = y;
    Output = y;
  }
  TDirectForm DirectForm() { return {b0, b1, b2, a1, a2, x1, x2, y1, y2}; }

  float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float y1 = 0, x1 = 0, y2 = 0, x2 = 0;
  float A0 = 0, B0 = 0, A1 = 0, B1 = 0, A2 = 0, B2 = 0;
  float GainFactor = 0, Omega = 0, BetaSin = 0, SinOmega = 0, CosOmega = 0, Alpha = 0, Beta = 0;

 protected:
  // w0, sin and cos of the working cutoff.
  void ComputeOmega();
};

class TRBJFilterLH : public TRBJFilter {};

class TRBJFilterLP final : public TFilterElement<TRBJFilterLP, TRBJFilterLH> {
 public:
  void Recalculate() override;
};
class TRBJFilterHP final : public TFilterElement<TRBJFilterHP, TRBJFilterLH> {
 public:
  void Recalculate() override;
};

// Band-form members: alpha from the bandwidth in octaves, scaled.
class TRBJFilterBTP : public TRBJFilter {
 public:
  float BandwidthScale = 1.0f;

 protected:
  void ComputeBandAlpha();
};

class TRBJFilterAPF final : public TFilterElement<TRBJFilterAPF, TRBJFilterBTP> {
 public:
  TRBJFilterAPF() { BandwidthScale = 10.0f; }
  void Recalculate() override;
};
class TRBJFilterBPFS final : public TFilterElement<TRBJFilterBPFS, TRBJFilterBTP> {
 public:
  void Recalculate() override;
};
class TRBJFilterBPFP final : public TFilterElement<TRBJFilterBPFP, TRBJFilterBTP> {
 public:
  void Recalculate() override;
};
class TRBJFilterNotch final : public TFilterElement<TRBJFilterNotch, TRBJFilterBTP> {
 public:
  TRBJFilterNotch() { BandwidthScale = 10.0f; }
  void Recalculate() override;
};

// Peaking equaliser; the resonance sets the gain (1.9675 x Q decades/20).
class TRBJFilterPeakIngEQ final : public TFilterElement<TRBJFilterPeakIngEQ, TRBJFilter> {
 public:
  void Recalculate() override;
};

// Shelves; the resonance sets the gain (78.7 x Q dB), the bandwidth the
// slope S.
class TRBJFilterShelf : public TRBJFilter {
 protected:
  void ComputeShelf();
};

class TRBJFilterLowShelf final : public TFilterElement<TRBJFilterLowShelf, TRBJFilterShelf> {
 public:
  void Recalculate() override;
};
class TRBJFilterHighShelf final : public TFilterElement<TRBJFilterHighShelf, TRBJFilterShelf> {
 public:
  void Recalculate() override;
};

// The vowel-formant curve: Low at 0, Mid at 120, High at 240, straight
// lines between and beyond.
float FormantFrequency(float High, float Mid, float Low, float V);

class TBiquadFilter1Base : public TDSPFilter {
 public:
  TBiquadFilter1Base();
  void SetTiming(TDSPTimingInfo* Info) override;
  void Reset() override;
  void Process() override {
    float y = b0 * Input + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    if (y >= -1e-5f && y <= 1e-5f) y = 0.0f;
    else if (y > 900000.0f) y = 900000.0f;
    else if (!(y >= -900000.0f)) y = -900000.0f;
    x2 = x1;
    x1 = Input;
    y2 = y1;
    y1 = y;
    Output = y;
  }
  // A peaking section: gain Gain far from Freq and Gain x PeakGain at it.
  virtual void DesignPeak(float Gain, float Rate, float PeakGain, float Q, float Freq);

  float VowelScale = 0.0f;
  float RateFortyPercent = 0.0f;
  float a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;

 protected:
  // Fc, raised to 33 Hz and kept below the top of the band.
  float PeakFrequency() const;
  // Formant frequencies are kept below the top of the band too.
  float LimitFrequency(float F) const;
};

class TBiquadFilter1 : public TBiquadFilter1Base {
 public:
  TBiquadFilter1();
};

class TBiquadFilter14PoleLP final : public TFilterElement<TBiquadFilter14PoleLP, TBiquadFilter1> {
 public:
  void Recalculate() override;
};
class TBiquadFilter14PoleEQ1 final : public TFilterElement<TBiquadFilter14PoleEQ1, TBiquadFilter1> {
 public:
  void Recalculate() override;
};
class TBiquadFilter14PoleEQ2 final : public TFilterElement<TBiquadFilter14PoleEQ2, TBiquadFilter1> {
 public:
  void Recalculate() override;
};
class TBiquadFilter1Vocal1 final : public TFilterElement<TBiquadFilter1Vocal1, TBiquadFilter1> {
 public:
  TBiquadFilter1Vocal1() { ResonanceHi = 6000.0f; }
  void Recalculate() override;
};
class TBiquadFilter1Vocal2 final : public TFilterElement<TBiquadFilter1Vocal2, TBiquadFilter1> {
 public:
  TBiquadFilter1Vocal2() { ResonanceHi = 5000.0f; }
  void Recalculate() override;
};

}  // namespace kestrel
