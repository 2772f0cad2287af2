/*
 * Tests the host-facing parameter and program entries of the plug-in frame, driven through
 * TTestPlugin and the AEffect dispatcher. It covers clamping, per-program values, 24-character
 * texts, program copies, and how a table entry is built from a bound control. It also checks both
 * directions of control binding: host values move controls, and control moves update the host
 * without being written back. The last test checks that a program change is deferred to
 * BeforeBlock and applied under GlobalEngineLock.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "platform/engine_lock.h"
#include "tests/plugin/plugin_test_support.h"

namespace kestrel {
namespace {

using namespace test;
using namespace vst2;
using TKind = IParameterControl::TKind;

// Stored values are clamped to 0..1, and NaN becomes 0. Negative zero, denormals and small
// negatives all come back as +0, while FLT_MIN is the smallest value kept as it is.
TEST(Parameters, SetParameterClampsAndNaNCountsAsZero) {
  TTestPlugin p(2);
  const struct {
    float In, Stored;
  } cases[] = {{0.3f, 0.3f},       {1.7f, 1.0f},       {-0.2f, 0.0f},        {NAN, 0.0f},
               {INFINITY, 1.0f},   {-INFINITY, 0.0f},  {-0.0f, 0.0f},        {-1.4e-45f, 0.0f},
               {-1.0e-39f, 0.0f},  {1.0e-39f, 0.0f},   {-FLT_MIN, 0.0f},     {FLT_MIN, FLT_MIN}};
  // The values are compared as bit patterns, because -0.0f == 0.0f would pass as a float
  // comparison.
  const auto bits = [](float V) {
    uint32_t b;
    std::memcpy(&b, &V, sizeof b);
    return b;
  };
  for (const auto& c : cases) {
    // The entry runs with denormals-are-zero: no negative zero or denormal
    // may come back through it (compared bit for bit).
    p.getAeffect()->setParameter(p.getAeffect(), 1, c.In);
    EXPECT_EQ(bits(p.getAeffect()->getParameter(p.getAeffect(), 1)), bits(c.Stored)) << c.In;
  }
  // Out-of-range indices are ignored and read as 0.
  for (int32_t bad : {-1, 2, 1000}) {
    p.setParameter(bad, 0.7f);
    EXPECT_EQ(p.getParameter(bad), 0.0f) << bad;
  }
  EXPECT_EQ(p.getParameter(0), 0.0f);
  // With no valid current program, reads give 0 and writes are dropped.
  p.CurProgram = -3;
  EXPECT_EQ(p.getParameter(1), 0.0f) << "no current program";
  p.setParameter(1, 0.5f);  // ignored, no crash
}

// Each program keeps its own value array, so switching to program 5 shows 0 and switching back
// shows 0.25 again. Program numbers outside 0..127 leave the current program as it was.
TEST(Parameters, ValuesLiveInTheCurrentProgram) {
  TTestPlugin p(1);
  p.setParameter(0, 0.25f);
  Dispatch(p.getAeffect(), effSetProgram, 0, 5);
  EXPECT_EQ(p.getProgram(), 5);
  EXPECT_TRUE(p.ProgramDirty);
  EXPECT_EQ(p.getParameter(0), 0.0f);
  p.setParameter(0, 0.75f);
  Dispatch(p.getAeffect(), effSetProgram, 0, 0);
  EXPECT_EQ(p.getParameter(0), 0.25f);
  // Program numbers the plug-in does not have are ignored.
  for (intptr_t bad : {intptr_t(128), intptr_t(-1), intptr_t(70000)}) {
    Dispatch(p.getAeffect(), effSetProgram, 0, bad);
    EXPECT_EQ(Dispatch(p.getAeffect(), effGetProgram), 0) << bad;
  }
}

// Names are cut to 24 characters; "A parameter name that is" is exactly 24. The display text uses
// display type 45 and the control's range, so 0.5 of 0..2000 gives "1000.00 Hz". Requests for an
// index outside the table, or with no buffer, write nothing.
TEST(Parameters, TextsAreCutTo24Characters) {
  TTestPlugin p(1);
  p.Controls[0]->Name = "A parameter name that is far too long";
  p.Params[0].Name = p.Controls[0]->Name;
  p.Controls[0]->Display = 45;
  p.Controls[0]->MaxV = 2000.0f;
  p.setParameter(0, 0.5f);
  AEffect* e = p.getAeffect();
  char text[256];
  Dispatch(e, effGetParamName, 0, 0, text);
  EXPECT_EQ(std::string(text), "A parameter name that is");
  std::strcpy(text, "untouched");
  Dispatch(e, effGetParamLabel, 0, 0, text);
  EXPECT_EQ(std::string(text), "A parameter name that is") << "the label shows the name too";
  Dispatch(e, effGetParamDisplay, 0, 0, text);
  EXPECT_EQ(std::string(text), "1000.00 Hz") << "the control's value, as its panel shows it";
  std::strcpy(text, "untouched");
  Dispatch(e, effGetParamName, 1, 0, text);
  Dispatch(e, effGetParamDisplay, -1, 0, text);
  EXPECT_EQ(std::string(text), "untouched");
  Dispatch(e, effGetParamName, 0, 0, nullptr);  // no buffer: nothing written

  p.Programs[0].Name = "Program with a long long name";
  Dispatch(e, effGetProgramName, 0, 0, text);
  EXPECT_EQ(std::string(text), "Program with a long long");
  EXPECT_EQ(Dispatch(e, effGetProgramNameIndexed, 0, -1, text), 1);
  EXPECT_EQ(Dispatch(e, effGetProgramNameIndexed, 128, -1, text), 0);
  EXPECT_EQ(Dispatch(e, effGetProgramNameIndexed, -1, -1, text), 0);
  char name[] = "A new name without any length limit at all";
  // Setting a program name stores it whole with no cut, and a null pointer leaves the name
  // unchanged.
  Dispatch(e, effSetProgramName, 0, 0, name);
  EXPECT_EQ(p.Programs[0].Name, name);
  Dispatch(e, effSetProgramName, 0, 0, nullptr);
  EXPECT_EQ(p.Programs[0].Name, name);
}

// Copying into a program outside 0..127 returns 0 and changes nothing. A valid copy duplicates the
// name and the values, selects the target program, and also works onto itself.
TEST(Parameters, CopyProgram) {
  TTestPlugin p(2);
  p.Programs[0].Name = "Lead";
  p.setParameter(0, 0.1f);
  p.setParameter(1, 0.9f);
  AEffect* e = p.getAeffect();
  EXPECT_EQ(Dispatch(e, effCopyProgram, 130), 0);
  EXPECT_EQ(Dispatch(e, effCopyProgram, -1), 0);
  EXPECT_EQ(p.getProgram(), 0) << "a refused copy changes nothing";
  EXPECT_EQ(Dispatch(e, effCopyProgram, 3), 1);
  EXPECT_EQ(p.getProgram(), 3);
  EXPECT_EQ(p.Programs[3].Name, "Lead");
  EXPECT_EQ(p.Programs[3].Values, (std::vector<float>{0.1f, 0.9f}));
  EXPECT_EQ(Dispatch(e, effCopyProgram, 3), 1) << "onto itself";
  EXPECT_EQ(p.Programs[3].Values, (std::vector<float>{0.1f, 0.9f}));
}

// The host always sees a 0..1 range, and the default is the control's value normalised by
// (V-Min)/(Max-Min): (0+10)/40 = 0.25. An empty range gives 0, and a value outside the range is
// clamped to 0 or 1. The label comes from the control's description cut to 255 characters.
TEST(Parameters, TableEntryFromTheBoundControl) {
  TTestPlugin p;
  TFakeControl c(TKind::Fader, -10.0f, 30.0f, 0.0f, 42);
  c.Name = "Cutoff";
  c.Text = std::string(300, 'd');
  c.Display = 45;
  c.Midi = 0xB0;
  c.MidiNo = 74;
  EXPECT_EQ(p.AddParameter(c), 0);
  const TDSPPluginParamsInfo& info = p.Params[0];
  EXPECT_EQ(info.ControlId, 42);
  EXPECT_EQ(info.Min, 0.0f);
  EXPECT_EQ(info.Max, 1.0f);
  EXPECT_EQ(info.Default, 10.0f / 40.0f);
  EXPECT_EQ(info.Name, "Cutoff");
  EXPECT_EQ(info.Label.size(), 255u);
  EXPECT_EQ(info.DisplayType, 45);
  EXPECT_EQ(info.MidiType, 0xB0);
  EXPECT_EQ(info.MidiNumber, 74);
  EXPECT_EQ(c.ParameterIndex, 0);
  EXPECT_EQ(p.Effect.numParams, 1);
  TFakeControl flat(TKind::Fader, 5.0f, 5.0f, 5.0f);
  p.AddParameter(flat);
  EXPECT_EQ(p.Params[1].Default, 0.0f) << "an empty range gives 0, not a division by 0";
  TFakeControl above(TKind::Fader, 0.0f, 1.0f, 2.5f), below(TKind::Fader, 0.0f, 1.0f, -1.0f);
  p.AddParameter(above);
  p.AddParameter(below);
  EXPECT_EQ(p.Params[2].Default, 1.0f) << "a stored value beyond the range still gives the host 0..1";
  EXPECT_EQ(p.Params[3].Default, 0.0f);
  p.ClearParameters();
  EXPECT_EQ(p.Effect.numParams, 0);
}

// A host value x moves the control to Min + x*(Max-Min), so 0.5 gives 10+0.5*10 = 15. A fader is
// notified with 23, and a multi-switch with 29 and then 23. Indices at or beyond numParams are
// ignored.
TEST(Parameters, HostValueMovesTheBoundControl) {
  TTestPlugin p;
  TFakeControl fader(TKind::Fader, 10.0f, 20.0f, 10.0f);
  TFakeControl toggle(TKind::Switch, 0.0f, 1.0f, 0.0f);
  TFakeControl selector(TKind::MultiSwitch, 0.0f, 3.0f, 0.0f);
  for (TFakeControl* c : {&fader, &toggle, &selector}) p.AddParameter(*c);
  p.ResetPrograms();
  p.setParameter(0, 0.5f);
  EXPECT_EQ(fader.V, 10.0f + 0.5f * 10.0f);
  EXPECT_EQ(fader.Notes, (std::vector<int>{23}));
  p.setParameter(2, 2.0f / 3.0f);
  EXPECT_EQ(selector.V, 2.0f / 3.0f * 3.0f);
  EXPECT_EQ(selector.Notes, (std::vector<int>{29, 23}));
  p.Effect.numParams = 1;  // the host was told of one parameter only
  p.setParameter(1, 1.0f);
  EXPECT_EQ(toggle.Writes, 0);
}

// ControlChanged stores (V-Min)/(Max-Min), here (2+1)/4, and never writes the control back. With
// true it also sends audioMasterAutomate with the normalised value, and ParamEchoLock is back at 0
// afterwards. While BusyCount is nonzero the change is dropped, and an unknown index is ignored.
TEST(Parameters, MovingAControlSetsTheHostParameterWithoutEcho) {
  TTestPlugin p;
  TFakeHost host;
  p.Init(&TFakeHost::Callback, 128, 0);
  host.Attach(p.getAeffect());
  TFakeControl fader(TKind::Fader, -1.0f, 3.0f, 0.0f);
  p.AddParameter(fader);
  p.ResetPrograms();

  fader.V = 2.0f;  // moved on the panel
  p.ControlChanged(0, false);
  EXPECT_EQ(p.getParameter(0), (2.0f + 1.0f) / 4.0f);
  EXPECT_EQ(fader.Writes, 0) << "the fader is not written back";
  EXPECT_TRUE(host.Calls.empty());

  fader.V = -1.0f;
  p.ControlChanged(0, true);
  EXPECT_EQ(p.getParameter(0), 0.0f);
  EXPECT_EQ(fader.Writes, 0);
  ASSERT_EQ(host.Calls.size(), 1u);
  EXPECT_EQ(host.Calls[0].Opcode, audioMasterAutomate);
  EXPECT_EQ(host.Calls[0].Opt, 0.0f);
  EXPECT_EQ(p.ParamEchoLock, 0);

  p.BusyCount = 1;  // a program is being applied
  fader.V = 3.0f;
  p.ControlChanged(0, false);
  EXPECT_EQ(p.getParameter(0), 0.0f);
  p.BusyCount = 0;
  p.ControlChanged(7, false);  // no such parameter
}

// effSetProgram only marks the program dirty. BeforeBlock then pushes each parameter through
// ParameterChanged once, with BusyCount at 1 and the engine lock held, and afterwards clears the
// flag and the count.
TEST(Parameters, ProgramIsAppliedAtTheNextBlockUnderTheLock) {
  struct TCounting : TTestPlugin {
    TCounting() : TTestPlugin(3) {}
    void ParameterChanged(int32_t I) override {
      // Another thread must find the engine locked.
      std::thread other([this] {
        if (GlobalEngineLock().try_lock()) {
          Locked = false;
          GlobalEngineLock().unlock();
        }
      });
      other.join();
      Pushed.push_back(I);
      BusySeen = BusyCount;
    }
    std::vector<int32_t> Pushed;
    int32_t BusySeen = 0;
    bool Locked = true;
  } p;
  // Cleared first, so the dirty flag that BeforeBlock handles can only come from the effSetProgram
  // below.
  p.ProgramDirty = false;
  Dispatch(p.getAeffect(), effSetProgram, 0, 4);
  EXPECT_TRUE(p.Pushed.empty()) << "nothing happens until the next block";
  p.BeforeBlock();
  EXPECT_EQ(p.Pushed, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(p.BusySeen, 1);
  EXPECT_TRUE(p.Locked);
  EXPECT_EQ(p.BusyCount, 0);
  EXPECT_FALSE(p.ProgramDirty);
  p.BeforeBlock();
  EXPECT_EQ(p.Pushed.size(), 3u) << "applied once";
}

}  // namespace
}  // namespace kestrel
