// Run-list fusion of arithmetic elements: which runs fuse, and that a fused
// run writes what the separate elements would.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/numeric.h"
#include "processors/maths/math_control.h"
#include "processors/maths/multi_op.h"
#include "tests/processors/maths/path_harness.h"

namespace kestrel {
namespace {

using test::TTestDesign;

enum : int { M = 27, A = 127, S = 32, R = 43, Abs = 46 };

float Step(int Kind, float X, float Y) {
  switch (Kind) {
    case M: return X * Y;
    case A: return X + Y;
    case S: return X - Y;
    case R: return float(RoundInt(X));
    default: return std::fabs(X);
  }
}

bool Binary(int Kind) { return Kind == M || Kind == A || Kind == S; }

std::vector<float> Ramp(int N, float Start, float Step) {
  std::vector<float> v;
  for (int i = 0; i < N; ++i) v.push_back(Start + Step * float(i));
  return v;
}

struct TChainDesign {
  TTestDesign D{44100, &test::LibraryFactory()};
  test::TSignal* X = nullptr;
  test::TSignal* Y = nullptr;
  std::vector<TSPBAse*> Stages;
  TOutPutChannelSum* Out = nullptr;

  // Stage k reads stage k-1 (X for the first) at input 0 and Y at input 1.
  explicit TChainDesign(const std::vector<int>& Kinds) {
    X = D.Add<test::TSignal>(test::kSignalId);
    Y = D.Add<test::TSignal>(test::kSignalId);
    X->Values = Ramp(44, -2.3f, 0.11f);
    Y->Values = Ramp(44, 0.7f, -0.05f);
    TSPBAse* prev = X;
    for (int k : Kinds) {
      TSPBAse* s = D.Add(k);
      TTestDesign::Connect(prev, 0, s, 0);
      if (Binary(k)) TTestDesign::Connect(Y, 0, s, 1);
      Stages.push_back(s);
      prev = s;
    }
    Out = D.AddOutput();
    TTestDesign::Connect(prev, 0, Out, 0);
    D.Compile();
  }
  std::vector<float> Expected(const std::vector<int>& Kinds) const {
    std::vector<float> out;
    for (size_t i = 0; i < 44; ++i) {
      float v = X->Values[i];
      for (int k : Kinds) v = Step(k, v, Y->Values[i]);
      out.push_back(v);
    }
    return out;
  }
  size_t Entries() const { return Out->OwnRunList.size(); }
};

TEST(ChainFusion, BlockRunsFuseAndComputeTheSameValues) {
  struct TRow {
    std::vector<int> Kinds;
    size_t Entries;  // run-list entries after fusion: X, Y, stages, output
  };
  const std::vector<TRow> rows = {
      {{M, M, A, M, A, M, A, M}, 4}, {{M, A, M, A, M, A, M, A}, 4}, {{M, Abs, A, M, Abs}, 4},
      {{A, M, A, M, A, M}, 4},       {{A, M}, 4},                   {{A, A}, 4},
      {{A, S}, 4},                   {{M, A}, 5},                   {{S, M}, 5},
      // Too short for the eight-stage patterns: each add fuses with the
      // multiply after it instead.
      {{M, M, A, M, A, M, A}, 8},
  };
  for (const auto& r : rows) {
    TChainDesign c(r.Kinds);
    SCOPED_TRACE(testing::PrintToString(r.Kinds));
    // X, Y, the stages (fused ones as one entry), the output.
    EXPECT_EQ(c.Entries(), r.Entries);
    c.D.Run();
    const auto want = c.Expected(r.Kinds);
    const auto got = TTestDesign::Channel(c.Out, 0);
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << i;
    // Intermediate stages keep their own buffers up to date as well.
    const float* first = test::OutputBlock(c.Stages[0]);
    EXPECT_EQ(first[7], Step(r.Kinds[0], c.X->Values[7], c.Y->Values[7]));
  }
}

struct TConstantPair {
  TTestDesign D{44100, &test::LibraryFactory()};
  test::TSignal* X;
  TSPConstant *K0, *K1;
  TSPBAse *S0, *S1;
  TOutPutChannelSum* Out;
  // Stage 0 = Kind0(x, k0); stage 1 = Kind1 with stage 0 at input
  // Stage0Port and k1 at the other.
  TConstantPair(int Kind0, int Kind1, int Stage0Port, bool ExtraUse = false) {
    X = D.Add<test::TSignal>(test::kSignalId);
    X->Values = Ramp(44, -1.7f, 0.13f);
    K0 = D.Add<TSPConstant>(28);
    K1 = D.Add<TSPConstant>(28);
    K0->ConstantValue = 1.3f;
    K1->ConstantValue = -0.45f;
    S0 = D.Add(Kind0);
    S1 = D.Add(Kind1);
    TTestDesign::Connect(X, 0, S0, 0);
    TTestDesign::Connect(K0, 0, S0, 1);
    TTestDesign::Connect(S0, 0, S1, Stage0Port);
    TTestDesign::Connect(K1, 0, S1, 1 - Stage0Port);
    Out = D.AddOutput();
    TTestDesign::Connect(S1, 0, Out, 0);
    if (ExtraUse) TTestDesign::Connect(S0, 0, Out, 1);
    D.Compile();
  }
};

TEST(ChainFusion, ControlRateConstantsFoldIntoOnePass) {
  struct TRow {
    int Kind0, Kind1, Port;
    bool ExtraUse;
  };
  const TRow rows[] = {
      {M, A, 0, false}, {M, M, 0, false}, {M, S, 0, false}, {M, S, 1, false}, {A, A, 0, false},
      {A, M, 1, false}, {A, S, 1, false}, {M, A, 0, true},  {A, S, 0, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.Kind0 << " " << r.Kind1 << " port " << r.Port << (r.ExtraUse ? " shared" : ""));
    TConstantPair c(r.Kind0, r.Kind1, r.Port, r.ExtraUse);
    ASSERT_TRUE(c.S0->InRunList);
    ASSERT_EQ(c.Out->OwnRunList.size(), 3u) << "x, the fused pair, the output";
    c.D.Run();
    const float k0 = c.K0->ConstantValue, k1 = c.K1->ConstantValue;
    const auto got = TTestDesign::Channel(c.Out, 0);
    for (size_t i = 0; i < 44; ++i) {
      const float s0 = Step(r.Kind0, c.X->Values[i], k0);
      // Stage 1's operand order: a constant minuend gives k1 - x*k0.
      const float want = r.Port == 0 ? Step(r.Kind1, s0, k1) : Step(r.Kind1, k1, s0);
      ASSERT_EQ(got[i], want) << i;
    }
    if (r.ExtraUse) {
      // Shared intermediate: written like the separate element would.
      const auto right = TTestDesign::Channel(c.Out, 1);
      EXPECT_EQ(right[9], Step(r.Kind0, c.X->Values[9], k0));
    }
    // A new constant reaches the fused pass at the next block.
    c.K1->ConstantValue = 2.0f;
    c.K1->NonCriticalUpdate();
    c.D.Run();
    const float s0 = Step(r.Kind0, c.X->Values[3], k0);
    EXPECT_EQ(TTestDesign::Channel(c.Out, 0)[3], r.Port == 0 ? Step(r.Kind1, s0, 2.0f) : Step(r.Kind1, 2.0f, s0));
  }
}

TEST(ChainFusion, SampleRunsFuseAndComputeTheSameValues) {
  // A run of sample entries, as inside a one-sample loop: fused by the same
  // pass, then called once per index.
  struct TRow {
    std::vector<int> Kinds;
    size_t Entries;  // after fusion
  };
  const std::vector<TRow> rows = {
      {{M, A, S, M, A, M, A}, 1}, {{M, M, A}, 1}, {{M, M, S}, 1}, {{M, A, M}, 1}, {{M, S}, 1},
      {{A, R, A}, 1},             {{A, R, S}, 1}, {{A, M}, 1},    {{A, R}, 1},    {{M, R}, 2},
      {{M, Abs, A, M, Abs}, 4},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.Kinds));
    TChainDesign c(r.Kinds);
    TRunList rl;
    for (TSPBAse* s : c.Stages) {
      TProcEntry p;
      ASSERT_TRUE(s->GetSampleProc(p, 0));
      rl.push_back({p, s, false});
    }
    c.Out->FuseRunList(rl, 0, false);
    EXPECT_EQ(rl.size(), r.Entries);
    c.D.Run();  // fills the sources' blocks
    float* last = test::OutputBlock(c.Stages.back());
    for (int i = 0; i < 44; ++i) last[i] = 0.0f;
    for (int i = 0; i < 44; ++i) {
      CurrentSampleIndex = int16_t(i);
      for (const auto& e : rl) e.Proc();
    }
    CurrentSampleIndex = 0;
    const auto want = c.Expected(r.Kinds);
    for (size_t i = 0; i < 44; ++i) ASSERT_EQ(last[i], want[i]) << i;
  }
}

TEST(ChainFusion, OtherElementsAndShortRunsAreDeclined) {
  TDSPMathControl plain;
  int count = 5;
  TProcEntry p;
  TRunEntry chain[5];
  plain.FuseChain(chain, count, true, 0, p);
  EXPECT_EQ(count, -1);
  // A multiply whose entry is neither of its own procedures is not fused.
  TChainDesign c({M, A});
  auto* m = dynamic_cast<TSignalProcessor*>(c.Stages[0]);
  TRunEntry foreign[2] = {{{}, c.Stages[0]}, {{}, c.Stages[1]}};
  count = 2;
  m->Element(0)->FuseChain(foreign, count, false, 0, p);
  EXPECT_EQ(count, -1);
  EXPECT_FALSE(p);
}

}  // namespace
}  // namespace kestrel
