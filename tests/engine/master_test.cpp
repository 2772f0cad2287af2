#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/processors/voices/poly_design.h"

namespace kestrel {
namespace {

using namespace test;

constexpr int kMeterId = 149;
constexpr int kThemeWatcherId = 33;

// Stands in for a VU meter: the master only needs its type id.
class TTestMeter : public TSPBAse {
 public:
  TTestMeter() { SetPortCounts(1, 0); }
};

// Counts theme-change messages.
class TThemeWatcher : public TSPBAse {
 public:
  // Counts each ThemeChanged code, then passes every message on to the base class so its default
  // handling still runs.
  int Notify(TSPList& L, int Code, intptr_t A, intptr_t B) override {
    Seen += Code == msg::ThemeChanged;
    return TSPBAse::Notify(L, Code, A, B);
  }
  int Seen = 0;
};

// Built once, on the first call, by the static lambda, so every test in this file shares one
// registered factory.
TProcessorFactory& MasterFactory() {
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    RegisterChannelProcessors(t);
    RegisterVoiceProcessors(t);
    RegisterMidiProcessors(t);
    t.Register<TTestFollow>(kFollowId);
    t.Register<TTestMeter>(kMeterId);
    t.Register<TThemeWatcher>(kThemeWatcherId);
    return t;
  }();
  return f;
}

class TFakeMeterSink : public IMeterSink {
 public:
  // Binding fails for a meter captioned "unbound", which lets a test check that only bound meters
  // reach the master's Meters list.
  bool BindMeter(TSPBAse& Meter) override { return Meter.Caption != "unbound"; }
  // Only counts the post and reports success; the refresh itself runs when the test calls
  // RefreshMeters.
  bool PostRefresh(TSPMaster&) override { ++Posts; return true; }
  void UpdateMeter(TSPBAse& Meter) override { Updated.push_back(&Meter); }
  int Posts = 0;
  std::vector<TSPBAse*> Updated;
};

class MasterTest : public ::testing::Test {
 protected:
  TTestDesign D{44100, &MasterFactory()};
  TManualClock Clock;
  // Installed in SetUp so that every block in a test reads Clock.Ms instead of real time.
  void SetUp() override { D.Master.SetClock(Clock.Fn()); }
  // The clock moves first, so the block that follows sees the new time.
  void BlockAfter(uint32_t Ms) {
    Clock.Ms += Ms;
    D.Run();
  }
};

// Ticks fire when more than 160 ms have passed since the last tick: 160 does not post, 161 does.
// At 261 and 361 no new post is made while a refresh is pending, but 361 still counts as a tick.
// After RefreshMeters, 461 is only 100 ms past it; 522 is 161 past it and posts.
TEST_F(MasterTest, MeterTickPostsAtMostOneRefreshAtATime) {
  TFakeMeterSink sink;
  D.Master.SetMeterSink(&sink);
  auto* bound = D.Add(kMeterId);
  auto* unbound = D.Add(kMeterId);
  unbound->SetCaption("unbound");
  D.Compile();
  ASSERT_EQ(D.Master.Meters, (std::vector<TSPBAse*>{bound}));

  BlockAfter(160);
  EXPECT_EQ(sink.Posts, 0) << "160 ms is not more than 160 ms";
  BlockAfter(1);
  EXPECT_EQ(sink.Posts, 1);
  BlockAfter(100);
  BlockAfter(100);
  EXPECT_EQ(sink.Posts, 1) << "the refresh has not run yet";
  D.Master.RefreshMeters();
  EXPECT_EQ(sink.Updated, (std::vector<TSPBAse*>{bound}));
  BlockAfter(100);
  EXPECT_EQ(sink.Posts, 1) << "within 160 ms of the last tick";
  BlockAfter(61);
  EXPECT_EQ(sink.Posts, 2);
}

// With a sink but no meters, nothing is posted. A meter added after the sink is removed cannot be
// bound, so Meters stays empty.
TEST_F(MasterTest, WithoutMetersOrSinkTheMeterTickPostsNothing) {
  TFakeMeterSink sink;
  D.Master.SetMeterSink(&sink);
  D.Compile();  // no meters in the design
  BlockAfter(1000);
  EXPECT_EQ(sink.Posts, 0);
  D.Master.SetMeterSink(nullptr);
  D.Add(kMeterId);
  D.Compile();
  EXPECT_TRUE(D.Master.Meters.empty());
}

TEST_F(MasterTest, TicksSurviveTheMillisecondCounterWrapping) {
  // Starts 10 ms below the uint32 maximum so the counter wraps within the test. The clock is set
  // again so the master reads the moved value.
  Clock.Ms = std::numeric_limits<uint32_t>::max() - 10;
  D.Master.SetClock(Clock.Fn());
  auto* gate = D.Add(type_id::Gate);
  auto* follow = D.Add(kFollowId);
  auto* combiner = D.Add(type_id::VoiceCombiner);
  auto* vr = D.Add(type_id::VoiceReduction);
  auto* out = D.AddOutput();
  TTestDesign::Connect(gate, 0, follow, 0);
  TTestDesign::Connect(follow, 0, combiner, 0);
  TTestDesign::Connect(combiner, 0, out, 0);
  TTestDesign::Connect(follow, 0, vr, 0);
  D.Compile();
  D.Master.NoteOn(Note(60));
  D.Master.NoteOff(Note(60));
  BlockAfter(1);
  TSPVoice& voice = (*D.List().VoicePoolInUse)[0];
  BlockAfter(39);  // the counter has wrapped; 40 ms since the reference
  // At 40 ms past the reference, the voice is still on; one more millisecond turns it off. The
  // test only passes if elapsed time is taken across the wrap.
  EXPECT_FALSE(voice.Off);
  BlockAfter(1);
  EXPECT_TRUE(voice.Off);
}

// NewDesign clears the processors and role lists, renames the file to Untitled.scd, and compiles
// once under one core suspend. It also releases the hold, leaves one voice pool and draws a fresh
// four-letter plugin code.
TEST_F(MasterTest, NewDesignStartsEmptyAndReleasesTheHold) {
  D.Add(type_id::Gate);
  D.Add(type_id::MidiController);
  D.Compile();
  ASSERT_EQ(D.Master.Gates.size(), 1u);
  D.Master.DesignFileName = "Song.scd";
  const int compiles = D.Master.CompileCount;
  const int suspends = D.Core.Suspends;
  D.Master.NewDesign();
  EXPECT_EQ(D.List().ProcessorCount(), 0);
  EXPECT_TRUE(D.Master.Gates.empty());
  EXPECT_TRUE(D.Master.Controllers.empty());
  EXPECT_EQ(D.Master.DesignFileName, "Untitled.scd");
  EXPECT_EQ(D.Master.CompileCount, compiles + 1);
  EXPECT_EQ(D.Core.Suspends, suspends + 1);
  EXPECT_FALSE(D.Master.AudioHeld);
  EXPECT_EQ(D.Master.VoicePools.size(), 1u);
  EXPECT_EQ(D.List().DesignInfo.VSTId.size(), 4u);
  D.Master.NoteOn(Note(60));  // the new pool takes notes
  EXPECT_EQ((*D.Master.VoicePools[0])[0].State, kVoiceHeld);
}

// A gate deleted while loading leaves Gates at once, even though its compile is skipped, so a note
// sent before loading ends cannot reach it.
TEST_F(MasterTest, ProcessorsDeletedWhileLoadingAreNotReachedByMidi) {
  auto* gate = D.Add(type_id::Gate);
  D.Compile();
  ASSERT_EQ(D.Master.Gates.size(), 1u);
  D.Master.LoadNesting = 1;
  TProcessorInfo info;
  info.Id = gate->Id;
  ASSERT_TRUE(D.List().DeleteProcessor(info, false));  // its compile is skipped
  EXPECT_TRUE(D.Master.Gates.empty());
  D.Master.NoteOn(Note(60));
  D.Run();
  D.Master.LoadNesting = 0;
  D.Master.DesignLoaded();
  EXPECT_TRUE(D.Master.Gates.empty());
}

// Role lists are filled at compile time in list order: Gates holds a then b without the note pitch
// added between them. A design without a tempo processor leaves Tempos empty.
TEST_F(MasterTest, RoleListsDescendIntoTheWholeDesignInListOrder) {
  auto* a = D.Add(type_id::Gate);
  D.Add(type_id::NotePitch);
  auto* b = D.Add(type_id::Gate);
  D.Add(type_id::MidiController);
  D.Compile();
  EXPECT_EQ(D.Master.Gates, (std::vector<TSPBAse*>{a, b}));
  EXPECT_EQ(D.Master.NotePitches.size(), 1u);
  EXPECT_EQ(D.Master.Controllers.size(), 1u);
  EXPECT_TRUE(D.Master.Tempos.empty());
}

// ThemeChanged reaches processors only when LoadNesting is zero, so the call made while loading
// leaves the count at 1.
TEST_F(MasterTest, ThemeChangeReachesProcessorsUnlessLoading) {
  auto* w = D.Add<TThemeWatcher>(kThemeWatcherId);
  D.Master.ThemeChanged();
  EXPECT_EQ(w->Seen, 1);
  D.Master.LoadNesting = 1;
  D.Master.ThemeChanged();
  EXPECT_EQ(w->Seen, 1);
}

// Switching to 96 kHz with 96-sample blocks recompiles once inside one suspend and releases the
// hold.
TEST_F(MasterTest, TimingChangeRecompilesUnderTheHold) {
  D.Add(type_id::SampleRate);
  D.Compile();
  const int compiles = D.Master.CompileCount;
  const int suspends = D.Core.Suspends;
  ComputeTiming(D.Core.Timing, 96000, 96);
  D.Master.SetTiming(&D.Core.Timing);
  EXPECT_EQ(D.Master.CompileCount, compiles + 1);
  EXPECT_EQ(D.Core.Suspends, suspends + 1);
  EXPECT_FALSE(D.Master.AudioHeld);
  float* b = nullptr;
  ASSERT_TRUE(D.List().Processors[0]->GetOutputPointer(b, 0, 0));
  // Index 95 is the last sample of a 96-sample block, and the sample-rate processor writes the new
  // rate there.
  EXPECT_EQ(b[95], 96000.0f);
}

}  // namespace
}  // namespace kestrel
