/*
 * Tests the Schroeder reverb element and the processor that wraps it. TReverbRig drives the
 * element directly, one sample per Process call, at 44.1 kHz with 44 samples per ms. It feeds a
 * unit impulse, and Taps reduces the response to its nonzero samples, so that tap positions and
 * gains can be checked against delay times and feedbacks. The processor tests build a small
 * design: the reverb feeds an output channel, and constants or a ramp feed its control inputs.
 * Each design is compiled before the voice's filters are inspected, and the last test saves and
 * reloads the design at several format versions.
 */
#include "processors/delays/reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "tests/processors/delays/delay_test_support.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using namespace test;

// The reverb element at 44.1 kHz (44 samples per ms). Times[k] and
// Feedbacks[k] are filter k + 1's (combs 1..4, allpasses 5..6).
struct TReverbRig {
  TReverbRig(const std::vector<float>& TimesMs, const std::vector<float>& Feedbacks) {
    // With 44 samples per ms rather than 44.1, every delay time maps to a whole number of samples:
    // 1 ms is 44 samples and 0.5 ms is 22.
    ComputeTiming(Timing, 44100, 44);
    E.SetBuffered(true);
    E.SetTiming(&Timing);
    // Filters are numbered from 1, so both vectors need at least kFilters entries, read at k - 1.
    for (int k = 1; k <= TDSPSchroederReverb::kFilters; ++k) {
      E.Filter(k)->SetDelayTime(TimesMs[size_t(k - 1)]);
      E.Filter(k)->SetFeedback(Feedbacks[size_t(k - 1)]);
    }
  }
  std::vector<float> Impulse(int N) {
    std::vector<float> y;
    for (int n = 0; n < N; ++n) {
      // A unit impulse: 1 at sample 0 and silence after, so the output is the element's impulse
      // response.
      E.Input = n == 0 ? 1.0f : 0.0f;
      E.Process();
      y.push_back(E.Output);
    }
    return y;
  }
  TDSPTimingInfo Timing;
  TDSPSchroederReverb E;
};

// Nonzero samples of Y as (index, value).
std::vector<std::pair<int, float>> Taps(const std::vector<float>& Y) {
  std::vector<std::pair<int, float>> t;
  // The comparison is exact, so any sample that is not exactly zero counts as a tap, however
  // small.
  for (size_t n = 0; n < Y.size(); ++n)
    if (Y[n] != 0.0f) t.push_back({int(n), Y[n]});
  return t;
}

TEST(SchroederReverb, WithoutFeedbackEachCombIsOneTapThroughBothAllpassDelays) {
  // Combs of 1, 2, 3, 4 ms, allpasses of 0.5 and 1.5 ms: taps at 44 k + 88
  // samples, each 0.25 x 0.6 of the input. (Lengths are even sample counts:
  // the engine's whole-sample truncation rounds an odd count's tie down.)
  TReverbRig rig({1, 2, 3, 4, 0.5f, 1.5f}, {0, 0, 0, 0, 0, 0});
  // Each comb's single echo passes both allpasses, so the delays add: comb 1 lands at 44 + 22 + 66
  // = 132 and comb 4 at 176 + 88 = 264, well inside 400 samples.
  const auto taps = Taps(rig.Impulse(400));
  ASSERT_EQ(taps.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(taps[size_t(k)].first, 44 * (k + 1) + 22 + 66) << k;
    EXPECT_FLOAT_EQ(taps[size_t(k)].second, 0.15f) << k;
  }
}

TEST(SchroederReverb, CombEchoesDecayByItsFeedback) {
  // Comb 1 of 1 ms with feedback g; the others beyond the window.
  for (float g : {0.5f, -0.7f, 0.9f}) {
    // The other combs are 500 ms (22000 samples), far past the 572-sample window, and both
    // allpasses are 1 ms with no feedback, which adds a fixed 88 samples.
    TReverbRig rig({1, 500, 500, 500, 1, 1}, {g, 0.9f, 0.9f, 0.9f, 0, 0});
    const auto y = rig.Impulse(44 * 13);
    const auto taps = Taps(y);
    // Echo m sits at 44 (m + 1) + 88, so echo 9 is at 528 and echo 10 would be at 572, one past
    // the last index: exactly ten taps fit.
    ASSERT_EQ(taps.size(), 10u) << g;
    for (int m = 0; m < 10; ++m) {
      EXPECT_EQ(taps[size_t(m)].first, 44 * (m + 1) + 88) << g << " echo " << m;
      // The gain falls by g per round trip; for g = -0.7, echo 2 is 0.15 x 0.49 = 0.0735, and the
      // sign alternates with each echo.
      EXPECT_NEAR(taps[size_t(m)].second, 0.15 * std::pow(g, m), 1e-6) << g << " echo " << m;
    }
  }
}

TEST(SchroederReverb, RecalculateKeepsWhatTheLinesHold) {
  TReverbRig rig({1, 2, 3, 4, 0.5f, 1.5f}, {0, 0, 0, 0, 0, 0});
  auto y = rig.Impulse(60);
  // After 60 samples no tap has come out yet, since the first is at 132, so four taps afterwards
  // show that Recalculate leaves the delay lines' contents in place.
  rig.E.Recalculate();  // an input change outside the run list
  for (int n = 60; n < 400; ++n) {
    rig.E.Input = 0;
    rig.E.Process();
    y.push_back(rig.E.Output);
  }
  EXPECT_EQ(Taps(y).size(), 4u);
}

TEST(SchroederReverb, AllpassFollowsItsEquation) {
  // All combs alike (one tap of 0.6 at 44 samples); allpass 1 of 2 ms with
  // feedback g: h[0] = -g, h[88 m] = (1 - g^2) g^(m - 1), after allpass 2's
  // 22 samples.
  const float g = 0.5f;
  // Allpass 1 is 2 ms, so 88 samples between its echoes; allpass 2 is 0.5 ms with zero feedback, a
  // plain 22-sample delay.
  TReverbRig rig({1, 1, 1, 1, 2, 0.5f}, {0, 0, 0, 0, g, 0});
  const auto y = rig.Impulse(44 + 22 + 88 * 6 + 1);
  // The direct path through allpass 1 is the -g term: 0.6 x -0.5 = -0.3 at sample 66.
  EXPECT_NEAR(y[44 + 22], 0.6f * -g, 1e-6);
  for (int m = 1; m <= 6; ++m)
    EXPECT_NEAR(y[size_t(44 + 22 + 88 * m)], 0.6 * (1 - g * g) * std::pow(g, m - 1), 1e-6) << m;
  // One direct tap plus six echoes; the window's last index, 594, is exactly echo 6, so no later
  // echo can be counted.
  EXPECT_EQ(Taps(y).size(), 7u);
}

TEST(SchroederReverb, StaysBoundedAndDecaysWithFeedbackAtItsLimits) {
  // Beyond the clamp (0.999), NaN taken as 0, and the ports' own maximum.
  for (float g : {0.9999f, 5.0f, -5.0f, std::nanf("")}) {
    // All six feedbacks get the same extreme value.
    TReverbRig rig({29.7f, 37.1f, 41.1f, 43.7f, 5, 1.7f}, {g, g, g, g, g, g});
    float peak = 0, early = 0, late = 0;
    const auto y = rig.Impulse(44100 * 4);
    for (size_t n = 0; n < y.size(); ++n) {
      ASSERT_TRUE(std::isfinite(y[n])) << g << " sample " << n;
      peak = std::max(peak, std::fabs(y[n]));
      // Energy of the first and fourth seconds: a decaying response must carry less in the later
      // one.
      if (n < 44100) early += y[n] * y[n];
      if (n >= 3 * 44100) late += y[n] * y[n];
    }
    EXPECT_LT(peak, 1.0f) << g;
    EXPECT_LT(late, early) << g;
  }
}

// ---- processor ---------------------------------------------------------------

TEST(SchroederReverbProcessor, PortsAndTexts) {
  // Factory id 12 is the Schroeder reverb.
  auto p = TProcessorFactory::Global().Create(12);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Name, "SchroederReverb");
  EXPECT_EQ(p->Description, "Four comb filters in parallel onto two allpass filters in series");
  // Port 0 is the audio input; ports 1 to 12 hold each filter's delay and feedback in pairs, delay
  // on odd ports and feedback on even ones.
  ASSERT_EQ(p->InputCount, 13);
  struct TCase {
    int Port;
    const char* Label;
    float Default;
    const char* Hint;
  };
  const TCase cases[] = {
      {1, "Delay1", 12, "Delay of signal for comb1 in milliseconds"},
      {7, "Delay4", 55, "Delay of signal for comb4 in milliseconds"},
      {9, "Delay5", 89, "Delay of signal for Allpass1 in milliseconds"},
      {11, "Delay6", 56, "Delay of signal for allpass2 in milliseconds"},
      {2, "Feedback1", 0.25f, "Feedback amount for Comb1"},
      {10, "Feedback5", 0.12f, "Feedback amount for Allpass1"},
      {12, "Feedback6", 0.26f, "Feedback amount for Allpass2"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(p->Input(c.Port)->Caption, c.Label);
    EXPECT_FLOAT_EQ(p->Input(c.Port)->DefaultValue, c.Default) << c.Label;
    EXPECT_EQ(p->Input(c.Port)->Hint, c.Hint) << c.Label;
  }
  EXPECT_EQ(p->Input(0)->Caption, "In");
  // Port 12, the last allpass feedback, has its upper limit above the element's 0.999 clamp.
  EXPECT_FLOAT_EQ(p->Input(12)->MaxValue, 0.9999f);
  EXPECT_EQ(p->Output(0)->Hint, "Schroeder Reverb Output - A reverberated signal");
}

struct TReverbDesign {
  TReverbDesign() : D(44100, &DelayFactory()) {
    Reverb = D.Add<TSPSchroederReverb>(12);
    Out = D.AddOutput();
    // The reverb's output 0 feeds the output channel's input 0.
    TTestDesign::Connect(Reverb, 0, Out, 0);
  }
  void Feed(int Input, float Value) {
    // Each Feed call adds a separate constant source, so every control port gets its own.
    auto* c = D.Add<TTestConstant>(kConstantId);
    c->Value = Value;
    TTestDesign::Connect(c, 0, Reverb, Input);
  }
  TTestDesign D;
  TSPSchroederReverb* Reverb;
  TOutPutChannelSum* Out;
};

TEST(SchroederReverbProcessor, ControlInputsReachTheirFilters) {
  TReverbDesign d;
  for (int k = 1; k <= 6; ++k) {
    // Filter k gets k ms on port 2k - 1 and 0.1 k on port 2k; for k = 3 that is 132 samples and a
    // feedback of 0.3.
    d.Feed(2 * k - 1, float(k));
    d.Feed(2 * k, 0.1f * float(k));
  }
  d.D.Compile();
  // Compile creates the voices; Reverb(0) is the first voice's element.
  TDSPSchroederReverb* r = d.Reverb->Reverb(0);
  ASSERT_NE(r, nullptr);
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(r->Filter(k)->DelayWhole, 44 * k) << k;
    EXPECT_FLOAT_EQ(r->Filter(k)->Feedback, 0.1f * float(k)) << k;
  }
}

TEST(SchroederReverbProcessor, LiveTimeInputIsTakenAtEachBlocksFirstSample) {
  TReverbDesign d;
  // Port 1 is comb 1's delay time.
  TTestDesign::Connect(d.D.Add(kRampId), 0, d.Reverb, 1);  // 1, 2, 3, ... per sample
  d.D.Compile();
  // Three blocks run, and the time input is read only at a block's first sample; with 44-sample
  // blocks that is ramp value 89, so 89 x 44 = 3916 samples.
  d.D.Run(3);
  // Samples 89, 90, ... start the third block: 89 ms.
  EXPECT_EQ(d.Reverb->Reverb(0)->Comb1.DelayWhole, 89 * 44);
}

TEST(SchroederReverbProcessor, StoredFieldsAtEveryVersion) {
  for (const char* version : {"1.62", "1.63", "1.67"}) {
    TReverbDesign d;
    // Both stored fields are given non-default values so that a lost field would show after
    // loading.
    d.Reverb->MaxLengthMs = 300;
    d.Reverb->TimeUnitMode = 1;
    TSPList back(nullptr, nullptr, &DelayFactory());
    ASSERT_TRUE(LoadDesign(SaveDesign(d.D.List(), version), back).Ok) << version;
    TSPSchroederReverb* a = nullptr;
    // The reloaded processor is found by its Id.
    for (const auto& p : back.Processors)
      if (p->Id == d.Reverb->Id) a = dynamic_cast<TSPSchroederReverb*>(p.get());
    ASSERT_NE(a, nullptr) << version;
    EXPECT_EQ(a->MaxLengthMs, 300) << version;
    EXPECT_EQ(a->TimeUnitMode, 1) << version;
    // Timing and voice count are set to build the voice, so the loaded fields can be seen in the
    // element: 300 ms gives a 13200-sample buffer.
    a->SetTiming(d.D.Core.CoreTiming());
    a->SetVoiceCount(1);
    EXPECT_EQ(a->Reverb(0)->Allpass2.BufferSize, 300 * 44) << version;
    EXPECT_EQ(a->Reverb(0)->Comb3.UnitScale, 1000.0f) << version;
  }
}

}  // namespace
}  // namespace kestrel
