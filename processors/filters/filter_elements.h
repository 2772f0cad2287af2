#pragma once
// The classic filter elements on TDSPFilter: resonant and fixed
// Butterworth sections, three 24 dB low-pass designs (ladder, feed-forward
// one-poles, bilinear one-poles), a two-pole resonant low-pass, an IIR
// notch, a two-pass state-variable filter, a resonator, a band-pass and
// phaser pair, a pink-noise shaper and the one-pole family.
//
// Intermediate classes hold the recurrence and the state; each leaf binds
// the run entries through TFilterElement so its Process is inlined.
#include <cstdint>

#include "processors/filters/filter_element.h"

namespace kestrel {

// Second-order section with resonance; Mode 0 low-pass, 1 high-pass. Its
// plain block loop takes cutoff and resonance from the control blocks.
class TButterworthFilter1 : public TDSPFilter {
 public:
  TButterworthFilter1();
  void Recalculate() override;
  void Reset() override;
  void Process() override {
    const float y = a0 * Input + a1 * x1 + a2 * x2 - b2 * y2 - b1 * y1;
    x2 = x1;
    x1 = Input;
    y2 = y1;
    y1 = y;
    Output = y;
  }
  TDirectForm DirectForm() { return {a0, a1, a2, b1, b2, x1, x2, y1, y2}; }
  static constexpr bool kBlockReadsControls = true;

  float a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

class TButterworthFilter1LP final : public TFilterElement<TButterworthFilter1LP, TButterworthFilter1> {
 public:
  TButterworthFilter1LP() { Mode = 0; }
};
class TButterworthFilter1HP final : public TFilterElement<TButterworthFilter1HP, TButterworthFilter1> {
 public:
  TButterworthFilter1HP() { Mode = 1; }
};

// Fixed Butterworth sections; the children design the coefficients.
class TButterworthFilter2 : public TDSPFilter {
 public:
  TButterworthFilter2() { Reset(); }
  void Reset() override;
  void Process() override {
    const float y = a0 * Input + a1 * x1 + a2 * x2 - b2 * y2 - b1 * y1;
    x2 = x1;
    x1 = Input;
    y2 = y1;
    y1 = y;
    Output = y;
  }
  TDirectForm DirectForm() { return {a0, a1, a2, b1, b2, x1, x2, y1, y2}; }

  float a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;

 protected:
  // Fc kept below the top of the band, where tan runs away.
  float DesignFrequency() const;
};

class TButterworthFilter2LP final : public TFilterElement<TButterworthFilter2LP, TButterworthFilter2> {
 public:
  void Recalculate() override;
};
class TButterworthFilter2HP final : public TFilterElement<TButterworthFilter2HP, TButterworthFilter2> {
 public:
  void Recalculate() override;
};
class TButterworthFilter2BP final : public TFilterElement<TButterworthFilter2BP, TButterworthFilter2> {
 public:
  void Recalculate() override;
};
class TButterworthFilter2BR final : public TFilterElement<TButterworthFilter2BR, TButterworthFilter2> {
 public:
  void Recalculate() override;
};

// Four-stage ladder with cubic limiting of the last stage. The signal
// enters at 1/1000 of its level and leaves scaled back.
class T24DBResonantFilter2 : public TDSPFilter {
 public:
  T24DBResonantFilter2();
  void Recalculate() override;
  void Reset() override;
  void Process() override {
    const float p = Pole, k = CoefA, r = CoefB;
    const float v = 0.001f * Input - r * s4;
    const float t1 = s1;
    s1 = (v + x0) * p - t1 * k;
    const float t2 = s2;
    s2 = p * (t1 + s1) - k * t2;
    const float t3 = s3;
    s3 = p * (t2 + s2) - k * t3;
    s4 = p * (t3 + s3) - k * s4;
    s4 = s4 - 0.166667f * s4 * s4 * s4;
    x0 = v;
    switch (Mode) {
      case 0: Output = 1000.0f * s4; break;
      case 1: Output = 1000.0f * (v - s4); break;
      case 2: Output = 3000.0f * (s3 - s4); break;
      default: Output = 0.0f; break;
    }
  }

  float Pole = 0;
  float x0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
};

class T24DBResonantFilter2LP final : public TFilterElement<T24DBResonantFilter2LP, T24DBResonantFilter2> {
 public:
  T24DBResonantFilter2LP() { Mode = 0; }
};
class T24DBResonantFilter2HP final : public TFilterElement<T24DBResonantFilter2HP, T24DBResonantFilter2> {
 public:
  T24DBResonantFilter2HP() { Mode = 1; }
};
class T24DBResonantFilter2BP final : public TFilterElement<T24DBResonantFilter2BP, T24DBResonantFilter2> {
 public:
  T24DBResonantFilter2BP() { Mode = 2; }
};

// Four one-pole stages, each fed forward with 0.3 of its previous input.
class T24DBResonantLPFilter1 final : public TFilterElement<T24DBResonantLPFilter1, TDSPFilter> {
 public:
  T24DBResonantLPFilter1();
  void Recalculate() override;
  void Reset() override;
  void Process() override {
    const float u = (Input - CoefB * y4) * G;
    y1 = u + 0.3f * i1 + h * y1;
    i1 = u;
    y2 = y1 + 0.3f * i2 + h * y2;
    i2 = y1;
    y3 = y2 + 0.3f * i3 + h * y3;
    i3 = y2;
    y4 = y3 + 0.3f * i4 + h * y4;
    i4 = y3;
    Output = y4;
  }

  float G = 0, h = 0;
  float i1 = 0, i2 = 0, i3 = 0, i4 = 0, y1 = 0, y2 = 0, y3 = 0, y4 = 0;
};

// Four bilinear one-pole stages with resonance feedback.
class T24DBResonantFilter3 final : public TFilterElement<T24DBResonantFilter3, TDSPFilter> {
 public:
  T24DBResonantFilter3();
  void Recalculate() override;
  void Reset() override;
  void Process() override {
    const float u = Input - CoefB * s4;
    s1 = g * u + g * x0 - k * s1;
    s2 = g * s1 + g * o1 - k * s2;
    s3 = g * s2 + g * o2 - k * s3;
    s4 = g * s3 + g * o3 - k * s4;
    x0 = u;
    o1 = s1;
    o2 = s2;
    o3 = s3;
    Output = s4;
  }

  float k = 0, g = 0;
  float x0 = 0, o1 = 0, o2 = 0, o3 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
};

// Two-pole resonant low-pass.
class TXResonantFilter1 final : public TFilterElement<TXResonantFilter1, TDSPFilter> {
 public:
  TXResonantFilter1();
  void Recalculate() override;
  void Reset() override;
  void Process() override {
    const float f = WorkCutoff;
    b0 = b0 + f * (Input - b0 + CoefB * (b0 - b1));
    b1 = b1 + f * (b0 - b1);
    Output = b1;
  }

  float b0 = 0, b1 = 0;
};

// Notch at Fc whose output is limited to the 16-bit range; the recursion
// keeps the unlimited value.
class TIIRNotchFilter1 final : public TFilterElement<TIIRNotchFilter1, TDSPFilter> {
 public:
  TIIRNotchFilter1();
  void Recalculate() override;
  void Reset() override;
  void Process() override {
    const float w0 = (Input + x2) * g + a1 * x1 - b1 * w1 - b2 * w2;
    w2 = w1;
    w1 = w0;
    w = w0;
    x2 = x1;
    x1 = Input;
    if (w0 > 32767.0f) Output = 32767.0f;
    else if (w0 >= -32768.0f) Output = w0;
    else Output = -32768.0f;
  }

  float g = 0, a1 = 0, b1 = 0, b2 = 0;
  float x1 = 0, x2 = 0, w = 0, w1 = 0, w2 = 0;
};

// State-variable section run twice per sample on the same input (twice
// oversampled); the output is the second pass's. Feeding the first pass's
// output back in as the second pass's input makes every output but the
// low-pass unstable, so both passes take the input. Mode picks the
// output: 0 low, 1 high, 2 band, 3 notch, 4 peak.
class TStateVariableFilter1 : public TDSPFilter {
 public:
  TStateVariableFilter1();
  void Recalculate() override;
  void Reset() override;
  void Process() override {
    float y = 0.0f;
    const float in = Scale * Input;
    for (int16_t pass = 0; pass < Passes; ++pass) {
      float v = in;
      FlushDenormal(v);
      FlushDenormal(low);
      band = band - 0.001f * band * band * band;
      high = v - low - Damping * band;
      band = band + f1 * high;
      low = low + f1 * band;
      notch = high + low;
      peak = low - high;
      switch (Mode) {
        case 1: y = high; break;
        case 2: y = band; break;
        case 3: y = notch; break;
        case 4: y = peak; break;
        default: y = low; break;
      }
    }
    Output = y;
  }

  float Freq = 0, f1 = 0, Damping = 0, Scale = 0;
  int16_t Passes = 2;
  float high = 0, band = 0, low = 0, notch = 0, peak = 0;
};

class TStateVariableFilter1LP final : public TFilterElement<TStateVariableFilter1LP, TStateVariableFilter1> {
 public:
  TStateVariableFilter1LP();
};
class TStateVariableFilter1HP final : public TFilterElement<TStateVariableFilter1HP, TStateVariableFilter1> {
 public:
  TStateVariableFilter1HP();
};
class TStateVariableFilter1BP final : public TFilterElement<TStateVariableFilter1BP, TStateVariableFilter1> {
 public:
  TStateVariableFilter1BP();
};
class TStateVariableFilter1NOTCH final : public TFilterElement<TStateVariableFilter1NOTCH, TStateVariableFilter1> {
 public:
  TStateVariableFilter1NOTCH();
};
class TStateVariableFilter1PEAKING final
    : public TFilterElement<TStateVariableFilter1PEAKING, TStateVariableFilter1> {
 public:
  TStateVariableFilter1PEAKING();
};

// Two-pole resonator with its bandwidth in hertz. Reset keeps the delay
// values (stored designs restart it without a click).
class TResonatorFilter2 final : public TFilterElement<TResonatorFilter2, TDSPFilter> {
 public:
  TResonatorFilter2();
  void Recalculate() override;
  void ClearState() override {
    Reset();
    y1 = y2 = 0.0f;
  }
  void Process() override {
    const float y = a0 * Input - b1 * y1 - R * y2;
    y2 = y1;
    y1 = y;
    Output = y;
  }

  float R = 0, b1 = 0, a0 = 0;
  float y1 = 0, y2 = 0;
};

// Band-pass and all-pass sections with a resonance of 1..255 (/256).
// Reset also clears the coefficients until the next Recalculate.
class TCFilterX : public TDSPFilter {
 public:
  TCFilterX();
  void Reset() override;
  void Process() override {
    const float y = a0 * Input + a1 * x1 + a2 * x2 + b1 * y1 + b2 * y2;
    x2 = x1;
    x1 = Input;
    y2 = y1;
    y1 = y;
    Output = y;
  }

  float a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

class TCFilterXBP final : public TFilterElement<TCFilterXBP, TCFilterX> {
 public:
  void Recalculate() override;
};
class TCFilterXPhaser final : public TFilterElement<TCFilterXPhaser, TCFilterX> {
 public:
  void Recalculate() override;
};

// Pink-noise shaping: three one-pole stages summed with the input; the
// cutoff weights the slowest and the fastest stage.
class TPinkNoiseFilter final : public TFilterElement<TPinkNoiseFilter, TDSPFilter> {
 public:
  TPinkNoiseFilter() { Reset(); }
  void Recalculate() override { WorkCutoff = 4.0f * Cutoff / 22050.0f; }
  void Reset() override;
  void Process() override {
    const float k = WorkCutoff, x = Input;
    p0 = 0.99765f * p0 + 0.099046f * k * x;
    p1 = 0.963f * p1 + 0.2965164f * x;
    p2 = 0.57f * p2 + 1.0526913f * k * x;
    Output = p0 + p1 + p2 + 0.1848f * x;
  }

  float p0 = 0, p1 = 0, p2 = 0;
};

// One-pole family: the pole P (CoefA) is 1 - Cutoff/22050.
class TDSPOnePoleFilter : public TDSPFilter {
 public:
  TDSPOnePoleFilter() { Reset(); }
  void Recalculate() override;
  void Reset() override;

  float a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0, y3 = 0, y4 = 0;
};

class TDSPOnePoleFilterLP final : public TFilterElement<TDSPOnePoleFilterLP, TDSPOnePoleFilter> {
 public:
  void Recalculate() override;
  void Process() override { Output = a0 * Input + b1 * Output; }
};
class TDSPOnePoleFilterHP final : public TFilterElement<TDSPOnePoleFilterHP, TDSPOnePoleFilter> {
 public:
  void Recalculate() override;
  void Process() override {
    Output = a0 * Input + a1 * x1 + b1 * Output;
    x1 = Input;
  }
};
class TDSPOnePoleFilterLP4 final : public TFilterElement<TDSPOnePoleFilterLP4, TDSPOnePoleFilter> {
 public:
  void Recalculate() override;
  void Process() override {
    const float y = a0 * Input + b1 * y1 + b2 * y2 + b3 * y3 + b4 * y4;
    y4 = y3;
    y3 = y2;
    y2 = y1;
    y1 = y;
    Output = y;
  }
};

// Two-pole band-pass / band-reject of radius 1 - 1.5 x Bandwidth.
class TDSPOnePoleFilterB : public TDSPOnePoleFilter {
 public:
  void Process() override {
    const float y = a0 * Input + a1 * x1 + a2 * x2 + b1 * y1 + b2 * y2;
    x2 = x1;
    x1 = Input;
    y2 = y1;
    y1 = y;
    Output = y;
  }

 protected:
  // R, C (cosine of the pole angle) and the normalising K, in double.
  void Design(double& R, double& C, double& K);
};

class TDSPOnePoleFilterBP final : public TFilterElement<TDSPOnePoleFilterBP, TDSPOnePoleFilterB> {
 public:
  void Recalculate() override;
};
class TDSPOnePoleFilterBR final : public TFilterElement<TDSPOnePoleFilterBR, TDSPOnePoleFilterB> {
 public:
  void Recalculate() override;
};

}  // namespace kestrel
