#pragma once
// Linear ramps for control values: the smoother glides to each new input
// over a set time; the slider ramps from a start to an end value each time
// its gate opens.
#include <cstdint>

#include "engine/signal_processor.h"
#include "processors/maths/math_control.h"
#include "processors/released_inputs.h"

namespace kestrel {

class TProcessorFactory;

class TDSPSmoother final : public TDSPElement<TDSPSmoother> {
 public:
  TDSPSmoother();

  void SetTarget(float X);
  void SetSmoothTime(float Ms);
  // An unconnected time input reads Ms from a block of its own.
  void ReleaseTime(float Ms) { Released.Release(*this, 1, Ms); }
  void Allocate() override;
  void Process() override;
  void ProcessBuffer() override;
  void ProcessSample() override;

  float StartValue = 0.0f;
  float Steps = 1.0f;
  float TimeValue = 0.0f;
  float TargetValue = 0.0f;
  int32_t RampCount = 0;

 private:
  TReleasedInputs<1, 1> Released;
};

class TSPSmoother final : public TSPAlwaysCritical {
 public:
  TSPSmoother();
  void CreateVoiceElement(int Voice) override;
  void ElementsCreated() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void InputReleased(int Index) override;
  TDSPSmoother* Smoother(int Voice) const { return static_cast<TDSPSmoother*>(Element(Voice)); }
};

// OperandA is the start value, OperandB the end value.
class TDSPSlide final : public TDSPElement<TDSPSlide, TDSPMathControlTwoOperands> {
 public:
  void SetSlideGate(float G);
  void SetSlideTime(float Ms);
  void Process() override;
  void ProcessBuffer() override;
  void ProcessSample() override;

  int32_t RampCount = 0;
  bool GateWasOff = true;
  float Steps = 0.0f;
  float StepFraction = 0.0f;
  float TimeValue = 0.0f;
  float GateValue = 0.0f;
  // A gate fed at audio rate is read per sample; the processor sets this
  // at link time.
  bool GateIsSignal = false;
};

class TSPSlide final : public TSPAlwaysCritical {
 public:
  TSPSlide();
  void CreateVoiceElement(int Voice) override;
  void ElementsCreated() override;
  void AfterLink() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void InputReleased(int Index) override;
  void GetOutputValue(TSPValueRequest& Req) override;
  TDSPSlide* Slide(int Voice) const { return static_cast<TDSPSlide*>(Element(Voice)); }
};

void RegisterSmoothingProcessors(TProcessorFactory& Factory);

}  // namespace kestrel
