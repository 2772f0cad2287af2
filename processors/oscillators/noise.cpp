/*
 * Builds and plays back the noise table. The constructor sizes and fills it, and FillNoise refills
 * it from the chosen generator. The block, sample and reset routines each read one entry per
 * sample through Process, and InstallRunRoutines binds the reset routines only for TOscRun::Reset.
 */
#include "processors/oscillators/noise.h"

#include <algorithm>

#include "processors/oscillators/random.h"

namespace kestrel {

TNoiseOscillator::TNoiseOscillator() : Noise(kNoiseTableSize + 64, 0.0f) {
  TableSize = static_cast<int16_t>(kNoiseTableSize);
  // The zero block never rises above 0, so an unconnected reset input never restarts the sequence.
  InputPtr[0] = ZeroBlockPtr();  // the reset input
  FillNoise();
}

void TNoiseOscillator::FillNoise() {
  const int32_t count = std::clamp(SumCount, 1, kMaxNoiseSumCount);
  // s is local and starts from Seed on every call, so the same Seed and count always refill an
  // identical table.
  uint32_t s = Seed;
  for (int32_t e = 0; e < kNoiseTableSize; ++e) {
    float sum = 0.0f;
    for (int32_t k = 0; k < count; ++k) {
      if (UseRuntimeRandom) {
        sum += RandomUniform();
      } else {
        s = s * 1234567u + 890123u;
        sum += static_cast<float>(static_cast<double>(s) / 4294967295.0);
      }
    }
    // With a count of 1, a uniform u in [0, 1] maps to 2u - 1. Averaging more values pulls each
    // mean toward 0.5 before the same mapping is applied.
    Noise[static_cast<size_t>(e)] = sum / static_cast<float>(count) * 2.0f - 1.0f;
  }
}

void TNoiseOscillator::ProcessBuffer() {
  for (int32_t i = 0; i < Timing->BlockSize; ++i) {
    Process();
    OutBuffer[i] = Output;
  }
}

void TNoiseOscillator::ProcessSample() {
  Process();
  OutBuffer[CurrentSampleIndex] = Output;
}

void TNoiseOscillator::RunReset() {
  for (int32_t i = 0; i < Timing->BlockSize; ++i) ResetStep(i);
}

void TNoiseOscillator::RunResetSample() { ResetStep(CurrentSampleIndex); }

void TNoiseOscillator::InstallRunRoutines(TOscRun Run) {
  TDSPControl* me = this;
  if (Run == TOscRun::Reset)
    BindEntries({[](void* o) { static_cast<TNoiseOscillator*>(static_cast<TDSPControl*>(o))->RunReset(); }, me},
                {[](void* o) { static_cast<TNoiseOscillator*>(static_cast<TDSPControl*>(o))->RunResetSample(); }, me});
  else
    BindEntries({[](void* o) { static_cast<TNoiseOscillator*>(static_cast<TDSPControl*>(o))->TNoiseOscillator::ProcessBuffer(); }, me},
                {[](void* o) { static_cast<TNoiseOscillator*>(static_cast<TDSPControl*>(o))->TNoiseOscillator::ProcessSample(); }, me});
}

}  // namespace kestrel
