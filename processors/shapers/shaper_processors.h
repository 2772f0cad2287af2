#pragma once
// Design-level shapers: the multi-shaper picks its curve by a shape-type
// input; the distortion clips beyond two thresholds and mixes the clipped
// signal with the dry one.
#include "engine/signal_processor.h"
#include "processors/released_inputs.h"
#include "processors/shapers/shaper_elements.h"

namespace kestrel {

class TProcessorFactory;

// Input 0 signal, 1 shape factor, 2 shape type.
class TSPShaper : public TSignalProcessor {
 public:
  void ElementsCreated() override;
  void AfterLink() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void InputReleased(int Index) override;

  TDSPShaper* Shaper(int Voice) const { return static_cast<TDSPShaper*>(Element(Voice)); }
};

class TSPMultiShaper1 final : public TSPShaper {
 public:
  TSPMultiShaper1();
  void CreateVoiceElement(int Voice) override;
};

// Thresholds, clamps and gain are signals: the block run reads all six
// inputs per sample.
class TDSPDistortion1 final : public TDSPElement<TDSPDistortion1> {
 public:
  TDSPDistortion1();
  void Allocate() override;
  void Process() override;
  void ProcessBuffer() override;
  void ProcessSample() override;
  // An input without a source reads Value from a block of its own.
  void ReleaseInput(int Index, float Value);

  float PosThresh = 1.0f;
  float NegThresh = -1.0f;
  float PosClamp = 1.0f;
  float NegClamp = -1.0f;
  float Gain = 0.5f;

 private:
  float& Field(int Index);
  TReleasedInputs<1, 5> Released;
};

class TSPDistortion1 final : public TSignalProcessor {
 public:
  TSPDistortion1();
  void CreateVoiceElement(int Voice) override;
  void ElementsCreated() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void InputReleased(int Index) override;

  TDSPDistortion1* Distortion(int Voice) const { return static_cast<TDSPDistortion1*>(Element(Voice)); }
};

void RegisterShaperProcessors(TProcessorFactory& Factory);

}  // namespace kestrel
