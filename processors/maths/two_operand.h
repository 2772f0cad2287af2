#pragma once
// Two-input operations: arithmetic, minimum and maximum, power, logarithm
// to a base, sample and hold, and the phase-modulation operators. A is
// input 0 (X), B input 1 (Y).
#include <cmath>

#include "engine/numeric.h"
#include "processors/maths/array_ops.h"
#include "processors/maths/math_control.h"
#include "processors/maths/one_operand.h"

namespace kestrel {

// Array-helper members: the block run is one whole-block call.
template <class Derived, void (*Op)(float*, const float*, const float*, int32_t)>
class TDSPArrayTwoOperands : public TDSPTwoOperandsOf<Derived> {
 public:
  static constexpr bool kStateless = true;
  void ProcessBuffer() override {
    const int32_t n = this->Timing->BlockSize;
    Op(this->OutBuffer, this->InputPtr[0], this->InputPtr[1], n);
    this->Output = this->OutBuffer[n - 1];
  }
};

// A disconnected factor counts as 1.
class TDSPMultiply2 : public TDSPArrayTwoOperands<TDSPMultiply2, ArrayMultiply> {
 public:
  TDSPMultiply2() { InputPtr[0] = InputPtr[1] = const_cast<float*>(ConstantBlock(TConstantBlock::One)); }
  TMathKind Kind() const override { return TMathKind::Multiply; }
  float Eval(float A, float B) const { return A * B; }
};
class TDSPAdd2 : public TDSPArrayTwoOperands<TDSPAdd2, ArrayAdd> {
 public:
  TMathKind Kind() const override { return TMathKind::Add; }
  float Eval(float A, float B) const { return A + B; }
};
class TDSPSubtract : public TDSPArrayTwoOperands<TDSPSubtract, ArraySubtract> {
 public:
  TMathKind Kind() const override { return TMathKind::Subtract; }
  float Eval(float A, float B) const { return A - B; }
};
class TDSPSubtract2 : public TDSPArrayTwoOperands<TDSPSubtract2, ArraySubtract> {
 public:
  float Eval(float A, float B) const { return A - B; }
};

class TDSPDivideBase : public TDSPMathControlTwoOperands {
 public:
  void Recalculate() override {
    OperandValid = OperandB != 0.0f;
    if (!OperandValid) Output = 0.0f;
  }
  bool ValueValid() const { return OperandValid; }
  bool OperandValid = false;
};
// Division by zero of either sign answers 0.
class TDSPDivide : public TDSPTwoOperandsOf<TDSPDivide, TDSPDivideBase> {
 public:
  float Eval(float A, float B) const { return B == 0.0f ? 0.0f : A / B; }
};

class TDSPMin : public TDSPTwoOperandsOf<TDSPMin> {
 public:
  float Eval(float A, float B) const { return A >= B ? B : A; }
};
class TDSPMax : public TDSPTwoOperandsOf<TDSPMax> {
 public:
  float Eval(float A, float B) const { return A > B ? A : B; }
};
// A to the power B.
class TDSPPower : public TDSPTwoOperandsOf<TDSPPower> {
 public:
  float Eval(float A, float B) const {
    if (B == 0.0f) return 1.0f;
    if (A == 0.0f && B > 0.0f) return 0.0f;
    return std::exp(B * std::log(A));
  }
};
// Log of A to the base B, 0 unless B > 0.
class TDSPLogN : public TDSPTwoOperandsOf<TDSPLogN, TDSPOnlyPos2Op> {
 public:
  float Eval(float A, float B) const { return B > 0.0f ? LogN(B, A) : 0.0f; }
};
// A is the trigger, B the signal: B is taken on the first evaluation with
// A > 0 after A was zero or negative, and held.
class TDSPSampleAndHold : public TDSPTwoOperandsOf<TDSPSampleAndHold> {
 public:
  float Eval(float A, float B) {
    const bool high = A > 0.0f;
    if (Armed && high) Output = B;
    Armed = !high;
    return Output;
  }
  bool Armed = true;
};

// Operators: A is the frequency, B the phase modulation in radians.
// Advances Phase (cycles) by Increment and answers it offset by B, both
// wrapped into [-0.5, 0.5].
inline float ModulatedPhase(float& Phase, float Increment, float B) {
  const float t = Increment + Phase;
  Phase = t - static_cast<float>(RoundInt(t));
  const float u = B * 0.15915494f + Phase;
  return u - static_cast<float>(RoundInt(u));
}
class TDSPFMOp : public TDSPTwoOperandsOf<TDSPFMOp> {
 public:
  float Eval(float A, float B) { return ParabolicSine(ModulatedPhase(Phase, A * Timing->SamplePeriod, B)); }
};
class TDSPFMOp6thOrder : public TDSPTwoOperandsOf<TDSPFMOp6thOrder> {
 public:
  float Eval(float A, float B) { return Sine6th(ModulatedPhase(Phase, A * Timing->SamplePeriod, B)); }
};
// Runs its phase in radians: A in radians per second.
class TDSPFMSineOp : public TDSPTwoOperandsOf<TDSPFMSineOp> {
 public:
  float Eval(float A, float B) {
    const float y = std::sin(Phase + B);
    Phase = Phase + A * Timing->SamplePeriod;
    if (Phase > 6.2831855f) Phase -= 6.2831855f;
    return y;
  }
};

// ---- processors ------------------------------------------------------------

#define KESTREL_TWO_OPERANDS(SP, DSP) \
  class SP : public TSPMathOf<DSP, TSPMathTwoOperands> { \
   public:                                              \
    SP();                                               \
  };
KESTREL_TWO_OPERANDS(TSPMultiply2, TDSPMultiply2)
KESTREL_TWO_OPERANDS(TSPAdd2, TDSPAdd2)
KESTREL_TWO_OPERANDS(TSPSubtract, TDSPSubtract)
KESTREL_TWO_OPERANDS(TSPSubtract2, TDSPSubtract2)
KESTREL_TWO_OPERANDS(TSPDivide, TDSPDivide)
KESTREL_TWO_OPERANDS(TSPMin, TDSPMin)
KESTREL_TWO_OPERANDS(TSPMax, TDSPMax)
KESTREL_TWO_OPERANDS(TSPPower, TDSPPower)
KESTREL_TWO_OPERANDS(TSPLogN, TDSPLogN)
KESTREL_TWO_OPERANDS(TSPSampleAndHold, TDSPSampleAndHold)
KESTREL_TWO_OPERANDS(TSPFMop, TDSPFMOp)
KESTREL_TWO_OPERANDS(TSPFMSineop, TDSPFMSineOp)
KESTREL_TWO_OPERANDS(TSPFMop6ThOrder, TDSPFMOp6thOrder)
#undef KESTREL_TWO_OPERANDS

}  // namespace kestrel
