#pragma once
// The three-band equaliser and the reed and jet tables of the wind models.
#include "engine/numeric.h"
#include "engine/signal_processor.h"

namespace kestrel {

class TProcessorFactory;

// One step of the section: X0 in, the result out, the history moved on.
// Results with all exponent bits zero (denormals) become 0.
inline float EQStep(float X0, float A0, float A1, float A2, float B1, float B2, float& X1, float& X2, float& Y1,
                    float& Y2) {
  float y = A0 * X0 + A1 * X1 + A2 * X2 - B1 * Y1 - B2 * Y2;
  FlushDenormal(y);
  X2 = X1;
  X1 = X0;
  Y2 = Y1;
  Y1 = y;
  return y;
}

// One biquad section: low shelf, a peak or notch at Frequency and a high
// shelf, each with its own gain in dB.
class TDSP3BandEQ final : public TDSPElement<TDSP3BandEQ> {
 public:
  void SetFrequency(float V);
  void SetQ(float V);
  void SetLowGain(float V);
  void SetMidGain(float V);
  void SetHighGain(float V);
  void Recalculate() override;
  void Process() override {
    X0 = Input;
    Output = EQStep(X0, A0, A1, A2, B1, B2, X1, X2, Y1, Y2);
  }
  // The history lives in locals for the block.
  void ProcessBuffer() override;
  // After NaN, infinity or a denormal tail: the history starts afresh.
  void ClearStuckState() override {
    Input = Output = 0.0f;
    X0 = X1 = X2 = Y1 = Y2 = 0.0f;
  }
  static constexpr bool kClearsDenormalState = true;

  float B1 = 0.0f, B2 = 0.0f;
  float A0 = 0.0f, A1 = 0.0f, A2 = 0.0f;
  float X0 = 0.0f, X1 = 0.0f, X2 = 0.0f;
  float Y1 = 0.0f, Y2 = 0.0f;
  float HighGain = 1.0f;
  float LowGain = 3.0f;
  float MidGain = 2.0f;
  float Frequency = 1000.0f;
  float Q = 0.01f;
};

class TSP3BandEQ final : public TSPAlwaysCritical {
 public:
  TSP3BandEQ();
  void CreateVoiceElement(int Voice) override;
  void ElementsCreated() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void InputReleased(int Index) override;
  TDSP3BandEQ* EQ(int Voice) const { return static_cast<TDSP3BandEQ*>(Element(Voice)); }
};

// Element base of the wind-model tables; adds nothing.
class TDSPSTK_Stk : public TDSPControl {};

// A clipped straight line: Slope x Input + Offset within -1..1.
class TDSPSTK_ReedTabl final : public TDSPElement<TDSPSTK_ReedTabl, TDSPSTK_Stk> {
 public:
  void SetOffset(float V) { Offset = V; }
  void SetSlope(float V) { Slope = V; }
  void Process() override {
    float y = Slope * Input + Offset;
    if (y > 1.0f) y = 1.0f;
    if (!(y >= -1.0f)) y = -1.0f;
    Output = y;
  }
  float Offset = 0.6f;
  float Slope = -0.8f;
};

// A clipped cubic: Input x (Input² - 1) within ±Saturation.
class TDSPSTK_JetTabl final : public TDSPElement<TDSPSTK_JetTabl, TDSPSTK_Stk> {
 public:
  void SetSaturation(float V) { Saturation = V; }
  void Process() override {
    float y = Input * (Input * Input - 1.0f);
    if (y > Saturation) y = Saturation;
    if (-Saturation > y) y = -Saturation;
    Output = y;
  }
  float Saturation = 0.0f;
  float Unused = 0.0f;
};

class TSPReedTable final : public TSignalProcessor {
 public:
  TSPReedTable();
  void CreateVoiceElement(int Voice) override;
  void ElementsCreated() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void InputReleased(int Index) override;
};

class TSPJetTable final : public TSignalProcessor {
 public:
  TSPJetTable();
  void CreateVoiceElement(int Voice) override;
  void ElementsCreated() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void InputReleased(int Index) override;
};

void RegisterTableProcessors(TProcessorFactory& Factory);

}  // namespace kestrel
