// Utility controls through their block, one-sample and control paths, the
// relays and the diatonic transposer with their edge cases, and the switch
// elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "design/records.h"
#include "processors/utility/diatonic.h"
#include "processors/utility/limits.h"
#include "processors/utility/relays.h"
#include "processors/utility/switches.h"
#include "tests/processors/maths/path_harness.h"

namespace kestrel {
namespace {

using test::TCase;
using test::TTestDesign;

// MIDI pitch to hertz: pitch 69 is 440 Hz and 12 pitches make an octave. The work is done in
// double and only the result is narrowed.
float Hz(float Pitch) { return float(440.0 * std::pow(2.0, (double(Pitch) - 69.0) / 12.0)); }

// Each case lists the inputs and the expected output. CheckAllPaths runs it on every path with the
// row's tolerance, which defaults to 1e-6.
TEST(UtilityControls, MatchTheirFormulasOnEveryPath) {
  struct TRow {
    const char* What;
    int TypeId, Inputs;
    std::vector<TCase> Cases;
    float Tol = 1e-6f;
  };
  const float q = 0.1f;
  // Frequency to pitch gives 0 for 0 Hz and NaN for negative input. The clipper rows with crossed
  // bounds fit the lower bound being tested first: 0.5 is below 1 and gives 1, while 3 is not
  // below 1 but is above −1 and gives −1. A negative quantizer resolution returns the input
  // unchanged. relay1 passes its input only while the control is above 0. relay2 gives its first
  // input for a positive control and its second for 0 or less.
  const std::vector<TRow> rows = {
      {"pitch to frequency", 79, 1, {{{69}, 440}, {{48}, Hz(48)}, {{60.5f}, Hz(60.5f)}}, 2e-6f},
      {"frequency to pitch", 80, 1, {{{440}, 69}, {{0}, 0}, {{Hz(48)}, 48}, {{-1}, NAN}}, 2e-6f},
      {"clipper", 81, 3,
       {{{1.5f, -1, 1}, 1}, {{-3, -1, 1}, -1}, {{0.5f, -1, 1}, 0.5f}, {{0.5f, 1, -1}, 1}, {{3, 1, -1}, -1}}},
      // 0.26 / 0.1 rounds to 3; ties to even; resolution 0 acts as 0.0001.
      {"quantizer", 82, 2,
       {{{0.26f, q}, q * 3}, {{2.5f, 1}, 2}, {{3.5f, 1}, 4}, {{0.00026f, 0}, 0.0001f * 3}, {{0.7f, -5}, 0.7f}}, 1e-6f},
      {"relay1", 84, 2, {{{0.7f, 0}, 0}, {{0.7f, 0.01f}, 0.7f}, {{0.7f, -1}, 0}}},
      {"relay2", 85, 3, {{{1, 2, 1}, 1}, {{1, 2, -1}, 2}, {{1, 2, 0}, 2}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.What);
    test::CheckAllPaths(r.TypeId, r.Inputs, r.Cases, r.Tol);
  }
}

TEST(DiatonicShift, WalksTheKeysMajorScale) {
  struct TRow {
    int Key, Steps, Note, Offset;
  };
  // Key 0 is C major: 60 +2 steps reaches E (+4), and 7 steps make an octave, so 70 steps give
  // 120. Key −1 is F major: A +1 reaches B♭ (+1). Key 2 is D major: D −3 reaches A (−5). Off-scale
  // notes fit being stepped from the scale note below, so 61 +1 reaches D, an offset of 1, and 61
  // +7 reaches 72, an offset of 11. Zero steps always give 0.
  const TRow rows[] = {
      {0, 2, 60, 4},    {0, 1, 61, 1},   {0, -1, 64, -2},  {-1, 1, 69, 1},   {0, 0, 61, 0},
      {0, 7, 60, 12},   {0, 8, 60, 14},  {0, -7, 60, -12}, {0, 7, 61, 11},   {0, 8, 61, 13},
      {0, 1, -1, 1},    {0, -1, -12, -1}, {7, 1, 1, 2},    {-7, 1, 11, 2},   {99, 1, 60, 2},
      {0, 70, 60, 120}, {2, -3, 62, -5},
  };
  for (const auto& r : rows)
    EXPECT_EQ(DiatonicShift(r.Key, r.Steps, r.Note), r.Offset) << r.Key << " " << r.Steps << " " << r.Note;
  // Huge step counts answer at once, saturating instead of overflowing.
  EXPECT_EQ(DiatonicShift(0, 700, 60), 1200);
  EXPECT_EQ(DiatonicShift(0, 2100000000, 60), INT32_MAX);
  EXPECT_EQ(DiatonicShift(0, INT32_MIN, 0), INT32_MIN);
}

TEST(DiatonicTune, TunesThroughItsControlInputs) {
  struct TRow {
    float Input, Tune, Key, Diatonic, Fine, Expected;
  };
  // Inputs are pitch, tune steps, key, diatonic flag and fine. With diatonic off the shift is
  // plain semitones (60 + 2 + 0.5 = 62.5). Key 9 acts as 7, C♯ major, where 60 is B♯ and +2 steps
  // reach D♯ (63). Fine and any pitch fraction are added after the scale step.
  const TRow rows[] = {
      {60, 2, 0, 1, 0, 64},     {61, 1, 0, 1, 0, 62},     {64, -1, 0, 1, 0, 62},   {69, 1, -1, 1, 0, 70},
      {60, 2, 0, 0, 0.5f, 62.5f}, {60.25f, 2, 0, 1, 0, 64.25f}, {60, 2, 9, 1, 0, 63}, {60, 2, 0, 1, 0.5f, 64.5f},
  };
  // Control path: every input from a constant.
  test::TTestDesign d(44100, &test::LibraryFactory());
  auto* t = d.Add(87);
  std::vector<TSPConstant*> ks;
  for (int k = 0; k < 5; ++k) {
    ks.push_back(d.Add<TSPConstant>(28));
    // Constant k feeds tuner input k, in the order of v below.
    TTestDesign::Connect(ks.back(), 0, t, k);
  }
  auto* out = d.AddOutput();
  TTestDesign::Connect(t, 0, out, 0);
  d.Compile();
  for (const auto& r : rows) {
    const float v[5] = {r.Input, r.Tune, r.Key, r.Diatonic, r.Fine};
    for (int k = 0; k < 5; ++k) {
      ks[size_t(k)]->ConstantValue = v[k];
      // Each new constant value is announced through NonCriticalUpdate so the next Run sees it.
      ks[size_t(k)]->NonCriticalUpdate();
    }
    d.Run();
    // Every sample of the block must equal the expected pitch exactly.
    for (float y : TTestDesign::Channel(out, 0)) ASSERT_EQ(y, r.Expected) << r.Input << " tune " << r.Tune;
  }

  // Block and sample paths: the pitch at audio rate, the rest as controls.
  std::vector<TCase> cases;
  // Expected starts at 0 and is filled from want below.
  for (float in : {60.0f, 61.0f, 62.0f, 63.5f, 59.0f}) cases.push_back({{in, 2, -1, 1, 0}, 0});
  // F major (key -1): 60 -> 64, 61 -> 64, 62 -> 65, 63.5 (note 64, E) two
  // steps up to G keeping the half -> 66.5, 59 -> 62.
  const float want[] = {64, 64, 65, 66.5f, 62};
  for (size_t i = 0; i < cases.size(); ++i) cases[i].Expected = want[i];
  // The mask marks only input 0, the pitch, as audio rate.
  test::CheckBlockAndSamplePaths(87, 5, cases, 0, {true, false, false, false, false});
}

TEST(DiatonicTune, SettersClampAndActOnChangeOnly) {
  TDSPDiatonicTune1 e;
  EXPECT_FALSE(e.Diatonic);
  e.SetKeySignature(12.0f);
  // The key clamps at 7 and KeyIndex follows it. −2.6 rounds to −3 and NaN gives 0.
  EXPECT_EQ(e.KeySignature, 7.0f);
  EXPECT_EQ(e.KeyIndex, 7);
  e.SetKeySignature(-2.6f);
  EXPECT_EQ(e.KeyIndex, -3);
  e.SetKeySignature(NAN);
  EXPECT_EQ(e.KeyIndex, 0);
  // Any positive value turns diatonic mode on and a negative one turns it off.
  e.SetDiatonic(0.5f);
  EXPECT_TRUE(e.Diatonic);
  e.SetDiatonic(-1.0f);
  EXPECT_FALSE(e.Diatonic);
  // A nonsense pitch gives a defined (NaN) answer, not a hang or a crash.
  e.SetDiatonic(1.0f);
  e.SetTune(5.0f);
  e.Input = NAN;
  e.Process();
  EXPECT_TRUE(std::isnan(e.Output));
}

// A multi-relay between signal sources: relay input, threshold, pairs.
struct TRelayDesign {
  TTestDesign D{44100, &test::LibraryFactory()};
  TSPMultiRelay* Relay;
  std::vector<test::TSignal*> Sources;
  TOutPutChannelSum* Out;
  // Inputs are control, threshold, then an on/off pair per output, so 2·pairs + 2 in all.
  // Signals[k] feeds input k.
  TRelayDesign(int TypeId, int Pairs, bool Sync, const std::vector<std::vector<float>>& Signals) {
    Relay = D.Add<TSPMultiRelay>(TypeId);
    Relay->PairCount = int16_t(Pairs);
    Relay->SyncMode = Sync;
    // PairCount and SyncMode must be set before DesignLoaded, which builds the ports that Connect
    // then uses.
    Relay->DesignLoaded();
    for (size_t k = 0; k < Signals.size(); ++k) {
      Sources.push_back(D.Add<test::TSignal>(test::kSignalId));
      Sources.back()->Values = Signals[k];
      TTestDesign::Connect(Sources.back(), 0, Relay, int(k));
    }
    Out = D.AddOutput();
    TTestDesign::Connect(Relay, 0, Out, 0);
    // Channel 1 carries the second output only when there are two pairs.
    if (Pairs > 1) TTestDesign::Connect(Relay, 1, Out, 1);
    D.Compile();
  }
};

TEST(MultiRelay, PassesOnInputsWhileAboveTheThreshold) {
  // Level mode; the test is strictly greater.
  const std::vector<float> c = {0.0f, 0.001f, 0.002f, 5.0f, -1.0f, 0.0011f};
  const std::vector<float> t(6, 0.001f);
  const std::vector<float> on1(6, 10.0f), off1(6, 20.0f), on2(6, 30.0f), off2(6, 40.0f);
  // Against a threshold of 0.001, 0.001 itself is not above it and gives Off (20), while 0.0011
  // gives On (10). The second pair's values are 20 higher, so the right channel is want1 + 20.
  const float want1[] = {20, 20, 10, 10, 20, 10};
  for (int pairs : {1, 2}) {
    for (int id : {90, 94}) {
      SCOPED_TRACE(testing::Message() << pairs << " pairs, type " << id);
      std::vector<std::vector<float>> sig = {c, t, on1, off1};
      if (pairs == 2) sig.push_back(on2), sig.push_back(off2);
      TRelayDesign r(id, pairs, false, sig);
      ASSERT_EQ(r.Relay->InputCount, 2 * pairs + 2);
      ASSERT_EQ(r.Relay->OutputCount, pairs);
      r.D.Run();
      const auto left = TTestDesign::Channel(r.Out, 0);
      const auto right = TTestDesign::Channel(r.Out, 1);
      for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(left[i], want1[i]) << i;
        if (pairs == 2) {
          EXPECT_EQ(right[i], want1[i] + 20.0f) << i;
        }
      }
      // One-sample entry at each index gives the same.
      float* block = test::OutputBlock(r.Relay);
      for (int i = 0; i < 6; ++i) {
        block[i] = 0;
        CurrentSampleIndex = int16_t(i);
        r.Relay->Element(0)->SampleProc();
        EXPECT_EQ(block[i], want1[i]);
      }
      // CurrentSampleIndex is global, so it is put back to 0 for the code that follows.
      CurrentSampleIndex = 0;
    }
  }
}

TEST(MultiRelay, EdgeModePassesOnForOneSampleAtEachRise) {
  // The control stays at 3 after the listed samples.
  std::vector<float> c = {0, 1, 1, 1, 0, 2, 2, -1, 3};
  c.resize(44, 3.0f);
  const std::vector<float> t(44, 0.5f);
  const std::vector<float> on(44, 1.0f), off(44, -1.0f);
  // Rises through 0.5 happen at samples 1, 5 and 8. The stays at 1, the drop to 0 and the fall to
  // −1 all give Off.
  const float want[] = {-1, 1, -1, -1, -1, 1, -1, -1, 1, -1};
  TRelayDesign r(94, 1, true, {c, t, on, off});
  r.D.Run();
  const auto left = TTestDesign::Channel(r.Out, 0);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(left[i], want[i]) << i;
  // Held above the threshold into the next block: no new rise.
  r.D.Run();
  EXPECT_EQ(TTestDesign::Channel(r.Out, 0)[0], -1.0f);
  // The level relay with the same signals passes "On" all along.
  TRelayDesign level(94, 1, false, {c, t, on, off});
  level.D.Run();
  EXPECT_EQ(TTestDesign::Channel(level.Out, 0)[2], 1.0f);
}

TEST(MultiRelay, DesignLoadedShapesThePortsAndStoredDataIsDeclared) {
  TSPMultiRelay r;
  r.PairCount = 3;
  r.DesignLoaded();
  ASSERT_EQ(r.InputCount, 8);
  ASSERT_EQ(r.OutputCount, 3);
  // Ports 0 and 1 are control and threshold, so On2 is port 4 and Off3 is port 7. Every port
  // shares one Name.
  EXPECT_EQ(r.Input(4)->Caption, "On2");
  EXPECT_EQ(r.Input(7)->Caption, "Off3");
  EXPECT_EQ(r.Input(7)->Name, "Relay Input");
  EXPECT_EQ(r.Input(7)->MinValue, -32768.0f);
  EXPECT_EQ(r.Output(2)->Caption, "Out3");
  EXPECT_EQ(r.Output(2)->Name, "Relay Out");
  // A PairCount of 0 is raised to 1, giving 4 inputs and 1 output.
  r.PairCount = 0;  // corrupt: one pair
  r.DesignLoaded();
  EXPECT_EQ(r.PairCount, 1);
  EXPECT_EQ(r.InputCount, 4);
  EXPECT_EQ(r.OutputCount, 1);

  TStoredFields f;
  r.DeclareStoredFields(f);
  ASSERT_EQ(f.Fields().size(), 2u);
  EXPECT_STREQ(f.Fields()[0].Name, "PairCount");
  EXPECT_EQ(f.Fields()[0].Type, TFieldType::Int16);
  EXPECT_EQ(f.Fields()[0].Ptr, &r.PairCount);
  EXPECT_STREQ(f.Fields()[1].Name, "SyncMode");
  EXPECT_EQ(f.Fields()[1].Type, TFieldType::UInt8);
  // Both stored fields exist from format 1.63 on.
  for (const auto& x : f.Fields()) EXPECT_EQ(x.Since, TFormatVersion("1.63"));

  TSPStoredProperty count, sync;
  const int32_t v = 0x70004;
  std::memcpy(count.IntValue.data(), &v, 4);
  sync.BoolValue = 1;
  r.AssignOldProperties({count, sync, TSPStoredProperty{}});
  // The old integer property holds 0x70004, yet PairCount becomes 4, the value of its low 16 bits.
  // The third, empty property is ignored.
  EXPECT_EQ(r.PairCount, 4);
  EXPECT_EQ(r.SyncMode, 1);

  // None of these utility types stores fields of its own.
  for (int id : {79, 81, 82, 84, 85, 87}) {
    auto p = TProcessorFactory::Global().Create(id);
    TStoredFields none;
    p->DeclareStoredFields(none);
    EXPECT_TRUE(none.Fields().empty()) << id;
  }
}

TEST(Quantizer, ReleasedResolutionFallsBackToTheGuard) {
  test::TTestDesign d(44100, &test::LibraryFactory());
  auto* q = d.Add<TSPQuantize>(82);
  d.Compile();
  auto* e = static_cast<TDSPQuantize*>(q->Element(0));
  EXPECT_EQ(e->OperandB, 0.1f);
  q->InputReleased(1);
  // A released resolution takes the 0.0001 guard, not 0, in both the value and its buffer. 0.00026
  // / 0.0001 = 2.6 then rounds to 3 steps.
  EXPECT_EQ(e->OperandB, 0.0001f);
  EXPECT_EQ(e->OperandBBuffer[5], 0.0001f);
  e->OperandA = 0.00026f;
  e->Process();
  EXPECT_EQ(e->Output, 0.0001f * 3);
}

TEST(SwitchElements, RouteTheSelectedGroup) {
  TDSPMultiSwitch s;
  s.SetBuffered(true);
  s.SetTiming(DefaultTiming());
  // 3 groups of 2 ways. Source (g, w) holds 10g + w, so each output shows which group was routed.
  s.SetLayout(3, 2);
  ASSERT_EQ(s.OutputBlocks.size(), 2u);
  std::vector<std::vector<float>> src(6, std::vector<float>(size_t(DefaultTiming()->PaddedBlock)));
  for (int g = 0; g < 3; ++g)
    for (int w = 0; w < 2; ++w) {
      std::fill(src[size_t(g * 2 + w)].begin(), src[size_t(g * 2 + w)].end(), float(10 * g + w));
      s.Source(g, w) = src[size_t(g * 2 + w)].data();
    }
  struct TRow {
    int16_t Selected;
    int Group;
  };
  // Out-of-range selections clamp: 7 routes the last group (2) and −3 routes group 0.
  for (const TRow& r : {TRow{0, 0}, TRow{2, 2}, TRow{1, 1}, TRow{7, 2}, TRow{-3, 0}}) {
    s.Selected = r.Selected;
    s.BufferProc();
    EXPECT_EQ(s.OutputBlocks[0][5], float(10 * r.Group));
    EXPECT_EQ(s.OutputBlocks[1][43], float(10 * r.Group + 1));
  }
  s.Selected = 1;
  CurrentSampleIndex = 3;
  s.OutputBlocks[1][3] = 0;
  // The sample path writes only slot 3 of each output, here group 1, way 1, giving 11.
  s.SampleProc();
  CurrentSampleIndex = 0;
  EXPECT_EQ(s.OutputBlocks[1][3], 11.0f);
  // No groups: nothing to route, nothing read.
  s.SetLayout(0, 2);
  s.BufferProc();

  TDSPSwitch w;
  w.SetBuffered(true);
  w.SetTiming(DefaultTiming());
  w.SetPointerCount(4);
  EXPECT_EQ(w.Pointers.size(), 4u);
  std::vector<float> in(size_t(DefaultTiming()->PaddedBlock), 0.5f);
  // Only input 0 is connected, and its 0.5 appears in the output block.
  w.InputPtr[0] = in.data();
  w.BufferProc();
  EXPECT_EQ(w.OutBuffer[10], 0.5f);
}

}  // namespace
}  // namespace kestrel
