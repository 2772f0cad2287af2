/*
 * Checks the filter element classes against the closed-form magnitudes of their designs, measured
 * with steady sines at 44100 and 48000 Hz. Other tests cover the shared setters (clamping, and
 * recalculating only when the argument differs from the stored value), the range mappings and rate
 * constants from SetTiming, the block loops against the per-sample step, steady-state DC gains of
 * the nonlinear designs, finiteness at the edges of every range, output limiting, Reset against
 * ClearState, and the run routines that read control buffers. TFilterRig supplies timing for the
 * single-filter tests; the run-routine test also moves the shared CurrentSampleIndex and puts it
 * back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "processors/filters/filter_elements.h"
#include "tests/processors/filters/filter_test_support.h"

namespace kestrel {
namespace {

using namespace test;
using std::numbers::pi;
using TMagnitude = std::function<double(double Hz, double Rate)>;

double Mapped(double V, double Lo, double Hi) { return std::clamp(Lo + (Hi - Lo) * V, Lo, Hi); }
// Scales a 0..22050 cutoff onto the real Nyquist frequency; e.g. 1000 at 48000 gives 24000 * 1000
// / 22050, about 1088.4 Hz.
double Fc(double Cutoff, double Rate) { return std::floor(Rate / 2) * Cutoff / 22050.0; }
// The z^-1 term on the unit circle at Hz, used by the designs written as sums of one-pole
// sections.
std::complex<double> Z1(double Hz, double Rate) { return std::polar(1.0, -2.0 * pi * Hz / Rate); }

template <class T>
std::unique_ptr<TDSPFilter> Make() {
  return std::make_unique<T>();
}

struct TResponseCase {
  const char* Name;
  std::unique_ptr<TDSPFilter> (*Create)();
  float Cutoff, Resonance, Bandwidth;
  // Expected |H| from the class's formulas, given the settings.
  std::function<double(double Hz, double Rate, double Cutoff, double Res, double Bw)> Expected;
};

// Butterworth-1: the resonant section designed at the (mirrored) frequency.
double Butterworth1(bool Low, double Hz, double Rate, double Cutoff, double Res) {
  // Damping falls as resonance rises: resonance 0.3 maps to 0.3907 on 0.001..1.3, so r = 0.9093.
  const double nyq = std::floor(Rate / 2);
  const double r = 1.3 - Mapped(Res, 0.001, 1.3);
  double f = Fc(Cutoff, Rate);
  // The low-pass is the high-pass design at the mirrored frequency with the odd coefficients
  // negated; e.g. 1000 Hz at 44100 is designed at 21050 Hz.
  if (Low) f = nyq - f;
  // Clamped to 40 Hz .. Nyquist minus 5 per kHz of rate, 21830 Hz at 44100.
  f = std::clamp(f, 40.0, nyq - 5.0 * std::floor(Rate / 1000));
  const double t = std::tan(f * pi / Rate);
  const double e = 1.0 / (1.0 + r * t + t * t);
  const double b1 = Low ? 2 * e * (1 - t * t) : 2 * e * (t * t - 1);
  return Magnitude({e, Low ? 2 * e : -2 * e, e}, {1, b1, e * (1 - r * t + t * t)}, Hz, Rate);
}

// Two-pole band-pass/band-reject of the one-pole family.
double OnePoleB(bool Pass, double Hz, double Rate, double Cutoff, double Bw) {
  // Pole radius from bandwidth: 0.05 gives 0.925.
  const double r = 1.0 - 1.5 * Bw;
  const double c = std::cos(2 * pi * Fc(Cutoff, Rate) / Rate);
  // k makes the band-reject's DC gain exactly 1; the band-pass numerator is the denominator minus
  // the band-reject numerator, so the two responses sum to 1.
  const double k = (1 - 2 * r * c + r * r) / (2 - 2 * c);
  const std::vector<double> a = {1, -2 * r * c, r * r};
  if (Pass) return Magnitude({1 - k, 2 * (k - r) * c, r * r - k}, a, Hz, Rate);
  return Magnitude({k, -2 * k * c, k}, a, Hz, Rate);
}

// Function-local static table, built once; the lambdas ignore the arguments their design does not
// use.
const std::vector<TResponseCase>& ResponseCases() {
  static const std::vector<TResponseCase> cases = {
      {"BW1 LP", Make<TButterworthFilter1LP>, 1000, 0.3f, 0.5f,
       [](double h, double r, double c, double q, double) { return Butterworth1(true, h, r, c, q); }},
      {"BW1 HP", Make<TButterworthFilter1HP>, 2000, 0.6f, 0.5f,
       [](double h, double r, double c, double q, double) { return Butterworth1(false, h, r, c, q); }},
      {"BW1 HP at the top of the window", Make<TButterworthFilter1HP>, 22050, 0.0f, 0.5f,
       [](double h, double r, double c, double q, double) { return Butterworth1(false, h, r, c, q); }},
      // Prewarped analog Butterworth magnitudes.
      {"BW2 LP", Make<TButterworthFilter2LP>, 1500, 0, 0.5f,
       [](double h, double r, double c, double, double) {
         // Second-order Butterworth with both frequencies tan-prewarped: |H|^2 = 1 / (1 +
         // ratio^4).
         return 1 / std::sqrt(1 + std::pow(std::tan(pi * h / r) / std::tan(pi * Fc(c, r) / r), 4));
       }},
      {"BW2 HP", Make<TButterworthFilter2HP>, 700, 0, 0.5f,
       [](double h, double r, double c, double, double) {
         return 1 / std::sqrt(1 + std::pow(std::tan(pi * Fc(c, r) / r) / std::tan(pi * h / r), 4));
       }},
      {"BW2 BP", Make<TButterworthFilter2BP>, 2000, 0, 0.05f,
       [](double h, double r, double c, double, double b) {
         // The bandwidth in Hz is Nyquist times b, e.g. 1102.5 Hz for 0.05 at 44100; the band-pass
         // uses its cotangent and the band-reject its tangent.
         const double C = 1 / std::tan(std::floor(r / 2) * b * pi / r), D = 2 * std::cos(2 * pi * Fc(c, r) / r);
         const double a0 = 1 / (1 + C);
         return Magnitude({a0, 0, -a0}, {1, -C * D * a0, a0 * (C - 1)}, h, r);
       }},
      {"BW2 BR", Make<TButterworthFilter2BR>, 3000, 0, 0.05f,
       [](double h, double r, double c, double, double b) {
         const double C = std::tan(std::floor(r / 2) * b * pi / r), D = 2 * std::cos(2 * pi * Fc(c, r) / r);
         const double a0 = 1 / (1 + C);
         return Magnitude({a0, -D * a0, a0}, {1, -D * a0, a0 * (1 - C)}, h, r);
       }},
      {"IIR notch", Make<TIIRNotchFilter1>, 1000, 0.8f, 0.5f,
       [](double h, double r, double c, double q, double) {
         // Resonance is the pole radius; the zeros sit on the unit circle at the cutoff.
         const double rr = Mapped(q, 0.001, 0.999), cs = std::cos(2 * pi * Fc(c, r) / r);
         const double g = rr + (1 - rr) * (1 - rr) / ((std::fabs(cs) + 1) * 2);
         return Magnitude({g, -2 * cs * g, g}, {1, -2 * cs * rr, rr * rr}, h, r);
       }},
      {"resonator", Make<TResonatorFilter2>, 1200, 0, 0.01f,
       [](double h, double r, double c, double, double b) {
         // Bandwidth maps onto 1..22050 Hz (0.01 gives about 221.5 Hz) and sets the pole radius
         // term R by exponential decay.
         const double R = std::exp(-2 * pi * Mapped(b, 1, 22050) / r);
         const double b1 = std::cos(2 * pi * Fc(c, r) / r) * (-4 * R / (R + 1));
         return Magnitude({(1 - R) * std::sqrt(1 - b1 * b1 / (4 * R))}, {1, b1, R}, h, r);
       }},
      {"band-pass", Make<TCFilterXBP>, 1500, 0.9f, 0.5f,
       [](double h, double r, double c, double q, double) {
         // Resonance 0.9 maps to 229.6, so the pole radius g is 229.6 / 256, about 0.897.
         const double g = Mapped(q, 1, 255) / 256, cs = std::cos(2 * pi * Fc(c, r) / r);
         return Magnitude({(1 - g) * std::sqrt(g * (g - 4 * cs * cs + 2) + 1)}, {1, -2 * g * cs, g * g}, h, r);
       }},
      {"phaser is an all-pass", Make<TCFilterXPhaser>, 1500, 0.7f, 0.5f,
       [](double, double, double, double, double) { return 1.0; }},
      {"pink at full weight", Make<TPinkNoiseFilter>, 22050, 0, 0.5f,
       [](double h, double r, double c, double, double) {
         const auto z = Z1(h, r);
         const double k = 4 * c / 22050;
         return std::abs(0.099046 * k / (1.0 - 0.99765 * z) + 0.2965164 / (1.0 - 0.963 * z) +
                         1.0526913 * k / (1.0 - 0.57 * z) + 0.1848);
       }},
      {"one-pole LP", Make<TDSPOnePoleFilterLP>, 1000, 0, 0.5f,
       [](double h, double r, double c, double, double) {
         // Pole at 1 - cutoff / 22050 (1000 gives 0.95465) with unity gain at DC; the high-pass's
         // (p + 1) / 2 gives unity gain at Nyquist, and LP4 is four identical stages.
         const double p = 1 - c / 22050;
         return std::abs((1 - p) / (1.0 - p * Z1(h, r)));
       }},
      {"one-pole HP", Make<TDSPOnePoleFilterHP>, 1000, 0, 0.5f,
       [](double h, double r, double c, double, double) {
         const double p = 1 - c / 22050;
         return std::abs((p + 1) / 2 * (1.0 - Z1(h, r)) / (1.0 - p * Z1(h, r)));
       }},
      {"one-pole LP4", Make<TDSPOnePoleFilterLP4>, 3000, 0, 0.5f,
       [](double h, double r, double c, double, double) {
         const double p = 1 - c / 22050;
         return std::pow(std::abs((1 - p) / (1.0 - p * Z1(h, r))), 4);
       }},
      {"one-pole BP", Make<TDSPOnePoleFilterBP>, 2000, 0, 0.05f,
       [](double h, double r, double c, double, double b) { return OnePoleB(true, h, r, c, b); }},
      {"one-pole BR", Make<TDSPOnePoleFilterBR>, 2000, 0, 0.05f,
       [](double h, double r, double c, double, double b) { return OnePoleB(false, h, r, c, b); }},
  };
  return cases;
}

// Probes at a third of, at and 2.5 times the scaled cutoff, each capped at 0.45 of the rate; e.g.
// BW1 HP at 22050 and 44100 probes 7350 Hz and twice 19845 Hz.
TEST(FilterElements, SteadySineGainMatchesTheAnalyticMagnitude) {
  for (const auto& c : ResponseCases()) {
    for (int rate : {44100, 48000}) {
      const double fc = Fc(c.Cutoff, rate);
      for (double hz : {fc / 3, fc, fc * 2.5}) {
        if (hz > 0.45 * rate) hz = 0.45 * rate;
        auto f = c.Create();
        TDSPTimingInfo timing;
        ComputeTiming(timing, rate, rate / 1000);
        f->SetTiming(&timing);
        f->SetCutoff(c.Cutoff);
        f->SetResonance(c.Resonance);
        f->SetBandwidth(c.Bandwidth);
        const double expected = c.Expected(hz, rate, c.Cutoff, c.Resonance, c.Bandwidth);
        EXPECT_NEAR(MeasureGain(*f, hz, 0.01), expected, 0.02 * expected + 3e-3)
            << c.Name << " at " << rate << " Hz, " << hz << " Hz";
      }
    }
  }
}

// A filter that counts its recalculations.
class TCountingFilter final : public TFilterElement<TCountingFilter, TDSPFilter> {
 public:
  // Counts every recalculation a setter triggers, then runs the base version so the filter stays
  // consistent.
  void Recalculate() override {
    ++Count;
    TDSPFilter::Recalculate();
  }
  // Pass-through, so processing adds nothing to the count.
  void Process() override { Output = Input; }
  int Count = 0;
};

// Each row makes three identical setter calls. The change test compares the raw argument with the
// stored, clamped value, so an out-of-range value such as cutoff 0 (stored as 0.001) recalculates
// on every call, an in-range new value once, and the construction value never.
TEST(FilterElements, SettersClampAndRecalculateOnlyOnChange) {
  struct {
    void (TDSPFilter::*Set)(float);
    float TDSPFilter::*Field;
    float Value, Stored;
    int Recalcs;  // after three calls with Value
  } cases[] = {
      {&TDSPFilter::SetCutoff, &TDSPFilter::Cutoff, 0.0f, 0.001f, 3},
      {&TDSPFilter::SetCutoff, &TDSPFilter::Cutoff, 30000.0f, 22050.0f, 3},
      {&TDSPFilter::SetCutoff, &TDSPFilter::Cutoff, 440.0f, 440.0f, 1},
      {&TDSPFilter::SetCutoff, &TDSPFilter::Cutoff, 8000.0f, 8000.0f, 0},  // the construction value
      {&TDSPFilter::SetResonance, &TDSPFilter::Resonance, 1.5f, 0.999f, 3},
      {&TDSPFilter::SetResonance, &TDSPFilter::Resonance, 1e-5f, 0.001f, 3},
      {&TDSPFilter::SetResonance, &TDSPFilter::Resonance, 0.25f, 0.25f, 1},
      {&TDSPFilter::SetBandwidth, &TDSPFilter::Bandwidth, -2.0f, 0.001f, 3},
      {&TDSPFilter::SetBandwidth, &TDSPFilter::Bandwidth, 0.5f, 0.5f, 0},
  };
  for (const auto& c : cases) {
    TCountingFilter f;
    for (int i = 0; i < 3; ++i) (f.*c.Set)(c.Value);
    EXPECT_EQ(f.*c.Field, c.Stored) << c.Value;
    EXPECT_EQ(f.Count, c.Recalcs) << c.Value;
  }
}

// Resonance 0.5 sits halfway along 0.33..0.55. Cutoff 11025 is half of 22050, so on 40..16384 it
// gives 8212, and resonator bandwidth maps onto 1..22050.
TEST(FilterElements, MappingsFollowTheClassRanges) {
  TFilterRig<TStateVariableFilter1HP> svf;
  svf->SetResonance(0.5f);
  EXPECT_FLOAT_EQ(svf->WorkResonance, 0.33f + 0.5f * (0.55f - 0.33f));
  TFilterRig<TButterworthFilter1LP> bw;
  bw->Cutoff = 11025;  // half of Nyquist onto 40..16384
  bw->MapCutoff();
  EXPECT_FLOAT_EQ(bw->WorkCutoff, 40.0f + 0.5f * (16384.0f - 40.0f));
  TFilterRig<TResonatorFilter2> res;
  res->SetBandwidth(0.999f);
  EXPECT_FLOAT_EQ(res->WorkBandwidth, 1.0f + 0.999f * (22050.0f - 1.0f));
}

// At 48000 the cutoff scales by 24000 / 22050, so 1000 becomes about 1088.4 Hz.
TEST(FilterElements, ScaledCutoffFollowsTheNyquistFrequency) {
  TFilterRig<TDSPOnePoleFilterLP> f(48000);
  f->SetCutoff(1000);
  EXPECT_NEAR(f->ScaledCutoff(), 1000.0 * 24000 / 22050, 0.01);  // about 1088 Hz
  EXPECT_NEAR(f->WorkCutoff, 1000.0 * 24000 / 22050, 0.01);
}

// At 48000: Rate24 is 11520, RateCent is the rate over 100, PiPeriod is pi over the rate and
// TwoPeriod is 2 over the rate.
TEST(FilterElements, RateConstantsFollowSetTiming) {
  TFilterRig<TDSPOnePoleFilterLP> f(48000);
  EXPECT_FLOAT_EQ(f->Rate24, 0.24f * 48000);
  EXPECT_FLOAT_EQ(f->RateCent, 480.0f);
  EXPECT_FLOAT_EQ(f->PiPeriod, static_cast<float>(pi / 48000));
  EXPECT_FLOAT_EQ(f->TwoPeriod, 2.0f / 48000);
}

// At full cutoff the mirrored design frequency is 0 and clamps to 40 Hz, so 1 kHz passes at unity.
TEST(FilterElements, ButterworthLowPassAtTheTopPassesTheSignal) {
  TFilterRig<TButterworthFilter1LP> f;
  f->SetCutoff(22050);
  f->SetResonance(0.001f);
  EXPECT_NEAR(MeasureGain(*f, 1000), 1.0, 0.01);
}

// The block loop takes cutoff and resonance from the control blocks, replacing the 5000 set just
// before.
TEST(FilterElements, ButterworthBlockLoopTakesItsControlsFromTheBlocks) {
  TFilterRig<TButterworthFilter1LP> f;
  std::vector<float> in(static_cast<size_t>(f.Timing.PaddedBlock), 0.0f), out(in.size());
  f->InputPtr[0] = in.data();
  f->OutBuffer = out.data();
  f->SetCutoff(5000);
  f->BufferProc();
  EXPECT_EQ(f->Cutoff, 1.0f);  // the shared 1.0 block of an unlinked input
  EXPECT_EQ(f->Resonance, 0.001f);
}

// The two-pass block loops of the direct-form filters write, bit for bit,
// what the per-sample step writes, at every block length, with the state
// carried from block to block, alone and as a pair.
TEST(FilterElements, DirectFormBlockLoopsMatchTheSampleStep) {
  // Two speeds so that channels A and B differ and any mixing between the two halves of the pair
  // routine shows.
  auto signal = [](int I, float Speed) { return 0.7f * std::sin(Speed * float(I)) + 0.2f * std::sin(1.3f * float(I)); };
  for (int32_t n : {1, 2, 3, 7, 44}) {
    SCOPED_TRACE(n);
    TFilterRig<TButterworthFilter2LP> stepA, stepB, blockA, blockB, pairA, pairB;
    for (auto* f : {&stepA, &blockA, &pairA}) (*f)->SetCutoff(1200);
    for (auto* f : {&stepB, &blockB, &pairB}) (*f)->SetCutoff(5000);
    const size_t len = static_cast<size_t>(n);
    std::vector<float> inA(len), inB(len), outA(len), outB(len), pA(len), pB(len);
    // Each block length runs over at least 200 samples and carries state across blocks; the
    // per-sample rigs are the reference, and ASSERT stops at the first mismatch.
    for (int at = 0; at < 200; at += n) {
      for (int i = 0; i < n; ++i) {
        inA[size_t(i)] = signal(at + i, 0.05f);
        inB[size_t(i)] = signal(at + i, 0.011f);
      }
      RunDirectForm(blockA.Element.get(), inA.data(), outA.data(), n);
      RunDirectForm(blockB.Element.get(), inB.data(), outB.data(), n);
      RunDirectFormPair(pairA.Element.get(), inA.data(), pA.data(), pairB.Element.get(), inB.data(), pB.data(), n);
      for (int i = 0; i < n; ++i) {
        const float wantA = stepA.Step(inA[size_t(i)]), wantB = stepB.Step(inB[size_t(i)]);
        ASSERT_EQ(outA[size_t(i)], wantA) << "sample " << at + i;
        ASSERT_EQ(outB[size_t(i)], wantB) << "sample " << at + i;
        ASSERT_EQ(pA[size_t(i)], wantA) << "sample " << at + i;
        ASSERT_EQ(pB[size_t(i)], wantB) << "sample " << at + i;
      }
    }
  }
}

// DC gains of the nonlinear designs at a level where their limiting terms
// vanish, from their recurrences at steady state.
TEST(FilterElements, NonlinearLowPassesHaveTheirSteadyStateGain) {
  struct {
    const char* Name;
    std::unique_ptr<TDSPFilter> (*Create)();
    float Resonance;
    std::function<double(TDSPFilter&)> Gain;
  } cases[] = {
      // Ladder: enters at 1/1000, stages of unity DC gain, feedback r.
      {"24DB LP3 ladder", Make<T24DBResonantFilter2LP>, 0.5f,
       [](TDSPFilter&) {
         // Ladder at cutoff 1000: q = 1 - 1000 / 22050 = 0.95465 and the feedback wr = 0.4405 from
         // resonance 0.5.
         const double q = 1 - 1000.0 / 22050, wr = Mapped(0.5, 0.001, 0.88);
         return 1 / (1 + (0.5 * q * (1 - q + 5.6 * q * q) + 1) * wr);
       }},
      {"24DB HP ladder", Make<T24DBResonantFilter2HP>, 0.5f, [](TDSPFilter&) { return 0.0; }},
      // Feed-forward stages: 1.3/F each, scaled by G = 0.35013 F^4.
      {"24DB LP", Make<T24DBResonantLPFilter1>, 0.3f,
       [](TDSPFilter& f) {
         // At 44100 the working cutoff is v = 480 Hz, so F = 1.16 * (0.1 + 0.9 * 0.0408), about
         // 0.163.
         const double v = 1000.0 / 22050 * 0.24 * f.Timing->SampleRate;
         const double F = 1.16 * (0.1 + 0.9 * (v - 0.001) / (0.24 * f.Timing->SampleRate - 0.001));
         const double fb = (1 - 0.15 * F * F) * Mapped(0.3, 0.001, 3.999);
         const double c = std::pow(1.3, 4) * 0.35013;
         return c / (1 + c * fb);
       }},
      {"24DB LP2", Make<T24DBResonantFilter3>, 0.4f,
       [](TDSPFilter& f) {
         // p is independent of the rate: 1000 / 22050 * 0.24 = 0.010884.
         const double p = 1000.0 / 22050 * 0.12 * f.Timing->SampleRate * 2 / f.Timing->SampleRate;
         const double k = 3.6 * p - 1.6 * p * p - 1, g = (k + 1) / 2;
         return 1 / (1 + Mapped(0.4, 0.001, 1.0) * std::pow(p, (1 - g) * 1.386249));
       }},
      {"LP1", Make<TXResonantFilter1>, 0.5f, [](TDSPFilter&) { return 1.0; }},
  };
  for (const auto& c : cases) {
    for (int rate : {44100, 48000}) {
      auto f = c.Create();
      TDSPTimingInfo timing;
      ComputeTiming(timing, rate, rate / 1000);
      f->SetTiming(&timing);
      f->SetCutoff(1000);
      f->SetResonance(c.Resonance);
      float y = 0;
      for (int n = 0; n < 4 * rate; ++n) {
        f->Input = 1.0f;
        f->Process();
        y = f->Output;
      }
      EXPECT_NEAR(y, c.Gain(*f), 1e-3) << c.Name << " at " << rate;
      // A sine far above the cutoff is strongly attenuated by the low-passes.
      if (c.Gain(*f) > 0) {
        EXPECT_LT(MeasureGain(*f, 8000, 0.1), 0.05) << c.Name;
      }
    }
  }
}

TEST(FilterElements, StateVariableOutputsAfterTwoPasses) {
  // At DC the section settles with band 0 and low equal to its input, in
  // both passes: the low output is the input scaled by `scale`.
  TFilterRig<TStateVariableFilter1LP> lp;
  lp->SetCutoff(500);
  lp->SetResonance(0.5f);
  // The resonance mapping is reversed: 0.5 maps to 0.215 on 0.03..0.4, so d = 0.215, q is about
  // 0.444 and the settled low output about 0.241.
  const double d = 0.4 + 0.03 - Mapped(0.5, 0.03, 0.4);
  const double q = 2 * std::cos(std::pow(d, 0.1) * pi / 2);
  float y = 0;
  for (int n = 0; n < 44100; ++n) y = lp.Step(0.5f);
  EXPECT_NEAR(y, 0.5 * std::sqrt(0.5 * q + 0.01), 1e-4);
  EXPECT_LT(MeasureGain(*lp, 10000, 0.1), 0.02 * std::sqrt(0.5 * q + 0.01));
  // The high output blocks DC; the band output peaks near the cutoff.
  TFilterRig<TStateVariableFilter1HP> hp;
  hp->SetCutoff(500);
  // The high output must settle to zero on a steady input.
  for (int n = 0; n < 44100; ++n) y = hp.Step(0.5f);
  EXPECT_NEAR(y, 0.0f, 1e-5);
  TFilterRig<TStateVariableFilter1BP> bp;
  bp->SetCutoff(1000);
  // The band output at the cutoff must exceed three times its gain a decade below and a decade
  // above.
  EXPECT_GT(MeasureGain(*bp, 1000, 0.1), 3 * MeasureGain(*bp, 100, 0.1));
  EXPECT_GT(MeasureGain(*bp, 1000, 0.1), 3 * MeasureGain(*bp, 10000, 0.1));
}

TEST(FilterElements, EveryClassStaysFiniteAtTheEdgesOfItsRanges) {
  // Each class is run at four cutoffs and both resonance extremes, with the same value used as
  // bandwidth; failures report the table index.
  std::vector<std::unique_ptr<TDSPFilter> (*)()> all = {
      Make<TButterworthFilter1LP>,  Make<TButterworthFilter1HP>,      Make<TButterworthFilter2LP>,
      Make<TButterworthFilter2HP>,  Make<TButterworthFilter2BP>,      Make<TButterworthFilter2BR>,
      Make<T24DBResonantFilter2LP>, Make<T24DBResonantFilter2HP>,     Make<T24DBResonantFilter2BP>,
      Make<T24DBResonantLPFilter1>, Make<T24DBResonantFilter3>,       Make<TXResonantFilter1>,
      Make<TIIRNotchFilter1>,       Make<TStateVariableFilter1LP>,    Make<TStateVariableFilter1HP>,
      Make<TStateVariableFilter1BP>, Make<TStateVariableFilter1NOTCH>, Make<TStateVariableFilter1PEAKING>,
      Make<TResonatorFilter2>,      Make<TCFilterXBP>,                Make<TCFilterXPhaser>,
      Make<TPinkNoiseFilter>,       Make<TDSPOnePoleFilterLP>,        Make<TDSPOnePoleFilterHP>,
      Make<TDSPOnePoleFilterLP4>,   Make<TDSPOnePoleFilterBP>,        Make<TDSPOnePoleFilterBR>,
  };
  for (size_t i = 0; i < all.size(); ++i) {
    for (float cutoff : {0.0f, 30.0f, 11025.0f, 22050.0f}) {
      for (float res : {0.0f, 1.0f}) {
        auto f = all[i]();
        f->SetCutoff(cutoff);
        f->SetResonance(res);
        f->SetBandwidth(res);
        bool finite = true;
        for (int n = 0; n < 4410; ++n) {
          // A square wave of period 100 samples and amplitude 0.5 for 4410 samples.
          f->Input = (n % 100 < 50) ? 0.5f : -0.5f;
          f->Process();
          finite = finite && std::isfinite(f->Output);
        }
        EXPECT_TRUE(finite) << "class " << i << " cutoff " << cutoff << " res/bw " << res;
      }
    }
  }
}

TEST(FilterElements, NotchLimitsItsOutputButNotItsRecursion) {
  TFilterRig<TIIRNotchFilter1> f;
  f->SetCutoff(5000);
  f->SetResonance(0.5f);
  // Inputs far beyond the 16-bit range drive the internal state w past the rails.
  for (float x : {1e6f, 1e6f, -3e6f, -3e6f}) {
    const float y = f.Step(x);
    // The output is clamped to -32768..32767 while w is not, so the final output sits on the rail
    // with w's sign.
    EXPECT_GE(y, -32768.0f);
    EXPECT_LE(y, 32767.0f);
  }
  EXPECT_GT(std::fabs(f->w), 32767.0f);
  EXPECT_EQ(f->Output, f->w < 0 ? -32768.0f : 32767.0f);
}

TEST(FilterElements, ResetKeepsTheResonatorAndSilencesTheBandPass) {
  TFilterRig<TResonatorFilter2> res;
  res->SetCutoff(1000);
  res->SetBandwidth(0.01f);
  res.Step(1.0f);
  res.Step(0.0f);
  // Reset leaves the resonator's history untouched; only ClearState zeroes it.
  const float y1 = res->y1, y2 = res->y2;
  res->Reset();
  EXPECT_EQ(res->y1, y1);
  EXPECT_EQ(res->y2, y2);
  EXPECT_NE(y1, 0.0f);
  res->ClearState();
  EXPECT_EQ(res->y1, 0.0f);

  TFilterRig<TCFilterXBP> bp;
  bp->SetCutoff(1000);
  bp->SetResonance(0.5f);
  EXPECT_NE(bp.Step(1.0f), 0.0f);
  // After Reset the band-pass outputs 0 for a unit input until Recalculate restores it.
  bp->Reset();
  EXPECT_EQ(bp.Step(1.0f), 0.0f);
  bp->Recalculate();
  EXPECT_NE(bp.Step(1.0f), 0.0f);
}

TEST(FilterElements, RunRoutinesFlushDenormalsAndReadTheirControls) {
  TFilterRig<TDSPOnePoleFilterLP> f;
  const int n = f.Timing.BlockSize;
  std::vector<float> in(static_cast<size_t>(f.Timing.PaddedBlock), 0.0f), cut(in.size(), 2000.0f),
      out(in.size());
  // Slot 0 carries the audio and slot 1 the cutoff control, a ramp 2000 + i, so each read shows
  // which index was used.
  f->InputPtr[0] = in.data();
  f->InputPtr[1] = cut.data();
  f->OutBuffer = out.data();
  for (size_t i = 0; i < in.size(); ++i) cut[i] = 2000.0f + static_cast<float>(i);
  const float denormal = std::numeric_limits<float>::denorm_min() * 8;

  // Plain loop: no flush, and the cutoff stays.
  f->InstallRun(TFilterRun::Plain);
  // The plain loop neither flushes denormals nor reads the control, so a tiny input still reaches
  // the last output and the cutoff stays at 22049.
  f->SetCutoff(22049.0f);  // nearly a pass-through at P = 1/22050
  std::fill(in.begin(), in.end(), denormal);
  f->BufferProc();
  EXPECT_NE(out[static_cast<size_t>(n - 1)], 0.0f);
  EXPECT_EQ(f->Cutoff, 22049.0f);

  // Block routine: the first control sample once, outputs flushed.
  f->InstallRun(TFilterRun::Cutoff);
  // The cutoff routine reads only the first control sample (2000) and flushes denormal outputs to
  // exactly 0.
  f->BufferProc();
  EXPECT_EQ(f->Cutoff, 2000.0f);
  for (int i = 0; i < n; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], 0.0f);

  // One-sample routine: the control at the current index.
  CurrentSampleIndex = 7;
  f->SampleProc();
  EXPECT_EQ(f->Cutoff, 2007.0f);
  CurrentSampleIndex = 0;
}

}  // namespace
}  // namespace kestrel
