/*
 * Drives the MIDI-fed processors through the design's master. Note processors (gate, pitch,
 * velocity) react to per-voice note events, controller kinds map a received value onto their
 * output range, and host-time processors show the tempo and timing values the master forwards.
 * Most tests build a design from PolyFactory, compile it with a voice count, call the master's
 * NoteOn, ControllerChanged or a setter, and then read the processor's block. Mark and MarkOwn
 * fill a block with kSentinel before an event, so a block still holding it proves nothing was
 * sent. The stored-data tests check field declarations and how old positional property lists fill
 * those fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/numeric.h"
#include "tests/processors/voices/poly_design.h"

namespace kestrel {
namespace {

using namespace test;

// kSentinel serves both as the fill value and as an expected result meaning that no update was
// written.
constexpr float kSentinel = -7.0f;

// Fills a voice's block with a value no update would write, so a test sees
// whether anything was sent.
void Mark(TSignalProcessor* P, int Voice) { P->Element(Voice)->FillBuffer(P->Element(Voice)->OutBuffer, kSentinel); }

// The shared block of a processor without elements, checked to hold one
// value throughout.
float Shown(TSPBAse* P) {
  // These processors have no elements, yet the call asks for voice 3 and expects to get the one
  // shared block.
  float* b = nullptr;
  EXPECT_TRUE(P->GetOutputPointer(b, 0, 3));
  // A missing pointer yields NaN, which fails every equality check that follows instead of
  // dereferencing null.
  if (!b) return std::numeric_limits<float>::quiet_NaN();
  // The whole padded block must hold one value, so a partial write shows up as a failure here.
  for (int i = 0; i < P->Timing->PaddedBlock; ++i) EXPECT_EQ(b[i], b[0]);
  return b[0];
}

// This is the same sentinel fill as Mark, but for a processor without elements: it covers the
// shared block over the padded length that Shown later checks.
void MarkOwn(TSPBAse* P) {
  float* b = nullptr;
  ASSERT_TRUE(P->GetOutputPointer(b, 0, 0));
  std::fill(b, b + P->Timing->PaddedBlock, kSentinel);
}

// Linear map of V from InLo..InHi onto OutLo..OutHi. For example, with outputs 10 and -10 over
// 0..127, V = 100 gives -10 + 20 * 100 / 127 ≈ 5.75.
float Map(float OutHi, float OutLo, float InHi, float InLo, float V) {
  return OutLo + (OutHi - OutLo) * (V - InLo) / (InHi - InLo);
}

// Each builder pairs a ValueType code with the field it fills: 2 for a 32-bit integer and 5 for a
// single, both copied bitwise into IntValue, 3 for DoubleValue and 1 for BoolValue.
TSPStoredProperty IntProperty(int32_t V) {
  TSPStoredProperty p;
  p.ValueType = 2;
  std::memcpy(p.IntValue.data(), &V, 4);
  return p;
}
TSPStoredProperty SingleProperty(float V) {
  TSPStoredProperty p;
  p.ValueType = 5;
  std::memcpy(p.IntValue.data(), &V, 4);
  return p;
}
TSPStoredProperty DoubleProperty(double V) {
  TSPStoredProperty p;
  p.ValueType = 3;
  p.DoubleValue = V;
  return p;
}
TSPStoredProperty BoolProperty(bool V) {
  TSPStoredProperty p;
  p.ValueType = 1;
  p.BoolValue = V;
  return p;
}

class Midi : public ::testing::Test {
 protected:
  TTestDesign D{44100, &PolyFactory()};
  template <class T>
  T* Add(int TypeId) {
    return D.Add<T>(TypeId);
  }
  // The voice count is set before compiling so the compiled design has that many voices; tests
  // then read voices 0 up to Voices - 1.
  void Compile(int Voices = 1) {
    D.SetVoices(Voices);
    D.Compile();
  }
};

// ---- note processors ----------------------------------------------------------

TEST_F(Midi, GateShowsVelocityOrOneWhileHeldAndZeroAfterRelease) {
  auto* withVelocity = Add<TSPGate>(type_id::Gate);
  auto* plain = Add<TSPGate>(type_id::Gate);
  plain->UseVelocity = false;
  Compile(2);
  D.Master.NoteOn(Note(60, 64));
  // Velocity 64 shows as 64/127. The plain gate shows 1 on voice 0, while voice 1, untouched by
  // the single note, stays at 0.
  EXPECT_TRUE(BlockHolds(withVelocity, 0, 64.0f / 127.0f));
  EXPECT_TRUE(BlockHolds(plain, 0, 1.0f));
  EXPECT_TRUE(BlockHolds(plain, 1, 0.0f));
  D.Master.NoteOff(Note(60, 20));
  EXPECT_TRUE(BlockHolds(withVelocity, 0, 0.0f));
  EXPECT_TRUE(BlockHolds(plain, 0, 0.0f));
  D.Master.NoteOn(Note(61, 127));
  D.Master.AllNotesOff(false);
  EXPECT_TRUE(BlockHolds(withVelocity, 0, 0.0f));
  EXPECT_TRUE(BlockHolds(withVelocity, 1, 0.0f));
}

TEST_F(Midi, PitchShowsEachVoicesNote) {
  auto* pitch = Add<TSPNotePitch>(type_id::NotePitch);
  Compile(3);
  D.Run();  // age the voices so each note takes a fresh one
  // With three voices, the notes land on voices 0, 1 and 2 in the order played.
  for (int n : {60, 67, 72}) D.Master.NoteOn(Note(n));
  EXPECT_TRUE(BlockHolds(pitch, 0, 60.0f));
  EXPECT_TRUE(BlockHolds(pitch, 1, 67.0f));
  EXPECT_TRUE(BlockHolds(pitch, 2, 72.0f));
}

TEST_F(Midi, NoteOutsideTheRangeLeavesTheVoicesOutputUntouched) {
  auto* pitch = Add<TSPNotePitch>(type_id::NotePitch);
  pitch->LowNote = 50;
  pitch->HighNote = 80;
  Compile(1);
  // The range is inclusive at both ends: 50 and 80 are shown, while 40, 81 and 49 fall outside and
  // leave the previous note. The shown value therefore runs 60, 60, 50, 50, 80, 80.
  const struct {
    int Note;
    float Shown;
  } steps[] = {{60, 60}, {40, 60}, {50, 50}, {81, 50}, {80, 80}, {49, 80}};
  for (const auto& s : steps) {
    D.Master.NoteOn(Note(s.Note));
    EXPECT_TRUE(BlockHolds(pitch, 0, s.Shown)) << "note " << s.Note;
  }
}

TEST_F(Midi, VelocityOptionsChooseWhatIsSentAtNoteOnAndRelease) {
  const float on = 100.0f / 127.0f, release = 30.0f / 127.0f;
  const struct {
    bool OnNoteOn, OnRelease, ReleaseUsesNoteOn;
    float AfterOn, AfterRelease;  // kSentinel: nothing sent
  } cases[] = {
      {true, false, true, on, kSentinel},  // the defaults send nothing at release
      {true, true, true, on, on},
      {true, true, false, on, release},
      {false, true, false, kSentinel, release},
      {false, false, false, kSentinel, kSentinel},
  };
  // A fresh design per case keeps one case's sends from reaching the next. Marking before each
  // event separates the note-on send from the release send.
  for (const auto& c : cases) {
    TTestDesign d{44100, &PolyFactory()};
    auto* v = d.Add<TSPNoteVelocity>(type_id::NoteVelocity);
    v->OnNoteOn = c.OnNoteOn;
    v->OnRelease = c.OnRelease;
    v->ReleaseUsesNoteOnVelocity = c.ReleaseUsesNoteOn;
    d.Compile();
    Mark(v, 0);
    d.Master.NoteOn(Note(60, 100));
    EXPECT_TRUE(BlockHolds(v, 0, c.AfterOn)) << c.OnNoteOn << c.OnRelease << c.ReleaseUsesNoteOn;
    Mark(v, 0);
    d.Master.NoteOff(Note(60, 30));
    EXPECT_TRUE(BlockHolds(v, 0, c.AfterRelease)) << c.OnNoteOn << c.OnRelease << c.ReleaseUsesNoteOn;
  }
}

// The combiner adds the two voices, so the channel shows 40 + 50 = 90.
TEST_F(Midi, NoteValuesReachAudioRateConsumersPerVoice) {
  // pitch -> follower -> combiner: each voice's follower reads its pitch.
  auto* pitch = Add<TSPNotePitch>(type_id::NotePitch);
  auto* follow = Add<TTestFollow>(kFollowId);
  auto* combiner = D.Add(type_id::VoiceCombiner);
  auto* out = D.AddOutput();
  TTestDesign::Connect(pitch, 0, follow, 0);
  TTestDesign::Connect(follow, 0, combiner, 0);
  TTestDesign::Connect(combiner, 0, out, 0);
  Compile(2);
  D.Run();
  D.Master.NoteOn(Note(40));
  D.Master.NoteOn(Note(50));
  D.Run();
  EXPECT_EQ(follow->Value(0), 40.0f);
  EXPECT_EQ(follow->Value(1), 50.0f);
  EXPECT_EQ(TTestDesign::Channel(out, 0)[9], 90.0f);
}

// ---- controllers --------------------------------------------------------------

TEST_F(Midi, ControllerMapsItsValueOntoTheRange) {
  // Each case gets its own design. The shared block and LastValue must both equal Map over the
  // 0..127 controller range, so a value of 0 lands on OutMin.
  const struct {
    float OutMax, OutMin;
    uint8_t Value;
  } cases[] = {{127, 0, 64}, {127, 0, 0}, {1, 0, 127}, {10, -10, 0}, {10, -10, 100}, {0.5f, 0.25f, 33}};
  for (const auto& c : cases) {
    TTestDesign d{44100, &PolyFactory()};
    auto* cc = d.Add<TSPMidiController>(type_id::MidiController);
    cc->Number = 7;
    cc->OutMax = c.OutMax;
    cc->OutMin = c.OutMin;
    d.Compile();
    d.Master.ControllerValues[7] = c.Value;
    d.Master.ControllerChanged(7);
    const float expected = Map(c.OutMax, c.OutMin, 127, 0, c.Value);
    EXPECT_FLOAT_EQ(Shown(cc), expected) << int(c.Value);
    EXPECT_FLOAT_EQ(cc->LastValue, expected);
  }
}

// Controller 1 keeps the default range of 0 to 127 checked in the stored-data tests, so value 100
// maps to 100 and the doubling gain gives 200 at the output.
TEST_F(Midi, ControllerChangeTravelsToNonCriticalConsumers) {
  auto* cc = Add<TSPMidiController>(type_id::MidiController);
  cc->Number = 1;
  auto* gain = Add<TTestGain>(kGainId);  // x2
  auto* out = D.AddOutput();
  TTestDesign::Connect(cc, 0, gain, 0);
  TTestDesign::Connect(gain, 0, out, 0);
  Compile(3);
  D.Master.ControllerValues[1] = 100;
  D.Master.ControllerChanged(1);
  D.Run();
  EXPECT_EQ(TTestDesign::Channel(out, 0)[0], 200.0f);
}

TEST_F(Midi, ControllerIgnoresOtherAndBadNumbers) {
  auto* cc = Add<TSPMidiController>(type_id::MidiController);
  cc->Number = 7;
  Compile();
  EXPECT_TRUE(D.Master.ControllerUsed[7]);
  EXPECT_FALSE(D.Master.ControllerUsed[8]);
  MarkOwn(cc);
  // Number 8 is valid but unused, while -1, 128 and 100000 are out of range. Values are written
  // only for 0..127, so only ControllerChanged sees the bad numbers, and none of them may touch
  // the marked block.
  for (int n : {8, -1, 128, 100000}) {
    if (n >= 0 && n < 128) D.Master.ControllerValues[n] = 50;
    D.Master.ControllerChanged(n);
  }
  EXPECT_EQ(Shown(cc), kSentinel);
}

TEST_F(Midi, PitchBendIsClampedAndMapped) {
  auto* bend = Add<TSPPitchBend>(type_id::PitchBend);
  Compile();
  const struct {
    float Given, Stored;
  } cases[] = {{8191, 8191}, {-8192, -8192}, {0, 0}, {9000, 8191}, {-20000, -8192}, {4096, 4096}};
  // The bend is clamped to -8192..8191 and mapped onto -2..2. For example, 4096 gives -2 + 4 *
  // 12288 / 16383 ≈ 1.0002, and 9000 is stored as 8191.
  for (const auto& c : cases) {
    D.Master.SetPitchBend(c.Given);
    EXPECT_EQ(D.Master.PitchBend, c.Stored);
    EXPECT_FLOAT_EQ(Shown(bend), Map(2.0f, -2.0f, 8191, -8192, c.Stored)) << c.Given;
  }
  // A NaN bend is not clamped to either end but stored as 0.
  D.Master.SetPitchBend(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(D.Master.PitchBend, 0.0f);
}

TEST_F(Midi, FourteenBitTablesExistOnlyWhileTheDesignUsesThem) {
  // Member pointers let one test body run against both the RPN and the NRPN tables, their used
  // flags and their change call.
  struct TKind {
    int TypeId;
    std::vector<int16_t> TSPMaster::*Values;
    std::vector<uint8_t> TSPMaster::*Used;
    void (TSPMaster::*Changed)(int);
  };
  const TKind kinds[] = {{type_id::MidiRPN, &TSPMaster::RPNValues, &TSPMaster::RPNUsed, &TSPMaster::RPNChanged},
                         {type_id::MidiNRPN, &TSPMaster::NRPNValues, &TSPMaster::NRPNUsed, &TSPMaster::NRPNChanged}};
  for (const auto& k : kinds) {
    TTestDesign d{44100, &PolyFactory()};
    TSPMaster& m = d.Master;
    d.Compile();
    // Before any processor of the kind is compiled, both tables are empty and a change call has
    // nothing to update.
    EXPECT_TRUE((m.*k.Values).empty());
    EXPECT_TRUE((m.*k.Used).empty());
    (m.*k.Changed)(5);  // nothing to update, nothing to read

    auto* p = d.Add<TSPMidiControllerBase>(k.TypeId);
    p->Number = 300;
    d.Compile();
    // Compiling a processor of the kind sizes both tables to 16384 entries, and only its Number,
    // 300, is flagged.
    ASSERT_EQ((m.*k.Values).size(), 16384u);
    ASSERT_EQ((m.*k.Used).size(), 16384u);
    EXPECT_TRUE((m.*k.Used)[300]);
    EXPECT_FALSE((m.*k.Used)[301]);
    for (int16_t v : {int16_t(16383), int16_t(8192), int16_t(0)}) {
      (m.*k.Values)[300] = v;
      (m.*k.Changed)(300);
      // The default output range equals the 0..16383 input range, so the shown value is the raw
      // value.
      EXPECT_FLOAT_EQ(Shown(p), Map(16383, 0, 16383, 0, v));
    }
    // 301 is unused, and 16384 and -3 lie outside the table; none of these calls may write.
    MarkOwn(p);
    (m.*k.Changed)(301);
    (m.*k.Changed)(16384);
    (m.*k.Changed)(-3);
    EXPECT_EQ(Shown(p), kSentinel);

    TProcessorInfo info;
    info.Id = p->Id;
    // Deleting the only processor of the kind empties both tables again.
    ASSERT_TRUE(d.List().DeleteProcessor(info, true));
    EXPECT_TRUE((m.*k.Values).empty());
    EXPECT_TRUE((m.*k.Used).empty());
  }
}

TEST_F(Midi, LoadingRepairsRangesAndNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Master.DesignLoaded repairs each processor. A controller number outside 0..127 becomes 0, and
  // a maximum at or below the minimum is set one unit above it, so -1 with 5 and 10 becomes 0 with
  // 11 and 10.
  const struct {
    int TypeId;
    int32_t Number;
    float OutMax, OutMin;
    int32_t LoadedNumber;
    float LoadedMax, LoadedMin;
  } cases[] = {
      {type_id::MidiController, 127, 127, 0, 127, 127, 0},
      {type_id::MidiController, 128, 0, 0, 0, 1, 0},  // no range: one unit above the minimum
      {type_id::MidiController, -1, 5, 10, 0, 11, 10},
      {type_id::MidiRPN, 16383, 1.0005f, 1.0f, 16383, 1.01f, 1.0f},  // too narrow: 0.01 wide
      {type_id::MidiNRPN, 16384, nan, 3, 0, 16383, 0},               // not a number: the defaults
      {type_id::PitchBend, 5, 2, -2, 5, 2, -2},                      // a pitch bend keeps its number
  };
  for (const auto& c : cases) {
    TTestDesign d{44100, &PolyFactory()};
    auto* p = d.Add<TSPMidiControllerBase>(c.TypeId);
    p->Number = c.Number;
    p->OutMax = c.OutMax;
    p->OutMin = c.OutMin;
    d.Master.DesignLoaded();
    EXPECT_EQ(p->Number, c.LoadedNumber) << c.TypeId << " " << c.Number;
    EXPECT_FLOAT_EQ(p->OutMax, c.LoadedMax) << c.TypeId << " " << c.OutMax;
    EXPECT_FLOAT_EQ(p->OutMin, c.LoadedMin) << c.TypeId << " " << c.OutMin;
  }
}

// ---- host time ------------------------------------------------------------------

TEST_F(Midi, TempoWithAndWithoutPercentage) {
  // The percentage scales the tempo only where WithPercentage is set: 120 at 50 % gives 60, and at
  // 200 % gives 240. Repeating both values unchanged sends nothing, so the marked block stays as
  // it is.
  auto* with = Add<TSPTempo>(type_id::Tempo);
  auto* without = Add<TSPTempo>(type_id::Tempo);
  without->WithPercentage = false;
  Compile();
  D.Master.SetTempo(120.0f);
  D.Master.SetTempoPercent(50.0f);
  EXPECT_FLOAT_EQ(Shown(with), 60.0f);
  EXPECT_FLOAT_EQ(Shown(without), 120.0f);
  MarkOwn(with);
  D.Master.SetTempo(120.0f);  // unchanged: no update
  D.Master.SetTempoPercent(50.0f);
  EXPECT_EQ(Shown(with), kSentinel);
  D.Master.SetTempoPercent(200.0f);
  EXPECT_FLOAT_EQ(Shown(with), 240.0f);
}

TEST_F(Midi, HostValuesAreForwardedWhenTheyChange) {
  auto* tick = Add<TSPTickLength>(type_id::TickLength);
  auto* bpm = Add<TSPBeatsPerMeasure>(type_id::BeatsPerMeasure);
  auto* beat = Add<TSPBeatValue>(type_id::BeatValue);
  Compile();
  EXPECT_EQ(Shown(tick), 5.0f);  // the master's defaults after the compile
  EXPECT_EQ(Shown(bpm), 4.0f);
  EXPECT_EQ(Shown(beat), 4.0f);
  const struct {
    void (TSPMaster::*Set)(float);
    TSPBAse* Shows;
  } cases[] = {
      {&TSPMaster::SetTickLength, tick}, {&TSPMaster::SetBeatsPerMeasure, bpm}, {&TSPMaster::SetBeatValue, beat}};
  // There is one row per setter and the processor that shows its value. Since 7 differs from every
  // default, the first call must update.
  for (const auto& c : cases) {
    (D.Master.*c.Set)(7.0f);
    EXPECT_EQ(Shown(c.Shows), 7.0f);
    MarkOwn(c.Shows);
    (D.Master.*c.Set)(7.0f);
    EXPECT_EQ(Shown(c.Shows), kSentinel) << "the same value does not update";
  }
}

TEST(MidiHost, SampleRateShowsTheTimingRecordsRate) {
  TTestDesign d{48000, &PolyFactory()};
  auto* rate = d.Add(type_id::SampleRate);
  d.Compile();
  // The value comes from the 48000 rate the design was constructed with.
  EXPECT_EQ(Shown(rate), 48000.0f);
}

// ---- stored data --------------------------------------------------------------

TEST(MidiData, DeclaredFieldsInStreamOrder) {
  using F = TFieldType;
  // Every controller kind, pitch bend included, declares the same Number, OutMin and OutMax
  // layout, while the four timing types store nothing.
  const struct {
    int TypeId;
    std::vector<std::pair<std::string, F>> Fields;
  } cases[] = {
      {type_id::NotePitch, {{"LowNote", F::Int16}, {"HighNote", F::Int16}}},
      {type_id::Gate, {{"LowNote", F::Int16}, {"HighNote", F::Int16}, {"UseVelocity", F::Bool}}},
      {type_id::NoteVelocity,
       {{"LowNote", F::Int16},
        {"HighNote", F::Int16},
        {"OnNoteOn", F::Bool},
        {"OnRelease", F::Bool},
        {"ReleaseUsesNoteOnVelocity", F::Bool}}},
      {type_id::MidiController, {{"Number", F::Int32}, {"OutMin", F::Float32}, {"OutMax", F::Float32}}},
      {type_id::MidiRPN, {{"Number", F::Int32}, {"OutMin", F::Float32}, {"OutMax", F::Float32}}},
      {type_id::MidiNRPN, {{"Number", F::Int32}, {"OutMin", F::Float32}, {"OutMax", F::Float32}}},
      {type_id::PitchBend, {{"Number", F::Int32}, {"OutMin", F::Float32}, {"OutMax", F::Float32}}},
      {type_id::Tempo, {{"WithPercentage", F::Bool}}},
      {type_id::TickLength, {}},
      {type_id::BeatsPerMeasure, {}},
      {type_id::BeatValue, {}},
      {type_id::SampleRate, {}},
  };
  for (const auto& c : cases) {
    auto p = PolyFactory().Create(c.TypeId);
    ASSERT_TRUE(p) << c.TypeId;
    TStoredFields f;
    p->DeclareStoredFields(f);
    ASSERT_EQ(f.Fields().size(), c.Fields.size()) << c.TypeId;
    for (size_t i = 0; i < c.Fields.size(); ++i) {
      EXPECT_EQ(f.Fields()[i].Name, c.Fields[i].first) << c.TypeId;
      EXPECT_EQ(f.Fields()[i].Type, c.Fields[i].second) << c.TypeId << " " << c.Fields[i].first;
      EXPECT_EQ(f.Fields()[i].Since, TFormatVersion("1.63"));
    }
  }
}

TEST(MidiData, OldPropertiesByPosition) {
  TSPNoteVelocity velocity;
  // Old lists are read by position and converted to each field's type. The double 100.0 fills the
  // Int16 HighNote as 100, and the trailing integer 0 fills the bool ReleaseUsesNoteOnVelocity as
  // false.
  velocity.AssignOldProperties(
      {IntProperty(10), DoubleProperty(100.0), BoolProperty(false), BoolProperty(true), IntProperty(0)});
  EXPECT_EQ(velocity.LowNote, 10);
  EXPECT_EQ(velocity.HighNote, 100);
  EXPECT_FALSE(velocity.OnNoteOn);
  EXPECT_TRUE(velocity.OnRelease);
  EXPECT_FALSE(velocity.ReleaseUsesNoteOnVelocity);

  TSPGate gate;
  gate.AssignOldProperties({IntProperty(-30), IntProperty(100000), BoolProperty(false)});
  EXPECT_EQ(gate.LowNote, -30);
  EXPECT_EQ(gate.HighNote, 32767);  // saturated to the field
  EXPECT_FALSE(gate.UseVelocity);

  TSPMidiRPN rpn;
  rpn.AssignOldProperties({IntProperty(42), SingleProperty(-1.5f), DoubleProperty(3.5)});
  EXPECT_EQ(rpn.Number, 42);
  EXPECT_EQ(rpn.OutMin, -1.5f);
  EXPECT_EQ(rpn.OutMax, 3.5f);

  TSPPitchBend bend;
  bend.Number = 9;
  // A pitch bend's old list holds only the range, so Number is reset to 0 even though it was 9.
  // MakeOldProperties writes just those two entries, which read back the same way.
  bend.AssignOldProperties({SingleProperty(-12.0f), SingleProperty(12.0f)});
  EXPECT_EQ(bend.Number, 0);
  EXPECT_EQ(bend.OutMin, -12.0f);
  EXPECT_EQ(bend.OutMax, 12.0f);
  std::vector<TSPStoredProperty> written;
  bend.MakeOldProperties(written);
  TSPPitchBend reread;
  reread.Number = 3;
  reread.AssignOldProperties(written);
  EXPECT_EQ(written.size(), 2u) << "the range only";
  EXPECT_EQ(reread.Number, 0);
  EXPECT_EQ(reread.OutMin, -12.0f);
  EXPECT_EQ(reread.OutMax, 12.0f);

  TSPTempo tempo;
  tempo.AssignOldProperties({BoolProperty(false)});
  EXPECT_FALSE(tempo.WithPercentage);
}

TEST(MidiData, MissingOrValuelessPropertiesKeepTheDefaults) {
  TSPStoredProperty none;  // type 0 carries no value
  TSPStoredProperty text;
  text.ValueType = 4;
  text.StrValue = "12";
  TSPMidiController cc;
  // Neither a type-0 property nor a text property fills Number or OutMin, so the defaults 0, 0 and
  // 127 remain and the text is not parsed.
  cc.AssignOldProperties({none, text});
  EXPECT_EQ(cc.Number, 0);
  EXPECT_EQ(cc.OutMin, 0.0f);
  EXPECT_EQ(cc.OutMax, 127.0f);
  TSPGate gate;
  gate.AssignOldProperties({});
  EXPECT_EQ(gate.LowNote, -24);
  EXPECT_EQ(gate.HighNote, 127);
  EXPECT_TRUE(gate.UseVelocity);
  TSPMidiController nan;
  // A NaN double for Number likewise leaves it at 0.
  nan.AssignOldProperties({DoubleProperty(std::nan(""))});
  EXPECT_EQ(nan.Number, 0);
}

}  // namespace
}  // namespace kestrel
