#pragma once
// Static waveshapers: each member maps one sample through one curve set by
// the shape factor Amount (0.001..0.999). TDSPMultiShaper1 holds one member
// chosen by a shape-type number 0..50.
//
// Members write their curve as Process() on Input/Output; TDSPShaperOf turns
// it into the block, sample and control-block loops without a virtual call
// per sample. "Holds" in a curve means a zero input leaves Output as it was.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/dsp_control.h"

namespace kestrel {

inline constexpr int kMaxShapeType = 50;

class TDSPShaper : public TDSPControl {
 public:
  TDSPShaper();

  // Not virtual: the derived constants follow through Recalculate.
  void SetAmount(float V);
  virtual void SetShapeType(float V);
  void SetTiming(TDSPTimingInfo* Info) override;
  // Back to the state of a newly built member (history, phases, output).
  virtual void Restart();

  float ShapeTypeValue = 0.0f;
  int16_t ShapeType = 0;
  float Amount = 0.5f;
  float Scale = 0.0f;
  float Depth = 0.0f;
  float InvDepth = 0.0f;
  float Slope = 0.0f;
  int8_t Sign = 1;
  float Magnitude = 0.0f;
};

// The loops of a member; Derived defines Process().
template <class Derived, class Base = TDSPShaper>
class TDSPShaperOf : public TDSPElement<Derived, Base> {
 public:
  // A control block holds SamplesPerMs values; zeros pass unchanged.
  void ProcessControlBlock(float* Values) override {
    Derived& self = *static_cast<Derived*>(this);
    const int32_t n = this->Timing->SamplesPerMs;
    for (int32_t i = 0; i < n; ++i) {
      if (Values[i] == 0.0f) continue;
      self.Input = Values[i];
      self.Derived::Process();
      Values[i] = self.Output;
    }
  }
};

// Members with a knee at three quarters of the depth.
class TDSPEdgeCrushShaper : public TDSPShaper {
 public:
  void Recalculate() override { Knee = Depth * 0.75f; }
  float Knee = 0.0f;
};

// Members with a level at three quarters of the amount.
class TDSPSquareShaper : public TDSPShaper {
 public:
  void Recalculate() override { Level = Amount * 0.75f; }
  float Level = 0.0f;
};

#define KESTREL_SHAPER(Class, Base) class Class final : public TDSPShaperOf<Class, Base>

KESTREL_SHAPER(TDSPNullShaper, TDSPShaper) {
 public:
  void Process() override { Output = Input; }
};

KESTREL_SHAPER(TDSPPulseWidthShaper1, TDSPEdgeCrushShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPEdgeCrushShaper1, TDSPEdgeCrushShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPEdgeCrushShaper2, TDSPEdgeCrushShaper) {
 public:
  void Process() override;
  void Recalculate() override;
  float K1 = 0.0f, K2 = 0.0f, K3 = 0.0f;
};

// A square whose flat tops wobble with a slowly speeding sine.
KESTREL_SHAPER(TDSPSquareShaper1, TDSPShaper) {
 public:
  void Process() override;
  void Restart() override;
  float Phase = 0.0f;
  int32_t Count = 0;
  int8_t High = -1;  // -1 before the first sample
};

KESTREL_SHAPER(TDSPSquareShaper2, TDSPShaper) {
 public:
  void Process() override;
  void Restart() override;
  float Phase = 0.0f;
};

KESTREL_SHAPER(TDSPSquareShaper3, TDSPSquareShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPSquareShaper4, TDSPSquareShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPSquareShaper5, TDSPShaper) {
 public:
  void Process() override;
  void Recalculate() override;
  void Restart() override;
  float Q = 0.0f, C1 = 0.0f, C2 = 0.0f;
  float Z = 0.0f;
};

KESTREL_SHAPER(TDSPQuantizeShaper1, TDSPShaper) {
 public:
  void Process() override;
  void Recalculate() override;
  float Inverse = 0.0f;
};

KESTREL_SHAPER(TDSPMinimumShaper1, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPMaximumShaper1, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPRandomShaper1, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPRandomShaper2, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPPeakInvertShaper1, TDSPShaper) {
 public:
  void Process() override;
  void Recalculate() override;
  float P0 = 0.0f, P1 = 0.0f, P2 = 0.0f;
};

KESTREL_SHAPER(TDSPPeakInvertShaper2, TDSPShaper) {
 public:
  void Process() override;
  void Recalculate() override;
  float Below = 1.0f, Above = 1.0f;
};

KESTREL_SHAPER(TDSPSqrtShaper1, TDSPShaper) {
 public:
  void Process() override;
  void Recalculate() override;
  float Root = 0.0f;
};

KESTREL_SHAPER(TDSPSqrtShaper2, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPExpShaper1, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPExpShaper2, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPLnShaper1, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPLnShaper2, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPLnShaper3, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPLnShaper4, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPTanShaper1, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPCoTanShaper1, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPPowerShaper1, TDSPShaper) {
 public:
  void Process() override;
  void Recalculate() override { Gain = 3.0f * Amount; }
  float Gain = 0.0f;
};

KESTREL_SHAPER(TDSPSinShaper1, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPFuzzShaper1, TDSPShaper) {
 public:
  void Process() override;
};

KESTREL_SHAPER(TDSPFuzzShaper2, TDSPShaper) {
 public:
  void Process() override;
  void Recalculate() override;
  float K = 0.0f, Gain = 0.0f;
};

KESTREL_SHAPER(TDSPFuzzShaper3, TDSPShaper) {
 public:
  void Process() override;
  void Recalculate() override;
  float K = 0.0f;
};

KESTREL_SHAPER(TDSPFuzzShaper4, TDSPShaper) {
 public:
  void Process() override;
  void Recalculate() override;
  float W = 0.0f, Norm = 0.0f, Limit = 0.0f;
};

KESTREL_SHAPER(TDSPFuzzShaper5, TDSPShaper) {
 public:
  void Process() override;
  void Recalculate() override;
  float A = 0.0f, AMinus1 = 0.0f;
};

// Records the sign and magnitude of non-zero input; writes no output.
KESTREL_SHAPER(TDSPTestShaper1, TDSPShaper) {
 public:
  void Process() override;
};

#undef KESTREL_SHAPER

// Number of shape types that have a class of their own (the rest keep the
// current shaper).
inline constexpr int kShaperClassCount = 34;

// Slot of a shape type in the multi-shaper's pool, -1 for a type without a
// class (13, 29, 35..49 and anything outside 0..50).
int ShaperSlotOfType(int ShapeType);

// The member of a shape type, new (nullptr for a type without a class).
std::unique_ptr<TDSPShaper> NewShaperOfType(int ShapeType);

class TDSPMultiShaper1 final : public TDSPElement<TDSPMultiShaper1, TDSPShaper> {
 public:
  TDSPMultiShaper1();

  void SetShapeType(float V) override;
  void Recalculate() override;
  void SetTiming(TDSPTimingInfo* Info) override;
  void Process() override {
    Shaper->Input = Input;
    Shaper->Process();
    Output = Shaper->Output;
  }
  // The held shaper runs the whole block through its own loop.
  void ProcessBuffer() override;
  void ProcessSample() override;
  void ProcessControlBlock(float* Values) override { Shaper->ProcessControlBlock(Values); }

  // Shape factor and type fed at audio rate are followed once per block
  // (per sample in one-sample runs); the processor sets these at link time.
  bool AmountIsSignal = false;
  bool TypeIsSignal = false;
  float AmountValue = 0.5f;  // the last shape factor read from the signal

  // The held shaper, one of Pool: every class is built with the element,
  // so a shape-type change on the audio thread swaps without allocating.
  TDSPShaper* Shaper = nullptr;

 private:
  void FollowControls(int32_t Index) {
    if (AmountIsSignal && InputPtr[1][Index] != AmountValue) {
      AmountValue = InputPtr[1][Index];
      SetAmount(AmountValue);
    }
    if (TypeIsSignal && InputPtr[2][Index] != ShapeTypeValue) SetShapeType(InputPtr[2][Index]);
  }
  std::array<std::unique_ptr<TDSPShaper>, kShaperClassCount> Pool;
};

}  // namespace kestrel
