#pragma once
// Timing record shared by pointer between every object of one plug-in
// instance. All counts derive from the sample rate and the engine block size
// (one millisecond of samples in the plug-in).
#include <cstdint>

namespace kestrel {

struct TDSPTimingInfo {
  int32_t BlockLast = 0;
  int16_t MsLast = 0;
  int16_t MsSamples = 0;
  int32_t BlockSize = 1;
  uint8_t MsGroupsOf8Last = 0;
  uint8_t MsRemainderOf8 = 0;
  float RateRatio = 1.0f;
  int32_t SampleRate = 0;
  int32_t PaddedBlock = 0;
  int32_t PaddedBlockBytes = 0;
  int32_t PaddedBlockBytes2 = 0;
  int32_t DoubleBlock = 0;
  int32_t DoublePaddedBlock = 0;
  int32_t DoubleBlockLast = 0;
  int32_t DoublePaddedBytes = 0;
  int32_t DoublePaddedBytes2 = 0;
  int32_t DoubleMs = 0;
  int32_t QuadMs = 0;
  int32_t QuadMsLast = 0;
  int32_t DoubleMsLast = 0;
  int32_t SamplesPerMs = 0;
  int32_t SamplesPerMsLast = 0;
  float SamplePeriod = 0.0f;
  int32_t TenThousand = 10000;
  float TenThousandth = 1.0f / 10000.0f;
  int32_t Nyquist = 0;
  int32_t KiloRate = 0;
  int32_t MsPerBlock = 0;
  float MsPerBlockF = 0.0f;
};

// Samples past the end of every block, so vector loops may overrun.
inline constexpr int32_t kBlockPadding = 16;
// Length of the shared constant blocks; PaddedBlock must stay below it.
inline constexpr int32_t kConstantBlockLength = 20000;
inline constexpr int32_t kDefaultSampleRate = 44100;
inline constexpr int32_t kDefaultBlockSize = 44;

void ComputeTiming(TDSPTimingInfo& Info, int32_t SampleRate, int32_t BlockSize);

// The process-wide default record (44100 Hz, 44-sample blocks) every object
// points at until it receives its own.
TDSPTimingInfo* DefaultTiming();

}  // namespace kestrel
