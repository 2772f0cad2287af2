/*
 * Tests the one-sample delay processor. When the delay closes a feedback loop, compiling gives it
 * a loop list that runs the delay, then each loop member, one sample at a time. The outer run list
 * then keeps only the delay's loop runner in place of those members. Without a loop, the delay
 * steps a whole block and carries its last sample across block boundaries. Other tests cover the
 * noise added by step modes 1 to 4, nested loops, reset on note-on, saving and loading the stored
 * fields, and two processors that pass their input straight through.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "engine/voices.h"
#include "processors/delays/one_sample_delay.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using namespace test;

constexpr int kOneSampleDelayId = 170;
constexpr int kSampleSignalId = 167;
constexpr int kBufferSignalId = 168;

// The whole library plus the small test processors (which take the ids of
// the real maths classes here).
TProcessorFactory& DelayFactory() {
  // Built once, on first use, and shared by every test in this file.
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    RegisterAllProcessors(t);
    t.Register<TTestConstant>(kConstantId);
    t.Register<TTestGain>(kGainId);
    t.Register<TTestAdd>(kAddId);
    t.Register<TTestRamp>(kRampId);
    return t;
  }();
  return f;
}

class OneSampleDelay : public ::testing::Test {
 protected:
  TTestDesign D{44100, &DelayFactory()};

  // Adds a delay to the fixture's design D with the given initial value and step mode.
  TSPOneSampleDelay* Delay(float Initial = 0.0f, int16_t StepMode = 0) {
    auto* d = D.Add<TSPOneSampleDelay>(kOneSampleDelayId);
    d->InitialValue = Initial;
    d->StepMode = StepMode;
    return d;
  }
  TTestGain* Gain(float G) {
    auto* g = D.Add<TTestGain>(kGainId);
    g->Gain = G;
    return g;
  }
  // Lists the processors in P's own run list, in the order they run.
  static std::vector<TSPBAse*> Order(const TSPBAse* P) {
    std::vector<TSPBAse*> v;
    for (const auto& e : P->OwnRunList) v.push_back(e.Processor);
    return v;
  }
  static bool Contains(const std::vector<TSPBAse*>& V, const TSPBAse* P) {
    return std::find(V.begin(), V.end(), P) != V.end();
  }
  // Left channel over Blocks engine blocks.
  std::vector<float> Play(const TOutPutChannelSum* Out, int Blocks) {
    std::vector<float> all;
    for (int b = 0; b < Blocks; ++b) {
      D.Run();
      const auto left = TTestDesign::Channel(Out, 0);
      all.insert(all.end(), left.begin(), left.end());
    }
    return all;
  }
};

// ramp -> add -> gain -> delay -> back into add; the output hears add:
//   a[n] = x[n] + d[n], d[n] = g * a[n-1], d[0] = the initial value.
TEST_F(OneSampleDelay, FeedbackLoopRunsSampleBySampleAsTheRecursion) {
  struct TCase {
    float Gain;
    float Initial;
    int DelayInput;  // the adder input the delay feeds; the ramp takes the other
  };
  // The rows cover both adder ports, a negative gain and a non-zero initial value. For gain 0.5
  // with initial 0: a0 = 1, then a1 = 2 + 0.5 = 2.5, then a2 = 3 + 1.25 = 4.25.
  const TCase cases[] = {{0.5f, 0.0f, 1}, {0.5f, 0.0f, 0}, {-0.9f, 0.25f, 1}, {0.99f, 2.0f, 0}};
  for (const TCase& c : cases) {
    TTestDesign d{44100, &DelayFactory()};
    auto* ramp = d.Add<TTestRamp>(kRampId);
    auto* add = d.Add<TTestAdd>(kAddId);
    auto* gain = d.Add<TTestGain>(kGainId);
    gain->Gain = c.Gain;
    auto* delay = d.Add<TSPOneSampleDelay>(kOneSampleDelayId);
    delay->InitialValue = c.Initial;
    delay->StepMode = 0;
    auto* out = d.AddOutput();
    // The ramp takes the adder port the delay does not use.
    TTestDesign::Connect(ramp, 0, add, 1 - c.DelayInput);
    TTestDesign::Connect(delay, 0, add, c.DelayInput);
    TTestDesign::Connect(add, 0, gain, 0);
    TTestDesign::Connect(gain, 0, delay, 0);
    TTestDesign::Connect(add, 0, out, 0);
    d.Compile();

    const int n = 3 * d.BlockSize();
    std::vector<float> got;
    for (int b = 0; b < 3; ++b) {
      d.Run();
      const auto left = TTestDesign::Channel(out, 0);
      got.insert(got.end(), left.begin(), left.end());
    }
    // fed is the value the delay hands out at sample k: the initial value first, then the gain
    // times the previous sum.
    float fed = c.Initial;
    for (int k = 0; k < n; ++k) {
      const float a = float(k + 1) + fed;
      ASSERT_FLOAT_EQ(got[size_t(k)], a) << "gain " << c.Gain << " input " << c.DelayInput << " sample " << k;
      fed = c.Gain * a;
    }
  }
}

TEST_F(OneSampleDelay, LoopMembersRunOnlyInsideTheDelaysLoopList) {
  auto* ramp = D.Add<TTestRamp>(kRampId);
  auto* add = D.Add<TTestAdd>(kAddId);
  auto* gain = Gain(0.5f);
  auto* delay = Delay();
  auto* out = D.AddOutput();
  TTestDesign::Connect(ramp, 0, add, 0);
  TTestDesign::Connect(delay, 0, add, 1);
  TTestDesign::Connect(add, 0, gain, 0);
  TTestDesign::Connect(gain, 0, delay, 0);
  TTestDesign::Connect(add, 0, out, 0);
  D.Compile();

  // The adder and the gain are absent from out's run list because they run only inside the delay's
  // loop.
  EXPECT_EQ(Order(out), (std::vector<TSPBAse*>{ramp, delay, out}));
  TDSPOneSampleDelay* e = delay->Delay(0);
  ASSERT_EQ(e->LoopLength, 3);
  // The delay first (it hands out last sample's value), then add, then gain.
  EXPECT_EQ(e->LoopList[0], e->SampleProc);
  EXPECT_EQ(e->LoopList[1], add->Element(0)->SampleProc);
  EXPECT_EQ(e->LoopList[2], gain->Element(0)->SampleProc);
  EXPECT_EQ(delay->LoopIndex, 0);
  EXPECT_EQ(add->LoopIndex, 1);
  EXPECT_EQ(gain->LoopIndex, 2);
  // The delay's entry in out's run list calls the loop runner, which walks LoopList for each
  // sample.
  EXPECT_EQ(out->OwnRunList[1].Proc, e->LoopRunner());
}

TEST_F(OneSampleDelay, StepModeZeroIsExactAndOneToFourAddTheTinyNoise) {
  const float* noise = ConstantBlock(TConstantBlock::TinyNoise);
  // Modes 1 to 4 add the noise; 0, 5 and -1 give the exact recursion.
  for (int16_t mode : {0, 1, 2, 3, 4, 5, -1}) {
    TTestDesign d{44100, &DelayFactory()};
    auto* ramp = d.Add<TTestRamp>(kRampId);
    auto* add = d.Add<TTestAdd>(kAddId);
    auto* gain = d.Add<TTestGain>(kGainId);
    gain->Gain = 0.5f;
    auto* delay = d.Add<TSPOneSampleDelay>(kOneSampleDelayId);
    delay->StepMode = mode;
    auto* out = d.AddOutput();
    TTestDesign::Connect(ramp, 0, add, 0);
    TTestDesign::Connect(delay, 0, add, 1);
    TTestDesign::Connect(add, 0, gain, 0);
    TTestDesign::Connect(gain, 0, delay, 0);
    TTestDesign::Connect(add, 0, out, 0);
    d.Compile();
    const bool noisy = mode >= 1 && mode <= 4;
    const int bs = d.BlockSize();
    float fed = 0.0f;
    for (int b = 0; b < 2; ++b) {
      d.Run();
      const auto left = TTestDesign::Channel(out, 0);
      for (int i = 0; i < bs; ++i) {
        // The noise is indexed by the sample's position in the block, so each block adds the same
        // values in the same places.
        const float delayed = noisy ? fed + noise[i] : fed;
        const float a = float(b * bs + i + 1) + delayed;
        ASSERT_FLOAT_EQ(left[size_t(i)], a) << "mode " << mode << " sample " << b * bs + i;
        fed = 0.5f * a;
      }
    }
  }
}

// Outer loop:  addA -> addB -> gainO -> outer delay -> addA
// Inner loop:  addB -> gainI -> inner delay -> addB
// so b[n] = x[n] + gO * b[n-1] + gI * b[n-1]. The delay the run-list walk
// numbers first takes the whole tangle, the other delay included.
TEST_F(OneSampleDelay, NestedLoopsGoToTheDelayNumberedFirst) {
  for (bool innerFirst : {false, true}) {
    TTestDesign d{44100, &DelayFactory()};
    auto* ramp = d.Add<TTestRamp>(kRampId);
    auto* addA = d.Add<TTestAdd>(kAddId);
    auto* addB = d.Add<TTestAdd>(kAddId);
    auto* gainO = d.Add<TTestGain>(kGainId);
    gainO->Gain = 0.25f;
    auto* gainI = d.Add<TTestGain>(kGainId);
    gainI->Gain = 0.5f;
    auto* outer = d.Add<TSPOneSampleDelay>(kOneSampleDelayId);
    auto* inner = d.Add<TSPOneSampleDelay>(kOneSampleDelayId);
    outer->StepMode = inner->StepMode = 0;
    auto* out = d.AddOutput();
    TTestDesign::Connect(ramp, 0, addA, 0);
    TTestDesign::Connect(outer, 0, addA, 1);
    // The walk enters addB's inputs in port order.
    TTestDesign::Connect(addA, 0, addB, innerFirst ? 1 : 0);
    TTestDesign::Connect(inner, 0, addB, innerFirst ? 0 : 1);
    TTestDesign::Connect(addB, 0, gainO, 0);
    TTestDesign::Connect(gainO, 0, outer, 0);
    TTestDesign::Connect(addB, 0, gainI, 0);
    TTestDesign::Connect(gainI, 0, inner, 0);
    TTestDesign::Connect(addB, 0, out, 0);
    d.Compile();

    // Whichever delay the walk reaches first owns the tangle. Its loop holds six elements: both
    // delays, both adders and both gains. The other delay has no loop of its own.
    TSPOneSampleDelay* first = innerFirst ? inner : outer;
    TSPOneSampleDelay* second = innerFirst ? outer : inner;
    EXPECT_LT(first->OrderIndex, second->OrderIndex) << innerFirst;
    EXPECT_EQ(first->Delay(0)->LoopLength, 6) << innerFirst;
    EXPECT_FALSE(second->Delay(0)->HasLoop()) << innerFirst;
    EXPECT_EQ(Order(out), (std::vector<TSPBAse*>{ramp, first, out})) << innerFirst;

    float prev = 0.0f;
    for (int b = 0; b < 2; ++b) {
      d.Run();
      const auto left = TTestDesign::Channel(out, 0);
      for (int i = 0; i < d.BlockSize(); ++i) {
        // a is addA's sum and bn is addB's, with prev being b[n-1], which both delays hand out.
        // The order of the terms in bn follows the port order the wiring chose.
        const float a = float(b * d.BlockSize() + i + 1) + 0.25f * prev;
        const float bn = innerFirst ? 0.5f * prev + a : a + 0.5f * prev;
        ASSERT_FLOAT_EQ(left[size_t(i)], bn) << innerFirst << " sample " << i;
        prev = bn;
      }
    }
  }
}

TEST_F(OneSampleDelay, OutsideALoopTheBlockStepDelaysAcrossBlockBoundaries) {
  for (float initial : {0.0f, -3.5f}) {
    TTestDesign d{48000, &DelayFactory()};
    auto* ramp = d.Add<TTestRamp>(kRampId);
    auto* delay = d.Add<TSPOneSampleDelay>(kOneSampleDelayId);
    delay->InitialValue = initial;
    auto* out = d.AddOutput();
    TTestDesign::Connect(ramp, 0, delay, 0);
    TTestDesign::Connect(delay, 0, out, 0);
    d.Compile();
    EXPECT_EQ(Order(out), (std::vector<TSPBAse*>{ramp, delay, out}));
    EXPECT_FALSE(delay->Delay(0)->HasLoop());
    for (int b = 0; b < 3; ++b) {
      d.Run();
      const auto left = TTestDesign::Channel(out, 0);
      for (int i = 0; i < d.BlockSize(); ++i) {
        const int n = b * d.BlockSize() + i;
        // Outside a loop the first output is the initial value. After that, sample n gives the
        // ramp's previous value, n.
        ASSERT_EQ(left[size_t(i)], n == 0 ? initial : float(n)) << "sample " << n;
      }
    }
  }
}

TEST_F(OneSampleDelay, ResetOnNoteOnRestartsFromTheInitialValue) {
  for (bool reset : {false, true}) {
    TTestDesign d{44100, &DelayFactory()};
    auto* ramp = d.Add<TTestRamp>(kRampId);
    auto* delay = d.Add<TSPOneSampleDelay>(kOneSampleDelayId);
    delay->InitialValue = 7.0f;
    delay->ResetOnNoteOn = reset;
    auto* out = d.AddOutput();
    TTestDesign::Connect(ramp, 0, delay, 0);
    TTestDesign::Connect(delay, 0, out, 0);
    d.Compile();
    // Two blocks run before the note, so without a reset the delay's first output is the ramp's
    // last value, 2 * BlockSize.
    d.Run(2);
    TNoteEvent note;
    note.Note = 60;
    note.Velocity = 100;
    d.Master.NoteOn(note);
    d.Run();
    const float first = TTestDesign::Channel(out, 0)[0];
    EXPECT_EQ(first, reset ? 7.0f : float(2 * d.BlockSize())) << reset;
  }
}

TEST_F(OneSampleDelay, StoredFieldsSurviveTheDesignStream) {
  for (const char* version : {"1.62", "1.63", "1.67"}) {
    // Step mode 3, initial value 0.25 and reset on must all survive each stream version.
    auto* delay = Delay(0.25f, 3);
    delay->ResetOnNoteOn = true;
    const auto bytes = SaveDesign(D.List(), version);
    TSPList back(nullptr, nullptr, &DelayFactory());
    ASSERT_TRUE(LoadDesign(bytes, back).Ok) << version;
    TSPOneSampleDelay* loaded = nullptr;
    for (const auto& p : back.Processors)
      if (p->Id == delay->Id) loaded = dynamic_cast<TSPOneSampleDelay*>(p.get());
    ASSERT_NE(loaded, nullptr) << version;
    EXPECT_EQ(loaded->InitialValue, 0.25f) << version;
    EXPECT_TRUE(loaded->ResetOnNoteOn) << version;
    EXPECT_EQ(loaded->StepMode, 3) << version;
  }
}

TEST_F(OneSampleDelay, ChainBreaksPassTheirInputInACompiledRun) {
  for (int id : {kSampleSignalId, kBufferSignalId}) {
    TTestDesign d{44100, &DelayFactory()};
    auto* ramp = d.Add<TTestRamp>(kRampId);
    auto* brk = d.Add(id);
    ASSERT_NE(brk, nullptr) << id;
    auto* out = d.AddOutput();
    TTestDesign::Connect(ramp, 0, brk, 0);
    TTestDesign::Connect(brk, 0, out, 0);
    d.Compile();
    d.Run(2);
    const auto left = TTestDesign::Channel(out, 0);
    // In the second block the ramp writes BlockSize + i + 1. Seeing that value unshifted shows
    // that both processors pass their input on with no delay.
    for (int i = 0; i < d.BlockSize(); ++i) ASSERT_EQ(left[size_t(i)], float(d.BlockSize() + i + 1)) << id;
  }
}

}  // namespace
}  // namespace kestrel
