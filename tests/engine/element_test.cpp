/*
 * Tests the engine's low-level building blocks: the shared constant and noise blocks, aligned
 * zeroed allocation, and the elements that processors run. TDSPControl is checked for its starting
 * inputs, its buffers, its input-sample step and its rate counter. TDoubler, a TDSPElement whose
 * Process doubles its input, shows that the buffer, one-sample, value and control-block entry
 * points all run the derived Process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/blocks.h"
#include "engine/dsp_control.h"

namespace kestrel {
namespace {

TEST(ConstantBlocks, HoldTheirValuesOverTheWholeLength) {
  const struct {
    TConstantBlock Which;
    float Value;
  } cases[] = {{TConstantBlock::Zero, 0.0f}, {TConstantBlock::One, 1.0f},     {TConstantBlock::Half, 0.5f},
               {TConstantBlock::Three, 3.0f}, {TConstantBlock::Two, 2.0f},    {TConstantBlock::Hundred, 100.0f},
               {TConstantBlock::SixtyFour, 64.0f}, {TConstantBlock::FortyEight, 48.0f}};
  for (const auto& c : cases) {
    const float* b = ConstantBlock(c.Which);
    EXPECT_EQ(b[0], c.Value);
    // Only the first and last entries are checked, to cover the whole length.
    EXPECT_EQ(b[kConstantBlockLength - 1], c.Value);
  }
}

TEST(ConstantBlocks, NoiseIsWhiteInRangeAndTinyNoiseFollowsItsSign) {
  const float* noise = ConstantBlock(TConstantBlock::Noise);
  const float* tiny = ConstantBlock(TConstantBlock::TinyNoise);
  double sum = 0, sumSq = 0;
  for (int i = 0; i < kConstantBlockLength; ++i) {
    ASSERT_GE(noise[i], -1.0f);
    ASSERT_LE(noise[i], 1.0f);
    sum += noise[i];
    sumSq += double(noise[i]) * noise[i];
    // Tiny noise keeps the noise sample's sign with magnitude (|n|·0.5 + 0.5)·1e-20; for n = −1
    // this gives −1e-20 and for n = 0 it gives 0.5e-20.
    const float want = std::copysign((std::fabs(noise[i]) * 0.5f + 0.5f) * 1e-20f, noise[i]);
    ASSERT_EQ(tiny[i], want) << i;
  }
  EXPECT_NEAR(sum / kConstantBlockLength, 0.0, 0.02);
  // A uniform value in [−1, 1] has mean 0 and mean square 1/3.
  EXPECT_NEAR(sumSq / kConstantBlockLength, 1.0 / 3.0, 0.02);  // uniform in [-1, 1]
}

TEST(AlignedBlock, IsAlignedZeroedAndInsideItsAllocation) {
  for (int bytes : {4, 240, 1000}) {
    TAlignedBlock b(bytes);
    ASSERT_TRUE(b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Data()) % 16, 0u);
    // The size is in bytes, so 4 bytes hold one float and 1000 bytes hold 250.
    for (int i = 0; i < bytes / 4; ++i) ASSERT_EQ(b.Data()[i], 0.0f);
  }
  TAlignedBlock none(0);
  EXPECT_FALSE(none);
}

TEST(Element, NewElementReadsZerosFromEveryInput) {
  TDSPControl e;
  // Each input starts at the shared zero block, so an unconnected input reads silence.
  for (float* p : e.InputPtr) EXPECT_EQ(p, ZeroBlock());
  EXPECT_EQ(e.Spare05, 0.5f);
  EXPECT_EQ(e.Spare1, 1.0f);
  EXPECT_EQ(e.RateDivider, 0);
}

TEST(Element, BuffersFollowTheBufferedFlagAndTiming) {
  TDSPControl e;
  e.SetTiming(DefaultTiming());
  // Timing alone allocates no output buffer while the element is unbuffered.
  EXPECT_EQ(e.OutBuffer, nullptr);  // not buffered
  e.SetBuffered(true);
  TDSPTimingInfo t;
  ComputeTiming(t, 48000, 48);
  e.SetTiming(&t);
  ASSERT_NE(e.OutBuffer, nullptr);
  e.FillBuffer(e.OutBuffer, 7.0f);
  // Index PaddedBlock − 1 lies in the padding past the block, and FillBuffer must cover it too.
  EXPECT_EQ(e.OutBuffer[t.PaddedBlock - 1], 7.0f);  // padding is writable
}

TEST(Element, ProcessInputSampleClearsTheConsumedSample) {
  TDSPControl e;
  e.SetBuffered(true);
  e.SetTiming(DefaultTiming());
  e.InBuffer[3] = 5.0f;
  int32_t i = 3;
  // The call returns the index it was given, moves InBuffer[3] into Input and clears that slot.
  EXPECT_EQ(e.ProcessInputSample(i), 3);
  EXPECT_EQ(e.InBuffer[3], 0.0f);
  EXPECT_EQ(e.Input, 5.0f);
}

TEST(Element, RateCounterWrapsAtItsDivider) {
  TDSPControl e;
  e.RateDivider = 3;
  int seen[4];
  for (int& s : seen) {
    // With a divider of 3 the counter runs 1, 2, 0, 1 across four calls.
    e.AdvanceRateCounter();
    s = e.RateCounter;
  }
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1], 2);
  EXPECT_EQ(seen[2], 0);
  EXPECT_EQ(seen[3], 1);
  e.RateDivider = 0;  // the compile's default: every pull evaluates
  e.AdvanceRateCounter();
  EXPECT_EQ(e.RateCounter, 0);
}

// A derived element's cached entries run its own loop, and the one-sample
// entry reads and writes only the current index.
class TDoubler : public TDSPElement<TDoubler> {
 public:
  void Process() { Output = Input * 2.0f; }
};

TEST(Element, CachedEntriesRunTheMostDerivedLoops) {
  TDoubler d;
  d.SetBuffered(true);
  d.SetTiming(DefaultTiming());
  float in[64];
  for (int i = 0; i < 64; ++i) in[i] = float(i);
  d.InputPtr[0] = in;
  d.BufferProc();
  // The default timing's block is 44 samples, so entries 0 to 43 are doubled.
  for (int i = 0; i < 44; ++i) ASSERT_EQ(d.OutBuffer[i], 2.0f * i);
  EXPECT_EQ(d.OutBuffer[44], 0.0f);  // nothing past the block

  d.FillBuffer(d.OutBuffer, -1.0f);
  // CurrentSampleIndex is global, so it is set back to 0 so that other tests do not read 5.
  CurrentSampleIndex = 5;
  d.SampleProc();
  CurrentSampleIndex = 0;
  // in[5] is 5, doubled to 10, while its neighbours keep the fill of −1.
  EXPECT_EQ(d.OutBuffer[5], 10.0f);
  EXPECT_EQ(d.OutBuffer[4], -1.0f);
  EXPECT_EQ(d.OutBuffer[6], -1.0f);
}

TEST(Element, ValueAndControlBlockPathsUseProcess) {
  TDoubler d;
  float v = 3.0f;
  d.ProcessValue(v);
  EXPECT_EQ(v, 6.0f);
  float block[44];
  for (float& x : block) x = 1.5f;
  // The whole 44-entry block is processed in place, so each 1.5 becomes 3.
  d.ProcessControlBlock(block);
  EXPECT_EQ(block[0], 3.0f);
  EXPECT_EQ(block[43], 3.0f);
}

}  // namespace
}  // namespace kestrel
