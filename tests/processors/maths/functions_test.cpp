// One- and two-operand members through the block, one-sample and control
// paths, plus the value-mode domain guards and the stateful members.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "processors/maths/one_operand.h"
#include "processors/maths/two_operand.h"
#include "tests/processors/maths/path_harness.h"

namespace kestrel {
namespace {

using test::TCase;

// kNaN serves as the expected value of cases outside a function's real domain, such as sqrt(-1) or
// arcsin(2).
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Tol is handed to CheckAllPaths as the allowed error; rows with polynomial or logarithm results
// widen or restate it.
struct TFunctionRow {
  const char* What;
  int TypeId;
  std::vector<TCase> Cases;
  float Tol = 1e-6f;
};

// One turns (input, expected) pairs into one-operand cases. Two below does the same with (a, b,
// expected) triples.
std::vector<TCase> One(std::initializer_list<std::pair<float, float>> L) {
  std::vector<TCase> v;
  for (auto [a, y] : L) v.push_back({{a}, y});
  return v;
}

// Polynomial sines of the reference formulas, in double.
double Poly6(double a) {
  const double b = std::fabs(a);
  return 85.1666 * a * (0.5 - b) * (b * b + 0.751057 * b + 0.183172) * (b * b - 1.75106 * b + 0.808701);
}
double Poly4(double a) {
  const double b = std::fabs(a);
  return 68.5949 * a * (b + 0.232963) * (b - 0.5) * (b - 0.732963);
}
double Poly8(double a) {
  const double b = std::fabs(a);
  return 60.2522 * a * (b - 0.5) * (b - 0.924933) * (b + 0.424933) * (b * b + 1.05802 * b + 0.436501) *
         (b * b - 2.05802 * b + 1.21551);
}

TEST(OneOperandFunctions, MatchTheirFormulasOnEveryPath) {
  const double pi = 3.14159265358979323846;
  const std::vector<TFunctionRow> rows = {
      {"sqrt", 39, One({{4, 2}, {2, float(std::sqrt(2.0))}, {0, 0}, {-1, kNaN}})},
      {"sin", 33, One({{0, 0}, {float(pi / 2), 1}, {0.5f, float(std::sin(0.5))}, {1e20f, 0}})},
      {"cos", 34, One({{0, 1}, {float(pi), -1}, {-1e19f, 0}})},
      {"tan", 36, One({{0, 0}, {float(pi / 4), 1}})},
      {"cotan", 37, One({{0, 0}, {float(pi / 4), 1}, {1, float(1 / std::tan(1.0))}})},
      {"arctan", 35, One({{1, float(pi / 4)}, {-1, float(-pi / 4)}, {0, 0}})},
      {"arcsin", 44, One({{1, float(pi / 2)}, {0.5f, float(pi / 6)}, {2, kNaN}})},
      {"arccos", 45, One({{1, 0}, {0, float(pi / 2)}, {-1, float(pi)}})},
      {"round", 43, One({{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {1.4f, 1}})},
      {"floor", 41, One({{1.2f, 1}, {-1.2f, -1}, {3, 3}, {-5, -5}, {2.5f, 2}, {1e10f, 1e10f}})},
      {"ceil", 42, One({{1.2f, 2}, {-1.2f, -2}, {3, 3}, {-5, -5}, {0, 0}})},
      {"frac", 132, One({{-1.25f, -0.25f}, {2.75f, 0.75f}, {3, 0}, {-7, 0}})},
      {"wrap", 114, One({{0.5f, 0.5f}, {1.5f, -0.5f}, {0.75f, -0.25f}, {-0.2f, -0.2f}})},
      {"parabolic sine", 116, One({{0.25f, 1}, {-0.25f, -1}, {0.5f, 0}, {0.1f, 0.1f * (8 - 1.6f)}})},
      {"4th-order sine", 117, One({{0.25f, float(Poly4(0.25))}, {-0.1f, float(Poly4(-0.1))}}), 1e-5f},
      {"6th-order sine", 118, One({{0.25f, 1}, {-0.25f, -1}, {0, 0}, {0.5f, 0}, {-0.5f, 0}, {0.1f, float(Poly6(0.1))}}), 1e-4f},
      {"8th-order sine", 119, One({{0.3f, float(Poly8(0.3))}, {0.25f, float(Poly8(0.25))}}), 1e-5f},
      {"invert", 97, One({{2, -2}, {-0.5f, 0.5f}})},
      {"sign", 49, One({{0, 1}, {-0.001f, -1}, {5, 1}})},
      {"square", 40, One({{3, 9}, {-0.5f, 0.25f}})},
      {"abs", 46, One({{-2, 2}, {2, 2}})},
      {"log2", 47, One({{8, 3}, {0, 0}, {-1, 0}})},
      {"log10", 48, One({{1000, 3}, {0, 0}, {-5, 0}}), 1e-6f},
      {"ln", 130, One({{float(std::exp(2.0)), 2}, {0, 0}, {-1, 0}})},
      {"exp", 129, One({{-1, 0.36787945f}, {0, 1}, {1, float(std::exp(1.0))}})},
      {"cycle to rad", 133, One({{1, 6.2831855f}, {-0.5f, -3.1415927f}})},
      {"rad to cycle", 136, One({{6.2831855f, 1}})},
      {"deg to rad", 134, One({{180, float(pi)}})},
      {"rad to deg", 137, One({{float(pi), 180}})},
      {"grad to rad", 135, One({{200, float(pi)}})},
      {"rad to grad", 138, One({{float(pi), 200}})},
      {"undenormalize", 139, One({{1e-40f, 0}, {-1e-42f, 0}, {1e-30f, 1e-30f}, {-3, -3}})},
  };
  // Each row runs with operand count 1, and SCOPED_TRACE names the function in any failure.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.What);
    test::CheckAllPaths(r.TypeId, 1, r.Cases, r.Tol);
  }
}

std::vector<TCase> Two(std::initializer_list<std::tuple<float, float, float>> L) {
  std::vector<TCase> v;
  for (auto [a, b, y] : L) v.push_back({{a, b}, y});
  return v;
}

// Division by 0 or -0 gives 0. min(0, -0) gives -0 and max(-0, 0) gives 0, which is the second
// operand each time. Power gives 0^0 = 1 and NaN for a negative base with a fractional exponent. A
// log base of 0 or below gives 0.
TEST(TwoOperandFunctions, MatchTheirFormulasOnEveryPath) {
  const std::vector<TFunctionRow> rows = {
      {"multiply", 27, Two({{3, 4, 12}, {-2, 0.5f, -1}})},
      {"add", 127, Two({{3, 4, 7}, {-2, 0.5f, -1.5f}})},
      {"subtract", 32, Two({{3, 4, -1}, {0.5f, -2, 2.5f}})},
      {"subtract2", 169, Two({{3, 4, -1}})},
      {"divide", 31, Two({{1, 4, 0.25f}, {1, 0, 0}, {1, -0.0f, 0}, {-3, 2, -1.5f}})},
      {"min", 112, Two({{1, 2, 1}, {2, 1, 1}, {0.0f, -0.0f, -0.0f}})},
      {"max", 113, Two({{1, 2, 2}, {2, 1, 2}, {-0.0f, 0.0f, 0.0f}})},
      {"power", 38, Two({{0, 0, 1}, {0, 2, 0}, {4, 0.5f, 2}, {2, 3, 8}, {-2, 0.5f, kNaN}}), 1e-6f},
      {"log base n", 131, Two({{8, 2, 3}, {100, 10, 2}, {8, 0, 0}, {8, -2, 0}}), 1e-6f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.What);
    test::CheckAllPaths(r.TypeId, 2, r.Cases, r.Tol);
  }
}

TEST(TwoOperandFunctions, MinAndMaxWithEqualOperandsAnswerTheSecond) {
  // Signed zeros compare equal, so the sign shows which operand came back.
  TDSPMin mn;
  TDSPMax mx;
  // On equal operands each member returns its second argument, so min(0, -0) carries the sign bit
  // and max(-0, 0) does not.
  EXPECT_TRUE(std::signbit(mn.Eval(0.0f, -0.0f)));
  EXPECT_FALSE(std::signbit(mx.Eval(-0.0f, 0.0f)));
}

// An out-of-domain operand outputs 0, and the next valid operand computes normally again: ln(e)
// gives 1, and 1/4 gives 0.25 after the division by -0.
TEST(DomainGuards, ValueModeHoldsZeroUntilTheOperandIsValidAgain) {
  TDSPLn ln;
  ln.SetOperandA(-1.0f);
  ln.Process();
  EXPECT_EQ(ln.Output, 0.0f);
  ln.SetOperandA(std::exp(1.0f));
  ln.Process();
  EXPECT_NEAR(ln.Output, 1.0f, 1e-6f);

  TDSPDivide div;
  div.SetOperandA(1.0f);
  div.SetOperandB(-0.0f);
  div.Process();
  EXPECT_EQ(div.Output, 0.0f);
  div.SetOperandB(4.0f);
  div.Process();
  EXPECT_EQ(div.Output, 0.25f);

  TDSPCotan cot;
  cot.SetOperandA(0.0f);
  cot.Process();
  EXPECT_EQ(cot.Output, 0.0f);

  TDSPLogN logn;
  logn.SetOperandA(8.0f);
  logn.SetOperandB(0.0f);
  logn.Process();
  EXPECT_EQ(logn.Output, 0.0f);

  // Exp has no domain: value mode computes for negative operands too.
  TDSPExp e;
  e.SetOperandA(-1.0f);
  e.Process();
  EXPECT_FLOAT_EQ(e.Output, 0.36787945f);
}

TEST(SampleAndHold, TakesTheSignalOnRisingTriggersOnly) {
  // trigger 1, 1, 0, 1 with signal 5, 6, 7, 8 gives 5, 5, 5, 8; across
  // blocks the value is held.
  const std::vector<TCase> cases = {{{1, 5}, 5}, {{1, 6}, 5}, {{0, 7}, 5}, {{1, 8}, 8}, {{-1, 9}, 8}, {{0.5f, 10}, 10}};
  // A trigger samples the signal only when it goes from 0 or below to above 0. So -1 followed by
  // 0.5 takes 10, while 1 followed by 1 keeps 5.
  test::TTestDesign d(44100, &test::LibraryFactory());
  auto* sh = d.Add(148);
  auto* trig = d.Add<test::TSignal>(test::kSignalId);
  auto* sig = d.Add<test::TSignal>(test::kSignalId);
  for (const auto& c : cases) trig->Values.push_back(c.In[0]), sig->Values.push_back(c.In[1]);
  // Past the cases trigger and signal are 0: the output holds.
  test::TTestDesign::Connect(trig, 0, sh, 0);
  test::TTestDesign::Connect(sig, 0, sh, 1);
  auto* out = d.AddOutput();
  test::TTestDesign::Connect(sh, 0, out, 0);
  d.Compile();
  d.Run();
  auto left = test::TTestDesign::Channel(out, 0);
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(left[i], cases[i].Expected) << i;
  EXPECT_EQ(left.back(), 10.0f);  // trigger 0 after the cases: armed, output held
  // As the test expects, the sources start their values again each block. The trigger goes from 0
  // at the end of block one to 1 at sample 0, so 5 replaces the held 10.
  d.Run();
  left = test::TTestDesign::Channel(out, 0);
  EXPECT_EQ(left[0], 5.0f) << "second block: rising trigger at its first sample";

  // Value mode: the same rule evaluation by evaluation.
  TDSPSampleAndHold e;
  const float trig2[] = {1, 1, 0, 1}, sig2[] = {5, 6, 7, 8}, want[] = {5, 5, 5, 8};
  // A new element counts as armed: the first trigger of 1 takes 5 at once.
  for (int i = 0; i < 4; ++i) {
    e.OperandA = trig2[i];
    e.OperandB = sig2[i];
    e.Process();
    EXPECT_EQ(e.Output, want[i]) << i;
  }
}

TEST(PhaseMembers, PhaseRisesByFrequencyOverRateAndWraps) {
  // 441 Hz at 44100 Hz: 0.01 cycle per step, wrapping near 0.5.
  test::TTestDesign d(44100, &test::LibraryFactory());
  auto* ph = d.Add<TSPPhase>(115);
  auto* f = d.Add<test::TSignal>(test::kSignalId);
  // 44 values are given, one per sample of a block, and repeat each block, so every step sees 441
  // Hz.
  f->Values.assign(44, 441.0f);
  test::TTestDesign::Connect(f, 0, ph, 0);
  auto* out = d.AddOutput();
  test::TTestDesign::Connect(ph, 0, out, 0);
  d.Compile();
  float phase = 0.0f;
  bool wrapped = false;
  for (int b = 0; b < 2; ++b) {
    d.Run();
    for (float y : test::TTestDesign::Channel(out, 0)) {
      const float prev = phase;
      const float t = 441.0f * (1.0f / 44100.0f) + phase;
      // nearbyint keeps the phase within -0.5..0.5. When the running sum passes 0.5, near step 50,
      // it drops by one, to about -0.49.
      phase = t - std::nearbyint(t);
      EXPECT_NEAR(y, phase, 1e-6f);
      EXPECT_GE(y, -0.5f);
      EXPECT_LE(y, 0.5f);
      if (y < prev) {
        wrapped = true;
        EXPECT_GT(prev, 0.48f);
        EXPECT_LT(y, -0.48f);
      } else {
        EXPECT_NEAR(y - prev, 0.01f, 1e-6f);
      }
    }
  }
  EXPECT_TRUE(wrapped);
}

TEST(PhaseMembers, OperatorsFollowTheirPhaseAndModulation) {
  TDSPTimingInfo t;
  // A rate of 1000 makes operand A a step of A/1000 per evaluation: 0.037 for 37.
  ComputeTiming(t, 1000, 1);
  struct TRow {
    const char* What;
    int Kind;  // 0 parabolic operator, 1 sixth-order operator, 2 sine operator
  };
  for (const TRow& r : {TRow{"FMOp", 0}, TRow{"FMOp6thOrder", 1}, TRow{"FMSineOp", 2}}) {
    SCOPED_TRACE(r.What);
    std::unique_ptr<TDSPMathControlTwoOperands> e;
    if (r.Kind == 0) e = std::make_unique<TDSPFMOp>();
    else if (r.Kind == 1) e = std::make_unique<TDSPFMOp6thOrder>();
    else e = std::make_unique<TDSPFMSineOp>();
    e->Timing = &t;
    double phase = 0.0;
    for (int step = 0; step < 40; ++step) {
      const float a = 37.0f, b = 0.3f;
      e->OperandA = a;
      e->OperandB = b;
      e->Process();
      double want;
      // The sine operator outputs sin(phase + B) from the phase before stepping. Its phase rises
      // by A/1000 and drops by 6.2831855 once it passes that value.
      if (r.Kind == 2) {
        want = std::sin(phase + b);
        phase += a / 1000.0;
        if (phase > 6.2831855) phase -= 6.2831855;
      } else {
        phase += a / 1000.0;
        phase -= std::nearbyint(phase);
        // B is in radians, so 0.3/(2*pi) ≈ 0.0477 cycle is added to the wrapped phase and wrapped
        // again before shaping.
        double u = b / (2 * 3.14159265358979) + phase;
        u -= std::nearbyint(u);
        want = r.Kind == 0 ? u * (8 - 16 * std::fabs(u)) : Poly6(u);
      }
      ASSERT_NEAR(e->Output, want, 2e-4) << step;
    }
    // A control change restarts the phase.
    e->Recalculate();
    EXPECT_EQ(e->Phase, 0.0f);
  }
}

TEST(PhaseMembers, ControlChangeRestartsThePhase) {
  test::TTestDesign d(44100, &test::LibraryFactory());
  auto* ph = d.Add<TSPPhase>(115);
  auto* c = d.Add<TSPConstant>(28);
  c->ConstantValue = 441.0f;
  test::TTestDesign::Connect(c, 0, ph, 0);
  auto* out = d.AddOutput();
  test::TTestDesign::Connect(ph, 0, out, 0);
  d.Compile();
  // Every change: phase back to 0, then one step of 0.01 cycle, held over
  // the block.
  for (int i = 0; i < 3; ++i) {
    // NonCriticalUpdate stands for a control change. The phase restarts at 0 and takes one step of
    // 441/44100 = 0.01, and that value holds for the whole block.
    c->NonCriticalUpdate();
    d.Run();
    for (float y : test::TTestDesign::Channel(out, 0)) ASSERT_NEAR(y, 0.01f, 1e-6f);
  }
}

bool IsDenormal(float V) {
  uint32_t bits;
  std::memcpy(&bits, &V, 4);
  // A denormal has an all-zero exponent field and a nonzero mantissa, so +0 and -0 do not count,
  // while 1e-40 and -0.5e-38 (below the smallest normal float) do.
  return (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0;
}

TEST(DenormalCures, LeaveNoDenormalsBehind) {
  std::vector<float> inputs = {1e-40f, -1e-40f, std::numeric_limits<float>::denorm_min(), -1e-38f * 0.5f, 0.0f,
                               -0.0f,  1e-25f,  -1e-25f, 1.0f};
  for (int id : {139, 140}) {
    test::TTestDesign d(44100, &test::LibraryFactory());
    auto* p = d.Add(id);
    auto* s = d.Add<test::TSignal>(test::kSignalId);
    s->Values = inputs;
    test::TTestDesign::Connect(s, 0, p, 0);
    auto* out = d.AddOutput();
    test::TTestDesign::Connect(p, 0, out, 0);
    d.Compile();
    for (int b = 0; b < 3; ++b) {
      d.Run();
      // The check reads the processor's own output block, so the output channel's summing cannot
      // hide a denormal.
      const float* block = test::OutputBlock(p);
      for (int i = 0; i < d.BlockSize(); ++i) ASSERT_FALSE(IsDenormal(block[i])) << id << " sample " << i;
    }
  }
  // The offset cure alternates A + 1e-25 and A - 1e-25.
  TDSPUnDenormalize2 u;
  // In float, 1 + 1e-25 rounds to 1. The alternation starts with +1e-25, so the next two zero
  // inputs give -1e-25 and then +1e-25.
  EXPECT_EQ(u.Eval(1.0f), 1.0f + 1e-25f);
  EXPECT_EQ(u.Eval(0.0f), -1e-25f);
  EXPECT_EQ(u.Eval(0.0f), 1e-25f);
}

TEST(Multiply2, DisconnectedInputsCountAsOne) {
  test::TTestDesign d(44100, &test::LibraryFactory());
  auto* m = d.Add(27);
  auto* c = d.Add<TSPConstant>(28);
  c->ConstantValue = 3.0f;
  auto* out = d.AddOutput();
  test::TTestDesign::Connect(m, 0, out, 0);
  d.Compile();
  d.Run();
  // With both inputs unconnected, each counts as 1, so the product is 1. After input 1 is wired to
  // the constant 3 and the design recompiled, the product is 3*1 = 3.
  EXPECT_EQ(test::TTestDesign::Channel(out, 0)[5], 1.0f);
  test::TTestDesign::Connect(c, 0, m, 1);
  d.Compile();
  d.Run();
  EXPECT_EQ(test::TTestDesign::Channel(out, 0)[5], 3.0f);
}

TEST(ProcessorTexts, FollowTheProcessorTable) {
  struct TRow {
    int TypeId;
    const char *Name, *Caption;
  };
  const TRow rows[] = {{27, "Mul2", "Mul2"},       {38, "Power", "X^Y"},         {120, "FMOperator", ""},
                       {34, "Cosin", "Cos(X)"},    {140, "", "Undenormal2(X)"}, {28, "Constant", "1"},
                       {30, "MultiAdd", "+"},      {128, "MultiMultiply", "*"}, {169, "Sub2", "Sub2"},
                       {134, "DegToRad", "DegToRad"}};
  // Names and captions come from the global factory. Some are empty, such as the caption of type
  // 120 and the name of type 140.
  for (const auto& r : rows) {
    auto p = TProcessorFactory::Global().Create(r.TypeId);
    ASSERT_NE(p, nullptr) << r.TypeId;
    EXPECT_EQ(p->Name, r.Name) << r.TypeId;
    EXPECT_EQ(p->Caption, r.Caption) << r.TypeId;
  }
  auto power = TProcessorFactory::Global().Create(38);
  EXPECT_EQ(power->Input(0)->Caption, "B");
  EXPECT_EQ(power->Input(1)->Hint, "Exponent");
  EXPECT_EQ(power->Output(0)->Caption, "O");
  auto sine = TProcessorFactory::Global().Create(33);
  ASSERT_EQ(sine->InputCount, 1);
  EXPECT_EQ(sine->Input(0)->Caption, "X");
  // The sine's single input has a caption, X, but an empty name.
  EXPECT_TRUE(sine->Input(0)->Name.empty());
}

}  // namespace
}  // namespace kestrel
