/*
 * Declares the one-input maths elements and the processors that host them. Each element derives
 * from TDSPOneOperandOf with itself as the first template argument and supplies an Eval mapping
 * one float to one float. Cotan, the logarithms and Exp also name a second base that holds an
 * OperandValid flag. Most Eval members are const; Phase and UnDenormalize2 are not, because they
 * carry a value from one evaluation to the next. The inline polynomial sines are also used by the
 * operators in two_operand.h, and the macro at the end declares one processor class per element.
 */
#pragma once
// One-input functions: roots, trigonometry, logarithms, rounding, sign,
// unit conversions, polynomial sines, the phase accumulator and the two
// denormal cures. A is the operand; each Eval is the member's formula.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/numeric.h"
#include "processors/maths/math_control.h"

namespace kestrel {

// 2^63: the x87 sine and cosine leave larger operands unreduced; the
// family answers 0 there.
inline constexpr float kTrigLimit = 9223372036854775808.0f;

// Polynomial sines over one cycle mapped onto [-0.5, 0.5].
inline float ParabolicSine(float A) { return A * (8.0f - 16.0f * std::fabs(A)); }
// All four polynomial sines are odd, A times a polynomial in |A|, and each is 0 at A = 0 and A =
// ±0.5. For example, Sine4th(0.25) = 68.5949 * 0.25 * 0.482963 * -0.25 * -0.482963 ≈ 1.0000, and
// ParabolicSine(0.25) = 0.25 * (8 - 4) = 1.
inline float Sine4th(float A) {
  const float b = std::fabs(A);
  return 68.5949f * A * (b + 0.232963f) * (b - 0.5f) * (b - 0.732963f);
}
inline float Sine6th(float A) {
  const float b = std::fabs(A);
  return 85.1666f * A * (0.5f - b) * (b * b + 0.751057f * b + 0.183172f) * (b * b - 1.75106f * b + 0.808701f);
}
inline float Sine8th(float A) {
  const float b = std::fabs(A);
  return 60.2522f * A * (b - 0.5f) * (b - 0.924933f) * (b + 0.424933f) * (b * b + 1.05802f * b + 0.436501f) *
         (b * b - 2.05802f * b + 1.21551f);
}

// ---- elements --------------------------------------------------------------

class TDSPSquareRoot : public TDSPOneOperandOf<TDSPSquareRoot> {
 public:
  float Eval(float A) const { return std::sqrt(A); }
};
class TDSPSine : public TDSPOneOperandOf<TDSPSine> {
 public:
  // An infinite A also meets the limit and gives 0, where std::sin would give NaN. A NaN A fails
  // the comparison and passes through std::sin as NaN.
  float Eval(float A) const { return std::fabs(A) >= kTrigLimit ? 0.0f : std::sin(A); }
};
class TDSPCosine : public TDSPOneOperandOf<TDSPCosine> {
 public:
  float Eval(float A) const { return std::fabs(A) >= kTrigLimit ? 0.0f : std::cos(A); }
};
class TDSPTan : public TDSPOneOperandOf<TDSPTan> {
 public:
  float Eval(float A) const { return Tan(A); }
};

// Base for Cotan. Recalculate marks the operand invalid when OperandA is exactly 0 and then forces
// Output to 0. ValueValid reports the flag, which stays false until Recalculate first runs.
class TDSPCotanBase : public TDSPMathControlOneOperand {
 public:
  void Recalculate() override {
    OperandValid = OperandA != 0.0f;
    if (!OperandValid) Output = 0.0f;
  }
  bool ValueValid() const { return OperandValid; }
  bool OperandValid = false;
};
class TDSPCotan : public TDSPOneOperandOf<TDSPCotan, TDSPCotanBase> {
 public:
  // Repeats the base's zero guard, so Eval on its own also answers 0 for A = 0. A nonzero A such
  // as 0.7854 gives 1 / tan(0.7854) ≈ 1.0.
  float Eval(float A) const { return A == 0.0f ? 0.0f : 1.0f / std::tan(A); }
};

class TDSPArctan : public TDSPOneOperandOf<TDSPArctan> {
 public:
  float Eval(float A) const { return ArcTan2(A, 1.0f); }
};
class TDSPArcSine : public TDSPOneOperandOf<TDSPArcSine> {
 public:
  float Eval(float A) const { return ArcSin(A); }
};
class TDSPArcCosine : public TDSPOneOperandOf<TDSPArcCosine> {
 public:
  float Eval(float A) const { return ArcCos(A); }
};
class TDSPRound : public TDSPOneOperandOf<TDSPRound> {
 public:
  // Round and Abs override Kind to report their TMathKind; the other elements in this file keep
  // the base's.
  TMathKind Kind() const override { return TMathKind::Round; }
  // RoundInt returns an integer that is cast back to float, so the output is a whole number; 2.6
  // gives 3.0.
  float Eval(float A) const { return static_cast<float>(RoundInt(A)); }
};
// Floor, Ceil and Frac work on the float itself: the integer truncating
// helpers round a whole odd number one step off (3 would floor to 2).
class TDSPFloor : public TDSPOneOperandOf<TDSPFloor> {
 public:
  // Truncates toward zero: 1.7 gives 1 and -1.7 gives -1.
  float Eval(float A) const { return std::trunc(A); }
};
// Rounded away from zero to a whole number.
class TDSPCeil : public TDSPOneOperandOf<TDSPCeil> {
 public:
  // 1.2 gives 2 and -1.2 gives -2; whole numbers such as 3 or -3 come back unchanged.
  float Eval(float A) const { return A >= 0.0f ? std::ceil(A) : std::floor(A); }
};
// Keeps the sign of A.
class TDSPFrac : public TDSPOneOperandOf<TDSPFrac> {
 public:
  // -1.25 gives -1.25 - (-1) = -0.25, and 2.75 gives 0.75.
  float Eval(float A) const { return A - std::trunc(A); }
};
class TDSPWrap : public TDSPOneOperandOf<TDSPWrap> {
 public:
  // A minus RoundInt(A): 1.7 gives 1.7 - 2 = -0.3.
  float Eval(float A) const { return A - static_cast<float>(RoundInt(A)); }
};
// A is a frequency in hertz; the phase runs in cycles within [-0.5, 0.5].
class TDSPPhase : public TDSPOneOperandOf<TDSPPhase> {
 public:
  float Eval(float A) {
    // Phase persists between evaluations. With a sample period of 1/48000, A = 9600 adds 0.2 per
    // sample, giving 0.2, 0.4, then 0.6 wrapped to -0.4, then -0.2 and 0.
    const float t = A * Timing->SamplePeriod + Phase;
    Phase = t - static_cast<float>(RoundInt(t));
    return Phase;
  }
};
class TDSPParabolicSine : public TDSPOneOperandOf<TDSPParabolicSine> {
 public:
  float Eval(float A) const { return ParabolicSine(A); }
};
class TDSP4ThOrderSine : public TDSPOneOperandOf<TDSP4ThOrderSine> {
 public:
  float Eval(float A) const { return Sine4th(A); }
};
class TDSP6ThOrderSine : public TDSPOneOperandOf<TDSP6ThOrderSine> {
 public:
  float Eval(float A) const { return Sine6th(A); }
};
class TDSP8ThOrderSine : public TDSPOneOperandOf<TDSP8ThOrderSine> {
 public:
  float Eval(float A) const { return Sine8th(A); }
};
class TDSPInvert : public TDSPOneOperandOf<TDSPInvert> {
 public:
  // Negates A: 3 gives -3 and 0 gives -0.
  float Eval(float A) const { return A * -1.0f; }
};
class TDSPSign : public TDSPOneOperandOf<TDSPSign> {
 public:
  // 0 and -0 both give 1, because neither is less than 0; a NaN input also gives 1.
  float Eval(float A) const { return A < 0.0f ? -1.0f : 1.0f; }
};
class TDSPSquare : public TDSPOneOperandOf<TDSPSquare> {
 public:
  float Eval(float A) const { return A * A; }
};
class TDSPAbs : public TDSPOneOperandOf<TDSPAbs> {
 public:
  TMathKind Kind() const override { return TMathKind::Abs; }
  float Eval(float A) const { return std::fabs(A); }
};

// Logarithms answer 0 outside A > 0, in every mode.
class TDSPLog2 : public TDSPOneOperandOf<TDSPLog2, TDSPOnlyPos1Op> {
 public:
  // Log2(8) gives 3. Zero, negative inputs and NaN all fail A > 0 and give 0.
  float Eval(float A) const { return A > 0.0f ? Log2(A) : 0.0f; }
};
class TDSPLog10 : public TDSPOneOperandOf<TDSPLog10, TDSPOnlyPos1Op> {
 public:
  float Eval(float A) const { return A > 0.0f ? Log10(A) : 0.0f; }
};
class TDSPLn : public TDSPOneOperandOf<TDSPLn, TDSPOnlyPos1Op> {
 public:
  float Eval(float A) const { return A > 0.0f ? std::log(A) : 0.0f; }
};
// Exp shares the guarded base but is defined for every A.
class TDSPExp : public TDSPOneOperandOf<TDSPExp, TDSPOnlyPos1Op> {
 public:
  // Overrides the guarded base so OperandValid is true for every operand, since std::exp is
  // defined for all inputs.
  void Recalculate() override { OperandValid = true; }
  float Eval(float A) const { return std::exp(A); }
};

class TDSPCycleToRad : public TDSPOneOperandOf<TDSPCycleToRad> {
 public:
  // CycleToRad(0.25) gives about 1.5708. Its factor and RadToCycle's multiply to about 1, as do
  // the degree pair and the grad pair, so a round trip returns the input up to float rounding.
  float Eval(float A) const { return A * 6.2831855f; }
};
class TDSPRadToCycle : public TDSPOneOperandOf<TDSPRadToCycle> {
 public:
  float Eval(float A) const { return A * 0.15915494f; }
};
// DegToRad(180) gives about 3.14159, and GradToRad(200) gives about the same.
class TDSPDegToRad : public TDSPOneOperandOf<TDSPDegToRad> {
 public:
  float Eval(float A) const { return A * 0.017453292f; }
};
class TDSPRadToDeg : public TDSPOneOperandOf<TDSPRadToDeg> {
 public:
  float Eval(float A) const { return A * 57.29578f; }
};
class TDSPGradToRad : public TDSPOneOperandOf<TDSPGradToRad> {
 public:
  float Eval(float A) const { return A * 0.015707964f; }
};
class TDSPRadToGrad : public TDSPOneOperandOf<TDSPRadToGrad> {
 public:
  float Eval(float A) const { return A * 63.661976f; }
};

// Zero and denormals (exponent bits all zero) become +0.
class TDSPUnDenormalize : public TDSPOneOperandOf<TDSPUnDenormalize> {
 public:
  float Eval(float A) const {
    FlushDenormal(A);
    return A;
  }
};
// Adds a minute offset of alternating sign, so the sum is never denormal.
class TDSPUnDenormalize2 : public TDSPOneOperandOf<TDSPUnDenormalize2> {
 public:
  float Eval(float A) {
    // The offset flips sign on each evaluation, so an input of 0 yields 1e-25, -1e-25, 1e-25 and
    // so on. For an input such as 1.0 the offset is far below float precision, and the output
    // equals the input.
    const float y = A + DenormalOffset;
    DenormalOffset = -DenormalOffset;
    return y;
  }
  float DenormalOffset = 1e-25f;
};

// ---- processors ------------------------------------------------------------

#define KESTREL_ONE_OPERAND(SP, DSP) \
  class SP : public TSPMathOf<DSP, TSPMathOneOperand> { \
   public:                                             \
    SP();                                              \
  };
// Each use declares a processor class SP on TSPMathOf, with element DSP and base
// TSPMathOneOperand. The class holds only a constructor, defined in one_operand.cpp.
KESTREL_ONE_OPERAND(TSPSquareRoot, TDSPSquareRoot)
KESTREL_ONE_OPERAND(TSPSine, TDSPSine)
KESTREL_ONE_OPERAND(TSPCosine, TDSPCosine)
KESTREL_ONE_OPERAND(TSPTan, TDSPTan)
KESTREL_ONE_OPERAND(TSPCotan, TDSPCotan)
KESTREL_ONE_OPERAND(TSPArctan, TDSPArctan)
KESTREL_ONE_OPERAND(TSPArcSine, TDSPArcSine)
KESTREL_ONE_OPERAND(TSPArcCos, TDSPArcCosine)
KESTREL_ONE_OPERAND(TSPLog2, TDSPLog2)
KESTREL_ONE_OPERAND(TSPLog10, TDSPLog10)
KESTREL_ONE_OPERAND(TSPLn, TDSPLn)
KESTREL_ONE_OPERAND(TSPExp, TDSPExp)
KESTREL_ONE_OPERAND(TSPSquare, TDSPSquare)
KESTREL_ONE_OPERAND(TSPAbs, TDSPAbs)
KESTREL_ONE_OPERAND(TSPSign, TDSPSign)
KESTREL_ONE_OPERAND(TSPInvert, TDSPInvert)
KESTREL_ONE_OPERAND(TSPRound, TDSPRound)
KESTREL_ONE_OPERAND(TSPFloor, TDSPFloor)
KESTREL_ONE_OPERAND(TSPCeil, TDSPCeil)
KESTREL_ONE_OPERAND(TSPFrac, TDSPFrac)
KESTREL_ONE_OPERAND(TSPWrap, TDSPWrap)
KESTREL_ONE_OPERAND(TSPPhase, TDSPPhase)
KESTREL_ONE_OPERAND(TSPParabolicSine, TDSPParabolicSine)
KESTREL_ONE_OPERAND(TSP4ThOrderSine, TDSP4ThOrderSine)
KESTREL_ONE_OPERAND(TSP6ThOrderSine, TDSP6ThOrderSine)
KESTREL_ONE_OPERAND(TSP8ThOrderSine, TDSP8ThOrderSine)
KESTREL_ONE_OPERAND(TSPCycleToRad, TDSPCycleToRad)
KESTREL_ONE_OPERAND(TSPDegToRad, TDSPDegToRad)
KESTREL_ONE_OPERAND(TSPGradToRad, TDSPGradToRad)
KESTREL_ONE_OPERAND(TSPRadToCycle, TDSPRadToCycle)
KESTREL_ONE_OPERAND(TSPRadToDeg, TDSPRadToDeg)
KESTREL_ONE_OPERAND(TSPRadToGrad, TDSPRadToGrad)
KESTREL_ONE_OPERAND(TSPUnDenormalize, TDSPUnDenormalize)
KESTREL_ONE_OPERAND(TSPUnDenormalize2, TDSPUnDenormalize2)
#undef KESTREL_ONE_OPERAND

}  // namespace kestrel
