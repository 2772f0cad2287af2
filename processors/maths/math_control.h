#pragma once
// Bases of the maths family: the element classes every arithmetic, function
// and phase member derives from, and the design-level processors that carry
// their ports and the control-rate path.
//
// An element computes in three ways:
// - value mode (Process): from OperandA/OperandB, which the processor fills;
//   domain-guarded members compute only while OperandValid, which
//   Recalculate sets from the operands;
// - block mode (ProcessBuffer): input pointer 0 as A, 1 as B, every sample
//   tested on its own against the member's domain;
// - one-sample mode (ProcessSample): the same at CurrentSampleIndex.
// Members supply one per-sample function Eval(A) or Eval(A, B) with the
// domain guard built in; the templates below turn it into the three loops,
// so the three modes cannot disagree.
//
// Run-list fusion: the multiply and add elements recognise runs of
// arithmetic elements and hand back one routine for the whole run (see
// chain_fusion.cpp for the patterns).
#include <cstdint>

#include "engine/blocks.h"
#include "engine/dsp_control.h"
#include "engine/signal_processor.h"

namespace kestrel {

// The element kinds chain fusion knows; everything else is Other.
enum class TMathKind : uint8_t { Other, Multiply, Add, Subtract, Round, Abs };

// One covered stage of a fused routine.
struct TFusedStage {
  float* Out = nullptr;
  const float* In0 = nullptr;
  const float* In1 = nullptr;
  const float* Constant = nullptr;  // the control-rate input's block
  const float* Variable = nullptr;  // the other input's block
  bool ConstantFirst = false;       // the constant is input 0
};

inline constexpr int kMaxFusedStages = 8;

class TDSPMathControl : public TDSPControl {
 public:
  void Recalculate() override { Phase = 0.0f; }
  void FuseChain(TRunEntry* Chain, int& Count, bool Probe, int Voice, TProcEntry& Proc) override;
  virtual TMathKind Kind() const { return TMathKind::Other; }

  float Phase = 0.0f;
  TFusedStage Stages[kMaxFusedStages];
};

class TDSPMathControlOneOperand : public TDSPMathControl {
 public:
  void Allocate() override;
  void ClearBufferPointers() override;
  void SetOperandA(float V) {
    OperandA = V;
    Recalculate();
  }
  void FillOperandA(float V) {
    SetOperandA(V);
    FillBuffer(OperandABuffer, OperandA);
  }
  // Value-mode guard; the domain-guarded bases hide it.
  bool ValueValid() const { return true; }

  float* OperandABuffer = nullptr;
  float OperandA = 0.0f;
};

class TDSPMathControlTwoOperands : public TDSPMathControlOneOperand {
 public:
  void Allocate() override;
  void Deallocate() override;
  void ClearBufferPointers() override;
  virtual void SetOperandB(float V) {
    OperandB = V;
    Recalculate();
  }
  void FillOperandB(float V) {
    SetOperandB(V);
    FillBuffer(OperandBBuffer, OperandB);
  }

  float* OperandBBuffer = nullptr;
  float OperandB = 0.0f;

 private:
  TAlignedBlock OperandBMem;
};

// Domain-guarded bases: Recalculate tests the operand instead of clearing
// the phase, and a failed test sets the output value to 0.
class TDSPOnlyPos1Op : public TDSPMathControlOneOperand {
 public:
  void Recalculate() override {
    OperandValid = OperandA > 0.0f;
    if (!OperandValid) Output = 0.0f;
  }
  bool ValueValid() const { return OperandValid; }
  bool OperandValid = false;
};

class TDSPOnlyPos2Op : public TDSPMathControlTwoOperands {
 public:
  void Recalculate() override {
    OperandValid = OperandB > 0.0f;
    if (!OperandValid) Output = 0.0f;
  }
  bool ValueValid() const { return OperandValid; }
  bool OperandValid = false;
};

// ---- loop templates --------------------------------------------------------

// Derived supplies float Eval(float A).
template <class Derived, class Base = TDSPMathControlOneOperand>
class TDSPOneOperandOf : public TDSPElement<Derived, Base> {
 public:
  void Process() override {
    if (this->ValueValid()) this->Output = Self().Eval(this->OperandA);
  }
  void ProcessBuffer() override { Run(this->InputPtr[0]); }
  void ProcessSample() override {
    const int32_t i = CurrentSampleIndex;
    this->OperandA = this->InputPtr[0][i];
    this->Output = Self().Eval(this->OperandA);
    this->OutBuffer[i] = this->Output;
  }
  void ProcessInputBuffer() override {
    if (this->OperandABuffer) Run(this->OperandABuffer);
  }

 protected:
  Derived& Self() { return *static_cast<Derived*>(this); }
  void Run(const float* A) {
    float* out = this->OutBuffer;
    const int32_t n = this->Timing->BlockSize;
    for (int32_t i = 0; i < n; ++i) out[i] = Self().Eval(A[i]);
    this->OperandA = A[n - 1];
    this->Output = out[n - 1];
  }
};

// Derived supplies float Eval(float A, float B).
template <class Derived, class Base = TDSPMathControlTwoOperands>
class TDSPTwoOperandsOf : public TDSPElement<Derived, Base> {
 public:
  void Process() override {
    if (this->ValueValid()) this->Output = Self().Eval(this->OperandA, this->OperandB);
  }
  void ProcessBuffer() override { Run(this->InputPtr[0], this->InputPtr[1]); }
  void ProcessSample() override {
    const int32_t i = CurrentSampleIndex;
    this->OperandA = this->InputPtr[0][i];
    this->OperandB = this->InputPtr[1][i];
    this->Output = Self().Eval(this->OperandA, this->OperandB);
    this->OutBuffer[i] = this->Output;
  }
  void ProcessInputBuffer() override {
    if (this->OperandABuffer && this->OperandBBuffer) Run(this->OperandABuffer, this->OperandBBuffer);
  }

 protected:
  Derived& Self() { return *static_cast<Derived*>(this); }
  void Run(const float* A, const float* B) {
    float* out = this->OutBuffer;
    const int32_t n = this->Timing->BlockSize;
    for (int32_t i = 0; i < n; ++i) out[i] = Self().Eval(A[i], B[i]);
    this->OperandA = A[n - 1];
    this->OperandB = B[n - 1];
    this->Output = out[n - 1];
  }
};

// ---- design-level bases ----------------------------------------------------

// The control-rate path shared by the maths processors. A processor outside
// the run lists evaluates each voice once per change (one step of any phase
// or hold state) and fills its whole output block with the result, so every
// reader of the block, audio-rate consumers included, sees the new value.
class TSPMathProcessor : public TSignalProcessor {
 public:
  void NonCriticalUpdate() override;
  void InputChanged(TSPChangeInfo& Info) override;
  // Pull model: operands come from the readers of inputs 0 and 1.
  void PullInputValues(TSPValueRequest& Req) override;

 protected:
  void SetTexts(const char* NameText, const char* CaptionText, const char* DescriptionText);
  void EvaluateVoice(int Voice);
  // Multi-input processors skip Recalculate on a change.
  bool RecalculateOnChange = true;
};

class TSPMathOneOperand : public TSPMathProcessor {
 public:
  TSPMathOneOperand();
};

class TSPMathTwoOperands : public TSPMathProcessor {
 public:
  TSPMathTwoOperands();
};

// A concrete processor names its element class through this template.
template <class Element, class Base>
class TSPMathOf : public Base {
 public:
  void CreateVoiceElement(int V) override { this->Elements[V] = std::make_unique<Element>(); }
};

}  // namespace kestrel
