// Recovery from NaN, infinity and denormals, family by family: one block of
// bad input into a compiled design, then finite input again. The output
// must be finite again from the very next engine block, and denormals must
// not linger in the state once the input is silent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/numeric.h"
#include "processors/delays/delay_elements.h"
#include "tests/support/test_design.h"

namespace kestrel {
namespace {

using test::TTestDesign;

// Builds Input -> processor(s) -> output, answering false when a class is missing.
using TBuild = std::function<bool(TTestDesign&, TSPBAse* In, TSPBAse* Out)>;

// The processor of TypeId between input and output, the signal on Port.
TBuild Through(int TypeId, int Port = 0) {
  return [=](TTestDesign& D, TSPBAse* In, TSPBAse* Out) {
    TSPBAse* p = D.Add(TypeId);
    if (!p) return false;
    return TTestDesign::Connect(In, 0, p, Port) && TTestDesign::Connect(p, 0, Out, 0);
  };
}

// A one-sample loop: y = x + y[n-1]; a NaN that gets in circulates for good
// unless the loop recovers.
bool OneSampleLoop(TTestDesign& D, TSPBAse* In, TSPBAse* Out) {
  TSPBAse* add = D.Add(127);
  TSPBAse* delay = D.Add(170);
  if (!add || !delay) return false;
  return TTestDesign::Connect(In, 0, add, 0) && TTestDesign::Connect(add, 0, delay, 0) &&
         TTestDesign::Connect(delay, 0, add, 1) && TTestDesign::Connect(add, 0, Out, 0);
}

struct TFamily {
  const char* Name;
  TBuild Build;
};

const TFamily kFamilies[] = {
    {"LPFilter1", Through(109)},
    {"HPFilter1", Through(110)},
    {"BPFilter1", Through(111)},
    {"MultiFilter", Through(13)},
    {"Butterworth1LP", Through(142)},
    {"Butterworth2LP", Through(144)},
    {"Butterworth2BR", Through(147)},
    {"IntegerDelay", Through(95)},
    {"FractionalDelay", Through(96)},
    {"Comb", Through(10)},
    {"AllPass", Through(11)},
    {"CombFrac", Through(72)},
    {"AllPass2", Through(158)},
    {"LoopDelay", Through(171)},
    {"FractionalLoopDelay", Through(172)},
    {"ADSRGate", Through(65, 0)},
    {"SampleAndHold", Through(148)},
    {"ThreeBandEQ", Through(150)},
    {"Smoother", Through(77)},
    {"Slide", Through(78)},
    {"SetDelayOne", Through(91)},
    {"OneSampleLoop", OneSampleLoop},
};

struct TBadInput {
  const char* Name;
  float Value;
  // Blocks of finite input after which the output must be finite: a huge
  // finite value may overflow only in the next block, inside the state,
  // and is then cleared like any other infinity.
  int Settle;
};

const float kDenormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
const TBadInput kBadInputs[] = {
    {"NaN", std::numeric_limits<float>::quiet_NaN(), 0},
    {"PlusInf", std::numeric_limits<float>::infinity(), 0},
    {"MinusInf", -std::numeric_limits<float>::infinity(), 0},
    {"Huge", 3.0e38f, 1},
};

bool Finite(const std::vector<float>& V) {
  for (float x : V)
    if (!std::isfinite(x)) return false;
  return true;
}

bool Denormal(float X) { return X != 0.0f && std::fabs(X) < std::numeric_limits<float>::min(); }

class TRig {
 public:
  explicit TRig(const TFamily& F) {
    In = D.AddInput();
    Out = D.AddOutput();
    Built = In && Out && F.Build(D, In, Out);
    if (Built) D.Compile();
  }
  // One engine block of input from Sample(k); answers the left output.
  std::vector<float> Block(const std::function<float(int)>& Sample) {
    for (int k = 0; k < D.BlockSize(); ++k) In->LeftIn()[k] = In->RightIn()[k] = Sample(k);
    D.Run();
    return TTestDesign::Channel(Out, 0);
  }
  std::vector<float> Sine() {
    return Block([this](int k) { return 0.5f * std::sin(0.07f * float(Pos++ + k)); });
  }
  std::vector<float> Constant(float V) {
    return Block([V](int) { return V; });
  }

  TTestDesign D;
  TInputChannelSum* In = nullptr;
  TOutPutChannelSum* Out = nullptr;
  bool Built = false;
  int Pos = 0;
};

TEST(Recovery, FiniteInputGivesFiniteOutputTheNextBlock) {
  for (const TFamily& f : kFamilies)
    for (const TBadInput& bad : kBadInputs) {
      SCOPED_TRACE(std::string(f.Name) + " after " + bad.Name);
      TRig rig(f);
      ASSERT_TRUE(rig.Built) << "the design could not be built";
      for (int b = 0; b < 20; ++b) ASSERT_TRUE(Finite(rig.Sine())) << "before the bad block";
      rig.Constant(bad.Value);
      for (int b = 0; b < bad.Settle; ++b) rig.Sine();
      EXPECT_TRUE(Finite(rig.Sine())) << "the first block that must be finite";
      for (int b = 0; b < 200; ++b) ASSERT_TRUE(Finite(rig.Sine())) << "block " << b << " after that";
    }
}

TEST(Recovery, OneBadSampleInsideABlock) {
  for (const TFamily& f : kFamilies) {
    SCOPED_TRACE(f.Name);
    TRig rig(f);
    ASSERT_TRUE(rig.Built);
    for (int b = 0; b < 5; ++b) rig.Sine();
    rig.Block([](int k) { return k == 3 ? std::numeric_limits<float>::quiet_NaN() : 0.25f; });
    EXPECT_TRUE(Finite(rig.Sine()));
  }
}

TEST(Recovery, DenormalsDoNotLingerInSilence) {
  for (const TFamily& f : kFamilies) {
    SCOPED_TRACE(f.Name);
    TRig rig(f);
    ASSERT_TRUE(rig.Built);
    for (int b = 0; b < 5; ++b) rig.Constant(kDenormal);
    // Two seconds of silence: every delay line here has emptied by then.
    std::vector<float> last;
    for (int b = 0; b < 2000; ++b) last = rig.Constant(0.0f);
    ASSERT_TRUE(Finite(last));
    for (float x : last) EXPECT_FALSE(Denormal(x)) << x;
  }
}

// Resume looks at every element, also those that did not run: a NaN deep
// in a delay line, not yet at its output, and a filter of a silent voice.
TEST(Recovery, ResumeClearsEveryElementHoldingNaN) {
  TTestDesign d;
  TSPBAse* in = d.AddInput();
  auto* delay = dynamic_cast<TSignalProcessor*>(d.Add(95));
  auto* filter = dynamic_cast<TSignalProcessor*>(d.Add(109));
  TSPBAse* out = d.AddOutput();
  ASSERT_TRUE(delay && filter);
  TTestDesign::Connect(in, 0, delay, 0);
  TTestDesign::Connect(delay, 0, filter, 0);
  TTestDesign::Connect(filter, 0, out, 0);
  d.Compile();
  d.Run(3);
  auto* line = dynamic_cast<TDSPDelay*>(delay->Element(0));
  TDSPControl* f = filter->Element(0);
  ASSERT_TRUE(line && f && line->Buffer && line->BufferSize > 10);
  line->Buffer[size_t(line->BufferSize / 2)] = std::numeric_limits<float>::quiet_NaN();
  f->Output = std::numeric_limits<float>::infinity();
  f->OutBuffer[f->Timing->BlockLast] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(line->StateFinite());
  EXPECT_FALSE(f->StateFinite());
  d.Master.RecoverNonFinite();
  EXPECT_TRUE(line->StateFinite());
  EXPECT_TRUE(f->StateFinite());
}

}  // namespace
}  // namespace kestrel
