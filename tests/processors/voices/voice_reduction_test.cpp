#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "tests/processors/voices/poly_design.h"

namespace kestrel {
namespace {

using namespace test;

// Silent checks a watcher needs: the last of a check's BlockSize looks sees
// 10 x (k x BlockSize - 1) after k checks, and must exceed Threshold.
int ChecksFor(int Threshold, int BlockSize) {
  int k = 1;
  while (10 * (k * BlockSize - 1) <= Threshold) ++k;
  return k;
}

// Per voice: gate -> follower A, constant -> follower B, A + B -> combiner.
// Voice reduction processors watch A (silent after release) and B (silent
// while the constant is 0).
class VoiceReduction : public ::testing::Test {
 protected:
  TTestDesign D{44100, &PolyFactory()};
  TManualClock Clock;
  TSPGate* Gate = nullptr;
  TTestConstant* Level = nullptr;
  TTestFollow* A = nullptr;
  TTestFollow* B = nullptr;
  TOutPutChannelSum* Out = nullptr;

  void SetUp() override {
    D.Master.SetClock(Clock.Fn());
    Gate = D.Add<TSPGate>(type_id::Gate);
    Level = D.Add<TTestConstant>(kConstantId);
    A = D.Add<TTestFollow>(kFollowId);
    B = D.Add<TTestFollow>(kFollowId);
    auto* sum = D.Add(kAddId);
    auto* combiner = D.Add(type_id::VoiceCombiner);
    Out = D.AddOutput();
    TTestDesign::Connect(Gate, 0, A, 0);
    TTestDesign::Connect(Level, 0, B, 0);
    TTestDesign::Connect(A, 0, sum, 0);
    TTestDesign::Connect(B, 0, sum, 1);
    TTestDesign::Connect(sum, 0, combiner, 0);
    TTestDesign::Connect(combiner, 0, Out, 0);
    D.SetVoices(2);
  }
  TSPVoiceReduction* Watch(TSPBAse* Src, int Threshold = 10) {
    auto* vr = D.Add<TSPVoiceReduction>(type_id::VoiceReduction);
    vr->Threshold = Threshold;
    if (Src) TTestDesign::Connect(Src, 0, vr, 0);
    return vr;
  }
  // One engine block after Ms milliseconds of wall-clock time.
  void BlockAfter(uint32_t Ms) {
    Clock.Ms += Ms;
    D.Run();
  }
  TSPVoice& Voice(int V) { return (*D.List().VoicePoolInUse)[V]; }
  // Plays and releases one note on voice 0, then runs one block.
  void PlayAndRelease() {
    D.Master.NoteOn(Note(60));
    BlockAfter(1);
    D.Master.NoteOff(Note(60));
    BlockAfter(1);
  }
  // Checks (41 ms apart) until voice 0 is off; the number it took.
  int ChecksUntilOff(int Limit = 100) {
    for (int k = 1; k <= Limit; ++k) {
      BlockAfter(41);
      if (Voice(0).Off) return k;
    }
    return -1;
  }
};

TEST_F(VoiceReduction, ReleasedVoiceGoesOffAtTheFirstCheckAfter40ms) {
  Watch(A);
  D.Compile();
  PlayAndRelease();
  ASSERT_FALSE(Voice(0).Off);
  BlockAfter(38);  // 40 ms since the last check's reference
  EXPECT_FALSE(Voice(0).Off) << "40 ms is not more than 40 ms";
  BlockAfter(1);
  EXPECT_TRUE(Voice(0).Off);
  const int runs = A->Runs(0);
  D.Run(3);
  EXPECT_EQ(A->Runs(0), runs) << "an off voice's chain no longer runs";
  D.Master.NoteOn(Note(62));  // takes voice 1, released (and off) for longer
  EXPECT_EQ(Voice(1).Note, 62);
  EXPECT_FALSE(Voice(1).Off) << "a note-on clears Off";
}

TEST_F(VoiceReduction, HeldVoiceIsNeverSwitchedOffEvenWhenSilent) {
  Watch(A);
  D.Compile();
  D.Master.NoteOn(Note(60, 0));  // gate with velocity 0: silent but held
  for (int k = 0; k < 5; ++k) BlockAfter(41);
  EXPECT_FALSE(Voice(0).Off);
}

TEST_F(VoiceReduction, ThresholdSetsHowManyChecksOfSilenceItTakes) {
  // Each check looks BlockSize times, adding 10 per look; the voice goes
  // off at the check whose last look finds the counter above Threshold.
  D.SetVoices(1);  // every note on voice 0
  const int b = D.BlockSize();
  for (int threshold : {1, 10, 10 * b - 11, 10 * b - 10, 1000, 10000}) {
    SCOPED_TRACE(threshold);
    const int expected = ChecksFor(threshold, b);
    auto* vr = Watch(A, threshold);
    D.Compile();
    PlayAndRelease();
    EXPECT_EQ(ChecksUntilOff(), expected);
    TProcessorInfo info;
    info.Id = vr->Id;
    D.List().DeleteProcessor(info, true);
  }
}

TEST_F(VoiceReduction, SignalReturningRestartsTheCount) {
  const int b = D.BlockSize();
  const int threshold = 25 * b;
  ASSERT_EQ(ChecksFor(threshold, b), 3);
  Watch(B, threshold);
  D.Compile();
  Level->SetValue(0.0f);
  PlayAndRelease();
  BlockAfter(41);
  BlockAfter(41);
  ASSERT_FALSE(Voice(0).Off);
  Level->SetValue(0.5f);
  BlockAfter(41);
  Level->SetValue(0.0f);
  EXPECT_EQ(ChecksUntilOff(), 3);
}

TEST_F(VoiceReduction, VoiceGoesOffOnlyWhenEveryWatcherSawSilence) {
  Watch(A);
  Watch(B);
  D.Compile();
  EXPECT_EQ(Voice(0).ReductionUsers, 2);
  Level->SetValue(1.0f);
  PlayAndRelease();
  for (int k = 0; k < 10; ++k) BlockAfter(41);
  EXPECT_FALSE(Voice(0).Off) << "A has been silent for long, B never";
  Level->SetValue(0.0f);
  BlockAfter(41);
  EXPECT_TRUE(Voice(0).Off);
}

TEST_F(VoiceReduction, RecompilingDoesNotCountAWatcherTwice) {
  Watch(A);
  D.Compile();
  D.Compile();
  EXPECT_EQ(Voice(0).ReductionUsers, 1);
  EXPECT_EQ(D.Master.VoiceReductions.size(), 1u);
}

TEST_F(VoiceReduction, WatcherWithoutInputNeverSwitchesVoicesOff) {
  Watch(nullptr);
  auto* disabled = Watch(A);
  disabled->Disabled = true;
  D.Compile();
  EXPECT_TRUE(D.Master.VoiceReductions.empty());
  PlayAndRelease();
  for (int k = 0; k < 5; ++k) BlockAfter(41);
  EXPECT_FALSE(Voice(0).Off);
  EXPECT_EQ(Voice(0).ReductionUsers, 0);
}

TEST_F(VoiceReduction, OnlyActiveVoicesAreChecked) {
  Watch(A);
  D.Compile();
  // Two notes, then one active voice: the second voice is left alone.
  D.Master.NoteOn(Note(60));
  BlockAfter(1);
  D.Master.NoteOn(Note(62));
  BlockAfter(1);
  D.Master.NoteOff(Note(60));
  D.Master.NoteOff(Note(62));
  D.List().VoicePoolInUse->ActiveVoices = 1;
  BlockAfter(41);
  EXPECT_TRUE(Voice(0).Off);
  EXPECT_FALSE(Voice(1).Off);
}

TEST(VoiceReductionData, ThresholdIsKeptIn1To10000AfterLoading) {
  const struct {
    int32_t Stored, Loaded;
  } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {10, 10}, {10000, 10000}, {20000, 10000}};
  for (const auto& c : cases) {
    TTestDesign d{44100, &PolyFactory()};
    auto* vr = d.Add<TSPVoiceReduction>(type_id::VoiceReduction);
    vr->Threshold = c.Stored;
    d.Master.DesignLoaded();
    EXPECT_EQ(vr->Threshold, c.Loaded) << c.Stored;
  }
}

TEST(VoiceReductionData, ThresholdIsStoredAndTakenFromOldProperty0) {
  TSPVoiceReduction vr;
  TStoredFields f;
  vr.DeclareStoredFields(f);
  ASSERT_EQ(f.Fields().size(), 1u);
  EXPECT_STREQ(f.Fields()[0].Name, "Threshold");
  EXPECT_EQ(f.Fields()[0].Type, TFieldType::Int32);
  TSPStoredProperty p;
  p.ValueType = 2;
  const int32_t v = 250;
  std::memcpy(p.IntValue.data(), &v, 4);
  vr.AssignOldProperties({p});
  EXPECT_EQ(vr.Threshold, 250);
  vr.AssignOldProperties({});  // a missing property keeps the value
  EXPECT_EQ(vr.Threshold, 250);
}

// Stored designs may keep the voice reduction's data block empty. The
// threshold is read only where the record holds it, and everything after
// it (the next processor, the connections) is read from the right place
// either way.
TEST(VoiceReductionData, ThresholdIsReadOnlyWhereTheRecordHoldsIt) {
  TSPList list(nullptr, nullptr, &PolyFactory());
  list.SetIsTopLevel(true);
  TProcessorInfo vrInfo, gainInfo;
  vrInfo.TypeId = type_id::VoiceReduction, vrInfo.Id = 1;
  gainInfo.TypeId = kGainId, gainInfo.Id = 2;
  ASSERT_TRUE(list.AddProcessor(vrInfo) && list.AddProcessor(gainInfo));
  static_cast<TSPVoiceReduction*>(vrInfo.Processor)->Threshold = 4321;
  gainInfo.Processor->Caption = "After";
  vrInfo.Processor->ConnectInput(0, 0, gainInfo.Processor);
  const std::vector<uint8_t> holding = SaveDesign(list, "1.67");

  // The same design with the four threshold bytes taken out of the record.
  const uint8_t mark[] = {0xE1, 0x10, 0, 0, 0, 0, 0, 0};  // 4321, then an empty trailer
  const auto at = std::search(holding.begin(), holding.end(), std::begin(mark), std::end(mark));
  ASSERT_NE(at, holding.end());
  std::vector<uint8_t> empty = holding;
  empty.erase(empty.begin() + (at - holding.begin()), empty.begin() + (at - holding.begin()) + 4);

  const struct {
    const char* Name;
    const std::vector<uint8_t>& Stream;
    int32_t Threshold;
  } cases[] = {{"record holds the threshold", holding, 4321}, {"empty data block", empty, 10}};
  for (const auto& c : cases) {
    TSPList back(nullptr, nullptr, &PolyFactory());
    back.SetIsTopLevel(true);
    const TDesignLoad r = LoadDesign(c.Stream, back);
    ASSERT_TRUE(r.Ok) << c.Name << ": " << r.Error;
    auto* vr = dynamic_cast<TSPVoiceReduction*>(back.FindById(1));
    const TSPBAse* after = back.FindById(2);
    ASSERT_TRUE(vr && after) << c.Name;
    EXPECT_EQ(vr->Threshold, c.Threshold) << c.Name;
    EXPECT_EQ(after->Caption, "After") << c.Name;
    ASSERT_EQ(vr->Input(0)->ConnectionCount(), 1) << c.Name;
    EXPECT_EQ(vr->Input(0)->Connections[0].Peer, after) << c.Name;
  }
}

}  // namespace
}  // namespace kestrel
