#include "editor/vu_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "engine/postback.h"
#include "tests/editor/data_round_trip.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using test::TTestDesign;

TProcessorFactory& MeterFactory() {
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    RegisterAllProcessors(t);
    t.Register<test::TTestConstant>(test::kConstantId);
    return t;
  }();
  return f;
}

class VUMeter : public ::testing::Test {
 protected:
  void SetUp() override { DeliverPostBacks(); }
  TTestDesign D{44100, &MeterFactory()};
  TSPVUMeter* Meter() { return D.Add<TSPVUMeter>(149); }
  // The block the meter reads, one engine block long.
  std::vector<float> Block = std::vector<float>(static_cast<size_t>(D.BlockSize()), 0.0f);
  void Fill(float V) { std::fill(Block.begin(), Block.end(), V); }
};

TEST_F(VUMeter, TextsAndDefaults) {
  ASSERT_NE(Meter(), nullptr) << "the factory creates type 149";
  TSPVUMeter meter;
  TSPVUMeter* m = &meter;
  EXPECT_EQ(m->Name, "VUMeter");
  EXPECT_EQ(m->Description, "VU Meter : can be a meter or a LED type of indicator .");
  ASSERT_EQ(m->InputCount, 1);
  EXPECT_EQ(m->OutputCount, 0);
  EXPECT_EQ(m->Input(0)->Name, "Input");
  EXPECT_EQ(m->Input(0)->Hint, "VU Input");
  EXPECT_EQ(m->Layer, 1);
  EXPECT_EQ(m->Width, 24);
  EXPECT_EQ(m->Height, 120);
  EXPECT_EQ(m->Max, 1.0f);
  EXPECT_TRUE(m->IsSlider && !m->Horizontal && m->ShowCaption);
}

// Levels after successive refreshes for chosen inputs, against the meter's
// law: peak hold, decay by 0.9 a refresh, display = peak / Max.
TEST_F(VUMeter, LevelsFollowPeakHoldAndDecay) {
  TSPVUMeter* m = Meter();
  m->Source = Block.data();
  struct TStep {
    float Input;
    float WantDisplay;
  };
  const std::vector<TStep> steps = {
      {0.0f, 0.0f},                      // silence
      {0.5f, 0.5f},                      // a step up shows at once
      {0.0f, 0.45f},                     // then decays by 0.9
      {0.0f, 0.405f},
      {0.3f, 0.3645f},                   // lower than the held peak: still decays
      {2.0f, 1.0f},                      // above Max: full scale
      {-0.8f, 1.0f},                     // held 1.8 is still above Max
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    Fill(steps[i].Input);
    m->MeterUpdate();
    EXPECT_NEAR(m->DisplayLevel, steps[i].WantDisplay, 1e-6) << "refresh " << i;
  }
  // Held level 2.0 * 0.9 = 1.8 shows full scale; with Max 4 it is 0.45 of it.
  m->Max = 4.0f;
  Fill(0.0f);
  m->MeterUpdate();
  EXPECT_NEAR(m->DisplayLevel, 1.8f * 0.9f / 4.0f, 1e-6);
}

TEST_F(VUMeter, DecayReachesExactZeroBelowTheFloor) {
  TSPVUMeter* m = Meter();
  m->Source = Block.data();
  Fill(0.5f);
  m->MeterUpdate();
  Fill(0.0f);
  // 0.5 * 0.9^n < 1e-6 first at n = ceil(ln(2e-6) / ln(0.9)) = 125.
  const int n = static_cast<int>(std::ceil(std::log(2e-6) / std::log(0.9)));
  for (int i = 1; i < n; ++i) m->MeterUpdate();
  EXPECT_GT(m->PeakLevel, 0.0f);
  m->MeterUpdate();
  EXPECT_EQ(m->PeakLevel, 0.0f);
  EXPECT_EQ(m->DisplayLevel, 0.0f);
}

TEST_F(VUMeter, AveragingHalvesTowardsTheBlockMean) {
  TSPVUMeter* m = Meter();
  m->Source = Block.data();
  m->Averaging = 1;
  Fill(1.0f);
  for (float want : {0.5f, 0.75f, 0.875f, 0.9375f}) {
    m->MeterUpdate();
    EXPECT_FLOAT_EQ(m->DisplayLevel, want);
  }
  // A full-scale sine of one period per block: the mean magnitude of its
  // samples, approached by the same halving.
  TSPVUMeter* s = Meter();
  s->Source = Block.data();
  s->Averaging = 1;
  const size_t n = Block.size();
  double mean = 0;
  for (size_t k = 0; k < n; ++k) {
    Block[k] = static_cast<float>(std::sin(2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n)));
    mean += std::fabs(Block[k]);
  }
  mean /= static_cast<double>(n);
  for (int i = 1; i <= 3; ++i) {
    s->MeterUpdate();
    EXPECT_NEAR(s->DisplayLevel, mean * (1 - std::pow(0.5, i)), 1e-5) << i;
  }
  // Without averaging the first sample of that sine is 0.
  TSPVUMeter* first = Meter();
  first->Source = Block.data();
  first->MeterUpdate();
  EXPECT_EQ(first->DisplayLevel, 0.0f);
}

TEST_F(VUMeter, NonFiniteSourceDoesNotFreezeTheMeter) {
  TSPVUMeter* m = Meter();
  m->Source = Block.data();
  m->Averaging = 1;
  Fill(std::numeric_limits<float>::quiet_NaN());
  m->MeterUpdate();
  Fill(0.5f);
  m->MeterUpdate();
  EXPECT_FLOAT_EQ(m->DisplayLevel, 0.25f);
}

// Through the master: bound after the compile, refreshed on the window
// thread once the tick's post is delivered, never while unconnected.
TEST_F(VUMeter, MasterTickRefreshesBoundMetersThroughThePostback) {
  TVUMeterSink sink;
  D.Master.SetMeterSink(&sink);
  uint32_t now = 1000;
  D.Master.SetClock([&] { return now; });
  auto* src = D.Add<test::TTestConstant>(test::kConstantId);
  TSPVUMeter* bound = Meter();
  TSPVUMeter* loose = Meter();
  ASSERT_TRUE(TTestDesign::Connect(src, 0, bound, 0));
  ASSERT_TRUE(TTestDesign::Connect(src, 0, D.AddOutput(), 0));
  src->SetValue(0.5f);
  D.Compile();
  EXPECT_EQ(bound->Source != ZeroBlock(), true);
  EXPECT_EQ(loose->Source, ZeroBlock());

  static int redraws = 0;
  redraws = 0;
  TSPGuiControl::RedrawHook = [](TSPGuiControl&) { ++redraws; };
  D.Run();
  EXPECT_EQ(DeliverPostBacks(), 0) << "no refresh before 160 ms";
  now += 161;
  D.Run();
  now += 161;
  D.Run();  // one refresh in flight at most
  EXPECT_EQ(DeliverPostBacks(), 1);
  EXPECT_FLOAT_EQ(bound->DisplayLevel, 0.5f);
  EXPECT_EQ(loose->DisplayLevel, 0.0f);
  EXPECT_EQ(DeliverPostBacks(), 1) << "the meter's own redraw request";
  EXPECT_EQ(redraws, 1);

  TSPGuiControl::RedrawHook = nullptr;
  D.Master.SetMeterSink(nullptr);
}

// The refresh travels as code 1000; the handler takes no other code, and a
// master destroyed with its refresh on the way is never called.
TEST_F(VUMeter, MeterRefreshHandlerTakesOnlyItsCodeAndNoDeadMaster) {
  TVUMeterSink sink;
  uint32_t now = 1000;
  auto design = std::make_unique<TTestDesign>(44100, &MeterFactory());
  TSPMaster& master = design->Master;
  master.SetMeterSink(&sink);
  master.SetClock([&] { return now; });
  auto* src = design->Add<test::TTestConstant>(test::kConstantId);
  auto* m = design->Add<TSPVUMeter>(149);
  ASSERT_TRUE(TTestDesign::Connect(src, 0, m, 0));
  ASSERT_TRUE(TTestDesign::Connect(src, 0, design->AddOutput(), 0));
  src->SetValue(0.5f);
  design->Compile();
  design->Run();

  TPostRecord other;
  other.Code = 1001;
  TSPMaster::MeterRefreshPosted(&master, other);
  EXPECT_EQ(m->DisplayLevel, 0.0f) << "code 1001 is not a meter refresh";
  EXPECT_EQ(DeliverPostBacks(), 0);

  now += 161;
  design->Run();
  EXPECT_EQ(PostBackStats().Pending, 1u);
  TPostRecord refresh;
  refresh.Code = TSPMaster::kMeterRefreshCode;
  TSPMaster::MeterRefreshPosted(&master, refresh);
  EXPECT_FLOAT_EQ(m->DisplayLevel, 0.5f);
  while (DeliverPostBacks() > 0) {
  }

  now += 161;
  design->Run();
  EXPECT_EQ(PostBackStats().Pending, 1u);
  design.reset();
  EXPECT_EQ(DeliverPostBacks(), 0) << "the dead master's refresh was delivered";
}

// A control destroyed with a redraw on its way is not called.
TEST_F(VUMeter, DestroyedControlGetsNoRedraw) {
  static int redraws = 0;
  redraws = 0;
  TSPGuiControl::RedrawHook = [](TSPGuiControl&) { ++redraws; };
  {
    TSPVUMeter m;
    m.MeterUpdate();
  }
  EXPECT_EQ(DeliverPostBacks(), 0);
  EXPECT_EQ(redraws, 0);
  TSPGuiControl::RedrawHook = nullptr;
}

using test::RoundTrip;

TEST_F(VUMeter, StoredDataInEveryLayout) {
  TSPVUMeter m;
  m.Height = 90, m.Width = 16, m.Max = 2.0f, m.IsSlider = 0, m.Horizontal = 1, m.ShowCaption = 0;
  m.Averaging = 1, m.StyleIndex = 3, m.AsValueEdit = 1;
  const struct {
    const char* Version;
    bool Values, Averaging, ValueEdit;
  } cases[] = {{"1.50", false, false, false}, {"1.63", true, true, false}, {"1.67", true, true, true}};
  for (const auto& c : cases) {
    auto g = RoundTrip(m, c.Version);
    EXPECT_EQ(g->Width, 16) << c.Version;
    EXPECT_EQ(g->Max, c.Values ? 2.0f : 1.0f) << c.Version;
    EXPECT_EQ(g->IsSlider, c.Values ? 0 : 1) << c.Version;
    EXPECT_EQ(g->Averaging, c.Averaging ? 1 : 0) << c.Version;
    EXPECT_EQ(g->AsValueEdit, c.ValueEdit ? 1 : 0) << c.Version;
    EXPECT_EQ(g->StyleIndex, c.Values ? 3 : 0) << c.Version;
  }
}

TEST_F(VUMeter, OldPropertyListMapsByPosition) {
  // 0 orientation (1 = vertical), 2 LED, 3 caption, 5 averaging, 6 Max.
  std::vector<TSPStoredProperty> props(7);
  const int32_t orientation = 0;
  props[0].ValueType = 2;
  std::memcpy(props[0].IntValue.data(), &orientation, 4);
  props[2].ValueType = 1, props[2].BoolValue = 1;
  props[3].ValueType = 1, props[3].BoolValue = 0;
  props[5].ValueType = 1, props[5].BoolValue = 1;
  props[6].ValueType = 3, props[6].DoubleValue = 0.5;
  TSPVUMeter m;
  m.AssignOldProperties(props);
  EXPECT_EQ(m.Horizontal, 1);
  EXPECT_EQ(m.IsSlider, 0);
  EXPECT_EQ(m.ShowCaption, 0);
  EXPECT_EQ(m.Averaging, 1);
  EXPECT_FLOAT_EQ(m.Max, 0.5f);
  std::vector<TSPStoredProperty> again;
  m.MakeOldProperties(again);
  TSPVUMeter n;
  n.AssignOldProperties(again);
  EXPECT_EQ(n.Horizontal, 1);
  EXPECT_EQ(n.IsSlider, 0);
  EXPECT_EQ(n.Averaging, 1);
  EXPECT_FLOAT_EQ(n.Max, 0.5f);
}

}  // namespace
}  // namespace kestrel
