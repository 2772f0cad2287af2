// The mouse on the panel: drags, clicks and the wheel change values as the
// panel rules say, every change is a gesture the host hears of, and values
// from the host wait while the user's hand is on a control.
#include <gtest/gtest.h>

#include <vector>

#include "editor/panel_view.h"
#include "tests/editor/editor_support.h"

namespace kestrel {
namespace {

// One recorded host callback; Value holds the float argument the plug-in passed.
struct THostCall {
  int32_t Opcode, Index;
  float Value;
};
// Global because the host callback is a plain function with no context pointer. SetUp clears it
// after building the core and view, so calls made during setup are not counted.
std::vector<THostCall> Calls;

// Answers version queries with 2400 and records only automate, begin-edit and end-edit calls;
// every other opcode gets 0.
intptr_t KESTREL_VSTCALL RecordingHost(vst2::AEffect*, int32_t Opcode, int32_t Index, intptr_t, void*, float Opt) {
  if (Opcode == vst2::audioMasterVersion) return 2400;
  if (Opcode == vst2::audioMasterAutomate || Opcode == vst2::audioMasterBeginEdit ||
      Opcode == vst2::audioMasterEndEdit)
    Calls.push_back({Opcode, Index, Opt});
  return 0;
}

// Type ids of the fader and the switch, used to tell the two parameter controls apart.
constexpr int kFader = 26, kSwitch = 29;

class PanelMouse : public ::testing::Test {
 protected:
  // One fader (0..1, step 0.001) at (10, 10) and one switch at (100, 10),
  // over a picture listed before them: clicks go to the upper layer.
  void SetUp() override {
    test::TDesignSketch d;
    auto* picture = static_cast<TSPPicture*>(d.Add(141));
    picture->PanelX = 0, picture->PanelY = 0, picture->Width = 200, picture->Height = 100;
    auto* f = d.Fader("Fader", 0.0f, 1.0f, 0.0f, 0);
    f->PanelX = 10, f->PanelY = 10, f->Width = 40, f->Height = 40, f->Step = 0.001f;
    auto* s = static_cast<TSPSwitch*>(d.Add(kSwitch));
    s->Caption = "Switch", s->PanelX = 100, s->PanelY = 10, s->Width = 20, s->Height = 30, s->ParamIndex = 1;
    Core = test::CoreOf(d.Stream(), &RecordingHost);
    // Every parameter control not of the fader's type is taken for the switch.
    for (TSPBAse* p : Core->Master->TopList->ParameterControls)
      (p->TypeId == kFader ? FaderC : SwitchC) = static_cast<TSPGuiController*>(p);
    ASSERT_TRUE(FaderC && SwitchC);
    View = std::make_unique<TPanelView>(*Core->Master->TopList);
    Calls.clear();
  }
  // Max is the number of positions, and Horizontal is set as the toggle flag. DesignLoaded is
  // called after the fields change, as after a load.
  void SetSwitch(float Positions, bool Toggle) {
    SwitchC->Max = Positions;
    SwitchC->Horizontal = Toggle;
    SwitchC->DesignLoaded();
  }
  // Presses at the first Y, moves through the others and releases at the last, always five pixels
  // right of the control's left edge. A single Y is a click.
  void Drag(TSPGuiControl& C, std::initializer_list<int32_t> Ys, TMouseButton B = TMouseButton::Left) {
    const int32_t x = C.PanelX + 5;
    auto y = Ys.begin();
    View->MouseDown(B, x, *y);
    for (++y; y != Ys.end(); ++y) View->MouseMove(x, *y);
    View->MouseUp(B, x, *(Ys.end() - 1));
  }
  int Count(int32_t Opcode) const {
    int n = 0;
    for (const auto& c : Calls) n += c.Opcode == Opcode;
    return n;
  }

  std::unique_ptr<TKestrelVSTCore> Core;
  std::unique_ptr<TPanelView> View;
  TSPGuiController *FaderC = nullptr, *SwitchC = nullptr;
};

// With step 0.001 on a 0..1 fader, one pixel is 1/255, about 0.0039, which lands on 0.504. Going
// down 51 pixels is 51/255 = 0.2, so 0.5 becomes 0.3.
TEST_F(PanelMouse, DraggingUpAndDownMovesTheFader) {
  const struct {
    const char* What;
    float Start;
    std::initializer_list<int32_t> Ys;
    TMouseButton Button;
    float Want;
  } cases[] = {
      {"255 pixels up is the whole range", 0.0f, {45, 45 - 255}, TMouseButton::Left, 1.0f},
      {"one pixel moves at least one step", 0.5f, {30, 29}, TMouseButton::Left, 0.504f},
      {"down decreases", 0.5f, {30, 30 + 51}, TMouseButton::Left, 0.3f},
      {"clamped at the bottom", 0.1f, {30, 500}, TMouseButton::Left, 0.0f},
      {"the right button does not drag: its release is a click, one step down", 0.5f, {30, 0}, TMouseButton::Right,
       0.499f},
  };
  for (const auto& c : cases) {
    FaderC->Value = c.Start;
    Drag(*FaderC, c.Ys, c.Button);
    EXPECT_NEAR(FaderC->Value, c.Want, 1e-4) << c.What;
  }
}

TEST_F(PanelMouse, WholeStepsMoveByWholeSteps) {
  FaderC->Min = 0, FaderC->Max = 127, FaderC->Step = 1, FaderC->Value = 60;
  Drag(*FaderC, {30, 29});  // d = 127 / 255 rounds to 0: still one step
  EXPECT_EQ(FaderC->Value, 61.0f);
  Drag(*FaderC, {30, 20});  // 10 pixels: 127 x 10 / 255 = 4.98, rounded 5
  EXPECT_EQ(FaderC->Value, 66.0f);
}

TEST_F(PanelMouse, ClicksStepTheFaderAndPickSwitchPositions) {
  FaderC->Value = 0.5f;
  // A drag with a single Y is a press and release in place, which the fader takes as a click.
  Drag(*FaderC, {30});
  EXPECT_NEAR(FaderC->Value, 0.501f, 1e-6) << "left click: one step up";
  Drag(*FaderC, {30}, TMouseButton::Right);
  EXPECT_NEAR(FaderC->Value, 0.5f, 1e-6) << "right click: one step down";

  SetSwitch(2, true);  // a two-state toggle
  // Each click on the two-state toggle flips it.
  for (float want : {1.0f, 0.0f, 1.0f}) {
    Drag(*SwitchC, {15});
    EXPECT_EQ(SwitchC->Value, want);
  }
  SetSwitch(3, false);  // bands of 10 pixels
  const struct {
    int32_t Down, Up;
    float Want;
  } bands[] = {{12, 15, 0}, {35, 38, 2}, {25, 25, 1}};
  for (const auto& b : bands) {
    View->MouseDown(TMouseButton::Left, 105, b.Down);
    View->MouseUp(TMouseButton::Left, 105, b.Up);
    EXPECT_EQ(SwitchC->Value, b.Want) << "band at " << b.Down;
  }
}

TEST_F(PanelMouse, AGestureTellsTheHostAndHoldsOffItsValues) {
  FaderC->Value = 0.2f;
  View->MouseDown(TMouseButton::Left, 20, 30);
  View->MouseMove(20, 20);
  // The host's automation arrives mid-drag: refused.
  Core->setParameter(0, 0.9f);
  // The drag so far is 10 pixels up: 10/255 is about 0.039, so 0.2 becomes 0.239, and the host's
  // 0.9 is ignored.
  EXPECT_NEAR(FaderC->Value, 0.239f, 1e-4);
  View->MouseMove(20, 10);
  View->MouseUp(TMouseButton::Left, 20, 10);
  EXPECT_EQ(Count(vst2::audioMasterBeginEdit), 1);
  EXPECT_EQ(Count(vst2::audioMasterEndEdit), 1);
  // Two moves give two automate calls, framed by one begin-edit and one end-edit.
  EXPECT_EQ(Count(vst2::audioMasterAutomate), 2);
  ASSERT_FALSE(Calls.empty());
  EXPECT_EQ(Calls.front().Opcode, vst2::audioMasterBeginEdit);
  EXPECT_EQ(Calls.back().Opcode, vst2::audioMasterEndEdit);
  // After the gesture the host reads the value the panel left.
  EXPECT_NEAR(Core->getParameter(0), FaderC->Value, 1e-6);
  // After the gesture the host moves it again.
  Core->setParameter(0, 0.9f);
  EXPECT_NEAR(FaderC->Value, 0.9f, 1e-6);
}

TEST_F(PanelMouse, ASecondButtonKeepsTheFirstControlCaptured) {
  FaderC->Value = 0.5f;
  View->MouseDown(TMouseButton::Left, 20, 30);
  // The right press over the switch neither captures the switch nor ends the fader's gesture, so
  // only one end-edit follows.
  View->MouseDown(TMouseButton::Right, 105, 15);  // over the switch
  View->MouseMove(105, 20);
  EXPECT_GT(FaderC->Value, 0.5f) << "moves still drive the fader";
  View->MouseUp(TMouseButton::Right, 105, 20);
  View->MouseMove(105, 10);
  View->MouseUp(TMouseButton::Left, 105, 10);
  EXPECT_EQ(Count(vst2::audioMasterEndEdit), 1);
  EXPECT_EQ(SwitchC->Value, 0.0f) << "the switch was never touched";
}

// One wheel step from 0.998 gives 0.999; five more stop at Max 1.0.
TEST_F(PanelMouse, TheWheelStepsWithinTheRange) {
  FaderC->Value = 0.998f;
  View->MouseWheel(20, 20, 1);
  EXPECT_NEAR(FaderC->Value, 0.999f, 1e-6);
  View->MouseWheel(20, 20, 5);
  EXPECT_EQ(FaderC->Value, 1.0f);
  SetSwitch(3, false);
  View->MouseWheel(105, 15, 1);
  View->MouseWheel(105, 15, 1);
  View->MouseWheel(105, 15, 1);
  EXPECT_EQ(SwitchC->Value, 2.0f) << "no position past the last";
  // Each begin-edit sent for a wheel change has a matching end-edit.
  EXPECT_EQ(Count(vst2::audioMasterBeginEdit), Count(vst2::audioMasterEndEdit));
}

TEST_F(PanelMouse, AChangeRedrawsTheControlAlone) {
  (void)View->Image();
  EXPECT_TRUE(View->TakeRedraws().Empty());
  FaderC->Value = 0.0f;
  Core->setParameter(0, 0.5f);  // from the host
  const TRect changed = View->TakeRedraws();
  EXPECT_FALSE(changed.Empty());
  EXPECT_TRUE(changed.Intersect(RectXYWH(100, 10, 20, 30)).Empty()) << "the switch is not touched";
  // Taking the redraws empties them, so a second take finds nothing.
  EXPECT_TRUE(View->TakeRedraws().Empty()) << "one request, one redraw";
}

TEST(NestedPanelMouse, ControlsOfANestedPanelTakeTheMouseAtTheirPlace) {
  auto core = test::CoreOf(test::StreamOfJson(test::DesignPath("pictures.json")));
  TPanelView view(*core->Master->TopList);
  // "Attack" sits at (20, 40) of the nested panel at (200, 110).
  const float before = core->getParameter(4), drive = core->getParameter(0);
  // At top-panel coordinates the wheel reaches "Drive" (parameter 0), not "Attack" (parameter 4).
  view.MouseWheel(20 + 5, 40 + 5, 3);  // the same place on the top panel is "Drive"
  EXPECT_EQ(core->getParameter(4), before);
  EXPECT_GT(core->getParameter(0), drive);
  // Adding the nested panel's offset puts the wheel on "Attack".
  view.MouseWheel(200 + 20 + 5, 110 + 40 + 5, 3);
  EXPECT_GT(core->getParameter(4), before);
}

}  // namespace
}  // namespace kestrel
