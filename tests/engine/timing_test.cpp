/*
 * Checks ComputeTiming's derived counts for a sample rate and block size, and how it clamps odd
 * block sizes and low rates. It also checks how controls get their timing record: a shared
 * default, an own record made by MakeOwnTiming that SetTiming copies into, or a pointer to a
 * shared record.
 */
#include <gtest/gtest.h>

#include "engine/dsp_control.h"
#include "engine/timing.h"

namespace kestrel {
namespace {

// With 44 samples per ms, there are 5 groups of 8 with 4 left over, so the last group index is 4.
// PaddedBlock is 60 floats, or 240 bytes. DoubleMs is 88, and QuadMsLast is 4*44-1 = 175.
TEST(ComputeTiming, FillsEveryCountFor44100) {
  TDSPTimingInfo t;
  ComputeTiming(t, 44100, 44);
  EXPECT_EQ(t.SamplesPerMs, 44);
  EXPECT_EQ(t.MsGroupsOf8Last, 4);
  EXPECT_EQ(t.MsRemainderOf8, 4);
  EXPECT_EQ(t.PaddedBlock, 60);
  EXPECT_EQ(t.PaddedBlockBytes, 240);
  EXPECT_EQ(t.PaddedBlockBytes2, 240);
  EXPECT_EQ(t.DoublePaddedBytes, 480);
  EXPECT_EQ(t.Nyquist, 22050);
  EXPECT_EQ(t.MsPerBlock, 1);
  EXPECT_FLOAT_EQ(t.RateRatio, 1.0f);
  EXPECT_EQ(t.BlockLast, 43);
  EXPECT_EQ(t.MsLast, 43);
  EXPECT_EQ(t.DoubleMs, 88);
  EXPECT_EQ(t.QuadMsLast, 175);
  EXPECT_FLOAT_EQ(t.SamplePeriod, 1.0f / 44100.0f);
}

// A block size of zero or less becomes 1, so BlockLast is 0.
TEST(ComputeTiming, BlockSizeBelowOneBecomesOne) {
  for (int bs : {0, -1, -1000}) {
    TDSPTimingInfo t;
    ComputeTiming(t, 44100, bs);
    EXPECT_EQ(t.BlockSize, 1) << bs;
    EXPECT_EQ(t.BlockLast, 0) << bs;
  }
}

TEST(ComputeTiming, BlockNeverOutgrowsTheConstantBlocks) {
  TDSPTimingInfo t;
  ComputeTiming(t, 44100, 50000);
  EXPECT_LE(t.PaddedBlock, kConstantBlockLength);
}

// 500 / 1000 gives 0 samples per ms, and MsPerBlock is then 0 instead of a division by zero.
TEST(ComputeTiming, RatesBelowOneKilohertzDoNotDivideByZero) {
  TDSPTimingInfo t;
  ComputeTiming(t, 500, 1);
  EXPECT_EQ(t.SamplesPerMs, 0);
  EXPECT_EQ(t.MsPerBlock, 0);
}

// A block size of -1 asks for one millisecond: 48000 / 1000 = 48 samples.
TEST(SetSampleRate, MinusOneMakesOneMillisecondBlocks) {
  TDSPBaseControl c;
  c.MakeOwnTiming();
  c.SetSampleRate(48000, -1);
  EXPECT_EQ(c.Timing->BlockSize, 48);
  EXPECT_EQ(c.Timing->SampleRate, 48000);
}

TEST(DefaultTiming, Is44100With44SampleBlocks) {
  TDSPControl e;
  EXPECT_EQ(e.Timing, DefaultTiming());
  EXPECT_EQ(e.Timing->SampleRate, 44100);
  EXPECT_EQ(e.Timing->BlockSize, 44);
}

// A control with its own record copies the values in and keeps its own pointer; one without an own
// record points at the given record.
TEST(SetTiming, OwnRecordCopiesAndSharedRecordPoints) {
  TDSPTimingInfo other;
  ComputeTiming(other, 96000, 96);
  TDSPBaseControl owner;
  owner.MakeOwnTiming();
  owner.SetTiming(&other);
  EXPECT_NE(owner.Timing, &other);
  EXPECT_EQ(owner.Timing->BlockSize, 96);

  TDSPControl sharer;
  sharer.SetTiming(&other);
  EXPECT_EQ(sharer.Timing, &other);
}

}  // namespace
}  // namespace kestrel
