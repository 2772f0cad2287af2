/*
 * Exercises the processor list: preset compaction and clearing, the plugin code a top-level list
 * gets, id handling when pasting and when drawing fresh ids, the panel cascade of new processors,
 * lookup by type and id, and deletion. It also covers the master's nesting audio hold, the compile
 * skipped while loading, and per-voice elements. Most tests build a TTestDesign on the test
 * factory and reach the list through d.List(). The effects of a delete or compile are read from
 * the master's CompileCount, HoldCount and AudioHeld.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using test::TTestDesign;

// Compaction keeps only the last value written to each control, ordered by that last write.
// Control 5 first appears before 7, but its surviving entry 0.3 was written after 7's, so the
// result is {7,0.2},{5,0.3}.
TEST(Presets, CompactKeepsTheLastValueOfEachControlInOrder) {
  TSPList list;
  list.Presets[0] = {"Lead", {{5, 0.1f}, {7, 0.2f}, {5, 0.3f}}};
  list.Presets[1] = {"  ", {{5, 0.1f}, {5, 0.3f}}};  // blank name: a free slot, untouched
  list.CompactPresets();
  EXPECT_EQ(list.Presets[0].Values, (std::vector<TSPPresetValue>{{7, 0.2f}, {5, 0.3f}}));
  EXPECT_EQ(list.Presets[1].Values.size(), 2u);
  // ClearPresets empties both the name and the values of a slot; slot 0 had both set before the
  // call.
  list.ClearPresets();
  EXPECT_TRUE(list.Presets[0].Name.empty());
  EXPECT_TRUE(list.Presets[0].Values.empty());
}

// Making the list top level fills in a plugin code and a preset file name that starts with
// "SCDPresets".
TEST(List, TopLevelGetsAFourLetterPluginCode) {
  TSPList list;
  list.SetIsTopLevel(true);
  const std::string& code = list.DesignInfo.VSTId;
  ASSERT_EQ(code.size(), 4u);
  // Each of the four characters must lie in A..X or a..x, so a code containing y, z, Y or Z fails
  // the test.
  for (char c : code) EXPECT_TRUE((c >= 'A' && c <= 'X') || (c >= 'a' && c <= 'x')) << c;
  EXPECT_EQ(list.PresetFileName.rfind("SCDPresets", 0), 0u);
}

// With PasteMode on, adding a processor whose id 77 is already taken gives it a fresh id and
// records the pair in IdRemap with 77 as the old id.
TEST(List, PastingAnExistingIdDrawsAFreshOneAndRemapsIt) {
  TTestDesign d(44100, &test::TestFactory());
  TProcessorInfo first;
  first.TypeId = test::kGainId;
  first.Id = 77;
  ASSERT_TRUE(d.List().AddProcessor(first));
  d.List().PasteMode = true;
  TProcessorInfo pasted = first;
  pasted.DesignX = 10;
  ASSERT_TRUE(d.List().AddProcessor(pasted));
  TSPBAse* p = pasted.Processor;
  EXPECT_NE(p->Id, 77);
  // The pasted copy is shifted 6 units right of the DesignX it was given, so 10 becomes 16.
  EXPECT_EQ(p->DesignX, 16);
  ASSERT_EQ(d.List().IdRemap.size(), 1u);
  EXPECT_EQ(d.List().IdRemap[0].first, 77);
  EXPECT_EQ(d.List().FindById(77), p) << "the old id now finds the pasted processor";
}

// Each new processor gets a nonzero id and a PanelX 12 greater than the one before, starting at
// 10.
TEST(List, NewProcessorsCascadeAcrossThePanel) {
  TTestDesign d(44100, &test::TestFactory());
  std::vector<int> xs;
  for (int i = 0; i < 45; ++i) {
    TProcessorInfo info;
    info.TypeId = test::kGainId;
    info.IsNew = 1;
    ASSERT_TRUE(d.List().AddProcessor(info));
    EXPECT_NE(info.Id, 0);
    xs.push_back(info.Processor->PanelX);
  }
  EXPECT_EQ(xs[0], 10);
  EXPECT_EQ(xs[1], 22);
  EXPECT_EQ(xs[2], 34);
  // 10 + 12k passes 480 after x = 478; the cascade restarts at 12.
  EXPECT_EQ(xs[39], 478);
  // The second cascade starts at 12, not 10, so its column is offset by 2 from the first.
  EXPECT_EQ(xs[40], 12);
}

// CollectByType(1, ...) answers, in list order, the two processors made by AddOutput and skips the
// gain added between them.
TEST(List, CollectByTypeAndFindById) {
  TTestDesign d(44100, &test::TestFactory());
  auto* o1 = d.AddOutput();
  d.Add(test::kGainId);
  auto* o2 = d.AddOutput();
  std::vector<TSPBAse*> outs;
  d.List().CollectByType(1, outs);
  EXPECT_EQ(outs, (std::vector<TSPBAse*>{o1, o2}));
  EXPECT_EQ(d.List().FindById(o2->Id), o2);
  EXPECT_EQ(d.List().FindById(123456), nullptr);
  // NewUniqueId answers an id in 0..999999 that no processor in the list uses yet.
  const int32_t fresh = d.List().NewUniqueId();
  EXPECT_GE(fresh, 0);
  EXPECT_LE(fresh, 999999);
  EXPECT_EQ(d.List().FindById(fresh), nullptr);
}

// Deleting with true removes the ramp, drops the output's connection, recompiles exactly once and
// leaves audio unheld. An unknown id such as 999999 is refused.
TEST(List, DeleteDisconnectsRecompilesAndHoldsAudio) {
  TTestDesign d(44100, &test::TestFactory());
  auto* r = d.Add(test::kRampId);
  auto* out = d.AddOutput();
  TTestDesign::Connect(r, 0, out, 0);
  d.Compile();
  const int compiles = d.Master.CompileCount;
  TProcessorInfo info;
  info.Id = r->Id;
  ASSERT_TRUE(d.List().DeleteProcessor(info, true));
  EXPECT_EQ(d.List().ProcessorCount(), 1);
  EXPECT_EQ(out->Input(0)->ConnectionCount(), 0);
  EXPECT_EQ(d.Master.CompileCount, compiles + 1);
  EXPECT_FALSE(d.Master.AudioHeld);
  d.Run();
  // Sample 3 of output channel 0 reads zero because the ramp that fed it is gone.
  EXPECT_EQ(TTestDesign::Channel(out, 0)[3], 0.0f);
  info.Id = 999999;
  EXPECT_FALSE(d.List().DeleteProcessor(info, true));
}

// HoldAudio and ReleaseAudio nest as a counter: audio stays held until the releases match the
// holds.
TEST(Master, SecondHoldKeepsAudioHeldAfterOneRelease) {
  TTestDesign d;
  d.Master.HoldAudio();
  d.Master.HoldAudio();
  d.Master.ReleaseAudio();
  EXPECT_TRUE(d.Master.AudioHeld);
  d.Master.ReleaseAudio();
  EXPECT_FALSE(d.Master.AudioHeld);
  d.Master.ReleaseAudio();  // an extra release does not go below zero
  EXPECT_EQ(d.Master.HoldCount, 0);
}

// While LoadNesting is nonzero, a compile request does nothing. DesignLoaded, called after the
// nesting is back to zero, runs exactly one compile.
TEST(Master, CompileIsSkippedWhileLoading) {
  TTestDesign d;
  d.Master.LoadNesting = 1;
  d.Compile();
  EXPECT_EQ(d.Master.CompileCount, 0);
  d.Master.LoadNesting = 0;
  d.Master.DesignLoaded();
  EXPECT_EQ(d.Master.CompileCount, 1);
}

// With 4 voices, a compiled gain gets elements 0..3 and takes its voice pool from the list's own
// pool.
TEST(Voices, PolyphonicChainsGetOneElementPerVoice) {
  TTestDesign d(44100, &test::TestFactory());
  d.SetVoices(4);
  auto* g = d.Add<test::TTestGain>(test::kGainId);
  d.Compile();
  EXPECT_EQ(d.List().VoiceCount, 4);
  EXPECT_EQ(g->VoiceCount, 4);
  EXPECT_NE(g->Element(3), nullptr);
  EXPECT_EQ(g->VoicePool, d.List().OwnVoicePool.get());
}

}  // namespace
}  // namespace kestrel
