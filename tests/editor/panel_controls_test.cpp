/*
 * Drives panel controls, namely faders, switches and multi-switches, inside a test design whose
 * factory adds a test ramp and constant to the registered processors. The tests check how
 * DesignLoaded repairs stored ranges, port counts and MIDI bindings, and how control values reach
 * compiled consumers and the host's change and edit lists. Each case adds controls with D.Add,
 * wires them with Connect, then calls Compile before Run; a fader value set after Compile shows on
 * the next Run, while moving a switch recompiles by itself. Stored data is read back across
 * versioned layouts and old property lists, and the processor list's controller numbers, parameter
 * order and layers are checked.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "editor/panel_controls.h"
#include "tests/editor/data_round_trip.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using test::TTestDesign;

// The global factory with the test ramp and constant beside the controls.
TProcessorFactory& ControlsFactory() {
  // The function-local static builds the factory once, on first call, so the fixture's designs
  // share one registry.
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    RegisterAllProcessors(t);
    t.Register<test::TTestRamp>(test::kRampId);
    t.Register<test::TTestConstant>(test::kConstantId);
    return t;
  }();
  return f;
}

class PanelControls : public ::testing::Test {
 protected:
  // The design runs at 44100 Hz on that factory; Fader() adds a control of type id 26 as a
  // TSPFader.
  TTestDesign D{44100, &ControlsFactory()};
  TSPFader* Fader() { return D.Add<TSPFader>(26); }
};

TEST_F(PanelControls, FaderRangeIsRepairedWhenTheDesignLoads) {
  const struct {
    float Min, Max, Step, Value;
    int32_t Display;
    float WantMax, WantStep, WantValue;
  } cases[] = {
      {5, 5, 0.1f, 5, 0, 6, 0.1f, 5},         // empty range
      {0, 0.0005f, 0.0001f, 0, 0, 0.01f, 0.0001f, 0},  // narrower than 0.001
      {0, 1, 0, 0.5f, 0, 1, 0.1f, 0.5f},      // no step
      {0, 1, 4, 0.5f, 0, 1, 0.5f, 0.5f},      // step beyond the range
      {0, 1, 0.01f, 0.7f, 11, 1, 1, 1},       // on/off
      {0, 1, 0.01f, 200, 12, 127, 1, 127},    // MIDI range
      {0, 1, 0.01f, 60, 39, 50, 1, 50},
      {0, 1, 0.01f, -3, 12, 127, 1, 0},
      {0, 1, 0.01f, 2.5f, 8, 1, 0.01f, 2.5f},  // other types keep the stored value
      {5, 5, 0.1f, 7, 0, 6, 0.1f, 7},
  };
  // Case one, Min = Max = 5, widens to Max 6, and a 0.0005 span widens to Max 0.01; display 11
  // forces step 1 and turns 0.7 into 1; display 12 sets Max 127 and clamps 200 to 127 and -3 to 0;
  // display 39 caps at 50; displays 0 and 8 leave Value untouched even outside the range, as 7
  // against Max 6 shows.
  for (const auto& c : cases) {
    // Each case uses a new fader so one repair cannot carry into the next.
    auto* f = Fader();
    f->Min = c.Min, f->Max = c.Max, f->Step = c.Step, f->Value = c.Value, f->DisplayType = c.Display;
    f->DesignLoaded();
    EXPECT_FLOAT_EQ(f->Max, c.WantMax) << c.Min << ".." << c.Max;
    EXPECT_FLOAT_EQ(f->Step, c.WantStep) << c.Min << ".." << c.Max;
    EXPECT_FLOAT_EQ(f->Value, c.WantValue) << c.Min << ".." << c.Max;
  }
}

TEST_F(PanelControls, FaderValueReachesConsumersAndTheHost) {
  auto* f = Fader();
  auto* out = D.AddOutput();
  TTestDesign::Connect(f, 0, out, 0);
  f->Max = 10;
  f->HostParameter = 3;
  D.Compile();
  f->SetControlValue(7.5f);
  D.Run();
  // Sample 20 of the output channel after Run holds the value set after Compile.
  EXPECT_EQ(TTestDesign::Channel(out, 0)[20], 7.5f);
  f->SetControlValue(99.0f);  // clamped
  EXPECT_EQ(f->Value, 10.0f);
  // Both the 7.5 and the move clamped to 10 were reported, the first under host index 3 and, with
  // no gesture open, not as automation.
  ASSERT_EQ(D.Core.Changes.size(), 2u);
  EXPECT_EQ(D.Core.Changes[0].Index, 3);
  EXPECT_FALSE(D.Core.Changes[0].Automate);
  // Setting the value the fader already holds adds no change.
  f->SetControlValue(10.0f);  // unchanged: nothing to tell
  EXPECT_EQ(D.Core.Changes.size(), 2u);
}

TEST_F(PanelControls, HostCannotMoveAFaderWhileTheUserDragsIt) {
  auto* f = Fader();
  f->HostParameter = 0;
  f->BeginGesture();
  f->BeginGesture();
  // While a gesture is open, a value from the host leaves the fader at 0.
  f->Parameter().SetValue(0.5f);  // from the host
  EXPECT_EQ(f->Value, 0.0f);
  // UiSetting marks the change as coming from the drag; it goes through and is reported with
  // Automate true.
  f->UiSetting = true;
  f->SetControlValue(0.25f);  // from the drag itself
  f->UiSetting = false;
  EXPECT_EQ(f->Value, 0.25f);
  ASSERT_FALSE(D.Core.Changes.empty());
  EXPECT_TRUE(D.Core.Changes.back().Automate);
  f->EndGesture();
  f->EndGesture();
  f->EndGesture();  // an extra end changes nothing
  // Two begins and three ends leave just two entries in Core.Edits, so nested calls are counted
  // and the surplus end is ignored.
  EXPECT_EQ(D.Core.Edits, (std::vector<int32_t>{0, -1}));
  // Once the gestures are closed, the host can move the fader again.
  f->Parameter().SetValue(0.5f);
  EXPECT_EQ(f->Value, 0.5f);
}

TEST_F(PanelControls, SwitchRoutesTheSelectedSourceAndRecompilesWhenMoved) {
  auto* sw = D.Add<TSPSwitch>(29);
  auto* ramp = D.Add(test::kRampId);
  auto* c = D.Add<test::TTestConstant>(test::kConstantId);
  c->Value = -3.0f;
  auto* out = D.AddOutput();
  TTestDesign::Connect(ramp, 0, sw, 0);
  TTestDesign::Connect(c, 0, sw, 1);
  TTestDesign::Connect(sw, 0, out, 0);
  D.Compile();
  D.Run();
  EXPECT_EQ(TTestDesign::Channel(out, 0)[4], 5.0f) << "position 0: the ramp";
  const int compiles = D.Master.CompileCount;
  // Moving the switch bumps CompileCount by one, so the next Run routes input 1, the constant -3.
  sw->SetControlValue(1.0f);
  EXPECT_EQ(D.Master.CompileCount, compiles + 1);
  D.Run();
  EXPECT_EQ(TTestDesign::Channel(out, 0)[4], -3.0f);
  // ValueText names position 1 "Off" and gives "Unknown" for position 5.
  EXPECT_EQ(sw->ValueText(1.0f), "Off");
  EXPECT_EQ(sw->ValueText(5.0f), "Unknown");
}

TEST_F(PanelControls, SwitchOnAnUnconnectedInputPlaysSilence) {
  auto* sw = D.Add<TSPSwitch>(29);
  auto* ramp = D.Add(test::kRampId);
  auto* out = D.AddOutput();
  TTestDesign::Connect(ramp, 0, sw, 0);
  TTestDesign::Connect(sw, 0, out, 0);
  // Position 1 selects an input with nothing connected, so every output sample is 0.
  sw->Value = 1.0f;
  D.Compile();
  D.Run();
  for (float x : TTestDesign::Channel(out, 0)) ASSERT_EQ(x, 0.0f);
}

TEST_F(PanelControls, SwitchPortsFollowTheirPositions) {
  auto* sw = D.Add<TSPSwitch>(29);
  sw->Max = 4;
  sw->Value = 9;
  // DesignLoaded makes one input per position from Max 4 and clamps Value 9 to the last position,
  // 3.
  sw->DesignLoaded();
  EXPECT_EQ(sw->InputCount, 4);
  EXPECT_EQ(sw->Input(3)->Name, "Input");
  EXPECT_EQ(sw->Input(3)->Caption, "I");
  EXPECT_EQ(sw->Value, 3.0f);
  auto* ms = D.Add<TSPMultiSwitch>(89);
  ms->Max = 3;
  ms->Step = 2;
  // A multi-switch has Max positions of Step sections, 3 x 2 = 6 inputs, and one output per
  // section, named Output and O2.
  ms->DesignLoaded();
  EXPECT_EQ(ms->InputCount, 6);
  ASSERT_EQ(ms->OutputCount, 2);
  EXPECT_EQ(ms->Output(0)->Name, "Output");
  EXPECT_EQ(ms->Output(1)->Name, "O2");
}

// Stored counts from a corrupt design: not numbers, or more positions and
// sections than the elements' tables and the 16-bit port counts hold. They
// are brought into range before any port is made (3.8e22 positions once
// reached a float-to-int cast; sections beyond the element's table once
// wrote past it).
TEST_F(PanelControls, SwitchCountsOutOfRangeAreLimitedBeforeThePortsAreMade) {
  const struct {
    float Max, Step;
    int Inputs, Outputs;  // of the multi-switch
  } cases[] = {{3.8e22f, 1, 1024, 1}, {NAN, 1, 2, 1},    {-5, 1, 2, 1},
               {INFINITY, 2, 2048, 2}, {4, 3.8e22f, 4096, 1024}, {4, NAN, 4, 1}};
  for (const auto& c : cases) {
    auto* sw = D.Add<TSPSwitch>(29);
    sw->Max = c.Max;
    sw->DesignLoaded();
    // A switch gets 2 inputs for NaN or a Max below 2, 1024 for a Max above 1024, and the
    // truncated Max otherwise.
    EXPECT_EQ(sw->InputCount, std::isnan(c.Max) || c.Max < 2 ? 2 : c.Max > 1024 ? 1024 : int(c.Max)) << c.Max;
    auto* ms = D.Add<TSPMultiSwitch>(89);
    ms->Max = c.Max;
    ms->Step = c.Step;
    ms->DesignLoaded();
    // Sections and positions are capped separately: infinite positions with step 2 give 1024 x 2 =
    // 2048 inputs, and Max 4 with step 3.8e22 gives 1024 sections, so 4 x 1024 = 4096 inputs and
    // 1024 outputs; a NaN step gives one section.
    EXPECT_EQ(ms->InputCount, c.Inputs) << c.Max << " " << c.Step;
    EXPECT_EQ(ms->OutputCount, c.Outputs) << c.Max << " " << c.Step;
  }
}

TEST_F(PanelControls, MultiSwitchSectionsRouteTheirOwnInputs) {
  auto* ms = D.Add<TSPMultiSwitch>(89);
  ms->Max = 2;
  ms->Step = 2;
  ms->DesignLoaded();
  // Position p, section s is input p x 2 + s.
  std::vector<test::TTestConstant*> src;
  for (int i = 0; i < 4; ++i) {
    src.push_back(D.Add<test::TTestConstant>(test::kConstantId));
    src.back()->Value = float(10 * (i + 1));
    TTestDesign::Connect(src.back(), 0, ms, i);
  }
  auto* out = D.AddOutput();
  TTestDesign::Connect(ms, 0, out, 0);
  TTestDesign::Connect(ms, 1, out, 1);
  // Compiled routing and run-time switching are each checked: position 1 picks inputs 2 and 3, the
  // constants 30 and 40.
  for (uint8_t runTime : {0, 1}) {
    ms->RunTimeSwitching = runTime;
    ms->Value = 1;
    D.Compile();
    D.Run();
    EXPECT_EQ(TTestDesign::Channel(out, 0)[0], 30.0f) << int(runTime);
    EXPECT_EQ(TTestDesign::Channel(out, 1)[0], 40.0f) << int(runTime);
  }
}

TEST_F(PanelControls, MidiBindingIsKeptInItsRange) {
  auto* a = Fader();
  a->MidiType = 0xB0;
  a->MidiNumber = 0;
  auto* b = Fader();
  b->MidiType = 0xB0;
  b->MidiNumber = 1;
  const struct {
    uint8_t Type;
    int32_t Number;
    uint8_t WantType;
    int32_t WantNumber;
  } cases[] = {
      {0xB0, 64, 0xB0, 64}, {0xB0, 200, 0xB0, 2},  // lowest free
      {21, 300, 20, 300},   {0xA0, 20000, 20, 2},  // NRPN and pressure become parameter numbers
      {0xE0, 5, 0xE0, 2},   {0x42, 99999, 0x42, 99999},  // no binding: kept
  };
  // Faders a and b hold numbers 0 and 1 for the whole test, so 2 is the lowest free number; each
  // case's fader is deleted afterwards so its number is not taken for the next case.
  for (const auto& c : cases) {
    auto* f = Fader();
    f->MidiType = c.Type;
    f->MidiNumber = c.Number;
    f->DesignLoaded();
    EXPECT_EQ(f->MidiType, c.WantType) << int(c.Type);
    EXPECT_EQ(f->MidiNumber, c.WantNumber) << int(c.Type);
    TProcessorInfo info;
    info.Id = f->Id;
    D.List().DeleteProcessor(info, false);
  }
}

using test::RoundTrip;

TEST_F(PanelControls, DataBlockReadsBackInEveryLayout) {
  TSPFader f;
  f.Height = 40, f.Width = 120, f.Value = 0.3f, f.Min = -1, f.Max = 2, f.Step = 0.05f;
  f.ShowCaption = 0, f.IsSlider = 1, f.Horizontal = 1, f.AsValueEdit = 1;
  f.MidiNumber = 7, f.MidiType = 0xB0, f.ParamIndex = 4, f.IsParameter = 1, f.DisplayType = 3, f.StyleIndex = 2;
  f.Text = "old text";
  const struct {
    const char* Version;
    bool Size, Values, ValueEdit, OldText;
  } cases[] = {
      {"1.44", false, false, false, false}, {"1.50", true, false, false, true}, {"1.63", true, true, false, false},
      {"1.66", true, true, true, false},
  };
  for (const auto& c : cases) {
    // RoundTrip writes the fader in the given version's layout and reads it back, so fields the
    // layout lacks come back as defaults such as Width 32.
    auto g = RoundTrip(f, c.Version);
    EXPECT_EQ(g->Width, c.Size ? 120 : 32) << c.Version;
    EXPECT_EQ(g->Value, c.Values ? 0.3f : 0.0f) << c.Version;
    EXPECT_EQ(g->MidiNumber, c.Values ? 7 : 0) << c.Version;
    EXPECT_EQ(g->DisplayType, c.Values ? 3 : 0) << c.Version;
    EXPECT_EQ(g->AsValueEdit, c.ValueEdit ? 1 : 0) << c.Version;
    EXPECT_EQ(g->Text, c.OldText ? "old text" : "") << c.Version;
    EXPECT_EQ(g->StyleIndex, c.Values ? 2 : 1) << c.Version;  // faders stored before 1.63 use style 1
  }
  TSPSwitch s;
  s.Value = 1, s.Max = 3, s.RunTimeSwitching = 1, s.Min = 5;
  auto t = RoundTrip(s, "1.67");
  EXPECT_EQ(t->Max, 3.0f);
  EXPECT_EQ(t->Min, 0.0f) << "switches always start at position 0";
  EXPECT_EQ(t->RunTimeSwitching, 1);
  TSPSwitch old;
  old.PanelY = 10;
  // Reading an empty stream under 1.45 still succeeds, moving PanelY from 10 to 22 and setting
  // DisplayType to 4.
  TDesignReader nothing(std::span<const uint8_t>{});
  EXPECT_TRUE(old.ReadDataFromStream(nothing, "1.45"));
  EXPECT_EQ(old.PanelY, 22);
  EXPECT_EQ(old.DisplayType, 4);
}

TEST_F(PanelControls, OldPropertyListsMapByPosition) {
  // A fader of an old design: doubles for the range, an integer style.
  std::vector<TSPStoredProperty> props(12);
  const double range[] = {0.25, -1.0, 3.0, 0.05};
  for (int i = 0; i < 4; ++i) props[size_t(i)].ValueType = 3, props[size_t(i)].DoubleValue = range[i];
  const int32_t ints[] = {1, 0, 7, 42, 0xB0, 9};  // style, -, display, MIDI number, MIDI type, index
  for (int i = 4; i < 10; ++i) {
    props[size_t(i)].ValueType = 2;
    std::memcpy(props[size_t(i)].IntValue.data(), &ints[i - 4], 4);
  }
  props[5].ValueType = 1, props[5].BoolValue = 1;  // is a parameter
  props[10].ValueType = 1, props[10].BoolValue = 0;
  props[11].ValueType = 1, props[11].BoolValue = 1;
  TSPFader f;
  // The four doubles map by position to Value, Min, Max and Step, so 0.25, -1, 3 and 0.05 land in
  // that order.
  f.AssignOldProperties(props);
  EXPECT_FLOAT_EQ(f.Value, 0.25f);
  EXPECT_FLOAT_EQ(f.Min, -1.0f);
  EXPECT_FLOAT_EQ(f.Step, 0.05f);
  EXPECT_TRUE(f.IsSlider && f.Horizontal);
  EXPECT_EQ(f.IsParameter, 1);
  EXPECT_EQ(f.DisplayType, 7);
  EXPECT_EQ(f.MidiNumber, 42);
  EXPECT_EQ(f.MidiType, 0xB0);
  EXPECT_EQ(f.ParamIndex, 9);
  EXPECT_EQ(f.ShowCaption, 0);
  // Written back and read again, every class keeps its settings.
  std::vector<TSPStoredProperty> again;
  // MakeOldProperties writes the same positions that AssignOldProperties reads, so a fresh fader
  // recovers the settings.
  f.MakeOldProperties(again);
  TSPFader g;
  g.AssignOldProperties(again);
  EXPECT_EQ(g.Max, f.Max);
  EXPECT_EQ(g.MidiNumber, f.MidiNumber);
  EXPECT_EQ(g.Horizontal, f.Horizontal);
  TSPMultiSwitch m;
  m.Max = 4, m.Step = 3, m.Value = 2, m.RunTimeSwitching = 1, m.ParamIndex = 5;
  m.MakeOldProperties(again);
  TSPMultiSwitch n;
  n.AssignOldProperties(again);
  EXPECT_EQ(n.Max, 4.0f);
  EXPECT_EQ(n.Step, 3.0f);
  EXPECT_EQ(n.Value, 2.0f);
  EXPECT_EQ(n.RunTimeSwitching, 1);
  EXPECT_EQ(n.ParamIndex, 5);
}

TEST_F(PanelControls, ListFindsFreeControllerNumbersAndOrdersParameters) {
  // The faders take controller numbers 0, 1 and 3 with parameter indices 10, 9 and 7, so 2 is the
  // lowest unused number.
  for (int32_t n : {0, 1, 3}) {
    auto* f = Fader();
    f->MidiNumber = n;
    f->ParamIndex = 10 - n;
  }
  EXPECT_EQ(D.List().FreeControllerNumber(), 2);
  // A fader placed in the editor takes that number and the last index.
  TProcessorInfo info;
  info.TypeId = 26;
  info.IsNew = 1;
  ASSERT_TRUE(D.List().AddProcessor(info));
  auto* placed = static_cast<TSPFader*>(info.Processor);
  EXPECT_EQ(placed->MidiNumber, 2);
  EXPECT_EQ(placed->ParamIndex, 3);
  auto* hidden = Fader();
  hidden->IsParameter = 0;
  int32_t published = 0;
  D.List().CountPublished(published);
  // The placed fader makes four published controls; the hidden one is left out.
  EXPECT_EQ(published, 4);
  std::vector<TSPBAse*> order;
  D.List().CollectParameterControls(order);
  ASSERT_EQ(order.size(), 4u);
  std::vector<int32_t> indices;
  for (auto* p : order) indices.push_back(p->ParameterIndex());
  // The parameter controls come back sorted by index, 3 before 7, 9 and 10.
  EXPECT_EQ(indices, (std::vector<int32_t>{3, 7, 9, 10}));
  int32_t counter = 0;
  // All five faders are numbered in list order, so the hidden fader, fifth in the list, gets 4 and
  // the counter ends at 5.
  D.List().NumberParameterControls(counter);
  EXPECT_EQ(counter, 5) << "every control, published or not";
  EXPECT_EQ(hidden->ParamIndex, 4);
}

TEST_F(PanelControls, FactoryFilesControlsByLayer) {
  auto* f = Fader();
  auto* label = D.Add(50);
  auto* outline = D.Add(51);
  // The fader lands in both the foreground and parameter lists, while types 50 and 51 go to
  // Controls, each named by the factory.
  EXPECT_EQ(D.List().ForegroundControls, (std::vector<TSPBAse*>{f}));
  EXPECT_EQ(D.List().Controls, (std::vector<TSPBAse*>{label, outline}));
  EXPECT_EQ(D.List().ParameterControls, (std::vector<TSPBAse*>{f}));
  EXPECT_EQ(label->Name, "Label");
  EXPECT_EQ(D.Add(141)->Name, "Picture");
}

}  // namespace
}  // namespace kestrel
