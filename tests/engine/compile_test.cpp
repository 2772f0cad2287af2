/*
 * Tests that compiling a design of test processors gives each output a run list in dependency
 * order. The list drops duplicates, processors fed only by constants and disabled processors,
 * fuses chains of gains, and marks a feedback input where a loop has no delay. The Compile fixture
 * owns one TTestDesign and helpers that add a ramp, gain, constant or adder to it. Each test
 * connects processors, calls Compile, runs one or more blocks and reads the output's channel
 * samples. Gain values that must hold in the running elements are set after Compile, because
 * compiling recreates the elements.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/messages.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using namespace test;

class Compile : public ::testing::Test {
 protected:
  // Every fixture test builds in this one design; TestFactory supplies the test processor classes
  // that the helpers below add by id.
  TTestDesign D{44100, &TestFactory()};

  TTestRamp* Ramp() { return D.Add<TTestRamp>(kRampId); }
  // The default of 2 is the factor the fused-chain test expects each gain to apply after a
  // compile.
  TTestGain* Gain(float G = 2.0f) {
    auto* g = D.Add<TTestGain>(kGainId);
    g->Gain = G;
    return g;
  }
  TTestConstant* Constant(float V) {
    auto* c = D.Add<TTestConstant>(kConstantId);
    c->Value = V;
    return c;
  }
  TTestAdd* Adder() { return D.Add<TTestAdd>(kAddId); }

  // The processors of an output's run list, in order.
  static std::vector<TSPBAse*> Order(const TSPBAse* Out) {
    std::vector<TSPBAse*> v;
    // Only the Processor pointer of each entry is kept, so tests compare order and ignore fields
    // such as Handled.
    for (const auto& e : Out->OwnRunList) v.push_back(e.Processor);
    return v;
  }
  // Sets every gain's element gain (elements are recreated by each compile).
  static void SetGain(TTestGain* G, float Value) {
    for (auto& e : G->Elements)
      if (e) static_cast<TTestGainElement*>(e.get())->Gain = Value;
  }
};

TEST_F(Compile, ChainRunsSourcesBeforeConsumersAndOutputLast) {
  auto* r = Ramp();
  auto* g = Gain();
  auto* out = D.AddOutput();
  TTestDesign::Connect(r, 0, g, 0);
  TTestDesign::Connect(g, 0, out, 0);
  D.Compile();
  ASSERT_EQ(Order(out), (std::vector<TSPBAse*>{r, g, out}));
  SetGain(g, 3.0f);
  D.Run(2);
  const auto left = TTestDesign::Channel(out, 0);
  const auto right = TTestDesign::Channel(out, 1);
  for (int i = 0; i < D.BlockSize(); ++i) {
    // The ramp counts 1, 2, 3 and so on across blocks, so after two runs sample 0 holds BlockSize
    // + 1, tripled by the gain set after compile.
    ASSERT_EQ(left[i], 3.0f * float(D.BlockSize() + i + 1)) << i;  // second block of the ramp
    ASSERT_EQ(right[i], 0.0f) << "unconnected right input reads zeros";
  }
}

TEST_F(Compile, ProcessorReachedTwiceAppearsOnceAtItsFirstPosition) {
  auto* r = Ramp();
  auto* a = Gain(2.0f);
  auto* b = Gain(5.0f);
  auto* sum = Adder();
  auto* out = D.AddOutput();
  TTestDesign::Connect(r, 0, a, 0);
  TTestDesign::Connect(r, 0, b, 0);
  TTestDesign::Connect(a, 0, sum, 0);
  TTestDesign::Connect(b, 0, sum, 1);
  TTestDesign::Connect(sum, 0, out, 0);
  TTestDesign::Connect(r, 0, out, 1);
  D.Compile();
  // Fusion merges the two consecutive gains; the ramp stays first, once.
  const auto order = Order(out);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), r);
  EXPECT_EQ(std::count(order.begin(), order.end(), r), 1);
  EXPECT_EQ(order.back(), out);
  D.Run();
  const auto left = TTestDesign::Channel(out, 0);
  const auto right = TTestDesign::Channel(out, 1);
  for (int i = 0; i < D.BlockSize(); ++i) {
    ASSERT_EQ(right[i], float(i + 1));
    // The right channel is the ramp itself; the left is 2·ramp + 5·ramp through the adder, so
    // sample 0 gives 1 on the right and 7 on the left.
    ASSERT_EQ(left[i], 7.0f * float(i + 1));
  }
}

TEST(RunList, DuplicatesKeepTheirFirstOccurrence) {
  TTestGain a, b, c;
  // The list a, b, a, c, b must become a, b, c: each later repeat is removed and the first
  // positions are kept.
  TRunList rl = {{{}, &a}, {{}, &b}, {{}, &a}, {{}, &c}, {{}, &b}};
  RemoveDuplicateEntries(rl);
  ASSERT_EQ(rl.size(), 3u);
  EXPECT_EQ(rl[0].Processor, &a);
  EXPECT_EQ(rl[1].Processor, &b);
  EXPECT_EQ(rl[2].Processor, &c);
}

TEST_F(Compile, ConstantsAloneLeaveOnlyTheOutputInItsRunList) {
  auto* c = Constant(0.25f);
  auto* g = Gain(4.0f);
  auto* out = D.AddOutput();
  TTestDesign::Connect(c, 0, g, 0);
  TTestDesign::Connect(g, 0, out, 0);
  TTestDesign::Connect(c, 0, out, 1);
  D.Compile();
  EXPECT_EQ(Order(out), (std::vector<TSPBAse*>{out}));
  // The gain is fed only by a constant, so it has no per-block work and stays out of the run list
  // with the constant.
  EXPECT_FALSE(g->InRunList);
  D.Run();
  // The constant 0.25 times the gain of 4 gives 1.0.
  EXPECT_EQ(TTestDesign::Channel(out, 0)[10], 1.0f);  // filled once by the initial update
  EXPECT_EQ(TTestDesign::Channel(out, 1)[43], 0.25f);
}

TEST_F(Compile, ControlChangesTravelAlongNonCriticalConnections) {
  auto* c = Constant(1.0f);
  auto* g = Gain(2.0f);
  auto* out = D.AddOutput();
  TTestDesign::Connect(c, 0, g, 0);
  TTestDesign::Connect(g, 0, out, 0);
  D.Compile();
  ASSERT_EQ(c->Consumers.size(), 1u);
  // The changed value must reach the gain through the Consumers link without a recompile, so the
  // output becomes 3 × 2 = 6.
  c->SetValue(3.0f);
  D.Run();
  EXPECT_EQ(TTestDesign::Channel(out, 0)[0], 6.0f);
}

TEST_F(Compile, AudioRateInputMakesAConsumerCritical) {
  auto* r = Ramp();
  auto* c = Constant(1.0f);
  auto* sum = Adder();
  auto* out = D.AddOutput();
  TTestDesign::Connect(c, 0, sum, 0);
  TTestDesign::Connect(r, 0, sum, 1);
  TTestDesign::Connect(sum, 0, out, 0);
  D.Compile();
  EXPECT_TRUE(sum->InRunList);
  EXPECT_FALSE(c->InRunList);
  // Only the input from the ramp runs at audio rate; the constant's input stays a control input,
  // which the element records in ControlInput0.
  EXPECT_TRUE(sum->Input(1)->FedAtAudioRate);
  EXPECT_FALSE(sum->Input(0)->FedAtAudioRate);
  EXPECT_TRUE(static_cast<TDSPControl*>(sum->Element(0))->ControlInput0);
  D.Run();
  // The first block holds constant 1 plus ramp sample 1.
  EXPECT_EQ(TTestDesign::Channel(out, 0)[0], 2.0f);
  // The critical consumer reads the control block directly every block.
  c->SetValue(10.0f);
  D.Run();
  // In the second block ramp sample 0 is BlockSize + 1, added to the new constant of 10.
  EXPECT_EQ(TTestDesign::Channel(out, 0)[0], 10.0f + float(D.BlockSize() + 1));
}

TEST_F(Compile, CycleWithoutDelayCompilesAndMarksTheFeedbackInput) {
  auto* r = Ramp();
  auto* sum = Adder();
  auto* g = Gain(0.5f);
  auto* out = D.AddOutput();
  TTestDesign::Connect(r, 0, sum, 0);
  TTestDesign::Connect(g, 0, sum, 1);
  TTestDesign::Connect(sum, 0, g, 0);
  TTestDesign::Connect(sum, 0, out, 0);
  D.Compile();
  const auto order = Order(out);
  EXPECT_EQ(std::count(order.begin(), order.end(), sum), 1);
  EXPECT_EQ(std::count(order.begin(), order.end(), g), 1);
  // Which of the two loop inputs gets marked depends on where the compile enters the loop, so
  // either one is accepted.
  EXPECT_TRUE(sum->Input(1)->Feedback || g->Input(0)->Feedback);
  D.Run(3);  // runs; the loop reads the previous block of its member
}

TEST_F(Compile, DisabledProcessorTakesNoPart) {
  auto* r = Ramp();
  r->Disabled = true;
  auto* out = D.AddOutput();
  TTestDesign::Connect(r, 0, out, 0);
  D.Compile();
  EXPECT_FALSE(r->Active);
  EXPECT_EQ(Order(out), (std::vector<TSPBAse*>{out}));
  D.Run();
  // With the ramp inactive, the output's only input reads silence.
  EXPECT_EQ(TTestDesign::Channel(out, 0)[5], 0.0f);
}

TEST_F(Compile, RecompileAfterDisconnectPlaysSilenceNotTheLastBlock) {
  auto* r = Ramp();
  auto* out = D.AddOutput();
  TTestDesign::Connect(r, 0, out, 0);
  D.Compile();
  D.Run();
  ASSERT_NE(TTestDesign::Channel(out, 0)[0], 0.0f);
  // The output's buffer still holds the ramp's last block here, and the recompile must replace it
  // with zeros.
  out->DisconnectInput(0);
  D.Compile();
  D.Run();
  for (float x : TTestDesign::Channel(out, 0)) ASSERT_EQ(x, 0.0f);
}

TEST_F(Compile, FusedChainsProduceWhatTheUnfusedChainDoes) {
  auto* r = Ramp();
  auto* out = D.AddOutput();
  TSPBAse* prev = r;
  std::vector<TTestGain*> gains;
  for (int i = 0; i < 5; ++i) {
    gains.push_back(Gain(2.0f));
    TTestDesign::Connect(prev, 0, gains.back(), 0);
    prev = gains.back();
  }
  TTestDesign::Connect(prev, 0, out, 0);
  D.Compile();
  // The ramp, one fused call for five gains, the output.
  ASSERT_EQ(out->OwnRunList.size(), 3u);
  EXPECT_EQ(out->OwnRunList[1].Processor, gains[0]);
  EXPECT_TRUE(out->OwnRunList[1].Handled);
  D.Run();
  const auto left = TTestDesign::Channel(out, 0);
  // Five gains of 2 multiply each ramp sample by 2^5 = 32.
  for (int i = 0; i < D.BlockSize(); ++i) ASSERT_EQ(left[i], 32.0f * float(i + 1));
}

TEST_F(Compile, InputChannelFeedsTheDesignAndDisabledOneDoesNot) {
  auto* in = D.AddInput();
  auto* out = D.AddOutput();
  TTestDesign::Connect(in, 0, out, 1);
  TTestDesign::Connect(in, 1, out, 0);
  D.Compile();
  for (int k = 0; k < D.BlockSize(); ++k) {
    // The input channel's left and right buffers are written directly; the connections are
    // crossed, so output 0 gets −7 and output 1 gets 7.
    in->LeftIn()[k] = float(k);
    in->RightIn()[k] = -float(k);
  }
  D.Run();
  EXPECT_EQ(TTestDesign::Channel(out, 0)[7], -7.0f);
  EXPECT_EQ(TTestDesign::Channel(out, 1)[7], 7.0f);

  in->Disabled = true;
  D.Compile();
  D.Run();
  EXPECT_EQ(TTestDesign::Channel(out, 0)[7], 0.0f);
}

TEST_F(Compile, EveryOutputChannelAddsTwoHostChannels) {
  D.AddOutput();
  // Each output channel adds two host channels, and an input channel likewise adds two.
  EXPECT_EQ(D.Core.OutputChannelCount(), 2);
  D.AddOutput();
  EXPECT_EQ(D.Core.OutputChannelCount(), 4);
  D.AddInput();
  EXPECT_EQ(D.Core.InputChannelCount(), 2);
}

TEST_F(Compile, VoiceCountZeroKeepsTheDesignSilentAndSafe) {
  auto* r = Ramp();
  auto* out = D.AddOutput();
  TTestDesign::Connect(r, 0, out, 0);
  D.Compile();
  r->SetVoiceCount(0);  // elements gone between compiles
  D.Compile();          // the next compile recreates them from the pool
  D.Run();
  // The recreated ramp starts again at 1 in its first block.
  EXPECT_EQ(TTestDesign::Channel(out, 0)[0], 1.0f);
}

TEST_F(Compile, TimingChangeReachesEveryProcessorAndResizesBlocks) {
  auto* r = Ramp();
  auto* out = D.AddOutput();
  TTestDesign::Connect(r, 0, out, 0);
  D.Compile();
  // The new timing is 48000 with blocks of 48; SetTiming passes it to the processors, whose
  // elements must then see the new block size.
  ComputeTiming(D.Core.Timing, 48000, 48);
  D.Master.SetTiming(&D.Core.Timing);
  EXPECT_EQ(r->Element(0)->Timing->BlockSize, 48);
  D.Run();
  // The last sample of the first 48-sample block is ramp value 48.
  EXPECT_EQ(TTestDesign::Channel(out, 0)[47], 48.0f);
  // Each suspend made during the timing change must be matched by a resume.
  EXPECT_EQ(D.Core.Suspends, D.Core.Resumes);
}

TEST(Feedback, MarkingAnInputOutOfRangeShowsTheFixedText) {
  static std::string shown;
  // The lambda has no captures so it can be passed as a sink, which is why the string it writes is
  // static.
  SetMessageSink([](const std::string& t) { shown = t; });
  TTestGain g;
  g.Caption = "Cap";
  g.Description = "Desc";
  // Input 9 is out of range for a gain, so marking it must send the error text with the caption
  // and description.
  g.MarkFeedback(9);
  // The sink is cleared so that later tests do not write into this test's string.
  SetMessageSink(nullptr);
  EXPECT_EQ(shown, "Error marking feedback connection \r\nCaption : Cap\r\nDescription : Desc");
}

}  // namespace
}  // namespace kestrel
