/*
 * Tests how MIDI reaches the plug-in. It covers decoding one three-byte message into an event
 * record, and assembling controller 101/100/99/98 and 6/38 sequences into parameter-number events.
 * It also covers building the controller and parameter-number maps from the parameter table, and
 * the full effProcessEvents path from a host event list to bound parameters, voices and the
 * master's stores. TEventList builds a host-style VstEvents block whose pointer slots point into
 * its own vector of VstMidiEvent. TRecorder collects whatever a TMidiMessageHandler emits, in
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/master.h"
#include "tests/plugin/plugin_test_support.h"
#include "tests/support/test_design.h"

namespace kestrel {
namespace {

using namespace test;
using namespace vst2;

// One channel message as a host delivers it: the status byte, then the two data bytes.
struct TBytes3 {
  uint8_t S, D1, D2;
};
// The four fields of a decoded record that the tests check; the defaulted == lets whole vectors be
// compared with EXPECT_EQ.
struct TSeen {
  int Kind, Number, Value, Channel;
  bool operator==(const TSeen&) const = default;
};
// Lets gtest print a TSeen field by field when an expectation fails.
std::ostream& operator<<(std::ostream& O, const TSeen& E) {
  return O << "{kind " << E.Kind << ", number " << E.Number << ", value " << E.Value << ", channel " << E.Channel
           << "}";
}

// Appends every record in arrival order, so a dropped, extra or reordered event changes the
// compared vector.
class TRecorder : public IMidiEventSink {
 public:
  void MidiEvent(const TEventRecord& E) override { Seen.push_back({E.Kind, E.Number, E.Value, E.Channel}); }
  std::vector<TSeen> Seen;
};

// A host event list of MIDI events (and, optionally, other kinds).
class TEventList {
 public:
  // Events is sized once and never resized afterwards, because Storage keeps raw pointers into it
  // and a reallocation would leave them dangling.
  explicit TEventList(const std::vector<TBytes3>& Messages) {
    Events.resize(Messages.size());
    for (size_t i = 0; i < Messages.size(); ++i) {
      VstMidiEvent& m = Events[i];
      // Value-initialising the event first leaves every field not set below at zero.
      m = VstMidiEvent{};
      m.type = kVstMidiType;
      m.byteSize = sizeof(VstMidiEvent);
      m.midiData[0] = char(Messages[i].S);
      m.midiData[1] = char(Messages[i].D1);
      m.midiData[2] = char(Messages[i].D2);
    }
    // Reserves the header up to the pointer array, then one pointer per message plus one spare
    // slot; two messages give offsetof(VstEvents, events) + 3 pointers.
    Storage.resize(offsetof(VstEvents, events) + sizeof(VstEvent*) * (Messages.size() + 1));
    // The slots can only be filled after Storage has its final size, since Pointer writes straight
    // into its bytes.
    for (size_t i = 0; i < Messages.size(); ++i) Pointer(i) = reinterpret_cast<VstEvent*>(&Events[i]);
    List()->numEvents = int32_t(Messages.size());
  }
  // Returns a reference so a test can overwrite a slot, for example with nullptr.
  VstEvent*& Pointer(size_t I) {
    return *reinterpret_cast<VstEvent**>(Storage.data() + offsetof(VstEvents, events) + I * sizeof(VstEvent*));
  }
  // The start of Storage is read as the VstEvents header that is handed to effProcessEvents.
  VstEvents* List() { return reinterpret_cast<VstEvents*>(Storage.data()); }

  std::vector<VstMidiEvent> Events;
  alignas(8) std::vector<uint8_t> Storage;
};

// Kind is the status with the channel nibble cleared, and channel is that nibble, so 0x93 gives
// kind 0x90 on channel 3. Pitch bend is D2*128+D1-8192: 0x7F,0x7F gives 16383-8192=8191, and
// 0x00,0x40 gives 0. Song position is D2*128+D1 = 2*128+1. Program change takes its number from D2
// and its value from D1.
TEST(MidiDecode, MessagesBecomeEventRecords) {
  const struct {
    const char* Name;
    TBytes3 In;
    TSeen Out;
  } cases[] = {
      {"note on", {0x93, 60, 100}, {0x90, 60, 100, 3}},
      {"note on with velocity 0 is a note off", {0x90, 60, 0}, {0x80, 60, 0, 0}},
      {"note off", {0x8F, 61, 64}, {0x80, 61, 64, 15}},
      {"controller", {0xB2, 7, 99}, {0xB0, 7, 99, 2}},
      {"program change: number from the second data byte", {0xC1, 5, 9}, {0xC0, 9, 5, 1}},
      {"channel pressure", {0xD0, 33, 0}, {0xD0, 33, 0, 0}},
      {"pitch bend centre", {0xE0, 0x00, 0x40}, {0xE0, 0, 0, 0}},
      {"pitch bend top", {0xE0, 0x7F, 0x7F}, {0xE0, 0, 8191, 0}},
      {"pitch bend bottom", {0xE0, 0x00, 0x00}, {0xE0, 0, -8192, 0}},
      {"song position", {0xF2, 0x01, 0x02}, {0xF2, 0, 2 * 128 + 1, 0}},
      {"clock", {0xF8, 5, 6}, {0xF8, 0, 0, 0}},
      {"stop", {0xFC, 0, 0}, {0xFC, 0, 0, 0}},
      {"system exclusive passes with its kind only", {0xF0, 1, 2}, {0xF0, 0, 0, 0}},
      {"data bytes above 127 are masked", {0x90, 0xBC, 0xFF}, {0x90, 0x3C, 0x7F, 0}},
      {"a data byte as status changes nothing", {0x45, 1, 2}, {0x40, 0, 0, 5}},
  };
  for (const auto& c : cases) {
    const TEventRecord e = TMidiMessageHandler::Decode(c.In.S, c.In.D1, c.In.D2);
    EXPECT_EQ((TSeen{e.Kind, e.Number, e.Value, e.Channel}), c.Out) << c.Name;
    // Only the two note kinds carry the flag 29; every other kind, including the odd 0x40, carries
    // 0.
    EXPECT_EQ(e.NoteFlag, (e.Kind == 0x80 || e.Kind == 0x90) ? 29 : 0) << c.Name;
  }
}

// 101/100 (or 99/98) set the number's MSB/LSB, and 6/38 then set the data's MSB/LSB. An RPN comes
// out as kind 20 and an NRPN as kind 21. The NRPN case gives number 1*128+2=130 and value
// 3*128+4=388 on channel 4. A lone 6 is held back and emits nothing, while a lone 38 passes as an
// ordinary controller.
TEST(MidiAssemble, ParameterNumberSequences) {
  const struct {
    const char* Name;
    std::vector<TBytes3> In;
    std::vector<TSeen> Out;
  } cases[] = {
      {"registered parameter number",
       {{0xB0, 101, 0}, {0xB0, 100, 5}, {0xB0, 6, 64}, {0xB0, 38, 0}},
       {{20, 5, 64 * 128, 0}}},
      {"non-registered parameter number",
       {{0xB4, 99, 1}, {0xB4, 98, 2}, {0xB4, 6, 3}, {0xB4, 38, 4}},
       {{21, 1 * 128 + 2, 3 * 128 + 4, 4}}},
      {"data entry alone is swallowed", {{0xB0, 6, 10}}, {}},
      {"data entry LSB alone passes as a controller", {{0xB0, 38, 10}}, {{0xB0, 38, 10, 0}}},
      {"a note between number and data forgets the number",
       {{0xB0, 101, 0}, {0xB0, 100, 5}, {0x90, 60, 90}, {0xB0, 6, 64}, {0xB0, 38, 0}},
       {{0x90, 60, 90, 0}, {0xB0, 38, 0, 0}}},
      {"another controller after the MSB passes and ends the wait",
       {{0xB0, 101, 0}, {0xB0, 7, 100}, {0xB0, 100, 5}},
       {{0xB0, 7, 100, 0}, {0xB0, 100, 5, 0}}},
      {"a number allows one data entry",
       {{0xB0, 101, 0}, {0xB0, 100, 1}, {0xB0, 6, 2}, {0xB0, 38, 3}, {0xB0, 6, 4}, {0xB0, 38, 5}},
       {{20, 1, 2 * 128 + 3, 0}, {0xB0, 38, 5, 0}}},
      {"plain controllers pass", {{0xB0, 1, 64}, {0xB0, 100, 2}}, {{0xB0, 1, 64, 0}, {0xB0, 100, 2, 0}}},
  };
  // A fresh recorder and handler for each case, so a pending number cannot leak from one case into
  // the next.
  for (const auto& c : cases) {
    TRecorder rec;
    TMidiMessageHandler h(&rec);
    for (const auto& m : c.In) h.HandleBytes(m.S, m.D1, m.D2);
    EXPECT_EQ(rec.Seen, c.Out) << c.Name;
  }
  // Assembly switched off: the controllers pass as they are.
  TRecorder rec;
  TMidiMessageHandler h(&rec);
  // With Enabled false, 101 and 6 come out as plain controllers and nothing is held back.
  h.Enabled = false;
  h.HandleBytes(0xB0, 101, 0);
  h.HandleBytes(0xB0, 6, 1);
  EXPECT_EQ(rec.Seen, (std::vector<TSeen>{{0xB0, 101, 0, 0}, {0xB0, 6, 1, 0}}));
}

// Controllers with number -1 take automatic numbers from 11 upward, and an explicit binding also
// advances that count: parameters 0 and 1 get 11 and 12, while 13 and 14 stay empty. A later
// binding to the same number replaces an earlier one. Automatic parameter numbers advance the same
// way, and 0 is never handed out. Valid controller numbers are 0..127 and valid parameter numbers
// 0..1299.
TEST(MidiMaps, ExplicitAndAutomaticNumbers) {
  const auto param = [](uint8_t Type, int16_t Number) {
    TDSPPluginParamsInfo p;
    p.MidiType = Type;
    p.MidiNumber = Number;
    return p;
  };
  const std::vector<TDSPPluginParamsInfo> params = {
      param(0xB0, -1),   // 0: controller 11
      param(0xB0, -1),   // 1: controller 12
      param(0xB0, 7),    // 2: controller 7 (the automatic count still moves on)
      param(20, -1),     // 3: first automatic parameter number 0 is never given
      param(20, -1),     // 4: number 1
      param(20, 1299),   // 5
      param(20, 1300),   // 6: out of range: automatic number 3
      param(0xE0, 0),    // 7: pitch bend is not mapped
      param(0xB0, 7),    // 8: overwrites parameter 2
      param(0, 5),       // 9: no binding
  };
  TMidiMaps m;
  m.Build(params);
  EXPECT_EQ(m.CCMap[11], 0);
  EXPECT_EQ(m.CCMap[12], 1);
  EXPECT_EQ(m.CCMap[7], 8);
  EXPECT_EQ(m.CCMap[13], -1);
  EXPECT_EQ(m.CCMap[14], -1) << "parameter 8 has its own number";
  EXPECT_EQ(m.RPNMap[0], -1);
  EXPECT_EQ(m.RPNMap[1], 4);
  EXPECT_EQ(m.RPNMap[1299], 5);
  EXPECT_EQ(m.RPNMap[3], 6);
  EXPECT_EQ(m.RPNMap[5], -1);
  EXPECT_EQ(m.ControllerParameter(128), -1);
  EXPECT_EQ(m.ControllerParameter(-1), -1);
  EXPECT_EQ(m.RPNParameter(1300), -1);

  // More automatic controllers than there are numbers left.
  std::vector<TDSPPluginParamsInfo> many(130, param(0xB0, -1));
  // 130 automatic controllers: numbers 11..127 are 117 slots, so parameter 116 takes 127, the rest
  // stay unmapped, and Build starts again from an empty map.
  m.Build(many);
  EXPECT_EQ(m.CCMap[127], 116);
  EXPECT_EQ(m.CCMap[10], -1);
}

// A plug-in with four faders: 3 on controller 20, 2 on parameter number 5.
class Intake : public ::testing::Test {
 protected:
  // BuildMidiMap reads the table as it stands, so it must run after the bindings are changed.
  void SetUp() override {
    P.Params[3].MidiType = 0xB0;
    P.Params[3].MidiNumber = 20;
    P.Params[2].MidiType = 20;
    P.Params[2].MidiNumber = 5;
    P.BuildMidiMap();
  }
  // Each call wraps the messages in a new host list; effProcessEvents answers 1.
  void Send(const std::vector<TBytes3>& Messages) {
    TEventList list(Messages);
    EXPECT_EQ(Dispatch(P.getAeffect(), effProcessEvents, 0, 0, list.List()), 1);
  }
  TTestDesign D;
  // Declared after D, so D.Master already exists when the plug-in is built with four 0..1 faders.
  TTestPlugin P{4, &D.Master};
};

// A controller value v sets the parameter to v/127, so 127 gives 1.0 and 64 gives 64/127. The
// binding ignores the channel (0xB5 is channel 5), and the unbound controller 21 changes nothing.
TEST_F(Intake, ControllersMoveBoundParameters) {
  Send({{0xB0, 20, 127}});
  EXPECT_EQ(P.getParameter(3), 1.0f);
  Send({{0xB5, 20, 64}});
  EXPECT_NEAR(P.getParameter(3), 64.0 / 127.0, 1e-6);
  Send({{0xB0, 21, 127}});
  EXPECT_NEAR(P.getParameter(3), 64.0 / 127.0, 1e-6) << "another controller";
}

// The 14-bit value is 8191 or 8192 out of 16383; parameter 2 reads 0 just below one half and 1 at
// 8192.
TEST_F(Intake, RegisteredParameterNumbersSwitchBoundParameters) {
  Send({{0xB0, 101, 0}, {0xB0, 100, 5}, {0xB0, 6, 8191 / 128}, {0xB0, 38, 8191 % 128}});
  EXPECT_EQ(P.getParameter(2), 0.0f) << "8191/16383 lies just below one half";
  // The same sequence split over two host blocks.
  Send({{0xB0, 101, 0}, {0xB0, 100, 5}});
  // The handler keeps the pending number between effProcessEvents calls, so a sequence split
  // across host blocks still completes.
  Send({{0xB0, 6, 8192 / 128}, {0xB0, 38, 8192 % 128}});
  EXPECT_EQ(P.getParameter(2), 1.0f);
}

// Compile must run first so the master has a voice pool to inspect.
TEST_F(Intake, EventsReachTheMaster) {
  D.Compile();
  ASSERT_FALSE(D.Master.VoicePools.empty());
  const TSPVoices& pool = *D.Master.VoicePools[0];
  Send({{0x91, 64, 127}});
  EXPECT_EQ(pool.Voice[0]->State, kVoiceHeld);
  EXPECT_EQ(pool.Voice[0]->Note, 64);
  // The note's channel, 1 from status 0x91, ends up in the voice's Extra field.
  EXPECT_EQ(pool.Voice[0]->Extra, 1) << "the channel";
  P.IdleBlocks = 50;
  Send({{0x91, 64, 0}});
  EXPECT_EQ(pool.Voice[0]->State, kVoiceReleased) << "velocity 0 arrives as note off";
  // An incoming note clears the plug-in's idle block count.
  EXPECT_EQ(P.IdleBlocks, 0);

  Send({{0xB0, 74, 99}, {0xE0, 0x7F, 0x7F}});
  EXPECT_EQ(D.Master.ControllerValues[74], 99);
  EXPECT_EQ(D.Master.PitchBend, 8191.0f);
  EXPECT_EQ(P.PitchBendValue, 8191);

  // Parameter numbers are stored only where the design keeps a table.
  Send({{0xB0, 101, 127}, {0xB0, 100, 127}, {0xB0, 6, 1}, {0xB0, 38, 2}});
  D.Master.RPNValues.assign(TSPMaster::kParameterCount, 0);
  D.Master.NRPNValues.assign(TSPMaster::kParameterCount, 0);
  Send({{0xB0, 101, 127}, {0xB0, 100, 127}, {0xB0, 6, 1}, {0xB0, 38, 2}});
  // Number 127*128+127 = 16383, the last slot, receives data 1*128+2 = 130.
  EXPECT_EQ(D.Master.RPNValues[16383], 1 * 128 + 2);
  Send({{0xB0, 99, 0}, {0xB0, 98, 3}, {0xB0, 6, 0}, {0xB0, 38, 9}});
  EXPECT_EQ(D.Master.NRPNValues[3], 9);
}

// Each malformed list still gets 1 back: a non-MIDI event is skipped, a null pointer slot, a null
// list and a negative count are all tolerated, and none of them moves parameter 3.
TEST_F(Intake, OtherEventKindsAndBrokenListsAreIgnored) {
  TEventList list({{0xB0, 20, 127}, {0xB0, 20, 0}});
  list.Events[1].type = kVstSysExType;
  TEventList withNull({{0xB0, 20, 64}});
  withNull.Pointer(0) = nullptr;
  EXPECT_EQ(Dispatch(P.getAeffect(), effProcessEvents, 0, 0, list.List()), 1);
  EXPECT_EQ(P.getParameter(3), 1.0f) << "the SysEx event is skipped";
  EXPECT_EQ(Dispatch(P.getAeffect(), effProcessEvents, 0, 0, withNull.List()), 1);
  EXPECT_EQ(Dispatch(P.getAeffect(), effProcessEvents, 0, 0, nullptr), 1);
  list.List()->numEvents = -3;
  EXPECT_EQ(Dispatch(P.getAeffect(), effProcessEvents, 0, 0, list.List()), 1);
  EXPECT_EQ(P.getParameter(3), 1.0f);
}

}  // namespace
}  // namespace kestrel
