/*
 * Checks the biquad filter classes against double-precision reference designs. Each case builds
 * raw cookbook coefficients from a TCookbook that repeats the class's cutoff, resonance and
 * bandwidth mappings, normalises them by A0, and compares their magnitude with the gain measured
 * from a steady sine through a freshly configured filter. Smaller tests pin single mappings, the
 * zero-A0 path of Normalize, the formant curve, the output limiter of the direct designs and
 * impulse-response decay at the top of every range. Filters that get timing have SetTiming called
 * before the setters, and each probe uses a new filter so no state carries between measurements.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "processors/filters/biquad.h"
#include "tests/processors/filters/filter_test_support.h"

namespace kestrel {
namespace {

using namespace test;
using std::numbers::pi;

// Maps a 0..1 control linearly onto Lo..Hi and clamps, so values outside 0..1 stick to the ends;
// e.g. Mapped(0.5, 0.01, 265) = 132.505.
double Mapped(double V, double Lo, double Hi) { return std::clamp(Lo + (Hi - Lo) * V, Lo, Hi); }

// Lets the case tables hold plain function pointers, one per filter class.
template <class T>
std::unique_ptr<TDSPFilter> Make() {
  return std::make_unique<T>();
}

// The cookbook sections in double precision: raw coefficients {B0, B1, B2}
// and {A0, A1, A2} for the working cutoff, Q and bandwidth of the settings.
struct TCookbook {
  // w0 is the working cutoff in radians per sample, sn and cs its sine and cosine; Q and BW are
  // the mapped resonance and bandwidth.
  double w0, sn, cs, Q, BW;
  TCookbook(double Rate, double Cutoff, double Res, double Bw) {
    // Full scale 22050 maps onto 0.245 of the rate; e.g. cutoff 4000 at 44100 gives hi = 10804.5
    // and f = 4000 / 22050 * 10804.5 = 1960 Hz. The 0.001 floor and the cap keep w0 inside (0,
    // 0.49 pi], so sn is never zero in BandAlpha.
    const double hi = 0.245 * Rate;
    const double f = std::clamp(Cutoff / 22050 * hi, 0.001, hi);
    w0 = 2 * pi * f / Rate;
    sn = std::sin(w0);
    cs = std::cos(w0);
    Q = Mapped(Res, 0.001, 0.999);
    BW = Mapped(Bw, 0.001, 0.999);
  }
  // Alpha for a bandwidth given in octaves: BW times Scale octaves, so Scale 10 makes the notch
  // and all-pass ten times wider than the other band designs.
  double BandAlpha(double Scale) const { return sn * std::sinh(std::log(2.0) / 2 * BW * Scale * w0 / sn); }
};

using TDesign = std::function<void(const TCookbook&, double Bw, double (&B)[3], double (&A)[3])>;

// One row per RBJ class: a name for failure messages, its factory, the settings to apply and the
// reference design.
struct TRbjCase {
  const char* Name;
  std::unique_ptr<TDSPFilter> (*Create)();
  float Cutoff, Resonance, Bandwidth;
  // Fills unnormalised B and A from the cookbook values; only the shelves read the extra bandwidth
  // argument.
  TDesign Design;
};

// Gain in dB is 78.7 times the mapped resonance, floored at 0.001 dB, and Bw is the shelf slope.
// E.g. low shelf at resonance 0.2: Q = 0.2006, g = 15.79 dB, a = 10^(g/40), about 2.48. The high
// shelf reuses the body with the cosine negated and the sign of B1 and A1 flipped.
void Shelf(bool Low, const TCookbook& c, double Bw, double (&B)[3], double (&A)[3]) {
  const double g = std::max(78.7 * c.Q, 0.001), s = Bw;
  const double a = std::pow(10.0, g / 40);
  // The square root stays real for any slope up to 1, since (a*a + 1) - (a - 1)^2 = 2a > 0.
  const double bs = std::sqrt((a * a + 1) / s - (a - 1) * (a - 1)) * c.sn, cs = Low ? c.cs : -c.cs;
  const double sign = Low ? 1 : -1;
  B[0] = a * ((a + 1) - (a - 1) * cs + bs);
  B[1] = sign * 2 * a * ((a - 1) - (a + 1) * cs);
  B[2] = a * ((a + 1) - (a - 1) * cs - bs);
  A[0] = (a + 1) + (a - 1) * cs + bs;
  A[1] = -sign * 2 * ((a - 1) + (a + 1) * cs);
  A[2] = (a + 1) + (a - 1) * cs - bs;
}

// Function-local static, so the table and its lambdas are built once and shared by every test that
// reads it.
const std::vector<TRbjCase>& RbjCases() {
  static const std::vector<TRbjCase> cases = {
      {"RBJ LP", Make<TRBJFilterLP>, 4000, 0.7f, 0.5f,
       [](const TCookbook& c, double, double(&B)[3], double(&A)[3]) {
         // Low- and high-pass take alpha straight from Q, not from the bandwidth.
         const double al = c.sn / (2 * c.Q);
         B[0] = B[2] = (1 - c.cs) / 2, B[1] = 1 - c.cs;
         A[0] = 1 + al, A[1] = -2 * c.cs, A[2] = 1 - al;
       }},
      {"RBJ HP", Make<TRBJFilterHP>, 3000, 0.9f, 0.5f,
       [](const TCookbook& c, double, double(&B)[3], double(&A)[3]) {
         const double al = c.sn / (2 * c.Q);
         B[0] = B[2] = (1 + c.cs) / 2, B[1] = -(1 + c.cs);
         A[0] = 1 + al, A[1] = -2 * c.cs, A[2] = 1 - al;
       }},
      {"RBJ BPFS", Make<TRBJFilterBPFS>, 5000, 0.6f, 0.3f,
       [](const TCookbook& c, double, double(&B)[3], double(&A)[3]) {
         // Constant-skirt band-pass: peak gain Q times alpha; the BPFP variant below drops Q for a
         // 0 dB peak.
         const double al = c.BandAlpha(1);
         B[0] = c.Q * al, B[1] = 0, B[2] = -c.Q * al;
         A[0] = 1 + al, A[1] = -2 * c.cs, A[2] = 1 - al;
       }},
      {"RBJ BPFP", Make<TRBJFilterBPFP>, 5000, 0, 0.3f,
       [](const TCookbook& c, double, double(&B)[3], double(&A)[3]) {
         const double al = c.BandAlpha(1);
         B[0] = al, B[1] = 0, B[2] = -al;
         A[0] = 1 + al, A[1] = -2 * c.cs, A[2] = 1 - al;
       }},
      {"RBJ notch", Make<TRBJFilterNotch>, 6000, 0, 0.05f,
       [](const TCookbook& c, double, double(&B)[3], double(&A)[3]) {
         // With bandwidth 0.05 the mapped BW is 0.0509, and Scale 10 widens it to about 0.51
         // octaves.
         const double al = c.BandAlpha(10);
         B[0] = 1, B[1] = -2 * c.cs, B[2] = 1;
         A[0] = 1 + al, A[1] = -2 * c.cs, A[2] = 1 - al;
       }},
      {"RBJ APF", Make<TRBJFilterAPF>, 6000, 0, 0.05f,
       [](const TCookbook& c, double, double(&B)[3], double(&A)[3]) {
         const double al = c.BandAlpha(10);
         B[0] = 1 - al, B[1] = -2 * c.cs, B[2] = 1 + al;
         A[0] = 1 + al, A[1] = -2 * c.cs, A[2] = 1 - al;
       }},
      {"RBJ peak EQ", Make<TRBJFilterPeakIngEQ>, 4000, 0.3f, 0.4f,
       [](const TCookbook& c, double, double(&B)[3], double(&A)[3]) {
         // Peak gain is 10^(1.9675 Q); with resonance 0.3, Q = 0.2004 and a is about 2.48.
         const double a = std::pow(10.0, 1.9675 * c.Q);
         const double al = c.BandAlpha(1);
         B[0] = 1 + al * a, B[1] = -2 * c.cs, B[2] = 1 - al * a;
         A[0] = 1 + al / a, A[1] = -2 * c.cs, A[2] = 1 - al / a;
       }},
      {"RBJ low shelf", Make<TRBJFilterLowShelf>, 2000, 0.2f, 0.8f,
       [](const TCookbook& c, double bw, double(&B)[3], double(&A)[3]) { Shelf(true, c, bw, B, A); }},
      {"RBJ high shelf", Make<TRBJFilterHighShelf>, 6000, 0.15f, 0.6f,
       [](const TCookbook& c, double bw, double(&B)[3], double(&A)[3]) { Shelf(false, c, bw, B, A); }},
  };
  return cases;
}

// Probes each design at a quarter of, 0.9 times and 1.6 times its working cutoff, at both rates.
// The 2% relative tolerance plus 2e-3 absolute leaves room in deep stop bands where the gain is
// near zero.
TEST(BiquadFilters, CookbookGainMatchesTheAnalyticMagnitude) {
  for (const auto& c : RbjCases()) {
    for (int rate : {44100, 48000}) {
      const TCookbook cb(rate, c.Cutoff, c.Resonance, c.Bandwidth);
      double B[3], A[3];
      // The shelf slope is the clamped bandwidth itself, not the mapped BW held in the cookbook.
      c.Design(cb, std::clamp<double>(c.Bandwidth, 0.001, 0.999), B, A);
      const std::vector<double> b = {B[0] / A[0], B[1] / A[0], B[2] / A[0]};
      const std::vector<double> a = {1, A[1] / A[0], A[2] / A[0]};
      // Recovers the working cutoff in Hz from w0, so the probes follow the 0.245 cap and the
      // 0.001 floor.
      const double f0 = cb.w0 * rate / (2 * pi);
      for (double hz : {f0 / 4, f0 * 0.9, f0 * 1.6}) {
        TDSPTimingInfo timing;
        ComputeTiming(timing, rate, rate / 1000);
        auto f = c.Create();
        f->SetTiming(&timing);
        f->SetCutoff(c.Cutoff);
        f->SetResonance(c.Resonance);
        f->SetBandwidth(c.Bandwidth);
        const double expected = Magnitude(b, a, hz, rate);
        EXPECT_NEAR(MeasureGain(*f, hz, 0.001), expected, 0.02 * expected + 2e-3)
            << c.Name << " at " << rate << ", " << hz << " Hz";
      }
    }
  }
}

// 22050 is full scale, so the working cutoff lands on the cap: 10804.5 Hz at 44100 and 11760 Hz at
// 48000.
TEST(BiquadFilters, CookbookWorkingCutoffStopsAtAQuarterOfTheRate) {
  for (int rate : {44100, 48000}) {
    TFilterRig<TRBJFilterLP> f(rate);
    f->SetCutoff(22050);
    EXPECT_FLOAT_EQ(f->WorkCutoff, 0.245f * rate);  // 10804.5 and 11760 Hz
  }
}

// Resonance 0.5 maps to 0.5 on 0.001..0.999, times 1.9675 gives 0.98375, and the gain factor is 10
// to that power. A bandwidth of 1 is clamped to 0.999.
TEST(BiquadFilters, PeakingGainAndShelfSlopeFollowTheirMappings) {
  TFilterRig<TRBJFilterPeakIngEQ> peak;
  peak->SetResonance(0.5f);
  EXPECT_FLOAT_EQ(peak->WorkResonance, 0.98375f);
  EXPECT_NEAR(peak->GainFactor, std::pow(10.0, 0.98375), 1e-4);

  TFilterRig<TRBJFilterLowShelf> shelf;
  shelf->SetBandwidth(1.0f);
  EXPECT_FLOAT_EQ(shelf->WorkBandwidth, 0.999f);
  shelf->SetResonance(0.0f);  // stored as 0.001, mapped, times 78.7: above the 0.001 dB floor
  EXPECT_FLOAT_EQ(shelf->WorkResonance, 78.7f * (0.001f + 0.001f * 0.998f));
}

// With A0 forced to 0, Normalize zeroes the coefficients rather than dividing by zero, so a unit
// input gives 0.
TEST(BiquadFilters, NormalizeSilencesAZeroLeadingCoefficient) {
  TFilterRig<TRBJFilterLP> f;
  f->SetCutoff(1000);
  f->A0 = 0;
  f->Normalize();
  EXPECT_EQ(f->b0, 0.0f);
  EXPECT_EQ(f->a2, 0.0f);
  EXPECT_EQ(f.Step(1.0f), 0.0f);
}

TEST(BiquadFilters, FormantCurvePassesItsThreePoints) {
  // The expected values run linearly through 270 at 0, 400 at 120 and 800 at 240, and keep the
  // last slope to 1200 at 360.
  struct {
    float V, Expected;
  } cases[] = {{0, 270}, {60, 335}, {120, 400}, {240, 800}, {360, 1200}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(FormantFrequency(800, 400, 270, c.V), c.Expected) << c.V;
}

// The peaking sections: Gain x PeakGain at the centre (tan-prewarped, so
// exactly at the design frequency) and their design magnitude elsewhere.
// Unit-level sines: the output snap would stall a quiet high-Q section.
TEST(BiquadFilters, PeakingSectionsHaveTheirGainAtTheCentre) {
  // Gain, PeakGain and Q come from each class's mapped resonance; e.g. 4PoleEQ1 at 0.5 maps to
  // 132.505, giving Gain 0.211, PeakGain 10.42 and Q 12.04.
  struct {
    const char* Name;
    std::unique_ptr<TDSPFilter> (*Create)();
    float Cutoff, Resonance;
    double Centre, Gain, PeakGain, Q;
  } cases[] = {
      {"4PoleEQ2", Make<TBiquadFilter14PoleEQ2>, 2000, 0.3f, 2000, 0.5, 9, 8},
      {"4PoleEQ1", Make<TBiquadFilter14PoleEQ1>, 3000, 0.5f, 3000, 0.4 / ((240 - Mapped(0.5, 0.01, 265)) / 120 + 1),
       6 + Mapped(0.5, 0.01, 265) / 30, 1 + Mapped(0.5, 0.01, 265) / 12},
      {"Vocal1 at cutoff 0", Make<TBiquadFilter1Vocal1>, 0, 0.2f, 270, 0.3, 6 + Mapped(0.2, 0.01, 6000) / 24,
       2 + Mapped(0.2, 0.01, 6000) / 48},
      {"Vocal1 at v 120", Make<TBiquadFilter1Vocal1>, 300, 0.2f, 400, 0.3, 6 + Mapped(0.2, 0.01, 6000) / 24,
       2 + Mapped(0.2, 0.01, 6000) / 48},
      {"Vocal2 at v 240", Make<TBiquadFilter1Vocal2>, 600, 0.1f, 650, 0.3, 6 + Mapped(0.1, 0.01, 5000) / 16,
       2 + Mapped(0.1, 0.01, 5000) / 56},
  };
  for (const auto& c : cases) {
    auto f = c.Create();
    f->SetCutoff(c.Cutoff);
    f->SetResonance(c.Resonance);
    // At the centre the design magnitude is exactly Gain times PeakGain; the tolerance is 1% of
    // it.
    EXPECT_NEAR(MeasureGain(*f, c.Centre), c.Gain * c.PeakGain, 0.01 * c.Gain * c.PeakGain) << c.Name;
    // Elsewhere: the section's magnitude from its design formula.
    const double q = c.Q, k = std::tan(pi * c.Centre / 44100), n = 1 / (1 + k / q + k * k);
    const std::vector<double> b = {c.Gain * n * (1 + c.PeakGain * k / q + k * k), c.Gain * n * 2 * (k * k - 1),
                                   c.Gain * n * (1 - c.PeakGain * k / q + k * k)};
    const std::vector<double> a = {1, 2 * (k * k - 1) * n, (1 - k / q + k * k) * n};
    for (double hz : {c.Centre / 6, c.Centre * 1.1, c.Centre * 4}) {
      const double expected = Magnitude(b, a, hz, 44100);
      EXPECT_NEAR(MeasureGain(*f, hz), expected, 0.02 * expected) << c.Name << " " << hz;
    }
  }
}

// The two filters differ only in resonance, so their coefficients must be equal bit for bit.
TEST(BiquadFilters, EqualiserTwoIgnoresTheResonance) {
  TFilterRig<TBiquadFilter14PoleEQ2> a, b;
  a->SetCutoff(1500);
  b->SetCutoff(1500);
  a->SetResonance(0.1f);
  b->SetResonance(0.9f);
  EXPECT_EQ(a->b0, b->b0);
  EXPECT_EQ(a->a1, b->a1);
  EXPECT_EQ(a->a2, b->a2);
}

// The design at 48000: fc = 24000 * 2000 / 22050, about 2177 Hz; resonance 0.4 maps to m =
// 106.006, so u is about 2.68 and d about 0.93.
TEST(BiquadFilters, FourPoleLowPassMatchesItsDesign) {
  for (int rate : {44100, 48000}) {
    TFilterRig<TBiquadFilter14PoleLP> f(rate);
    f->SetCutoff(2000);
    f->SetResonance(0.4f);
    const double fc = std::floor(rate / 2.0) * 2000 / 22050, m = Mapped(0.4, 0.01, 265);
    const double C = 1 / std::tan(pi * fc / rate);
    const double u = std::sqrt(14 * m / 240 + 1.01), d = std::sqrt(u * u - 1) / u;
    const double l = 2 * d * (1 - d) * C, ff = d * C * C, n = 1 / (1 + l + ff);
    for (double hz : {500.0, fc, 3 * fc}) {
      const double expected = Magnitude({n, 2 * n, n}, {1, n * (2 - 2 * ff), n * (ff + 1 - l)}, hz, rate);
      EXPECT_NEAR(MeasureGain(*f, hz, 0.01), expected, 0.02 * expected + 1e-3) << rate << " " << hz;
    }
  }
}

// With b0 = 1 and the rest zero the section is a pass-through, so the outputs show the limiter
// alone: magnitudes of 1e-5 and below snap to 0, 2e-5 passes, the rails are +-900000, and NaN
// lands on -900000.
TEST(BiquadFilters, DirectDesignsLimitTheirOutput) {
  TFilterRig<TBiquadFilter14PoleLP> f;
  f->b0 = 1.0f;
  f->b1 = f->b2 = f->a1 = f->a2 = 0.0f;
  struct {
    float In, Out;
  } cases[] = {{5e-6f, 0}, {-1e-5f, 0}, {2e-5f, 2e-5f}, {1e6f, 900000}, {-1e6f, -900000}, {NAN, -900000}};
  for (const auto& c : cases) EXPECT_EQ(f.Step(c.In), c.Out) << c.In;
  EXPECT_EQ(f->y1, -900000.0f);  // the recursion keeps the limited value
}

// One second of impulse response at the top of every range; the loudest sample in the last tenth
// must be below half the loudest in the first tenth, and any non-finite output stops the test at
// once.
TEST(BiquadFilters, TopOfTheRangeStaysStable) {
  std::unique_ptr<TDSPFilter> (*makers[])() = {Make<TBiquadFilter14PoleLP>, Make<TBiquadFilter14PoleEQ1>,
                                               Make<TBiquadFilter14PoleEQ2>, Make<TBiquadFilter1Vocal1>,
                                               Make<TBiquadFilter1Vocal2>, Make<TRBJFilterLP>,
                                               Make<TRBJFilterPeakIngEQ>,    Make<TRBJFilterHighShelf>};
  for (auto make : makers) {
    for (int rate : {44100, 48000}) {
      TDSPTimingInfo timing;
      ComputeTiming(timing, rate, rate / 1000);
      auto f = make();
      f->SetTiming(&timing);
      f->SetCutoff(22050);
      f->SetResonance(1.0f);
      f->SetBandwidth(1.0f);
      float early = 0, late = 0;
      for (int n = 0; n < rate; ++n) {
        f->Input = n == 0 ? 1.0f : 0.0f;
        f->Process();
        ASSERT_TRUE(std::isfinite(f->Output)) << rate;
        if (n < rate / 10) early = std::max(early, std::fabs(f->Output));
        if (n > rate - rate / 10) late = std::max(late, std::fabs(f->Output));
      }
      EXPECT_LT(late, 0.5f * early) << rate;  // the impulse response dies away
    }
  }
}

}  // namespace
}  // namespace kestrel
