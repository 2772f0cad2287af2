#pragma once
// The Schroeder reverb: four whole-length combs in parallel, their mean
// scaled by ReverbGain, through two allpasses in series. Filter k (1..4 the
// combs, 5..6 the allpasses) takes its time from input 2k - 1 and its
// feedback from input 2k; input 0 is the signal.
#include <cstdint>
#include <memory>

#include "engine/signal_processor.h"
#include "processors/delays/delay_elements.h"

namespace kestrel {

class TProcessorFactory;

// Which control inputs are read per sample.
enum class TReverbRun : uint8_t { Plain, Time, Feedback };

class TDSPSchroederReverb final : public TDSPElement<TDSPSchroederReverb> {
 public:
  static constexpr int kFilters = 6;

  void Process() {
    float sum = 0.0f;
    for (TDSPCombFilter* c : {&Comb1, &Comb2, &Comb3, &Comb4}) {
      c->Input = Input;
      c->TDSPCombFilter::Process();  // qualified: no virtual call per sample
      sum += c->Output;
    }
    Allpass1.Input = sum * 0.25f * ReverbGain;
    Allpass1.TDSPAllPassFilter::Process();
    Allpass2.Input = Allpass1.Output;
    Allpass2.TDSPAllPassFilter::Process();
    Output = FlushTiny(Allpass2.Output);
  }

  // Filter k = 1..6 (nullptr outside).
  TDSPDelay* Filter(int K);
  void SetTiming(TDSPTimingInfo* Info) override;
  void Recalculate() override;
  void SetMaxLength(int32_t Ms);
  void SetTimeUnit(int32_t Mode);
  void SelectRun(TReverbRun Run);

  TDSPCombFilter Comb1, Comb2, Comb3, Comb4;
  TDSPAllPassFilter Allpass1, Allpass2;
  float ReverbGain = 0.6f;

 private:
  // The twelve control inputs of sample I: every time (when Times) and every
  // feedback.
  void ApplyInputs(int32_t I, bool Times);
  static void RunPlainBlock(void* Self);
  static void RunPlainSample(void* Self);
  static void RunTimeBlock(void* Self);
  static void RunTimeSample(void* Self);
  static void RunFeedbackBlock(void* Self);
  static void RunFeedbackSample(void* Self);
};

class TSPSchroederReverb : public TSPAlwaysCritical {
 public:
  TSPSchroederReverb();
  void CreateVoiceElement(int Voice) override;
  void ElementsCreated() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void AfterLink() override;
  void DeclareStoredFields(TStoredFields& F) override;

  TDSPSchroederReverb* Reverb(int Voice) const;

  int32_t MaxLengthMs = 2048;
  uint8_t TimeUnitMode = 0;
};

void RegisterReverb(TProcessorFactory& Factory);

}  // namespace kestrel
