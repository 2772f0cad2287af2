#pragma once
// Buffered noise source: a table of 16000 values filled once and played
// back one entry per sample, so no generator runs per sample. A reset input
// restarts the sequence from the first entry on its rising edge.
#include <cstdint>
#include <vector>

#include "processors/oscillators/base_oscillator.h"

namespace kestrel {

inline constexpr int32_t kNoiseTableSize = 16000;
// Values summed per table entry at most: the spread is as bell-shaped as a
// float shows long before, and a stored count from a corrupt design must
// not keep the load busy for minutes.
inline constexpr int32_t kMaxNoiseSumCount = 256;

class TNoiseOscillator final : public TDSPElement<TNoiseOscillator, TDSPBaseOscillator> {
 public:
  TNoiseOscillator();

  // Fills the table: each entry is the mean of SumCount uniform values
  // (from the process-wide generator, or the built-in one started at Seed)
  // mapped to [-1, 1]. More values per entry give a bell-shaped spread.
  void FillNoise();

  void Process() {
    Output = Noise[static_cast<size_t>(NoiseIndex)];
    if (++NoiseIndex >= kNoiseTableSize) NoiseIndex = 0;
  }
  void ProcessBuffer() override;
  void ProcessSample() override;
  void RunReset();
  void RunResetSample();
  void InstallRunRoutines(TOscRun Run) override;

  std::vector<float> Noise;
  int32_t NoiseIndex = 0;
  float PreviousReset = 0.0f;
  bool UseRuntimeRandom = false;
  int32_t SumCount = 1;
  uint32_t Seed = 0;

 private:
  void ResetStep(int32_t i) {
    const float reset = InputPtr[0][i];
    Process();
    OutBuffer[i] = Output;
    if (reset > 0.0f && !(PreviousReset > 0.0f)) NoiseIndex = 0;
    PreviousReset = reset;
  }
};

}  // namespace kestrel
