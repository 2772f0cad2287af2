/*
 * Tests the delay-line elements directly and the delay processors built from them. TRig gives one
 * element its own timing record and drives it one sample at a time: Step writes Input, calls
 * Process and reads Output. The element tests check lengths derived from milliseconds, the
 * clamping of feedback, damping and capacity, impulse responses against reference difference
 * equations, linear interpolation, ring wrap-around, and bounds under random hostile settings. The
 * processor tests check which element class each processor id and flag pair creates, an end-to-end
 * delay inside a compiled design, and a save/load round trip of the stored fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "processors/delays/delay_processors.h"
#include "tests/processors/delays/delay_test_support.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using namespace test;

// An element on its own timing record.
template <class T>
struct TRig {
  // The third argument is the integer number of samples per millisecond: 44100 / 1000 = 44. This
  // is why the tests divide sample counts by 44. Timing is declared before E, so it is built
  // before the element that keeps a pointer to it and destroyed after it.
  explicit TRig(int SampleRate = 44100) {
    ComputeTiming(Timing, SampleRate, SampleRate / 1000);
    E.SetBuffered(true);
    E.SetTiming(&Timing);
  }
  // Steps exactly one sample, so the loops below line up their expected values with Step's return
  // value.
  float Step(float X) {
    E.Input = X;
    E.Process();
    return E.Output;
  }
  // Response to x[0] = 1, then zeros.
  std::vector<float> Impulse(int N) {
    std::vector<float> y;
    for (int n = 0; n < N; ++n) y.push_back(Step(n == 0 ? 1.0f : 0.0f));
    return y;
  }
  TDSPTimingInfo Timing;
  T E;
};

// Gives the index of the first sample an impulse reaches, which is the measured delay. It returns
// -1 when the whole response is zero.
int FirstNonZero(const std::vector<float>& V) {
  for (size_t k = 0; k < V.size(); ++k)
    if (V[k] != 0.0f) return static_cast<int>(k);
  return -1;
}

TEST(DelayLines, WholeSampleLengthIsTimeTimesSamplesPerMs) {
  struct TCase {
    int Rate;
    float Ms;
    int Samples;  // truncated Ms * (Rate div 1000)
  };
  // Rows are worked as truncation: 2.5 ms * 44 = 110 samples, and 0.51 ms * 48 = 24.48, which
  // gives 24 samples.
  const TCase cases[] = {{44100, 10, 440}, {48000, 10, 480}, {44100, 2.5f, 110}, {48000, 0.51f, 24}, {44100, 1, 44}};
  for (const TCase& c : cases) {
    TRig<TDSPIntegerDelay> rig(c.Rate);
    rig.E.SetDelayTime(c.Ms);
    EXPECT_EQ(rig.E.DelayWhole, c.Samples) << c.Rate << " " << c.Ms;
    EXPECT_EQ(FirstNonZero(rig.Impulse(c.Samples + 10)), c.Samples) << c.Rate << " " << c.Ms;
  }
}

TEST(DelayLines, CapacityAndTimeUnitLimitTheLength) {
  struct TCase {
    int32_t MaxMs;
    int32_t Unit;
    float Time;
    int Samples;
  };
  // A 2048 ms capacity at 44 samples/ms holds 90112 cells, and the expected whole length stops two
  // short of that. In seconds mode, 0.5 s is 500 ms, and 500 * 44 = 22000.
  const TCase cases[] = {
      {2048, 0, 5000, 2048 * 44 - 2},  // beyond the default capacity
      {10, 0, 50, 10 * 44 - 2},        // beyond a stored capacity
      {10, 0, 10, 10 * 44 - 2},        // at the capacity
      {2048, 1, 0.5f, 22000},          // seconds: 0.5 is 500 ms
      {2048, 0, 0, 0},                 // raised to 1e-7 ms: no whole sample
      {2048, 0, -3, 0},
  };
  for (const TCase& c : cases) {
    TRig<TDSPIntegerDelay> rig;
    rig.E.SetMaxLength(c.MaxMs);
    rig.E.SetTimeUnit(c.Unit);
    rig.E.SetDelayTime(c.Time);
    EXPECT_EQ(rig.E.DelayWhole, c.Samples) << c.MaxMs << " " << c.Time;
    EXPECT_EQ(FirstNonZero(rig.Impulse(c.Samples + 3)), c.Samples) << c.MaxMs << " " << c.Time;
  }
}

TEST(DelayLines, FeedbackAndDampingAreClamped) {
  struct TCase {
    float In, Feedback;
  };
  // Feedback is clamped to plus or minus 0.999, and NaN becomes 0. The third row shows that an
  // in-range value passes unchanged.
  const TCase cases[] = {{1.5f, 0.999f}, {-2.0f, -0.999f}, {0.5f, 0.5f}, {std::nanf(""), 0.0f}};
  for (const TCase& c : cases) {
    TRig<TDSPCombFilter> rig;
    rig.E.SetFeedback(c.In);
    EXPECT_EQ(rig.E.Feedback, c.Feedback) << c.In;
  }
  TRig<TDSPCombFilter2> rig;
  // Damping is clamped to 0..1. At 3 the coefficient is 1 and the remaining share DampRest is 0.
  rig.E.SetDamp(3.0f);
  EXPECT_EQ(rig.E.DampCoef, 1.0f);
  EXPECT_EQ(rig.E.DampRest, 0.0f);
  rig.E.SetDamp(-1.0f);
  EXPECT_EQ(rig.E.DampCoef, 0.0f);
}

// Whole-length combs and allpasses against their difference equations,
// w being the line's contents:
//   comb      y[n] = w[n-N],              w[n] = x[n] + g y[n]
//   comb2     y[n] = w[n-N], s[n] = d y[n] + (1-d) s[n-1], w[n] = x[n] + g s[n]
//   allpass   v = w[n-N], w[n] = x[n] + g v, y[n] = v - g w[n]
//   allpass2  v = w[n-N], w[n] = x[n] + g v, y[n] = v - x[n]
TEST(DelayLines, CombAndAllpassImpulseResponsesFollowTheirEquations) {
  using TRef = std::function<float(float X, float V, float G, float& W, float& S)>;
  struct TCase {
    const char* Name;
    std::function<std::vector<float>(int N, float G, int Samples)> Run;
    TRef Ref;
  };
  auto run = [](auto Tag) {
    return [](int N, float G, int Samples) {
      TRig<typename decltype(Tag)::type> rig;
      rig.E.SetDelayTime((float(N) + 0.5f) / 44.0f);
      rig.E.SetFeedback(G);
      rig.E.SetDamp(0.3f);
      EXPECT_EQ(rig.E.DelayWhole, N);
      return rig.Impulse(Samples);
    };
  };
  auto flush = [](float X) { return std::fabs(X) < 1e-7f ? 0.0f : X; };
  const TCase cases[] = {
      {"comb", run(std::type_identity<TDSPCombFilter>{}),
       [](float X, float V, float G, float& W, float&) {
         W = V * G + X;
         return V;
       }},
      {"comb2", run(std::type_identity<TDSPCombFilter2>{}),
       [&](float X, float V, float G, float& W, float& S) {
         const float y = flush(V);
         S = flush(y * 0.3f + S * (1.0f - 0.3f));
         W = S * G + X;
         return y;
       }},
      {"allpass", run(std::type_identity<TDSPAllPassFilter>{}),
       [](float X, float V, float G, float& W, float&) {
         W = G * V + X;
         return V - G * W;
       }},
      {"allpass2", run(std::type_identity<TDSPAllPassFilter2>{}),
       [](float X, float V, float G, float& W, float&) {
         W = X + V * G;
         return V - X;
       }},
  };
  for (const TCase& c : cases) {
    for (int n : {1, 7, 44}) {
      for (float g : {0.5f, -0.7f}) {
        // 6N + 3 samples span six trips around the line; for N = 1 that is 9 samples.
        const int samples = 6 * n + 3;
        const auto got = c.Run(n, g, samples);
        std::vector<float> w(size_t(samples), 0.0f);
        float s = 0.0f;
        for (int k = 0; k < samples; ++k) {
          const float x = k == 0 ? 1.0f : 0.0f;
          // v is the line's contents N samples back, and it stays zero until the line has been
          // filled once.
          const float v = k >= n ? w[size_t(k - n)] : 0.0f;
          const float y = c.Ref(x, v, g, w[size_t(k)], s);
          ASSERT_FLOAT_EQ(got[size_t(k)], y) << c.Name << " N " << n << " g " << g << " sample " << k;
        }
      }
    }
  }
}

// 20.5 / 44 ms truncates to 20 samples. The impulse reappears at k = 20 with gain 0.5^0 = 1, at k
// = 40 with 0.5, and so on down to k = 100 with 0.5^4. Powers of 0.5 are exact in float, so plain
// equality holds.
TEST(DelayLines, CombRepeatsAnImpulseEveryNSamplesScaledByFeedback) {
  TRig<TDSPCombFilter> rig;
  rig.E.SetDelayTime(20.5f / 44.0f);
  rig.E.SetFeedback(0.5f);
  const auto y = rig.Impulse(101);
  for (int k = 0; k <= 100; ++k) {
    const float want = k > 0 && k % 20 == 0 ? std::pow(0.5f, float(k / 20 - 1)) : 0.0f;
    ASSERT_EQ(y[size_t(k)], want) << k;
  }
}

TEST(DelayLines, DampedCombWithFullDampingActsAsThePlainComb) {
  TRig<TDSPCombFilter> plain;
  TRig<TDSPCombFilter2> damped;
  // Both elements are set through the TDSPDelay base class, so the two get the same time, feedback
  // and damping.
  for (auto* e : {static_cast<TDSPDelay*>(&plain.E), static_cast<TDSPDelay*>(&damped.E)}) {
    e->SetDelayTime(13.5f / 44.0f);
    e->SetFeedback(0.9f);
    e->SetDamp(1.0f);
  }
  // A fixed seed keeps the random input, and any failing sample index, reproducible.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int k = 0; k < 2000; ++k) {
    const float x = u(rng);
    const float a = plain.Step(x), b = damped.Step(x);
    ASSERT_EQ(b, std::fabs(a) < 1e-7f ? 0.0f : a) << k;
  }
}

// y[n] = (1 - f) x[i] + f x[i + 1] with a = n + 1 - d, i = floor(a), f = a - i:
// a delay of d - 1 samples.
TEST(DelayLines, FractionalDelayInterpolatesLinearly) {
  // Worked example: for d = 3.5 and n = 5, a = 2.5, i = 2 and f = 0.5, so y is the mean of x[2]
  // and x[3].
  for (int rate : {44100, 48000}) {
    for (float samples : {10.25f, 3.5f, 100.9f, 2.0f}) {
      TRig<TDSPFractionalDelay> rig(rate);
      // Samples per ms is the integer rate / 1000, for example 48 at 48000, so samples / spm gives
      // the requested sample delay.
      const float spm = float(rate / 1000);
      rig.E.SetDelayTime(samples / spm);
      const double d = rig.E.DelaySamples;
      ASSERT_NEAR(d, samples, 1e-3);
      std::vector<double> x;
      for (int n = 0; n < 400; ++n) {
        x.push_back(std::sin(0.1 * n) + 0.01 * n);
        const float y = rig.Step(float(x.back()));
        const double a = n + 1 - d;
        const int i = int(std::floor(a));
        const double f = a - i;
        const double xi = i >= 0 ? x[size_t(i)] : 0.0;
        // x[i + 1] counts as zero when it has not been written yet (i + 1 > n).
        const double xn = i + 1 >= 0 && i + 1 <= n ? x[size_t(i + 1)] : 0.0;
        ASSERT_NEAR(y, (1 - f) * xi + f * xn, 1e-4) << rate << " " << samples << " n " << n;
      }
    }
  }
}

TEST(DelayLines, FractionalDelaySampleRunWithLiveTimeIsOneSampleLongerThanItsBlockRun) {
  TDSPTimingInfo timing;
  // This timing gives a 44-sample block at 44 samples/ms. Each pass builds a fresh element that
  // shares it.
  ComputeTiming(timing, 44100, 44);
  for (bool sampleRun : {false, true}) {
    TDSPFractionalDelay e;
    e.SetBuffered(true);
    e.SetTiming(&timing);
    // In this run the delay time comes from the second input buffer, one value per sample, instead
    // of from SetDelayTime.
    e.SelectRun(TDelayRun::Time);
    // 0.25 ms * 44 = 11 samples, with no fractional part.
    std::vector<float> in(44, 0.0f), time(44, 0.25f);  // 11 samples exactly
    in[0] = 1.0f;
    e.InputPtr[0] = in.data();
    e.InputPtr[1] = time.data();
    if (sampleRun) {
      for (int i = 0; i < 44; ++i) {
        // The sample run reads the position inside the block from the global CurrentSampleIndex.
        // It is set to 0 afterwards so later code starts from the first sample.
        CurrentSampleIndex = static_cast<int16_t>(i);
        e.SampleProc();
      }
      CurrentSampleIndex = 0;
    } else {
      e.BufferProc();
    }
    const std::vector<float> out(e.OutBuffer, e.OutBuffer + 44);
    EXPECT_EQ(FirstNonZero(out), sampleRun ? 11 : 10) << sampleRun;
  }
}

TEST(DelayLines, FractionalRingHoldsWholePlusOneCellsAndTurnsOncePerLength) {
  TRig<TDSPCombFilterFrac> rig;
  rig.E.SetDelayTime(10.5f / 44.0f);
  // 10.5 samples need a ring of 11 cells, and the read position advances 11 / 10.5 cells per
  // sample, so it turns once per 10.5 samples.
  EXPECT_EQ(rig.E.DelayWhole, 11);
  EXPECT_FLOAT_EQ(rig.E.ReadStep, 11.0f / 10.5f);
  // 0.125 ms is 5.5 samples exactly: 11 steps of 6/5.5 cells make two
  // whole turns of the 6-cell ring.
  TRig<TDSPCombFilterFrac> exact;
  exact.E.SetDelayTime(0.125f);
  EXPECT_EQ(exact.E.DelayWhole, 6);
  for (int k = 0; k < 11; ++k) exact.Step(0.0f);
  // After two whole turns LoopPos sits at 0 or just below 6, so the test measures the distance to
  // whichever end is nearer.
  EXPECT_NEAR(std::min(exact.E.LoopPos, 6.0f - exact.E.LoopPos), 0.0f, 1e-4);
}

TEST(DelayLines, LoopedDelayPlaysItsRingLengthLate) {
  TRig<TDSPLoopDelay> rig;
  // 30.5 / 44 ms truncates to a 30-cell ring, so the impulse comes back 30 samples late.
  rig.E.SetDelayTime(30.5f / 44.0f);
  EXPECT_EQ(FirstNonZero(rig.Impulse(40)), 30);
  // Shrinking the ring below the write position restarts it at cell 0.
  TRig<TDSPLoopDelay> shrink;
  shrink.E.SetDelayTime(100.5f / 44.0f);
  // 80 writes into a 100-cell ring leave the write position past the new 50-cell length.
  for (int k = 0; k < 80; ++k) shrink.Step(1.0f);
  shrink.E.SetDelayTime(50.5f / 44.0f);
  EXPECT_EQ(shrink.E.WritePos, 0);
}

// Random, hostile lengths and capacities on every element: nothing may step
// outside the buffer (run under the sanitizers) and finite input gives
// finite output.
TEST(DelayLines, AnyLengthChangeStaysInsideTheBuffer) {
  // Capacities include 0, negative values and 1 << 30. Times include 0, negative values, 1e9,
  // infinity and NaN. Each pass reuses the same seed, so every element sees the same input.
  auto exercise = [](auto& Rig, const char* Name) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const float times[] = {0.0f, -1.0f, 1e-9f, 0.01f, 0.3f, 1.0f, 3.7f, 47.0f, 1e9f,
                           std::numeric_limits<float>::infinity(), std::nanf("")};
    const int32_t caps[] = {2048, 1, 0, -5, 3, 1 << 30};
    for (int32_t cap : caps) {
      Rig.E.SetMaxLength(cap);
      Rig.E.SetFeedback(0.999f);
      Rig.E.SetDamp(0.5f);
      for (float t : times) {
        Rig.E.SetDelayTime(t);
        for (int k = 0; k < 300; ++k) {
          const float y = Rig.Step(u(rng));
          ASSERT_TRUE(std::isfinite(y)) << Name << " cap " << cap << " time " << t;
        }
        ASSERT_GE(Rig.E.WritePos, 0) << Name;
        ASSERT_LT(Rig.E.WritePos, Rig.E.BufferSize) << Name;
      }
    }
    // Even the 1 << 30 request ends up at or below the limit.
    EXPECT_LE(Rig.E.MaxLength, TDSPDelay::kMaxLengthLimitMs) << Name;
  };
  {
    // Each rig lives in its own block, so its buffer is freed before the next element is built.
    TRig<TDSPIntegerDelay> r;
    exercise(r, "integer");
  }
  {
    TRig<TDSPLoopDelay> r;
    exercise(r, "loop");
  }
  {
    TRig<TDSPCombFilter> r;
    exercise(r, "comb");
  }
  {
    TRig<TDSPCombFilter2> r;
    exercise(r, "comb2");
  }
  {
    TRig<TDSPAllPassFilter> r;
    exercise(r, "allpass");
  }
  {
    TRig<TDSPAllPassFilter2> r;
    exercise(r, "allpass2");
  }
  {
    TRig<TDSPCombFilterFrac> r;
    exercise(r, "combfrac");
  }
  {
    TRig<TDSPCombFilter2Frac> r;
    exercise(r, "comb2frac");
  }
  {
    TRig<TDSPAllPassFilterFrac> r;
    exercise(r, "allpassfrac");
  }
  {
    TRig<TDSPAllPassFilter2Frac> r;
    exercise(r, "allpass2frac");
  }
  {
    TRig<TDSPFractionalDelay> r;
    exercise(r, "fractional");
  }
  {
    TRig<TDSPFractionalLoopDelay> r;
    exercise(r, "fractionalloop");
  }
}

// ---- processors

TEST(DelayProcessors, TextsPortsAndElementsFollowTheirClass) {
  struct TCase {
    int Id;
    const char* Name;
    int Inputs;
    bool Interpolated, Looped;
    const std::type_info& Element;
  };
  // The fixed-fraction ids (72, 73, 96, 160, 161, 172) and 158 expect their fractional element
  // whatever the flags are. Ids 10, 11, 95 and 159 choose between the plain and the fractional or
  // looped element from Interpolated and Looped. Comb2 has a fourth input, and the plain delays
  // have two.
  const TCase cases[] = {
      {10, "Comb", 3, false, false, typeid(TDSPCombFilter)},
      {10, "Comb", 3, true, false, typeid(TDSPCombFilterFrac)},
      {11, "Allpass", 3, false, false, typeid(TDSPAllPassFilter)},
      {11, "Allpass", 3, true, false, typeid(TDSPAllPassFilterFrac)},
      {72, "CombFrac", 3, false, false, typeid(TDSPCombFilterFrac)},
      {73, "AllpassFrac", 3, false, false, typeid(TDSPAllPassFilterFrac)},
      {95, "Delay", 2, false, false, typeid(TDSPIntegerDelay)},
      {95, "Delay", 2, true, false, typeid(TDSPFractionalDelay)},
      {95, "Delay", 2, false, true, typeid(TDSPLoopDelay)},
      {95, "Delay", 2, true, true, typeid(TDSPFractionalLoopDelay)},
      {96, "DelayFrac", 2, false, false, typeid(TDSPFractionalDelay)},
      {158, "Allpass2", 3, true, false, typeid(TDSPAllPassFilter2Frac)},
      {159, "Comb2", 4, false, false, typeid(TDSPCombFilter2)},
      {159, "Comb2", 4, true, false, typeid(TDSPCombFilter2Frac)},
      {160, "AllpassFrac2", 3, false, false, typeid(TDSPAllPassFilter2Frac)},
      {161, "CombFrac2", 4, false, false, typeid(TDSPCombFilter2Frac)},
      {171, "LoopDelay", 2, false, false, typeid(TDSPLoopDelay)},
      {172, "LoopDelayFrac", 2, false, false, typeid(TDSPFractionalLoopDelay)},
  };
  for (const TCase& c : cases) {
    auto p = DelayFactory().Create(c.Id);
    auto* d = dynamic_cast<TSPDelay*>(p.get());
    ASSERT_NE(d, nullptr) << c.Id;
    EXPECT_EQ(d->Name, c.Name) << c.Id;
    EXPECT_EQ(d->Caption, c.Name) << c.Id;
    EXPECT_EQ(d->InputCount, c.Inputs) << c.Id;
    EXPECT_EQ(d->Output(0)->Hint, "The delayed signal") << c.Id;
    d->Interpolated = c.Interpolated;
    d->Looped = c.Looped;
    // The element is created only by SetVoiceCount, after the flags are set.
    d->DesignLoaded();  // no voices yet: nothing to recreate
    d->SetVoiceCount(1);
    ASSERT_NE(d->Element(0), nullptr) << c.Id;
    const TDSPControl& element = *d->Element(0);
    // typeid on a reference to a polymorphic class gives the element's dynamic type.
    EXPECT_EQ(typeid(element), c.Element) << c.Id << " " << c.Interpolated << c.Looped;
  }
}

TEST(DelayProcessors, IntegerDelayOf10MsAt44100PlaysTheInput440SamplesLater) {
  TTestDesign d{44100, &DelayFactory()};
  auto* ramp = d.Add<TTestRamp>(kRampId);
  auto* time = d.Add<TTestConstant>(kConstantId);
  time->Value = 10.0f;
  auto* delay = d.Add(95);
  auto* out = d.AddOutput();
  TTestDesign::Connect(ramp, 0, delay, 0);
  TTestDesign::Connect(time, 0, delay, 1);
  TTestDesign::Connect(delay, 0, out, 0);
  d.Compile();
  for (int b = 0; b < 12; ++b) {
    d.Run();
    const auto left = TTestDesign::Channel(out, 0);
    for (int i = 0; i < d.BlockSize(); ++i) {
      const int n = b * d.BlockSize() + i;
      // The ramp puts n + 1 at sample n, so a 440-sample delay (10 ms * 44) gives n - 440 + 1 from
      // sample 440 on, and zero before it.
      ASSERT_EQ(left[size_t(i)], n >= 440 ? float(n - 440 + 1) : 0.0f) << n;
    }
  }
}

TEST(DelayProcessors, StoredFieldsSurviveTheDesignStream) {
  // Each design stream version must keep all four fields of the changed delay and the defaults of
  // an untouched comb.
  for (const char* version : {"1.62", "1.63", "1.67"}) {
    TTestDesign d{44100, &DelayFactory()};
    auto* delay = d.Add<TSPIntegerDelay>(95);
    delay->MaxLengthMs = 500;
    delay->TimeUnitMode = 1;
    delay->Interpolated = true;
    delay->Looped = true;
    auto* plain = d.Add<TSPCombFilter>(10);  // every field at its default
    const auto bytes = SaveDesign(d.List(), version);
    TSPList back(nullptr, nullptr, &DelayFactory());
    ASSERT_TRUE(LoadDesign(bytes, back).Ok) << version;
    TSPDelay* a = nullptr;
    TSPDelay* b = nullptr;
    for (const auto& p : back.Processors) {
      if (p->Id == delay->Id) a = dynamic_cast<TSPDelay*>(p.get());
      if (p->Id == plain->Id) b = dynamic_cast<TSPDelay*>(p.get());
    }
    ASSERT_TRUE(a && b) << version;
    EXPECT_EQ(a->MaxLengthMs, 500) << version;
    EXPECT_EQ(a->TimeUnitMode, 1) << version;
    EXPECT_TRUE(a->Interpolated && a->Looped) << version;
    EXPECT_EQ(b->MaxLengthMs, 2048) << version;
    EXPECT_EQ(b->TimeUnitMode, 0) << version;
    EXPECT_FALSE(b->Interpolated || b->Looped) << version;
    // The loaded processor has no timing yet, and it needs timing before a voice can build the
    // element.
    a->SetTiming(d.Core.CoreTiming());
    a->SetVoiceCount(1);
    auto* e = dynamic_cast<TDSPFractionalLoopDelay*>(a->Element(0));
    ASSERT_NE(e, nullptr) << version;
    // 500 ms * 44 samples/ms = 22000 cells. TimeUnitMode 1 scales seconds by 1000 into
    // milliseconds.
    EXPECT_EQ(e->BufferSize, 500 * 44) << version;
    EXPECT_EQ(e->UnitScale, 1000.0f) << version;
  }
}

}  // namespace
}  // namespace kestrel
