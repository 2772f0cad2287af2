/*
 * Tests the smoother and slide elements on their own through TBench, and the smoother and slide
 * processors inside compiled designs. TBench gives an element its own timing with 1 ms blocks and
 * four constant-filled input blocks; Attach must run before Run so that InputPtr points at those
 * blocks. For the smoother, input 0 is the target and input 1 the time in ms, which becomes
 * rate/1000 × ms steps of a linear ramp. The slide is driven through its element setters for time,
 * start, end and gate. The last tests read names, port texts and the defaults loaded when inputs
 * are released.
 */
#include <gtest/gtest.h>

#include <vector>

#include "processors/mixing/mixing.h"
#include "processors/mixing/smoothing.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using namespace test;

// Blocks for an element's inputs at one sample rate (1 ms blocks).
struct TBench {
  explicit TBench(int Rate) {
    // Block size is Rate/1000 with integer division, so 44100 gives 44-sample blocks and 48000
    // gives 48.
    ComputeTiming(Timing, Rate, Rate / 1000);
    // Each input block is sized to the padded length the timing reports, not just BlockSize.
    for (auto& b : In) b.assign(size_t(Timing.PaddedBlock), 0.0f);
  }
  void Attach(TDSPControl& E) {
    // Buffered mode makes each BufferProc call process a whole block into OutBuffer.
    E.SetBuffered(true);
    E.SetTiming(&Timing);
    for (size_t k = 0; k < In.size(); ++k) E.InputPtr[k] = In[k].data();
  }
  // Fills the whole block, so the value holds for every sample of the following runs.
  void Set(int Input, float V) { std::fill(In[size_t(Input)].begin(), In[size_t(Input)].end(), V); }
  // Samples of Blocks block runs.
  std::vector<float> Run(TDSPControl& E, int Blocks) {
    std::vector<float> v;
    for (int b = 0; b < Blocks; ++b) {
      E.BufferProc();
      // Only BlockSize samples are kept from each run.
      v.insert(v.end(), E.OutBuffer, E.OutBuffer + Timing.BlockSize);
    }
    return v;
  }
  TDSPTimingInfo Timing;
  std::array<std::vector<float>, 4> In;
};

TEST(Smoother, RampsOverTheSetTimeInSamplesAndLandsOnTheTarget) {
  for (int rate : {44100, 48000}) {
    TBench b(rate);
    TDSPSmoother s;
    b.Attach(s);
    b.Set(1, 50.0f);
    b.Set(0, 1.0f);
    const int steps = rate / 1000 * 50;  // 2200 and 2400
    const auto out = b.Run(s, 60);
    // The ramp starts at 0 and rises by target/steps per sample, so sample n is n/steps. The 60
    // blocks run are more than the 50 needed.
    for (int n = 0; n < steps; ++n) ASSERT_NEAR(out[size_t(n)], double(n) / steps, 1e-6) << rate << " " << n;
    // From sample `steps` onward the output equals the target exactly, not merely nearly.
    for (size_t n = size_t(steps); n < out.size(); ++n) ASSERT_EQ(out[n], 1.0f) << rate << " " << n;
  }
}

TEST(Smoother, ANewTargetStartsFromWhereTheRampIs) {
  TBench b(44100);
  TDSPSmoother s;
  b.Attach(s);
  b.Set(1, 1.0f);  // 44 steps
  b.Set(0, 2.0f);
  b.Run(s, 1);
  // One 44-sample block reaches step 43, so the stored Output is 43/44 of the way to 2.
  EXPECT_NEAR(s.Output, 43.0 / 44 * 2, 1e-6);
  b.Set(0, -1.0f);
  const auto out = b.Run(s, 2);
  // The new ramp starts from the held value and covers the distance to −1 over a fresh 44 steps,
  // so at sample 22 it is halfway.
  EXPECT_NEAR(out[0], 43.0 / 44 * 2, 1e-6);
  EXPECT_NEAR(out[22], 43.0 / 44 * 2 + (-1 - 43.0 / 44 * 2) * 0.5, 1e-5);
  // Sample 60 is past step 44 of the new ramp, so the output has landed on −1.
  EXPECT_EQ(out[60], -1.0f);
}

TEST(Smoother, ATimeBelowOneSampleJumpsOnTheNextSample) {
  for (float ms : {0.01f, 0.0f, -5.0f}) {
    TBench b(44100);
    TDSPSmoother s;
    b.Attach(s);
    b.Set(1, ms);
    b.Set(0, 0.5f);
    const auto out = b.Run(s, 1);
    // Times of 0.01 ms, zero and negative all clamp the step count to one.
    EXPECT_EQ(s.Steps, 1.0f) << ms;
    // Sample 0 still shows the old value 0; the target appears at sample 1.
    EXPECT_EQ(out[0], 0.0f) << ms;
    EXPECT_EQ(out[1], 0.5f) << ms;
  }
}

// A slide element with a 10 ms time, start 2 and end 4, attached to a bench at the given rate.
// Each test sets the gate itself.
struct TSlideBench {
  explicit TSlideBench(int Rate) : B(Rate) {
    B.Attach(S);
    S.SetSlideTime(10);
    S.SetOperandA(2);
    S.SetOperandB(4);
  }
  TBench B;
  TDSPSlide S;
};

TEST(Slide, EachOpeningGateRampsFromStartToEndOverTheTime) {
  for (int rate : {44100, 48000}) {
    TSlideBench t(rate);
    const int steps = rate / 1000 * 10;  // 441 and 480
    t.S.SetSlideGate(1);
    auto out = t.B.Run(t.S, 12);
    // Sample n is 2 + 2n/steps, rising linearly from start to end.
    for (int n = 0; n < steps; ++n) ASSERT_NEAR(out[size_t(n)], 2 + 2.0 * n / steps, 1e-5) << rate << " " << n;
    EXPECT_EQ(out[size_t(steps)], 4.0f) << rate;
    EXPECT_EQ(out.back(), 4.0f) << rate;
    // Gate off: the output holds; on again: the ramp starts over.
    t.S.SetSlideGate(0);
    out = t.B.Run(t.S, 1);
    EXPECT_EQ(out[0], 4.0f);
    t.S.SetSlideGate(1);
    out = t.B.Run(t.S, 1);
    EXPECT_EQ(out[0], 2.0f);
    // After the restart, sample 10 is ten steps into a fresh ramp: 2 + 2 × 10/steps.
    EXPECT_NEAR(out[10], 2 + 20.0 / steps, 1e-5);
  }
}

TEST(Slide, AGateChangeWhileOpenRestartsAndAGateOffHoldsMidRamp) {
  TSlideBench t(44100);
  t.S.SetSlideGate(1);
  t.B.Run(t.S, 2);
  // Any new gate value while the gate is open counts as a change, even a smaller positive one.
  t.S.SetSlideGate(0.5f);  // still open: restarts
  auto out = t.B.Run(t.S, 1);
  EXPECT_EQ(out[0], 2.0f);
  // A gate of −1, like 0 earlier, closes the gate, and the output freezes where the ramp was.
  t.S.SetSlideGate(-1);
  const float held = t.S.Output;
  out = t.B.Run(t.S, 3);
  for (float v : out) EXPECT_EQ(v, held);
}

TEST(Slide, AGateFedAtAudioRateIsFollowedPerSample) {
  TProcessorFactory f = FamilyFactory(RegisterMixingProcessors);
  TTestDesign d(44100, &f);
  auto* ramp = d.Add(kRampId);  // 1, 2, 3: a new positive value every sample
  // Type 78 is the slide, as the texts test below confirms.
  auto* slide = d.Add(78);
  auto* out = d.AddOutput();
  TTestDesign::Connect(ramp, 0, slide, 0);
  TTestDesign::Connect(slide, 0, out, 0);
  d.Compile();
  // Time, start and end are unconnected, so the element uses the defaults that the texts test
  // checks.
  d.Run();
  // Every sample is a gate change while open, so the ramp keeps restarting
  // at the released start value.
  for (float v : TTestDesign::Channel(out, 0)) EXPECT_EQ(v, 48.0f);
}

TEST(SmoothingProcessors, TextsAndReleasedDefaults) {
  auto sm = TProcessorFactory::Global().Create(77);
  ASSERT_NE(sm, nullptr);
  EXPECT_EQ(sm->Name, "EventSmoother");
  EXPECT_EQ(sm->Caption, "Smoother");
  EXPECT_EQ(sm->Input(1)->Name, "Smooth Time");
  EXPECT_EQ(sm->Input(1)->DefaultValue, 50.0f);
  EXPECT_EQ(sm->Input(0)->MinValue, -255.0f);

  auto sl = TProcessorFactory::Global().Create(78);
  ASSERT_NE(sl, nullptr);
  EXPECT_EQ(sl->Name, "Slider");
  EXPECT_EQ(sl->Caption, "Slider");
  ASSERT_EQ(sl->InputCount, 4);
  const char* labels[] = {"Gate", "Time", "Start", "End"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(sl->Input(i)->Caption, labels[i]);
    EXPECT_EQ(sl->Input(i)->Name, "");
  }
  EXPECT_EQ(sl->Input(0)->Hint, "Gate source . (Positive or negative)");
  EXPECT_EQ(sl->Output(0)->Caption, "O");

  auto* slide = static_cast<TSPSlide*>(sl.get());
  // A voice must exist before InputReleased can write port defaults into its element.
  slide->SetVoiceCount(1);
  slide->InputReleased(1);
  slide->InputReleased(2);
  slide->InputReleased(3);
  auto* e = slide->Slide(0);
  // Releasing inputs 1 to 3 copies each port's default into the element's time, start and end
  // fields.
  EXPECT_EQ(e->TimeValue, 65.0f);
  EXPECT_EQ(e->OperandA, 48.0f);
  EXPECT_EQ(e->OperandB, 36.0f);
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

TEST(Smoother, AnUnconnectedTimeGlidesOverThePortDefault) {
  TProcessorFactory f = test::FamilyFactory(RegisterMixingProcessors);
  test::TTestDesign d(48000, &f);
  auto* c = d.Add<test::TTestConstant>(test::kConstantId);
  // Type 77 is the smoother. Its time input stays unconnected, so the port default of 50 ms
  // applies.
  auto* smoother = d.Add(77);
  auto* out = d.AddOutput();
  test::TTestDesign::Connect(c, 0, smoother, 0);
  test::TTestDesign::Connect(smoother, 0, out, 0);
  d.Compile();
  // This run happens before the target changes, so the ramp measured below begins in the next run.
  d.Run();
  c->SetValue(2.0f);
  d.Run(10);
  // 50 ms at 48 kHz: 2400 steps; the tenth block starts at step 432.
  EXPECT_NEAR(test::TTestDesign::Channel(out, 0)[0], 2.0 * 432 / 2400, 1e-5);
  // That makes 10 + 41 = 51 blocks of 48 samples; the last block starts at step 50 × 48 = 2400,
  // where the ramp has ended.
  d.Run(41);  // past step 2400: resting on the target
  EXPECT_EQ(test::TTestDesign::Channel(out, 0)[0], 2.0f);
}

}  // namespace
}  // namespace kestrel
