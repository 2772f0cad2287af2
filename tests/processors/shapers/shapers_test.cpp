/*
 * Tests the shaper curves, the multi-shaper that picks one of them by shape type, and the
 * distortion element. Single shapers are built by type and driven one value at a time through
 * their Input, Process and Output members. The multi-shaper tests check how a type value is
 * rounded, clamped and mapped to a held shaper, and that switching types during a run does not
 * allocate. Design tests wire a ramp or constants into a processor, compile, run a block and read
 * the output channel. The last tests check the registered texts and ports and a save and load
 * round trip across several stream versions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "editor/value_format.h"
#include "processors/shapers/shaper_elements.h"
#include "processors/shapers/shaper_processors.h"
#include "tests/plugin/counting_allocator.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using namespace test;
using std::numbers::e;
using std::numbers::pi;

// Type ids passed to the factory and to the test design; the stream test checks each one comes
// back as the loaded processor's TypeId.
constexpr int kMultiShaperId = 86, kDistortionId = 88;

// The ramp source runs at audio rate: 1, 2, 3, ... per sample.
TProcessorFactory& ShaperFactory() {
  // Built once, on first use, and shared by every test; designs and lists below are given its
  // address.
  static TProcessorFactory f = FamilyFactory(RegisterShaperProcessors);
  return f;
}

// One shaper of a shape type with its amount, fed single values.
std::unique_ptr<TDSPShaper> Shaper(int Type, float Amount) {
  // The amount call also derives Depth, Scale and Slope, which the clamping test checks;
  // DefaultTiming supplies the timing the stateful curves run with.
  auto s = NewShaperOfType(Type);
  s->SetTiming(DefaultTiming());
  s->SetAmount(Amount);
  return s;
}

// One sample in, one out. The same shaper object keeps its state between calls, so curves that
// hold their last output or run a phase depend on earlier calls.
float Shape(TDSPShaper& S, float X) {
  S.Input = X;
  S.Process();
  return S.Output;
}

// Depth 0.5, Scale 200, Slope 0.00125 and Knee 0.375 for both amounts.
constexpr float kUp = 0.75f, kDown = 0.25f;

// Each row is a type, an amount, an input and the expected output worked out from the curve's
// constants. For example, type 1 at kDown with 0.25 sits below the knee: 0.25 × 200 × 0.00125 +
// 0.375 = 0.4375.
TEST(Shapers, CurvesBelowAtAndAboveTheirKneesForBothSigns) {
  struct {
    int Type;
    float Amount, X;
    double Expected;
  } cases[] = {
      {0, 0.3f, -0.7f, -0.7},
      // Pulse width: knee at the depth, root curve above one half, line below.
      {1, kUp, 0.25f, 0.25 * std::sqrt(0.25 * 200) * 0.01},
      {1, kUp, -0.25f, -0.25 * std::sqrt(0.25 * 200) * 0.01},
      {1, kUp, 0.5f, 0.5},
      {1, kUp, 0.6f, 0.6},
      {1, kDown, 0.25f, 0.25 * 200 * 0.00125 + 0.375},
      {1, kDown, -0.25f, -(0.25 * 200 * 0.00125 + 0.375)},
      {1, kDown, 0.0f, 0.0},
      {2, kUp, 0.1f, 0.1 * (2 * 0.1 * 200) * 0.01},
      {2, kUp, -0.1f, -0.1 * (2 * 0.1 * 200) * 0.01},
      {2, kDown, 0.1f, 2 * 0.1 * 200 * 0.00125 + 0.375},
      {2, kDown, -0.7f, -0.7},
      {10, kUp, 0.1f, 0.1 * 200 * (0.75 * 0.5 / 100) + 0.375},
      {10, kDown, -0.1f, -(0.1 * 200 * 4.3 * (0.6 * 0.5 / 76) + 0.4 * 0.5) * 0.2},
      {10, kDown, 0.5f, 0.5},
      {10, kUp, 0.0f, 0.0},
      // Square3 clips above the amount to three quarters of it; Square4
      // lifts what is below.
      {5, 0.5f, 0.7f, 0.375},
      {5, 0.5f, -0.7f, -0.375},
      {5, 0.5f, 0.5f, 0.5},
      {5, 0.5f, 0.3f, 0.3},
      {6, 0.5f, 0.3f, 0.375},
      {6, 0.5f, -0.3f, -0.375},
      {6, 0.5f, 0.0f, -0.375},
      {6, 0.5f, 0.7f, 0.7},
      // Quantize rounds to whole steps of the amount, ties to even.
      {7, 0.25f, 0.3f, 0.25},
      {7, 0.25f, 0.375f, 0.5},
      {7, 0.25f, 0.625f, 0.5},
      {7, 0.25f, -0.3f, -0.25},
      {8, 0.5f, 0.8f, 0.5},
      {8, 0.5f, -0.8f, -0.5},
      {8, 0.5f, 0.2f, 0.2},
      {9, 0.5f, 0.2f, 0.5},
      {9, 0.5f, -0.2f, -0.5},
      {9, 0.5f, 0.0f, -0.5},
      {9, 0.5f, 0.8f, 0.8},
      {14, kUp, 0.1f, (-0.1 + 0.1 * 200 * -30 * 0.002) * 0.1},
      {14, kUp, 0.7f, 0.7},
      {14, kDown, -0.7f, -(0.7 * 200 * -30 * 0.2 - 0.1) * 0.001},
      {14, kDown, 0.1f, 0.1},
      {15, 0.25f, 0.5f, 0.75},
      {15, 0.25f, -0.5f, -0.75},
      {15, 0.25f, 0.2f, 0.2},
      {15, 0.25f, 0.0f, 0.0},
      {17, 0.5f, 1.0f, e * 0.5 + 0.4},
      {17, 0.5f, -1.0f, 0.5 / e - 0.4},
      {18, 0.5f, float(e), 0.5},
      {18, 0.5f, -float(e), -0.5},
      {18, 0.5f, 0.5f, std::log(0.5) * 0.5},
      {19, 0.5f, float(e), 0.15 + e},
      {20, 0.5f, float(e), e - 0.25},
      {20, 0.5f, -float(e), 0.25 - e},
      {21, 0.5f, float(e), 0.25 + e + e * 0.0227273},
      {22, 0.5f, float(pi / 4), pi / 4 - 0.5},
      {23, 0.5f, float(pi / 4), pi / 4 - 0.05},
      {23, 0.5f, 0.001f, -3.0},
      {23, 0.5f, -0.001f, 3.0},
      {24, 0.5f, 1.0f, (0.5 - 1.05) * 1.5},
      {24, 0.5f, 2.0f, (0.25 - 1.05) * 1.5},
      {24, 0.5f, -1.0f, (2 - 1.05) * 1.5},
      {25, 0.5f, float(pi / 2), (pi / 2 - 0.5) * 1.5},
      {26, 0.25f, 0.5f, 0.25},
      {26, 0.25f, 0.25f, 0.125},
      {26, 0.25f, 0.1f, 0.15},
      {26, 0.25f, -0.5f, -0.25},
      {27, 0.3f, 1.0f, -(1 - std::exp(-0.5))},
      {27, 0.3f, -1.0f, 1 - std::exp(-0.5)},
      {27, 0.3f, 0.0f, 0.0},
      {28, 0.5f, 0.25f, 0.25},
      {28, 0.5f, -0.25f, -0.25},
      {30, 0.5f, 0.5f, 0.625},
      {30, 0.5f, -0.5f, -0.625},  // mirrored: the stored curve is undefined here
      {31, 0.5f, 0.5f,
       (1 + 0.003 / 0.9985) * 0.5 / (0.5 * (0.003 / 0.9985) + 1) * 16 + 0.25},
      {32, 0.5f, 0.5f, 0.75},
      {32, 0.5f, -0.5f, -0.75},
      {32, 0.5f, 2.0f, 1.2},
      {33, 0.5f, 0.5f, std::sin(pi / 4)},
      {33, 0.5f, -0.5f, -std::sin(pi / 4)},
      {33, 0.5f, 3.0f, 1.0},
      {34, 0.1f, 2.0f, 2.5},
      {34, 0.1f, -2.0f, -0.5},  // the square of the magnitude below zero
      {34, 0.1f, 0.01f, 3.0},   // the pole at zero is held to the range
      {34, 0.1f, -0.01f, -3.0},
  };
  for (const auto& c : cases) {
    // A fresh shaper per row, so held outputs and phases cannot leak from one case into the next.
    auto s = Shaper(c.Type, c.Amount);
    // The tolerance grows with the expected value and never drops below 1e-5: an expected 3.0
    // allows 3e-5, and an expected 0.25 allows 1e-5.
    EXPECT_NEAR(Shape(*s, c.X), c.Expected, 1e-5 * std::max(1.0, std::fabs(c.Expected)))
        << "type " << c.Type << " amount " << c.Amount << " x " << c.X;
  }
}

TEST(Shapers, ZeroInputHoldsTheLastOutputWhereTheCurveSaysSo) {
  // These types repeat their previous output exactly when the input is zero.
  for (int type : {2, 18, 19, 20, 21, 22, 23, 24, 25}) {
    auto s = Shaper(type, 0.7f);
    const float y = Shape(*s, 0.3f);
    EXPECT_EQ(Shape(*s, 0.0f), y) << type;
  }
  // These types return zero for a zero input, whatever came before.
  for (int type : {1, 10, 14, 15, 16, 34}) {
    auto s = Shaper(type, 0.7f);
    Shape(*s, 0.3f);
    EXPECT_EQ(Shape(*s, 0.0f), 0.0f) << type;
  }
  // The test shaper records and never writes.
  auto t = Shaper(50, 0.5f);
  // The output is preset so the check can show that Process leaves it untouched.
  t->Output = 7.0f;
  EXPECT_EQ(Shape(*t, -0.25f), 7.0f);
  // A sign of -1 and a magnitude of 0.25 are recorded from the input -0.25.
  EXPECT_EQ(t->Sign, -1);
  EXPECT_EQ(t->Magnitude, 0.25f);
}

// Values outside 0.001..0.999 are clamped, and NaN gives 0.5. Depth is twice the distance from one
// half, with a floor of 0.001, so 0.2 gives 0.6. Scale is 100 / Depth and Slope is Depth × 0.0025.
TEST(Shapers, AmountIsClampedAndDepthMeasuresTheDistanceFromOneHalf) {
  struct {
    float Value, Amount, Depth;
  } cases[] = {
      {0.0f, 0.001f, 0.998f}, {-4.0f, 0.001f, 0.998f}, {1.0f, 0.999f, 0.998f}, {7.0f, 0.999f, 0.998f},
      {0.5f, 0.5f, 0.001f},   {0.75f, 0.75f, 0.5f},    {0.2f, 0.2f, 0.6f},     {NAN, 0.5f, 0.001f},
  };
  for (const auto& c : cases) {
    // Only the fields derived from the amount are read here, so no timing is set.
    TDSPNullShaper s;
    s.SetAmount(c.Value);
    EXPECT_FLOAT_EQ(s.Amount, c.Amount) << c.Value;
    EXPECT_FLOAT_EQ(s.Depth, c.Depth) << c.Value;
    EXPECT_FLOAT_EQ(s.Scale, 100.0f / c.Depth) << c.Value;
    EXPECT_FLOAT_EQ(s.Slope, c.Depth * 0.0025f) << c.Value;
  }
  // At one half the depth is tiny, so the pulse width bends only values
  // below 0.001.
  auto p = Shaper(1, 0.5f);
  // Depth 0.001 gives Scale 100000, so 0.0005 maps to 0.0005 × √50 × 0.01, about 3.5e-5; the
  // tolerance is absolute.
  EXPECT_NEAR(Shape(*p, 0.0005f), 0.0005 * std::sqrt(0.0005 * 100000) * 0.01, 1e-9);
  // 0.002 lies above the depth and comes back bit for bit.
  EXPECT_EQ(Shape(*p, 0.002f), 0.002f);
}

TEST(Shapers, StatefulCurves) {
  // Square2: the flat tops wobble with a sine whose phase steps 0.03.
  auto sq2 = Shaper(4, 0.5f);
  const float in2[] = {0.9f, 0.1f, -0.9f};
  for (int n = 0; n < 3; ++n) {
    // The phase is 0.03 × n, so sample 0 has no wobble and sample 1 has w = |0.3 sin 0.03|, about
    // 0.009.
    const double w = std::fabs(0.3 * std::sin(0.03 * n));
    // Only the magnitude is compared with the amount, so -0.9 also yields the positive 1 − w.
    EXPECT_NEAR(Shape(*sq2, in2[n]), std::fabs(in2[n]) > 0.5f ? 1 - w : w - 1, 1e-6) << n;
  }
  // Square1: the phase speeds up by 0.01 per sample and the speed restarts
  // when the input crosses the amount.
  auto sq1 = Shaper(3, 0.5f);
  double phase = 0;
  // The state starts at -1, so the first sample always counts as a crossing and sets count to 0.
  int count = 0, state = -1;
  const float in1[] = {0.9f, 0.9f, 0.9f, 0.1f, 0.1f, 0.9f};
  for (float x : in1) {
    // The phase grows by the old count before any reset. Trace: phases 0, 0.01, 0.03, then 0.06 on
    // the first low sample, where the count restarts.
    phase += count * 0.01;
    const int high = std::fabs(x) >= 0.5f;
    if (high != state) state = high, count = 0;
    const double w = std::fabs(0.3 * std::sin(phase));
    EXPECT_NEAR(Shape(*sq1, x), high ? 1 - w : w - 1, 1e-6);
    ++count;
  }
  // Square5 averages a scaled input with its last output.
  auto sq5 = Shaper(16, 0.5f);
  // Model constants for amount 0.5: l = log2(22), about 4.46, and q = 1 / (2l).
  const double l = std::log2(44 * 0.5), q = 1 / (2 * l), c1 = (pi / 44 + 0.01) / 4, c2 = 0.2 * l;
  double z = 0;
  for (float x : {0.5f, 0.5f, -0.25f}) {
    // Halves the sum of the scaled input, a signed offset and the previous result, which makes it
    // a running average that depends on every earlier sample.
    z = ((x * c1) * q - (x > 0 ? 1 : -1) * c2 + z) * 0.5;
    EXPECT_NEAR(Shape(*sq5, x), z, 1e-5);
  }
  // The random shapers stay within their spread.
  auto r1 = Shaper(11, 0.25f);
  auto r2 = Shaper(12, 0.25f);
  // Two hundred draws each, so one lucky value cannot pass the bounds check alone.
  for (int n = 0; n < 200; ++n) {
    const float y1 = Shape(*r1, 0.5f);
    EXPECT_TRUE(y1 >= 0.25f && y1 <= 0.75f) << y1;
    const float y2 = Shape(*r2, -0.9f);
    // Input -0.9 stays within ±0.1 of -0.25, and an input of 0.1 passes through unchanged.
    EXPECT_TRUE(y2 >= -0.35f && y2 <= -0.15f) << y2;
    EXPECT_EQ(Shape(*r2, 0.1f), 0.1f);
  }
}

TEST(Shapers, ControlBlocksShapeInPlaceAndLetZerosThrough) {
  auto s = Shaper(8, 0.5f);  // Minimum
  // A block of 44 values, mostly zeros, shaped in place through the raw pointer.
  std::vector<float> v(44, 0.0f);
  v[0] = 0.9f;
  v[1] = -0.9f;
  v[2] = 0.2f;
  s->ProcessControlBlock(v.data());
  EXPECT_EQ(v[0], 0.5f);
  EXPECT_EQ(v[1], -0.5f);
  EXPECT_EQ(v[2], 0.2f);
  // The zero samples stay zero after the call.
  EXPECT_EQ(v[3], 0.0f);
}

TEST(MultiShaper, ShapeTypeRoundsToNearestEvenClampsAndKeepsTheShaperForEmptyRows) {
  struct {
    float Value;
    int Type;
    const char* Name;  // the held shaper's row name
  } cases[] = {
      {2.4f, 2, "EdgeCrush"}, {2.5f, 2, "EdgeCrush"}, {3.5f, 4, "Square2"}, {60.0f, 50, ""},
      {-3.0f, 0, "Shape Off"}, {34.0f, 34, "Fuzz5"},   {NAN, 0, "Shape Off"}, {1e30f, 50, ""},
  };
  for (const auto& c : cases) {
    TDSPMultiShaper1 m;
    m.SetShapeType(c.Value);
    EXPECT_EQ(m.ShapeType, c.Type) << c.Value;
    // The first argument matches the Digits of the shape-type port checked in the ports test; the
    // result is the editor's row name for the type.
    EXPECT_EQ(FormatValue(38, 50, 0, float(c.Type)), c.Name) << c.Value;
  }
  TDSPMultiShaper1 m;
  m.SetShapeType(8);
  // Kept as a raw pointer so the loop can check that the very same object is still held.
  TDSPShaper* minimum = m.Shaper;
  ASSERT_NE(dynamic_cast<TDSPMinimumShaper1*>(minimum), nullptr);
  // Rows with no class leave the current shaper in place instead of replacing it.
  for (float empty : {13.0f, 29.0f, 35.0f, 49.0f}) {
    m.SetShapeType(empty);
    EXPECT_EQ(m.Shaper, minimum) << empty;
  }
  m.SetShapeType(50);
  EXPECT_NE(dynamic_cast<TDSPTestShaper1*>(m.Shaper), nullptr);
}

TEST(MultiShaper, EveryNamedRowHoldsItsOwnClass) {
  // Rows with a name have a class; the class answers for the row.
  int classes = 0;
  // Apart from row 13 and type 50, a class exists exactly when the row has a name.
  for (int t = 0; t <= kMaxShapeType; ++t) {
    const bool named = !FormatValue(38, 50, 0, float(t)).empty();
    const bool built = NewShaperOfType(t) != nullptr;
    if (t == 13) {
      EXPECT_TRUE(named && !built);  // "Random3" keeps the current shaper
      continue;
    }
    EXPECT_EQ(built, named || t == 50) << t;
    if (built) ++classes;
  }
  // The built classes must add up to the declared count, so adding a class without a row, or the
  // reverse, shows up here.
  EXPECT_EQ(classes, kShaperClassCount);
}

TEST(MultiShaper, TheHeldShaperTakesTheAmountAndStartsAfresh) {
  TDSPMultiShaper1 m;
  m.SetTiming(DefaultTiming());
  m.SetAmount(0.3f);
  m.SetShapeType(4);  // Square2, with a running phase
  // Ten samples advance the Square2 phase away from zero.
  for (int n = 0; n < 10; ++n) {
    m.Input = 1.0f;
    m.Process();
  }
  m.SetShapeType(8);
  // The new shaper inherits the multi-shaper's amount, and later amount changes reach it too.
  EXPECT_FLOAT_EQ(m.Shaper->Amount, 0.3f);
  m.SetAmount(0.6f);
  EXPECT_FLOAT_EQ(m.Shaper->Amount, 0.6f);
  m.SetShapeType(4);
  m.Input = 1.0f;
  m.Process();
  // The Square2 built here is new, so its wobble is zero and input 1.0 gives exactly 1.0.
  EXPECT_FLOAT_EQ(m.Output, 1.0f);  // phase 0 again: no wobble
}

// Ramp 1, 2, 3, ... into a multi-shaper whose factor and type are
// control constants.
struct TShaperDesign {
  // Port 0 takes the signal, port 1 the factor and port 2 the shape type.
  TShaperDesign() : D(44100, &ShaperFactory()) {
    auto* ramp = D.Add(kRampId);
    Multi = D.Add(kMultiShaperId);
    Factor = D.Add<TTestConstant>(kConstantId);
    Type = D.Add<TTestConstant>(kConstantId);
    Out = D.AddOutput();
    TTestDesign::Connect(ramp, 0, Multi, 0);
    TTestDesign::Connect(Factor, 0, Multi, 1);
    TTestDesign::Connect(Type, 0, Multi, 2);
    TTestDesign::Connect(Multi, 0, Out, 0);
  }
  TTestDesign D;
  TSPBAse* Multi;
  TTestConstant *Factor, *Type;
  TOutPutChannelSum* Out;
};

TEST(MultiShaper, AShapeTypeChangeMidNoteTakesTheNextBlockWithoutAllocating) {
  TShaperDesign s;
  s.Factor->Value = 0.5f;
  s.Type->Value = 8;  // Minimum: everything above 0.5 becomes 0.5
  s.D.Compile();
  s.D.Run();
  // Every ramp value is at least 1, so Minimum at 0.5 caps all of them.
  for (float v : TTestDesign::Channel(s.Out, 0)) EXPECT_EQ(v, 0.5f);

  // Only allocations made between these two flags are counted, which covers the value changes and
  // the runs, including a pass through the test shaper.
  gAllocations = 0;
  gCounting = true;
  s.Type->SetValue(6);  // Square4: everything above passes
  s.D.Run();
  s.Factor->SetValue(0.9f);
  s.Type->SetValue(50.0f);
  s.Type->SetValue(3.0f);
  s.D.Run();
  gCounting = false;
  EXPECT_EQ(gAllocations, 0);

  s.Type->SetValue(6);
  s.D.Run();
  const int n = s.D.BlockSize();
  const auto left = TTestDesign::Channel(s.Out, 0);
  // Three blocks have already drawn 3n ramp values, so this block starts at 3n + 1. Square4 passes
  // values above 0.9 unchanged.
  for (int i = 0; i < n; ++i) EXPECT_EQ(left[size_t(i)], float(3 * n + i + 1)) << i;
}

TEST(MultiShaper, UnconnectedControlsTakeTheirReleasedValues) {
  TTestDesign d(44100, &ShaperFactory());
  auto* ramp = d.Add(kRampId);
  auto* multi = d.Add<TSPMultiShaper1>(kMultiShaperId);
  auto* out = d.AddOutput();
  TTestDesign::Connect(ramp, 0, multi, 0);
  TTestDesign::Connect(multi, 0, out, 0);
  d.Compile();
  d.Run();
  // The element holds the released defaults, type 0 and amount 0.5; type 0 passes its input
  // through, as in the first table.
  auto* e = static_cast<TDSPMultiShaper1*>(multi->Element(0));
  EXPECT_EQ(e->ShapeType, 0);
  EXPECT_FLOAT_EQ(e->Amount, 0.5f);
  const auto left = TTestDesign::Channel(out, 0);
  for (int i = 0; i < d.BlockSize(); ++i) EXPECT_EQ(left[size_t(i)], float(i + 1));
}

TEST(MultiShaper, ControlRateInputIsShapedAndPassedOn) {
  TTestDesign d(44100, &ShaperFactory());
  auto* x = d.Add<TTestConstant>(kConstantId);
  auto* factor = d.Add<TTestConstant>(kConstantId);
  auto* type = d.Add<TTestConstant>(kConstantId);
  auto* multi = d.Add(kMultiShaperId);
  auto* out = d.AddOutput();
  x->Value = -0.9f;
  factor->Value = 0.5f;
  type->Value = 8;
  TTestDesign::Connect(x, 0, multi, 0);
  TTestDesign::Connect(factor, 0, multi, 1);
  TTestDesign::Connect(type, 0, multi, 2);
  TTestDesign::Connect(multi, 0, out, 0);
  d.Compile();
  d.Run();
  // -0.9 is capped at -0.5, and index 5 later shows that a control value fills the whole block.
  EXPECT_EQ(TTestDesign::Channel(out, 0)[0], -0.5f);
  x->SetValue(0.25f);
  d.Run();
  EXPECT_EQ(TTestDesign::Channel(out, 0)[5], 0.25f);
}

// Outside a threshold the rows fit gain × clamp + (1 − gain) × input; for example, 3.0 at gain
// 0.25 gives 0.25 + 2.25 = 2.5. A value equal to its threshold passes through.
TEST(Distortion, ThresholdsClampsAndGain) {
  struct {
    float X, Gain, Expected;
  } cases[] = {
      {0.6f, 1.0f, 1.0f},   {0.4f, 1.0f, 0.4f},    {0.6f, 0.5f, 0.8f},   {0.5f, 1.0f, 0.5f},
      {-0.6f, 1.0f, -1.0f}, {-0.5f, 1.0f, -0.5f},  {-0.6f, 0.5f, -0.8f}, {0.6f, 0.0f, 0.6f},
      {3.0f, 0.25f, 2.5f},
  };
  TDSPTimingInfo timing;
  // The rate and block size set PaddedBlock, the buffer length read by BufferProc.
  ComputeTiming(timing, 44100, 44);
  for (const auto& c : cases) {
    TDSPDistortion1 e;
    e.SetBuffered(true);
    e.SetTiming(&timing);
    // Ports 1 to 5 get their values directly: thresholds ±0.5, clamps ±1, then the gain.
    e.ReleaseInput(1, 0.5f);
    e.ReleaseInput(2, -0.5f);
    e.ReleaseInput(3, 1.0f);
    e.ReleaseInput(4, -1.0f);
    e.ReleaseInput(5, c.Gain);
    std::vector<float> in(size_t(timing.PaddedBlock), c.X);
    e.InputPtr[0] = in.data();
    // The buffered path and the per-sample path below must give the same value.
    e.BufferProc();
    EXPECT_FLOAT_EQ(e.OutBuffer[0], c.Expected) << c.X << " gain " << c.Gain;
    e.Input = c.X;
    e.Process();
    EXPECT_FLOAT_EQ(e.Output, c.Expected) << c.X << " gain " << c.Gain;
  }
}

TEST(Distortion, ReadsThresholdsAsSignalsAndReleasedInputsAsTheirDefaults) {
  TTestDesign d(44100, &ShaperFactory());
  auto* ramp = d.Add(kRampId);
  auto* dist = d.Add(kDistortionId);
  auto* out = d.AddOutput();
  TTestDesign::Connect(ramp, 0, dist, 0);
  TTestDesign::Connect(dist, 0, out, 0);
  d.Compile();
  d.Run();
  // Released: thresholds ±1, clamps ±1, gain 0.5.
  auto left = TTestDesign::Channel(out, 0);
  // Sample 1 equals the threshold and passes. Sample 2 exceeds it: 0.5 × 2 + 0.5 × 1 = 1.5.
  EXPECT_EQ(left[0], 1.0f);
  EXPECT_EQ(left[1], 0.5f * 2 + 0.5f * 1);
  EXPECT_EQ(left[9], 0.5f * 10 + 0.5f * 1);

  // The ramp itself as the positive threshold: nothing ever exceeds it
  // (the compile builds new elements, so the ramp starts again at 1).
  TTestDesign::Connect(ramp, 0, dist, 1);
  d.Compile();
  d.Run();
  left = TTestDesign::Channel(out, 0);
  // With the ramp as the positive threshold, each sample equals its own threshold, so the whole
  // ramp comes out unchanged.
  for (int i = 0; i < d.BlockSize(); ++i) EXPECT_EQ(left[size_t(i)], float(i + 1));
}

TEST(ShaperProcessors, TextsAndPorts) {
  // Reads the global factory, so it checks registration as well as the texts.
  auto m = TProcessorFactory::Global().Create(kMultiShaperId);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Name, "MultiShaper");
  EXPECT_EQ(m->Caption, "MultiShaper");
  EXPECT_EQ(m->Description, "Shapes a signal , use this for distortion and fuzz effects , as well as tone adjustment");
  ASSERT_EQ(m->InputCount, 3);
  EXPECT_EQ(m->Input(1)->Name, "Shape Factor");
  EXPECT_EQ(m->Input(1)->DefaultValue, 0.5f);
  EXPECT_EQ(m->Input(2)->Hint, "Shape Type - Valid range is 0..50");
  EXPECT_EQ(m->Input(2)->Digits, 38);
  EXPECT_EQ(m->Input(2)->MaxValue, 50.0f);
  EXPECT_EQ(m->Output(0)->Name, "MultiShaper Out");

  auto d = TProcessorFactory::Global().Create(kDistortionId);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Name, "Distortion");
  EXPECT_EQ(d->Caption, "Distort");
  ASSERT_EQ(d->InputCount, 6);
  EXPECT_EQ(d->Input(1)->Caption, "PosThresh");
  // The range bounds and steps are compared exactly with the stored floats.
  EXPECT_EQ(d->Input(2)->MinValue, -6.28319f);
  EXPECT_EQ(d->Input(4)->DefaultValue, -1.0f);
  EXPECT_EQ(d->Input(5)->Step, 0.01f);
  EXPECT_EQ(d->Output(0)->Caption, "O");
}

TEST(ShaperProcessors, SurviveTheDesignStream) {
  for (const char* version : {"1.04", "1.62", "1.63", "1.67"}) {
    TTestDesign d{44100, &ShaperFactory()};
    auto* m = d.Add(kMultiShaperId);
    auto* dist = d.Add(kDistortionId);
    TTestDesign::Connect(m, 0, dist, 0);
    // Each stream version is saved, loaded, checked for types and the connection, and then saved
    // again.
    const auto bytes = SaveDesign(d.List(), version);
    TSPList back(nullptr, nullptr, &ShaperFactory());
    ASSERT_TRUE(LoadDesign(bytes, back).Ok) << version;
    ASSERT_EQ(back.Processors.size(), 2u) << version;
    EXPECT_EQ(back.Processors[0]->TypeId, kMultiShaperId);
    EXPECT_EQ(back.Processors[1]->TypeId, kDistortionId);
    EXPECT_EQ(back.Processors[1]->Input(0)->ConnectionCount(), 1) << version;
    // Saving again must give identical bytes, so the load restored everything the writer emits for
    // this version.
    EXPECT_EQ(SaveDesign(back, version), bytes) << version;
  }
}

}  // namespace
}  // namespace kestrel
