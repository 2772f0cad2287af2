/*
 * Checks a three-band equalizer element and two wind lookup elements, then the processors that
 * wrap them. The equalizer is driven with a sine and its settled peak is compared against a
 * closed-form bilinear-transform response. Further tests cover setter clamping, flat pass-through,
 * a silent fresh element and released defaults inside a compiled design. The reed and jet elements
 * are checked at chosen inputs. The processors are checked for port texts, released values and a
 * save, load and save round trip in three format versions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "processors/tables/tables.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using namespace test;
using std::numbers::pi;

// Factory type ids; every factory and stream test below creates its processors by these ids.
constexpr int kEqId = 150, kReedId = 156, kJetId = 157;

// The analogue prototype (GL + GM s/Q + GH s²) / (1 + s/Q + s²) through the
// bilinear transform: at f Hz, s = j tan(pi f / fs) / tan(pi F / fs).
double ExpectedGain(double F, double Q, double Low, double Mid, double High, double f, double fs) {
  // Decibels map to linear gain at 6 dB per doubling, so 6 gives exactly 2, -6 gives 0.5 and 3
  // gives √2. The design test's √2 slope rests on this scale.
  const auto g = [](double Db) { return std::pow(2.0, Db / 6.0); };
  // s is purely imaginary. At the centre (f = F) it is exactly j, so the denominator reduces to
  // j/Q. The gain there becomes |Q(GL − GH) + j GM|, which equals GM when GL = GH. For the 2000 Hz
  // peak with ±0 dB shelves that is g(12) = 4.
  const std::complex<double> s(0.0, std::tan(pi * f / fs) / std::tan(pi * F / fs));
  return std::abs((g(Low) + g(Mid) * s / Q + g(High) * s * s) / (1.0 + s / Q + s * s));
}

// Steady-state peak of a unit sine at f through a fresh element.
double MeasuredGain(TDSP3BandEQ& E, double f, double fs) {
  // The run lasts one second of samples. Peaks are taken only from the second half, so the
  // start-up transient has decayed.
  double peak = 0;
  for (int n = 0; n < int(fs); ++n) {
    E.Input = float(std::sin(2 * pi * f * n / fs));
    E.Process();
    if (n > int(fs) / 2) peak = std::max(peak, std::fabs(double(E.Output)));
  }
  return peak;
}

TEST(ThreeBandEQ, GainOfEachBandFollowsTheShelfAndPeakResponse) {
  struct {
    int Rate;
    float F, Q, Low, Mid, High;
    double f;
  } cases[] = {
      {44100, 1000, 0.5f, 6, 0, -6, 40},       // low shelf, boosted
      {44100, 1000, 0.5f, 6, 0, -6, 15000},    // high shelf, cut
      {44100, 1000, 0.5f, 6, 0, -6, 1000},     // centre
      {44100, 2000, 0.1f, 0, 12, 0, 2000},     // a narrow peak
      {44100, 2000, 0.1f, 0, -12, 0, 2000},    // and notch
      {44100, 2000, 0.1f, 0, -12, 0, 4000},    // beside it
      {48000, 500, 0.99f, -15, 15, 15, 100},   // every gain at its clamp
      {48000, 500, 0.99f, -15, 15, 15, 10000},
      {48000, 16383, 0.3f, 3, 3, 3, 1000},
  };
  // Every case lies inside the setter ranges: Q 0.01 to 0.99, gains ±15, centre 1 to 16383 and
  // under fs / 2.01. ExpectedGain can therefore take the raw values.
  for (const auto& c : cases) {
    TDSPTimingInfo timing;
    ComputeTiming(timing, c.Rate, c.Rate / 1000);
    TDSP3BandEQ e;
    e.SetTiming(&timing);
    e.SetFrequency(c.F);
    e.SetQ(c.Q);
    e.SetLowGain(c.Low);
    e.SetMidGain(c.Mid);
    e.SetHighGain(c.High);
    const double want = ExpectedGain(c.F, c.Q, c.Low, c.Mid, c.High, c.f, c.Rate);
    // The tolerance is 0.5 % of the expected gain plus 1e-4, so a deep cut near zero still has a
    // floor.
    EXPECT_NEAR(MeasuredGain(e, c.f, c.Rate), want, 0.005 * want + 1e-4) << c.F << " Hz centre, " << c.f << " Hz";
  }
}

// At 0 dB every g is 1, so numerator equals denominator. The coefficients pair up and the output
// must match the input from the first sample, including the 0.25 offset.
TEST(ThreeBandEQ, FlatGainsPassTheInputSampleForSample) {
  TDSP3BandEQ e;
  e.SetTiming(DefaultTiming());
  e.SetLowGain(0);
  e.SetMidGain(0);
  e.SetHighGain(0);
  EXPECT_FLOAT_EQ(e.A0, 1.0f);
  EXPECT_FLOAT_EQ(e.A1, e.B1);
  EXPECT_FLOAT_EQ(e.A2, e.B2);
  for (int n = 0; n < 200; ++n) {
    e.Input = float(std::sin(0.3 * n) + 0.25);
    e.Process();
    EXPECT_NEAR(e.Output, e.Input, 1e-5) << n;
  }
}

// Q is clamped to 0.01–0.99, gains to ±15 and the centre to 1–16383.
TEST(ThreeBandEQ, SettersClampAndTheCentreStaysBelowNyquist) {
  TDSP3BandEQ e;
  e.SetQ(5);
  EXPECT_EQ(e.Q, 0.99f);
  e.SetQ(0);
  EXPECT_EQ(e.Q, 0.01f);
  e.SetLowGain(40);
  EXPECT_EQ(e.LowGain, 15.0f);
  e.SetHighGain(-40);
  EXPECT_EQ(e.HighGain, -15.0f);
  e.SetFrequency(30000);
  EXPECT_EQ(e.Frequency, 16383.0f);
  e.SetFrequency(-3);
  EXPECT_EQ(e.Frequency, 1.0f);
  // A value that is not a number leaves the setting as it was.
  e.SetFrequency(NAN);
  e.SetQ(NAN);
  e.SetMidGain(NAN);
  EXPECT_EQ(e.Frequency, 1.0f);
  EXPECT_EQ(e.Q, 0.01f);
  // MidGain is never set in this test, so 2.0 is the value a fresh element starts with.
  EXPECT_EQ(e.MidGain, 2.0f);

  // At 32 kHz the setter's ceiling lies above fs / 2.01, so the design is
  // made at fs / 2.01 instead.
  TDSPTimingInfo timing;
  // 32000 / 2.01 ≈ 15920, which is below the 16383 ceiling, so the guard against Nyquist decides
  // the design frequency.
  ComputeTiming(timing, 32000, 32);
  TDSP3BandEQ high, limit;
  high.SetTiming(&timing);
  limit.SetTiming(&timing);
  high.SetFrequency(16383);
  limit.SetFrequency(32000 / 2.01f);
  // Exactly equal coefficients show that both elements were designed at the same frequency.
  EXPECT_EQ(high.B1, limit.B1);
  EXPECT_EQ(high.A0, limit.A0);
  EXPECT_TRUE(std::isfinite(high.B2));
}

// No timing and no setter call: the output stays 0 whatever the input.
TEST(ThreeBandEQ, AFreshElementIsSilentUntilItsControlsSpeak) {
  TDSP3BandEQ e;
  for (float x : {1.0f, -3.0f, 0.5f}) {
    e.Input = x;
    e.Process();
    EXPECT_EQ(e.Output, 0.0f);
  }
}

TEST(ThreeBandEQ, InADesignUnconnectedControlsTakeTheirReleasedValues) {
  TProcessorFactory f = FamilyFactory(RegisterTableProcessors);
  TTestDesign d(44100, &f);
  auto* ramp = d.Add(kRampId);
  auto* eq = d.Add<TSP3BandEQ>(kEqId);
  auto* out = d.AddOutput();
  TTestDesign::Connect(ramp, 0, eq, 0);
  TTestDesign::Connect(eq, 0, out, 0);
  d.Compile();
  d.Run();
  // Element of voice 0, which holds the values the released inputs set.
  auto* e = eq->EQ(0);
  EXPECT_EQ(e->Frequency, 2000.0f);
  EXPECT_EQ(e->Q, 0.1f);
  EXPECT_EQ(e->LowGain, 3.0f);
  EXPECT_EQ(e->MidGain, 3.0f);
  EXPECT_EQ(e->HighGain, 3.0f);
  // Every band at +3 dB: a ramp (rising 1 a sample) comes out √2 steeper.
  d.Run(20);
  const auto left = TTestDesign::Channel(out, 0);
  EXPECT_NEAR(left[10] - left[9], std::sqrt(2.0), 0.001);
}

// The reed rows fit 0.6 − 0.8·input limited to [−1, 1], e.g. 0.5 gives 0.2 and −1 gives 1.4,
// limited to 1. With saturation 1 the jet rows fit x³ − x limited to [−1, 1], e.g. 0.5 gives
// −0.375. Saturation 0 gives 0.
TEST(WindTables, ReedAndJetAtChosenInputs) {
  struct {
    float In, Expected;
  } reed[] = {{0, 0.6f}, {2, -1.0f}, {-1, 1.0f}, {0.5f, 0.2f}, {NAN, -1.0f}};
  for (const auto& c : reed) {
    TDSPSTK_ReedTabl r;
    r.Input = c.In;
    r.Process();
    EXPECT_FLOAT_EQ(r.Output, c.Expected) << c.In;
  }
  struct {
    float Saturation, In, Expected;
  } jet[] = {
      {1, 0.5f, -0.375f}, {1, 2, 1}, {1, -2, -1}, {1, -0.5f, 0.375f}, {0, 0.5f, 0}, {0, 3, 0}, {-0.5f, 0.1f, 0.5f},
  };
  for (const auto& c : jet) {
    TDSPSTK_JetTabl j;
    j.SetSaturation(c.Saturation);
    j.Input = c.In;
    j.Process();
    EXPECT_FLOAT_EQ(j.Output, c.Expected) << c.Saturation << " " << c.In;
  }
}

TEST(TableProcessors, TextsPortsAndReleasedValues) {
  auto eq = TProcessorFactory::Global().Create(kEqId);
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->Name, "3BandEQ");
  EXPECT_EQ(eq->Caption, "3BandEQ");
  EXPECT_EQ(eq->Description, "3 Band Equalizer");
  ASSERT_EQ(eq->InputCount, 6);
  EXPECT_EQ(eq->Input(2)->Name, "EQ_Q");
  // The EQ_Q input's maximum is 32767, far above the 0.99 the element's setter keeps.
  EXPECT_EQ(eq->Input(2)->MaxValue, 32767.0f);
  EXPECT_EQ(eq->Input(5)->Step, 0.125f);
  EXPECT_EQ(eq->Output(0)->Name, "EQ Out");

  auto reed = TProcessorFactory::Global().Create(kReedId);
  auto jet = TProcessorFactory::Global().Create(kJetId);
  ASSERT_TRUE(reed && jet);
  EXPECT_EQ(reed->Caption, "Reed");
  EXPECT_EQ(reed->Input(2)->Caption, "Stiff");
  EXPECT_EQ(jet->Description, "Jet model (like the \"Jet\" in a woodwind instrument)");
  EXPECT_EQ(jet->Input(1)->Name, "Saturate");
  EXPECT_EQ(jet->Output(0)->Hint, "Reed Output");

  auto* r = static_cast<TSPReedTable*>(reed.get());
  auto* j = static_cast<TSPJetTable*>(jet.get());
  // One voice each, so Element(0) exists when the released values are read.
  r->SetVoiceCount(1);
  j->SetVoiceCount(1);
  for (int i = 0; i < 3; ++i) r->InputReleased(i);
  j->InputReleased(1);
  auto* re = static_cast<TDSPSTK_ReedTabl*>(r->Element(0));
  // These released reed values differ from the 0.6 / −0.8 that the fresh-element rows above fit.
  EXPECT_EQ(re->Offset, 0.5f);
  EXPECT_EQ(re->Slope, 0.5f);
  EXPECT_EQ(static_cast<TDSPSTK_JetTabl*>(j->Element(0))->Saturation, 1.0f);
}

TEST(TableProcessors, SurviveTheDesignStream) {
  for (const char* version : {"1.04", "1.63", "1.67"}) {
    TTestDesign d;
    for (int id : {kEqId, kReedId, kJetId}) d.Add(id);
    // The list is saved in each format version, loaded into a fresh list built on the global
    // factory, and saved again. The bytes must match exactly, and processor order must survive,
    // with the jet last.
    const auto bytes = SaveDesign(d.List(), version);
    TSPList back(nullptr, nullptr, &TProcessorFactory::Global());
    ASSERT_TRUE(LoadDesign(bytes, back).Ok) << version;
    ASSERT_EQ(back.Processors.size(), 3u);
    EXPECT_EQ(back.Processors[2]->TypeId, kJetId);
    EXPECT_EQ(SaveDesign(back, version), bytes) << version;
  }
}

}  // namespace
}  // namespace kestrel
