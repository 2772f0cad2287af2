#pragma once
// Clipper and quantiser: limit a signal to a range, or round it to a
// multiple of a resolution.
#include "engine/numeric.h"
#include "processors/maths/math_control.h"
#include "processors/utility/utility_processor.h"

namespace kestrel {

// Input 0 is the signal, input 1 the lower and input 2 the upper limit
// (OperandA and OperandB in value mode). With crossed limits a value below
// the lower one gives the lower, anything else the upper.
class TDSPClipper : public TDSPElement<TDSPClipper, TDSPMathControlTwoOperands> {
 public:
  void Allocate() override;
  void Deallocate() override;
  void ClearBufferPointers() override;
  void Process() override {
    ClampSingle(Input, OperandA, OperandB);
    Output = Input;
  }
  static float Clip(float V, float Lo, float Hi) { return V < Lo ? Lo : (V > Hi ? Hi : V); }
  void ProcessBuffer() override { Run(InputPtr[0], InputPtr[1], InputPtr[2]); }
  void ProcessSample() override {
    const int32_t i = CurrentSampleIndex;
    Output = Clip(InputPtr[0][i], InputPtr[1][i], InputPtr[2][i]);
    OutBuffer[i] = Output;
  }
  void ProcessInputBuffer() override {
    if (InBuffer && OperandABuffer && OperandBBuffer) Run(InBuffer, OperandABuffer, OperandBBuffer);
  }

 private:
  void Run(const float* V, const float* Lo, const float* Hi) {
    const int32_t n = Timing->BlockSize;
    for (int32_t i = 0; i < n; ++i) OutBuffer[i] = Clip(V[i], Lo[i], Hi[i]);
    Output = OutBuffer[n - 1];
  }
  TAlignedBlock LowerMem;
};

// OperandA is the value, OperandB the resolution, never below 0.0001.
class TDSPQuantize : public TDSPTwoOperandsOf<TDSPQuantize> {
 public:
  static constexpr float kMinResolution = 0.0001f;
  TDSPQuantize() { OperandB = 0.1f; }
  void Recalculate() override {
    if (OperandB < kMinResolution) OperandB = kMinResolution;
  }
  float Eval(float A, float B) const {
    const float r = B < kMinResolution ? kMinResolution : B;
    return r * static_cast<float>(RoundInt(A / r));
  }
};

class TSPClipper : public TSPUtilityOf<TDSPClipper> {
 public:
  TSPClipper();
  void InputChanged(TSPChangeInfo& Info) override;
};

class TSPQuantize : public TSPUtilityOf<TDSPQuantize> {
 public:
  TSPQuantize();
  void InputChanged(TSPChangeInfo&) override { NonCriticalUpdate(); }
  void InputReleased(int Index) override;
};

}  // namespace kestrel
