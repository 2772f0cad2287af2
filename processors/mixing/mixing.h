#pragma once
// Combining processors: the audio mixer (signal x level over a stored number
// of channels), the crossfader and the set delay; and the family's
// registration, which also covers the smoother and the slider.
#include <cstdint>
#include <vector>

#include "engine/signal_processor.h"

namespace kestrel {

class TProcessorFactory;

// Channels above this are taken as this many (a bogus count would
// otherwise build tens of thousands of ports).
inline constexpr int16_t kMaxMixerChannels = 128;

// Slot 2k is channel k+1's signal, 2k+1 its level. Every slot reads a
// block: its source's, or a row of its own holding the slot's value.
class TDSPMixer final : public TDSPElement<TDSPMixer> {
 public:
  TDSPMixer();

  // Builds the tables for N channels (at least 2); not on the audio path.
  void SetChannels(int N);
  void Allocate() override;
  void Process() override;
  void ProcessBuffer() override;
  void ProcessSample() override;
  void ProcessInputBuffer() override;
  // Points a slot at a block; nullptr points it back at its own row.
  void SetSlotPointer(int Slot, float* Block);
  // A slot without a source: its value and its row become V.
  void ReleaseSlot(int Slot, float V);
  float* Row(int Slot) const;
  // The mix of the blocks P (SlotCount of them) into Out.
  void Mix(const float* const* P, float* Out) const;

  int32_t SlotCount = 0;
  std::vector<float> Values;
  std::vector<float*> Slots;

 private:
  TAlignedBlock Blocks;  // SlotCount rows
};

class TSPMixer final : public TSignalProcessor {
 public:
  TSPMixer();

  void CreateVoiceElement(int Voice) override;
  void DesignLoaded() override;
  // Its inputs follow the stored channel count at load.
  int RequiredInputs() const override { return 0; }
  void ElementsCreated() override;
  void SetInputPointer(float* Buf, int Port, int Voice) override;
  void InputChanged(TSPChangeInfo& Info) override;
  void NonCriticalUpdate() override;
  void InputReleased(int Index) override;
  void GetOutputValue(TSPValueRequest& Req) override;
  void GetOutputBuffer(TSPValueRequest& Req) override;
  void DeclareStoredFields(TStoredFields& F) override;

  TDSPMixer* Mixer(int Voice) const { return static_cast<TDSPMixer*>(Element(Voice)); }
  // Adds or removes ports from the end until there are 2 x Channels.
  void ApplyChannels();

  int16_t Channels = 2;
};

class TDSPXFade final : public TDSPElement<TDSPXFade> {
 public:
  void Process() override { Output = (1.0f - Input) * X + Input * Y; }
  void ProcessBuffer() override;
  void ProcessSample() override;
  float X = 0.0f, Y = 0.0f;  // the value path's two signals
};

class TSPCrossfade final : public TSignalProcessor {
 public:
  TSPCrossfade();
  void CreateVoiceElement(int Voice) override;
  void InputChanged(TSPChangeInfo& Info) override;
};

class TDSPSetDelayOne final : public TDSPElement<TDSPSetDelayOne> {
 public:
  void Process() override { Output = Input; }
  int32_t DelayLength = 0;  // stored with the design, not used by the signal
};

// Base of the set delays; the factory builds only the one-sample member.
class TSPSetDelay : public TSignalProcessor {
 public:
  TSPSetDelay();
  void NonCriticalUpdate() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void DeclareStoredFields(TStoredFields& F) override;

  int32_t DelayLength = 0;
};

class TSPSetDelayOne final : public TSPSetDelay {
 public:
  TSPSetDelayOne();
  void CreateVoiceElement(int Voice) override;
  void ElementsCreated() override;
};

void RegisterMixingProcessors(TProcessorFactory& Factory);

}  // namespace kestrel
