#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/processors/voices/poly_design.h"

namespace kestrel {
namespace {

using namespace test;

// gate -> follower (audio rate, per voice) -> combiner -> left output
class Polyphony : public ::testing::Test {
 protected:
  TTestDesign D{44100, &PolyFactory()};
  TSPGate* Gate = nullptr;
  TTestFollow* Follow = nullptr;
  TSPVoiceCombiner* Combiner = nullptr;
  TOutPutChannelSum* Out = nullptr;

  void Build(int Voices, TSPBAse* Max = nullptr) {
    Gate = D.Add<TSPGate>(type_id::Gate);
    Follow = D.Add<TTestFollow>(kFollowId);
    Combiner = D.Add<TSPVoiceCombiner>(type_id::VoiceCombiner);
    Out = D.AddOutput();
    TTestDesign::Connect(Gate, 0, Follow, 0);
    TTestDesign::Connect(Follow, 0, Combiner, TSPVoiceCombiner::InPort);
    TTestDesign::Connect(Combiner, 0, Out, 0);
    if (Max) TTestDesign::Connect(Max, 0, Combiner, TSPVoiceCombiner::MaxPort);
    D.SetVoices(Voices);
    D.Compile();
  }
  TSPVoices& Pool() { return *D.List().VoicePoolInUse; }
  // The left output, checked to be one value across the block.
  float Left() {
    const auto left = TTestDesign::Channel(Out, 0);
    for (float x : left) EXPECT_EQ(x, left[0]);
    return left[0];
  }
  int VoicesThatRan() {
    int n = 0;
    for (int v = 0; v < kMaxVoices; ++v) n += Follow->Runs(v) > 0;
    return n;
  }
};

TEST_F(Polyphony, EachVoiceGetsItsOwnRunListAndTheCombinerRunsOnce) {
  Build(4);
  ASSERT_EQ(Out->OwnRunList.size(), 2u);
  EXPECT_EQ(Out->OwnRunList[0].Processor, Combiner);
  EXPECT_EQ(Out->OwnRunList[1].Processor, Out);
  for (int v = 0; v < 4; ++v) {
    const auto& rl = static_cast<TDSPVoiceCombiner*>(Combiner->Element(v))->RunList;
    ASSERT_EQ(rl.size(), 1u) << "voice " << v;
    EXPECT_EQ(rl[0].Processor, Follow);
    EXPECT_EQ(rl[0].Proc, Follow->Element(v)->BufferProc) << "voice " << v << " runs its own element";
  }
  // Each voice's element reads that voice's gate block.
  for (int v = 0; v < 4; ++v) EXPECT_EQ(Follow->At(v)->InputPtr[0], Gate->Element(v)->OutBuffer);
}

TEST_F(Polyphony, NoteSequenceSoundsTheChosenVoicesAndSumsThem) {
  Build(4);
  struct TStep {
    bool On;
    int Note, Velocity;
    std::vector<float> Gates;  // expected gate of voices 0..3 after the event
  };
  const float v127 = 127.0f / 127.0f, v64 = 64.0f / 127.0f, v100 = 100.0f / 127.0f;
  const std::vector<TStep> steps = {
      {true, 60, 127, {v127, 0, 0, 0}},                // every age 0: voice 0
      {true, 64, 64, {v127, v64, 0, 0}},               // released voices aged one block: lowest index
      {false, 60, 30, {0, v64, 0, 0}},                 // note-off releases voice 0
      {true, 67, 100, {0, v64, v100, 0}},              // voice 0 released one block ago, voice 2 long ago
      {true, 64, 90, {0, v64, v100, 90.0f / 127.0f}},  // same note again takes a new voice
  };
  for (size_t s = 0; s < steps.size(); ++s) {
    const TStep& st = steps[s];
    if (st.On) D.Master.NoteOn(Note(st.Note, st.Velocity));
    else D.Master.NoteOff(Note(st.Note, st.Velocity));
    D.Run();
    float sum = 0.0f;
    for (int v = 0; v < 4; ++v) {
      EXPECT_TRUE(BlockHolds(Gate, v, st.Gates[size_t(v)])) << "step " << s << " voice " << v;
      EXPECT_EQ(Follow->Value(v), Pool()[v].Off ? Follow->Value(v) : st.Gates[size_t(v)]);
      if (!Pool()[v].Off) sum += st.Gates[size_t(v)];
    }
    EXPECT_FLOAT_EQ(Left(), sum) << "step " << s;
  }
  // Voice 0 was released but never switched off: its chain kept running.
  EXPECT_EQ(Follow->Runs(0), 5);
  EXPECT_EQ(Follow->Runs(3), 1);
}

TEST_F(Polyphony, VoicesThatAreOffDoNotRun) {
  Build(3);
  D.Run(2);
  EXPECT_EQ(VoicesThatRan(), 0) << "every voice starts off";
  D.Master.NoteOn(Note(60));
  D.Run(3);
  EXPECT_EQ(Follow->Runs(0), 3);
  D.Master.AllNotesOff(true);
  D.Run(2);
  EXPECT_EQ(Follow->Runs(0), 3);
  EXPECT_EQ(Left(), 0.0f);
}

TEST_F(Polyphony, MaxInputLimitsThePlayingVoices) {
  auto* max = D.Add<TTestConstant>(kConstantId);
  max->Value = 3.0f;
  Build(8, max);
  EXPECT_EQ(Combiner->CombinedVoices, 3);
  EXPECT_EQ(Pool().ActiveVoices, 3);
  for (int n = 0; n < 6; ++n) {
    D.Master.NoteOn(Note(60 + n, 127));
    D.Run();
    EXPECT_LE(Left(), 3.0f);
  }
  EXPECT_EQ(VoicesThatRan(), 3);
  for (int v = 3; v < 8; ++v) EXPECT_EQ(Follow->Runs(v), 0) << v;

  max->SetValue(0.0f);  // 0 and below play one voice
  EXPECT_EQ(Combiner->CombinedVoices, 1);
  EXPECT_EQ(Pool().ActiveVoices, 1);
  EXPECT_TRUE(Pool()[0].Off) << "changing the active voices silences everything";
  const int before = Follow->Runs(1);
  D.Master.NoteOn(Note(70, 127));
  D.Master.NoteOn(Note(72, 127));
  D.Run();
  EXPECT_EQ(Pool()[0].Note, 72);
  EXPECT_EQ(Follow->Runs(1), before);
  EXPECT_EQ(Left(), 1.0f);

  max->SetValue(20.0f);  // limited to the design's voices
  EXPECT_EQ(Combiner->CombinedVoices, 8);
}

TEST_F(Polyphony, WithoutMaxTheWholePoolPlays) {
  Build(4);
  EXPECT_EQ(Combiner->CombinedVoices, 4);
  const int velocities[] = {10, 20, 30, 40};
  float sum = 0.0f;
  for (int v : velocities) {
    D.Master.NoteOn(Note(60, v));
    D.Run();
    sum += float(v) / 127.0f;
  }
  EXPECT_EQ(VoicesThatRan(), 4);
  EXPECT_FLOAT_EQ(Left(), sum);
}

TEST(VoiceCombiner, ControlRateInputIsSummedThroughChangePropagation) {
  TTestDesign d{44100, &PolyFactory()};
  auto* gate = d.Add<TSPGate>(type_id::Gate);
  gate->UseVelocity = false;
  auto* combiner = d.Add<TSPVoiceCombiner>(type_id::VoiceCombiner);
  auto* out = d.AddOutput();
  TTestDesign::Connect(gate, 0, combiner, 0);
  TTestDesign::Connect(combiner, 0, out, 0);
  d.SetVoices(3);
  d.Compile();
  EXPECT_FALSE(combiner->InRunList);
  d.Master.NoteOn(Note(60));
  d.Run();
  d.Master.NoteOn(Note(62));
  d.Run();
  EXPECT_EQ(TTestDesign::Channel(out, 0)[7], 2.0f);
  d.Master.NoteOff(Note(60));
  d.Run();
  EXPECT_EQ(TTestDesign::Channel(out, 0)[7], 1.0f);
}

TEST(VoiceCombiner, UnconnectedCombinerPlaysSilence) {
  TTestDesign d{44100, &PolyFactory()};
  auto* combiner = d.Add<TSPVoiceCombiner>(type_id::VoiceCombiner);
  auto* out = d.AddOutput();
  TTestDesign::Connect(combiner, 0, out, 0);
  d.SetVoices(4);
  d.Compile();
  d.Master.NoteOn(Note(60));
  d.Run(2);
  for (float x : TTestDesign::Channel(out, 0)) ASSERT_EQ(x, 0.0f);
}

// Neighbouring voices whose run lists match run side by side, their
// filters as one interleaved call. Per voice: gate + ramp -> low-pass.
struct TFilteredVoices {
  TTestDesign D{44100, &PolyFactory()};
  TSPVoiceCombiner* Combiner;
  TOutPutChannelSum* Out;

  explicit TFilteredVoices(const std::vector<int>& Velocities) {
    auto* gate = D.Add<TSPGate>(type_id::Gate);
    auto* ramp = D.Add(kRampId);
    auto* add = D.Add(kAddId);
    auto* filter = D.Add(144);
    auto* cutoff = D.Add<TTestConstant>(kConstantId);
    cutoff->Value = 700.0f;
    Combiner = D.Add<TSPVoiceCombiner>(type_id::VoiceCombiner);
    Out = D.AddOutput();
    TTestDesign::Connect(gate, 0, add, 0);
    TTestDesign::Connect(ramp, 0, add, 1);
    TTestDesign::Connect(add, 0, filter, 0);
    TTestDesign::Connect(cutoff, 0, filter, 1);
    TTestDesign::Connect(filter, 0, Combiner, TSPVoiceCombiner::InPort);
    TTestDesign::Connect(Combiner, 0, Out, 0);
    D.SetVoices(4);
    D.Compile();
    // Every note before the first block: each starts on the same sample.
    for (size_t k = 0; k < Velocities.size(); ++k) D.Master.NoteOn(Note(60 + 4 * int(k), Velocities[k]));
  }
  const TDSPVoiceCombiner* Voice(int V) const { return static_cast<TDSPVoiceCombiner*>(Combiner->Element(V)); }
};

TEST(VoicePairs, NeighbouringVoicesRunSideBySideAndEachComputesWhatItWouldAlone) {
  const std::vector<int> velocities = {100, 64, 30};
  TFilteredVoices chord(velocities);
  // Each voice runs ramp, add, filter; a pair runs both ramps, both adds
  // and one call for both filters. The last voice has no neighbour.
  for (int v = 0; v < 3; ++v) EXPECT_EQ(chord.Voice(v)->PairRun.size(), 5u) << "voice " << v;
  EXPECT_TRUE(chord.Voice(3)->PairRun.empty());

  // The same notes each alone, in the same voice pool: the chord must sum
  // exactly what they play, in voice order (voices 0 and 1 as a pair,
  // voice 2 on its own).
  std::vector<std::unique_ptr<TFilteredVoices>> alone;
  for (int v : velocities) alone.push_back(std::make_unique<TFilteredVoices>(std::vector<int>{v}));
  for (int b = 0; b < 12; ++b) {
    chord.D.Run();
    std::vector<float> want(size_t(chord.D.BlockSize()), 0.0f);
    for (auto& a : alone) {
      a->D.Run();
      const auto one = TTestDesign::Channel(a->Out, 0);
      for (size_t i = 0; i < want.size(); ++i) want[i] += one[i];
    }
    const auto got = TTestDesign::Channel(chord.Out, 0);
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "block " << b << " sample " << i;
  }
}

}  // namespace
}  // namespace kestrel
