#pragma once
// Pitch and frequency: MIDI note numbers (69 is 440 Hz) to hertz and back.
#include "engine/numeric.h"
#include "processors/utility/utility_processor.h"

namespace kestrel {

class TDSPPitchToFrequency : public TDSPElement<TDSPPitchToFrequency> {
 public:
  void Process() override { Output = PitchToFrequency(Input); }
};

// 0 Hz answers pitch 0 instead of minus infinity.
class TDSPFrequencyToPitch : public TDSPElement<TDSPFrequencyToPitch> {
 public:
  void Process() override { Output = Input == 0.0f ? 0.0f : FrequencyToPitch(Input); }
};

class TSPPitchToFrequency : public TSPUtilityOf<TDSPPitchToFrequency> {
 public:
  TSPPitchToFrequency();
  void InputChanged(TSPChangeInfo& Info) override;
};

class TSPFrequencyToPitch : public TSPUtilityOf<TDSPFrequencyToPitch> {
 public:
  TSPFrequencyToPitch();
  void InputChanged(TSPChangeInfo& Info) override;
};

}  // namespace kestrel
