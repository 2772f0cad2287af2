/*
 * Turns a sample rate and block size into the shared timing record, and keeps one default record
 * built on first use. ComputeTiming clamps the block size first, then derives every count from the
 * clamped size and from the whole samples per millisecond.
 */
#include "engine/timing.h"

#include <algorithm>

namespace kestrel {

void ComputeTiming(TDSPTimingInfo& Info, int32_t SampleRate, int32_t BlockSize) {
  // A zero or negative size becomes 1, so BlockLast and DoubleBlockLast stay at 0 or above.
  BlockSize = std::max<int32_t>(BlockSize, 1);
  // A block longer than the constant blocks would read past them.
  BlockSize = std::min<int32_t>(BlockSize, kConstantBlockLength - kBlockPadding);
  // Integer division drops the fraction: 44100 Hz gives 44 samples, 22050 Hz gives 22.
  const int32_t perMs = SampleRate / 1000;
  Info.BlockLast = BlockSize - 1;
  Info.MsLast = static_cast<int16_t>(perMs - 1);
  Info.MsSamples = static_cast<int16_t>(perMs);
  Info.BlockSize = BlockSize;
  // With 44 samples per ms, 44/8-1 = 4 (five groups of 8) and 4 are left over.
  Info.MsGroupsOf8Last = static_cast<uint8_t>(perMs / 8 - 1);
  Info.MsRemainderOf8 = static_cast<uint8_t>(perMs % 8);
  Info.RateRatio = static_cast<float>(SampleRate) / 44100.0f;
  Info.SampleRate = SampleRate;
  Info.PaddedBlock = BlockSize + kBlockPadding;
  Info.PaddedBlockBytes = (BlockSize + kBlockPadding) * 4;
  Info.PaddedBlockBytes2 = Info.PaddedBlockBytes;
  Info.DoubleBlock = 2 * BlockSize;
  Info.DoublePaddedBlock = 2 * (BlockSize + kBlockPadding);
  Info.DoubleBlockLast = 2 * BlockSize - 1;
  Info.DoublePaddedBytes = 8 * (BlockSize + kBlockPadding);
  Info.DoublePaddedBytes2 = Info.DoublePaddedBytes;
  Info.DoubleMs = 2 * perMs;
  Info.QuadMs = 4 * perMs;
  Info.QuadMsLast = 4 * perMs - 1;
  Info.DoubleMsLast = 2 * perMs - 1;
  Info.SamplesPerMs = perMs;
  Info.SamplesPerMsLast = perMs - 1;
  Info.SamplePeriod = SampleRate != 0 ? 1.0f / static_cast<float>(SampleRate) : 0.0f;
  Info.TenThousand = 10000;
  Info.TenThousandth = 1.0f / 10000.0f;
  Info.Nyquist = SampleRate / 2;
  Info.KiloRate = SampleRate / 1000;
  // A 256-sample block at 44100 Hz gives 256/44 = 5 here and about 5.82 in the float.
  Info.MsPerBlock = perMs != 0 ? BlockSize / perMs : 0;
  Info.MsPerBlockF = perMs != 0 ? static_cast<float>(BlockSize) / static_cast<float>(perMs) : 0.0f;
}

TDSPTimingInfo* DefaultTiming() {
  // As a function-local static it is computed only once, on the first call.
  static TDSPTimingInfo info = [] {
    TDSPTimingInfo i;
    ComputeTiming(i, kDefaultSampleRate, kDefaultBlockSize);
    return i;
  }();
  return &info;
}

}  // namespace kestrel
