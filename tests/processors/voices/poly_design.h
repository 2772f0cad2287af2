#pragma once
// A small polyphonic test design: the voice, MIDI and filter processors of
// the real library plus the engine's test processors and a "follower", an
// audio-rate element that copies its input block and counts how often it
// ran, so a test sees which voices' chains ran and what each voice's value
// was.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/voices.h"
#include "processors/filters/filter_processors.h"
#include "processors/midi/midi_processors.h"
#include "processors/voices/voice_processors.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel::test {

inline constexpr int kFollowId = 46;  // any table id the test factory leaves free

class TTestFollowElement : public TDSPElement<TTestFollowElement> {
 public:
  void Process() { Output = Input; }
  void ProcessBuffer() override {
    ++Runs;
    for (int32_t i = 0; i < Timing->BlockSize; ++i) OutBuffer[i] = InputPtr[0][i];
  }
  int Runs = 0;
};

class TTestFollow : public TSPAlwaysCritical {
 public:
  TTestFollow() { SetPortCounts(1, 1); }
  void CreateVoiceElement(int V) override { Elements[V] = std::make_unique<TTestFollowElement>(); }
  TTestFollowElement* At(int Voice) const { return static_cast<TTestFollowElement*>(Element(Voice)); }
  int Runs(int Voice) const { return At(Voice) ? At(Voice)->Runs : 0; }
  float Value(int Voice) const { return At(Voice)->OutBuffer[0]; }
};

inline TProcessorFactory& PolyFactory() {
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    RegisterChannelProcessors(t);
    RegisterVoiceProcessors(t);
    RegisterMidiProcessors(t);
    RegisterFilterProcessors(t);
    t.Register<TTestConstant>(kConstantId);
    t.Register<TTestGain>(kGainId);
    t.Register<TTestAdd>(kAddId);
    t.Register<TTestRamp>(kRampId);
    t.Register<TTestFollow>(kFollowId);
    return t;
  }();
  return f;
}

inline TNoteEvent Note(int N, int Velocity = 100) {
  return {0, static_cast<int16_t>(N), static_cast<int16_t>(Velocity), 0};
}

// A clock the test moves by hand.
struct TManualClock {
  uint32_t Ms = 1000;
  std::function<uint32_t()> Fn() {
    return [this] { return Ms; };
  }
};

// Every block of a voiced MIDI processor's output for Voice holds Value
// (the whole padded block, as consumers may read past BlockSize).
inline bool BlockHolds(const TSignalProcessor* P, int Voice, float Value) {
  const TDSPControl* e = P->Element(Voice);
  if (!e || !e->OutBuffer) return false;
  for (int32_t i = 0; i < e->Timing->PaddedBlock; ++i)
    if (e->OutBuffer[i] != Value) return false;
  return true;
}

}  // namespace kestrel::test
