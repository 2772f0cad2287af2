/*
 * Tests the waveguide delay elements (plain, FM1, the random kind 2 and FM2) and their processors.
 * TGuide sets a ring length in samples on one element and drives it sample by sample. Its outputs
 * are compared with reference models written here: CellZeroWeight gives the interpolation weight a
 * reader gives to ring cell 0, and PeriodOf finds the loop's period from an autocorrelation peak.
 * The checks cover ring size and read rate, impulse travel with modulation, the equivalence of the
 * kinds at neutral settings, the pitch input, and extreme inputs. The processor tests check
 * audio-rate modulation and the ports of factory ids 101 to 104.
 */
#include "processors/delays/waveguides.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/numeric.h"
#include "processors/oscillators/random.h"
#include "tests/processors/delays/delay_test_support.h"
#include "tests/support/test_design.h"

namespace kestrel {
namespace {

using namespace test;

// A waveguide element at 44.1 kHz (44 samples per ms) with a length in
// samples.
template <class T>
struct TGuide {
  explicit TGuide(float LengthSamples, float Feedback = 0.0f) {
    ComputeTiming(Timing, 44100, 44);
    E.SetBuffered(true);
    E.SetTiming(&Timing);
    // The element takes its time in ms, so a length in samples is divided by 44: 100 samples
    // becomes 100 / 44 ms.
    E.SetDelayTime(LengthSamples / 44.0f);
    E.SetFeedback(Feedback);
  }
  float Step(float X) {
    E.Input = X;
    E.Process();
    return E.Output;
  }
  std::vector<float> Run(int N, const std::vector<float>& X = {1.0f}) {
    std::vector<float> y;
    // The default input {1} is a unit impulse; samples past the end of X are zero.
    for (int n = 0; n < N; ++n) y.push_back(Step(size_t(n) < X.size() ? X[size_t(n)] : 0.0f));
    return y;
  }
  TDSPTimingInfo Timing;
  T E;
};

// Weight of ring cell 0 when the ring of L cells is read at position Q.
double CellZeroWeight(double Q, int L) {
  // Q is wrapped into 0 .. L, including negative positions from a negative modulation offset.
  Q = std::fmod(Q, L);
  if (Q < 0) Q += L;
  const int i = int(Q);
  const double f = Q - i;
  // A reader between cells i and i + 1 mixes them by the fraction f; cell 0 is the upper neighbour
  // of the last cell, because reading wraps. For L = 101 and Q = 100.3, cell 0 gets 0.3.
  return i == 0 ? 1 - f : i == L - 1 ? f : 0.0;
}

TEST(Waveguides, RingIsTheWholeLengthPlusOneReadOnceALength) {
  struct TCase {
    float Length;  // samples
    int Cells;
  };
  // The ring holds the whole part of the length plus one cell: 150.5 gives 151 and 7.25 gives 8.
  for (const TCase& c : {TCase{100, 101}, TCase{150.5f, 151}, TCase{44, 45}, TCase{7.25f, 8}}) {
    TGuide<TDSPWaveguideDelay> g(c.Length);
    EXPECT_NEAR(g.E.DelaySamples, c.Length, 1e-3) << c.Length;
    EXPECT_EQ(g.E.DelayWhole, c.Cells) << c.Length;
    // Reading Cells cells over DelaySamples samples covers the ring once per length: 101 / 100 =
    // 1.01 cells a sample for 100 samples.
    EXPECT_FLOAT_EQ(g.E.ReadStep, float(c.Cells) / g.E.DelaySamples) << c.Length;
  }
}

// Without feedback an impulse sits in cell 0 until the writer comes round
// again after L samples; the reader (moved by the modulation offset) passes
// it as often as it gets there first.
TEST(Waveguides, ImpulseIsReadThroughTheRingAtTheReadRate) {
  struct TCase {
    float Length;
    float Modulation;
  };
  const TCase cases[] = {{100, 0}, {100, 5}, {100, -5}, {150.5f, 2.5f}, {60, 0}};
  for (const TCase& c : cases) {
    TGuide<TDSPWaveGuideDelayFM1> g(c.Length);
    g.E.SetModulation(c.Modulation);
    const int cells = g.E.DelayWhole;
    const double step = double(g.E.ReadStep);
    const auto y = g.Run(3 * cells);
    for (int n = 0; n < 3 * cells; ++n) {
      // Up to sample Cells the reader meets the impulse at position n x step + modulation; after
      // that the writer has overwritten cell 0, so zero is expected.
      const double want = n < cells ? CellZeroWeight(n * step + c.Modulation, cells) : 0.0;
      ASSERT_NEAR(y[size_t(n)], want, 2e-3) << c.Length << " mod " << c.Modulation << " sample " << n;
    }
  }
}

TEST(Waveguides, ZeroModulationAndCertainFilteringGiveThePlainWaveguide) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<float> burst(200);
  // mt19937 with a fixed seed gives the same burst on every run.
  for (float& v : burst) v = u(gen);
  TGuide<TDSPWaveguideDelay> plain(120.3f, 0.95f);
  TGuide<TDSPWaveGuideDelayFM1> fm1(120.3f, 0.95f);
  TGuide<TDSPWaveGuideDelay2> random(120.3f, 0.95f);
  random.E.SetProbability(1);
  const auto want = plain.Run(3000, burst);
  // With modulation left at zero, FM1 must match the plain waveguide sample for sample.
  EXPECT_EQ(fm1.Run(3000, burst), want);
  EXPECT_EQ(random.Run(3000, burst), want) << "probability 1 filters every cell";

  // The random kinds draw the same numbers from the same seed.
  TGuide<TDSPWaveGuideDelay2> two(120.3f, 0.95f);
  TGuide<TDSPWaveGuideDelayFM2> fm2(120.3f, 0.95f);
  two.E.SetProbability(0.5f);
  fm2.E.SetProbability(0.5f);
  // Reseeding before each run makes both random kinds draw the same sequence, so their outputs can
  // be compared exactly.
  SeedRandom(99);
  const auto a = two.Run(3000, burst);
  SeedRandom(99);
  EXPECT_EQ(fm2.Run(3000, burst), a);
  // A probability of 0.5 must skip some cells, so the result differs from the plain run.
  EXPECT_NE(a, want);
}

TEST(Waveguides, ProbabilityZeroNeverWrites) {
  TGuide<TDSPWaveGuideDelay2> g(100, 0.9f);
  g.E.SetProbability(0);
  // 100 samples of input at probability 0: nothing reaches the ring, so every output stays zero.
  for (float v : g.Run(500, std::vector<float>(100, 1.0f))) ASSERT_EQ(v, 0.0f);
}

// Lag of the autocorrelation peak of Y between Lo and Hi samples.
int PeriodOf(const std::vector<float>& Y, int Lo, int Hi) {
  int best = Lo;
  double bestSum = -1e30;
  for (int lag = Lo; lag <= Hi; ++lag) {
    double s = 0;
    // The sum is not divided by the number of terms, so longer lags have fewer terms and weigh a
    // little less.
    for (size_t n = 0; n + size_t(lag) < Y.size(); ++n) s += double(Y[n]) * Y[n + size_t(lag)];
    // The comparison is strict, so of equal sums the smallest lag is kept.
    if (s > bestSum) bestSum = s, best = lag;
  }
  return best;
}

TEST(Waveguides, PitchFollowsTheLengthOrThePitchInput) {
  // The loop turns in L + 1/2 samples (the averaging filter adds half a
  // sample); reading it ReadStep cells a sample shortens the heard period
  // to (L + 1/2) / ReadStep. The pitch input sets ReadStep to
  // 2^((pitch - note of 44100 / length) / 12).
  struct TCase {
    float Length;
    float Pitch;  // -1000: none given
  };
  // 100 samples is note 69.04 (441 Hz): half a semitone either side.
  const TCase cases[] = {{100, -1000}, {150.5f, -1000}, {80, -1000}, {100, 69.54f}, {100, 68.54f}};
  for (const TCase& c : cases) {
    TGuide<TDSPWaveguideDelay> g(c.Length, 0.995f);
    if (c.Pitch > -1000) g.E.SetPitch(c.Pitch);
    const double cells = double(g.E.DelayWhole);
    const double step = c.Pitch > -1000
                            ? std::pow(2.0, (c.Pitch - (12 * std::log2(44100.0 / c.Length / 6.875) - 3)) / 12)
                            : cells / c.Length;
    // Without pitch, 100 samples gives (101 + 0.5) x 100 / 101, about 100.5; with pitch 69.54 it
    // gives 101.5 / 1.029, about 98.6.
    const double period = (cells + 0.5) / step;
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(-1, 1);
    // The burst is as long as the ring, so the whole loop starts filled with noise.
    std::vector<float> burst(static_cast<size_t>(cells));
    for (float& v : burst) v = u(gen);
    auto y = g.Run(6000, burst);
    // The first 1000 samples are dropped so the period is measured after the onset.
    y.erase(y.begin(), y.begin() + 1000);
    // The search runs from 25% under to 25% over the expected period, and the result must be
    // within one sample.
    EXPECT_NEAR(PeriodOf(y, int(period * 0.75), int(period * 1.25)), period, 1.0) << c.Length << " " << c.Pitch;
  }
}

TEST(Waveguides, LengthAfterPitchRestoresTheNaturalRate) {
  TGuide<TDSPWaveguideDelay> g(100);
  g.E.SetPitch(60);
  // After SetPitch the step no longer equals the ring's natural rate of 101 cells over 100
  // samples.
  EXPECT_NE(g.E.ReadStep, 101 / g.E.DelaySamples);
  g.E.SetDelayTime(200 / 44.0f);
  // A new length replaces the pitch-set step with Cells / length, here 201 / 200.
  EXPECT_FLOAT_EQ(g.E.ReadStep, float(g.E.DelayWhole) / g.E.DelaySamples);
}

TEST(Waveguides, WildInputsKeepTheReaderInsideTheRing) {
  const float wild[] = {1e30f, -1e30f, std::nanf(""), INFINITY, 1e6f};
  for (float v : wild) {
    TGuide<TDSPWaveGuideDelayFM2> g(100, 0.9f);
    g.E.SetModulation(v);
    g.E.SetPitch(v);
    g.E.SetProbability(0.5f);
    // This loop checks each output sample only for infinity.
    for (float y : g.Run(300, std::vector<float>(50, 1.0f))) ASSERT_FALSE(std::isinf(y)) << v;
    EXPECT_TRUE(g.E.ReadPos >= 0 && g.E.ReadPos < float(g.E.DelayWhole)) << v;
    // 3 samples gives a 4-cell ring, much smaller than the 101 cells the reader was moving in.
    g.E.SetDelayTime(3 / 44.0f);  // a shorter ring keeps the reader inside too
    EXPECT_TRUE(g.E.ReadPos >= 0 && g.E.ReadPos < float(g.E.DelayWhole)) << v;
    g.Run(10);
  }
}

TEST(WaveguideProcessors, AudioRateModulationIsReadEverySample) {
  TTestDesign d{44100, &DelayFactory()};
  auto* guide = d.Add<TSPDelay>(103);
  auto* out = d.AddOutput();
  // Port 4 is the Mod input of id 103.
  TTestDesign::Connect(d.Add(kRampId), 0, guide, 4);  // 1, 2, 3, ... per sample
  TTestDesign::Connect(guide, 0, out, 0);
  d.Compile();
  d.Run(2);
  // After two blocks the element holds the ramp's last value, 2 x BlockSize, which shows the
  // modulation is taken every sample and not only at each block's start.
  EXPECT_EQ(guide->DelayElement(0)->Modulation, float(2 * d.BlockSize())) << "the block's last sample";
}

TEST(WaveguideProcessors, IdsPortsAndTexts) {
  struct TCase {
    int Id;
    const char* Name;
    std::vector<std::string> Labels;
    const char* Output;
  };
  const TCase cases[] = {
      {101, "Waveguide", {"I", "Dly", "Fbk", "P"}, "The delayed signal"},
      {102, "Waveguide2", {"I", "Dly", "Fbk", "P", "N/A", "R<P"}, "The guided signal"},
      {103, "FMWaveguide", {"I", "Dly", "Fbk", "P", "Mod"}, "The guided signal"},
      {104, "FMWaveguide2", {"I", "Dly", "Fbk", "Pitch", "Mod", "R>P"}, "The guided signal"},
  };
  for (const TCase& c : cases) {
    auto p = TProcessorFactory::Global().Create(c.Id);
    ASSERT_NE(p, nullptr) << c.Id;
    EXPECT_EQ(p->Name, c.Name);
    EXPECT_EQ(p->Caption, c.Name);
    ASSERT_EQ(p->InputCount, int(c.Labels.size())) << c.Id;
    for (size_t k = 0; k < c.Labels.size(); ++k) EXPECT_EQ(p->Input(int(k))->Caption, c.Labels[k]) << c.Id;
    EXPECT_EQ(p->Output(0)->Hint, c.Output) << c.Id;
    // Every kind shares the length limit on port 1 and the pitch default on port 3.
    EXPECT_FLOAT_EQ(p->Input(1)->MaxValue, 2048.0f);
    EXPECT_FLOAT_EQ(p->Input(3)->DefaultValue, 48.0f);
    // Kinds with five or fewer inputs pass this line trivially; the six-input kinds must name port
    // 5 Probability.
    EXPECT_EQ(p->InputCount > 5 ? p->Input(5)->Name : "Probability", "Probability") << c.Id;
    p->SetVoiceCount(1);
    // The voice element of every kind derives from TDSPWaveguideBase.
    EXPECT_NE(dynamic_cast<TDSPWaveguideBase*>(static_cast<TSignalProcessor*>(p.get())->Element(0)), nullptr);
  }
  auto fm2 = TProcessorFactory::Global().Create(104);
  // Id 104 captions port 3 Pitch but keeps the name P.
  EXPECT_EQ(fm2->Input(3)->Name, "P");
}

}  // namespace
}  // namespace kestrel
