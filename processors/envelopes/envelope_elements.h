#pragma once
// Gate-driven straight-line envelopes, one element per voice.
//
// A positive gate starts the envelope and its value becomes the output
// amplitude (Level); a gate at or below 0 releases it (A and D hold
// instead). Every gate-on first runs a 2 ms fade from the current value, so
// a retrigger never clicks: attack-first members fall to 0, decay-first
// members rise to 1. Stage times are in milliseconds and become samples
// with the integer SamplesPerMs (1000 ms at 44.1 kHz = 44000 samples).
// StageCount counts samples since the last gate change, not during a fade.
//
// Handlers: static inputs (values arrive through the setters) or live
// inputs (the first sample of each input block is applied every block),
// each straight or curved; the processor picks one pair after linking.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/dsp_control.h"
#include "engine/numeric.h"

namespace kestrel {

class TSPBAse;

class TDSPEnvelope : public TDSPControl {
 public:
  // On its own the element reads its gate from the zero block and its
  // times and levels from a shared block of 512s; a processor re-points
  // them.
  TDSPEnvelope();

  virtual void SetAttack(float T);
  virtual void SetDecay(float T);
  virtual void SetRelease(float T);
  virtual void SetSustain(float L);
  virtual void RunBlockCurved() = 0;
  virtual void RunSampleCurved() = 0;
  virtual void RunBlockLive() = 0;
  virtual void RunSampleLive() = 0;
  virtual void RunBlockLiveCurved() = 0;
  virtual void RunSampleLiveCurved() = 0;

  void SetGate(float X);
  // Input K of the member (0 is the gate) through its setter.
  virtual void SetInputValue(int K, float V) = 0;
  virtual int EnvelopeInputCount() const = 0;
  // Binds BufferProc/SampleProc to the handler pair.
  virtual void SelectHandlers(bool Live, bool Curved) = 0;
  void ApplyInputs(int32_t Index) {
    for (int k = 0; k < EnvelopeInputCount(); ++k) SetInputValue(k, InputPtr[k][Index]);
  }

  void Recalculate() override;
  void SetTiming(TDSPTimingInfo* Info) override;
  void Allocate() override;
  void BeforeProcess() override {}

  float AttackStep = 0.0f;
  float DecayStep = 0.0f;
  float ReleaseStep = 0.0f;
  float AttackTime = 0.0f;
  float DecayTime = 0.0f;
  float SustainLevel = 0.0f;
  float ReleaseTime = 0.0f;
  float BreakLevel = 0.0f;
  float Gate = 0.0f;
  bool Fading = false;
  int32_t FadeCount = 0;
  int32_t FadeLength = 0;
  float FadeFrom = 0.0f;
  float AttackSamples = 0.0f;
  float ReleaseSamples = 0.0f;
  float DecaySamples = 0.0f;
  float Value = 0.0f;
  float HeldLevel = 0.0f;
  int32_t StageCount = 0;
  float Level = 0.0f;
  TSPBAse* Owner = nullptr;
  int32_t VoiceIndex = 0;

 protected:
  float SamplesPerMs() const { return static_cast<float>(Timing->SamplesPerMs); }
  // Samples of a time in ms; non-finite times count as 0 (no stage).
  float SamplesOf(float Ms) const {
    const float s = Ms * SamplesPerMs();
    return std::isfinite(s) ? s : 0.0f;
  }
  // Levels are kept within 0..1; NaN counts as 0.
  static float ClampFinite01(float L) {
    if (!(L >= 0.0f)) return 0.0f;
    return L > 1.0f ? 1.0f : L;
  }
  static float StepOf(float Samples) { return Samples > 0.0f ? 1.0f / Samples : 0.0f; }
  // Counts on, saturating: a silent voice keeps counting for hours.
  void AdvanceStage() {
    if (StageCount < INT32_MAX) ++StageCount;
  }
  float StageSamples() const { return static_cast<float>(StageCount); }

  // Gate off: a straight line from the held level to 0 over the full
  // release time.
  void ReleaseStage() {
    if (StageSamples() >= ReleaseSamples) {
      Value = 0.0f;
      HeldLevel = 0.0f;
    } else {
      Value = (1.0f - StageSamples() * ReleaseStep) * HeldLevel;
    }
    AdvanceStage();
  }
  // Attack-first fade: down to 0 from the level at gate-on, or at once to
  // 0 when the envelope was silent.
  void FadeDown() {
    if (FadeCount == 0) FadeFrom = HeldLevel;
    if (HeldLevel != 0.0f) {
      Value = (1.0f - static_cast<float>(FadeCount) / static_cast<float>(FadeLength)) * FadeFrom;
      if (++FadeCount >= FadeLength) EndFade();
    } else {
      Value = 0.0f;
      EndFade();
    }
  }
  // Decay-first fade: up to 1 from the current value.
  void FadeUp() {
    if (FadeCount == 0) FadeFrom = Value;
    Value = FadeFrom + (1.0f - FadeFrom) * static_cast<float>(FadeCount) / static_cast<float>(FadeLength);
    if (++FadeCount >= FadeLength) EndFade();
  }
  void EndFade() {
    Fading = false;
    FadeCount = 0;
  }
  // Attack to 1, then decay to Sustain (0 for AD and ADR), which holds.
  void AttackDecayStage(float Sustain) {
    const float n = StageSamples();
    if (n < AttackSamples) {
      Value = n * AttackStep;
      AdvanceStage();
    } else if (n >= AttackSamples + DecaySamples) {
      Value = Sustain;
    } else {
      Value = 1.0f - (n - AttackSamples) * DecayStep * (1.0f - Sustain);
      AdvanceStage();
    }
    HeldLevel = Value;
  }
  // One sample of an attack-first envelope with a release: released,
  // fading down after a retrigger, or attacking and decaying to Sustain.
  void AttackDecayReleaseStep(float Sustain) {
    if (Gate <= 0.0f) ReleaseStage();
    else if (Fading) FadeDown();
    else AttackDecayStage(Sustain);
    Output = Value * Level;
  }
};

// Adds a second decay and a breakpoint level (DBDR).
class TDSPEnvelopeEx : public TDSPEnvelope {
 public:
  void SetDecay2(float T);
  void SetBreakpoint(float L);
  void Recalculate() override;

  float Decay2Step = 0.0f;
  float Decay2Samples = 0.0f;
  float Breakpoint = 0.0f;
  float Decay2Time = 0.0f;
};

// The handler loops around Derived::Process (inlined).
template <class Derived, class Base = TDSPEnvelope>
class TEnvelopeElement : public TDSPElement<Derived, Base> {
 public:
  void ProcessBuffer() override {
    Derived& d = Self();
    RunBlockLoop(&d, d.OutBuffer, d.Timing->BlockSize, [](Derived& D, float& Y) {
      D.Derived::Process();
      Y = D.Output;
    });
  }
  void ProcessSample() override {
    Derived& d = Self();
    d.Derived::Process();
    d.OutBuffer[CurrentSampleIndex] = d.Output;
  }
  void ProcessInputBuffer() override { ProcessBuffer(); }
  void RunBlockCurved() override {
    Derived& d = Self();
    for (int32_t i = 0; i < d.Timing->BlockSize; ++i) {
      ComputeCurvedSample();
      d.OutBuffer[i] = d.Output;
    }
  }
  void RunSampleCurved() override {
    ComputeCurvedSample();
    Self().OutBuffer[CurrentSampleIndex] = Self().Output;
  }
  void RunBlockLive() override {
    Self().ApplyInputs(0);
    Self().Derived::ProcessBuffer();
  }
  void RunSampleLive() override {
    if (CurrentSampleIndex == 0) Self().ApplyInputs(0);
    Self().Derived::ProcessSample();
  }
  void RunBlockLiveCurved() override {
    Self().ApplyInputs(0);
    Self().Derived::RunBlockCurved();
  }
  void RunSampleLiveCurved() override {
    if (CurrentSampleIndex == 0) Self().ApplyInputs(0);
    Self().Derived::RunSampleCurved();
  }
  // One straight step, then the curve: slow at first, steep near the top.
  // Value and the release arithmetic stay straight.
  void ComputeCurvedSample() {
    Derived& d = Self();
    d.Derived::Process();
    const float a = (1.0f - d.Value) * 0.9f + 0.1f;
    d.Output = a > 0.0f ? -Log10(a) * d.Level : 0.0f;
  }

  void SelectHandlers(bool Live, bool Curved) override {
    TDSPControl* me = this;
    if (Live && Curved)
      this->BindEntries({[](void* o) { Cast(o)->Derived::RunBlockLiveCurved(); }, me},
                        {[](void* o) { Cast(o)->Derived::RunSampleLiveCurved(); }, me});
    else if (Live)
      this->BindEntries({[](void* o) { Cast(o)->Derived::RunBlockLive(); }, me},
                        {[](void* o) { Cast(o)->Derived::RunSampleLive(); }, me});
    else if (Curved)
      this->BindEntries({[](void* o) { Cast(o)->Derived::RunBlockCurved(); }, me},
                        {[](void* o) { Cast(o)->Derived::RunSampleCurved(); }, me});
    else
      this->BindEntries({[](void* o) { Cast(o)->Derived::ProcessBuffer(); }, me},
                        {[](void* o) { Cast(o)->Derived::ProcessSample(); }, me});
  }

 private:
  Derived& Self() { return *static_cast<Derived*>(this); }
  static Derived* Cast(void* O) { return static_cast<Derived*>(static_cast<TDSPControl*>(O)); }
};

class TDSPAEnvelope final : public TEnvelopeElement<TDSPAEnvelope> {
 public:
  void Process() {
    if (Gate <= 0.0f) {
      // holds its value until the next gate-on
    } else if (Fading) {
      FadeDown();
    } else {
      if (StageSamples() < AttackSamples) {
        Value = StageSamples() * AttackStep;
        AdvanceStage();
      } else {
        Value = 1.0f;
      }
      HeldLevel = Value;
    }
    Output = Value * Level;
  }
  void SetInputValue(int K, float V) override;
  int EnvelopeInputCount() const override { return 2; }
};

// Attack, then decay to SustainLevel (ADSR) or to 0 (ADR, AD).
class TDSPADSR final : public TEnvelopeElement<TDSPADSR> {
 public:
  void Process() { AttackDecayReleaseStep(SustainLevel); }
  // A held note at its sustain level gives the same sample all block long
  // (nothing the step reads changes within a block), so fill it.
  void ProcessBuffer() override {
    const float n = StageSamples();
    if (Gate > 0.0f && !Fading && !(n < AttackSamples) && n >= AttackSamples + DecaySamples) {
      Value = SustainLevel;
      HeldLevel = Value;
      Output = Value * Level;
      std::fill_n(OutBuffer, Timing->BlockSize, Output);
      return;
    }
    TEnvelopeElement::ProcessBuffer();
  }
  void SetInputValue(int K, float V) override;
  int EnvelopeInputCount() const override { return 5; }
};

class TDSPADREnvelope final : public TEnvelopeElement<TDSPADREnvelope> {
 public:
  void Process() { AttackDecayReleaseStep(0.0f); }
  void SetInputValue(int K, float V) override;
  int EnvelopeInputCount() const override { return 4; }
};

// Attack-decay whose release is a fixed 8 ms.
class TDSPADEnvelope final : public TEnvelopeElement<TDSPADEnvelope> {
 public:
  void Process() { AttackDecayReleaseStep(0.0f); }
  void SetInputValue(int K, float V) override;
  int EnvelopeInputCount() const override { return 3; }
  void Recalculate() override;
};

class TDSPDSREnvelope final : public TEnvelopeElement<TDSPDSREnvelope> {
 public:
  void Process() {
    if (Gate <= 0.0f) {
      ReleaseStage();
    } else if (Fading) {
      FadeUp();
    } else {
      const float n = StageSamples();
      if (n >= DecaySamples) {
        Value = SustainLevel;
      } else {
        Value = 1.0f - (1.0f - SustainLevel) * n * DecayStep;
        AdvanceStage();
      }
      HeldLevel = Value;
    }
    Output = Value * Level;
  }
  void SetInputValue(int K, float V) override;
  int EnvelopeInputCount() const override { return 4; }
};

// Decay to 0; with a release (DR) or holding after gate-off (D).
template <bool WithRelease>
class TDecayEnvelope final : public TEnvelopeElement<TDecayEnvelope<WithRelease>> {
 public:
  void Process() {
    if (this->Gate <= 0.0f) {
      if (WithRelease) this->ReleaseStage();
    } else if (this->Fading) {
      this->FadeUp();
    } else {
      const float n = this->StageSamples();
      if (n >= this->DecaySamples) {
        this->Value = 0.0f;
      } else {
        this->Value = 1.0f - n * this->DecayStep;
        this->AdvanceStage();
      }
      this->HeldLevel = this->Value;
    }
    this->Output = this->Value * this->Level;
  }
  void SetInputValue(int K, float V) override {
    switch (K) {
      case 0: this->SetGate(V); break;
      case 1: this->SetDecay(V); break;
      case 2:
        if (WithRelease) this->SetRelease(V);
        break;
      default: break;
    }
  }
  int EnvelopeInputCount() const override { return WithRelease ? 3 : 2; }
};
using TDSPDREnvelope = TDecayEnvelope<true>;
using TDSPDEnvelope = TDecayEnvelope<false>;

// Decay to the breakpoint (holding it until the decay time is over), a
// second decay from there to 0, release.
class TDSPDBDREnvelope final : public TEnvelopeElement<TDSPDBDREnvelope, TDSPEnvelopeEx> {
 public:
  void Process() {
    if (Gate <= 0.0f) {
      ReleaseStage();
    } else if (Fading) {
      FadeUp();
    } else {
      const float n = StageSamples();
      if (n < DecaySamples) {
        Value = 1.0f - n * DecayStep;
        if (Value < Breakpoint) Value = Breakpoint;
        BreakLevel = Value;
        AdvanceStage();
      } else if (n >= DecaySamples + Decay2Samples) {
        Value = 0.0f;
      } else {
        Value = (1.0f - (n - DecaySamples) * Decay2Step) * BreakLevel;
        AdvanceStage();
      }
      HeldLevel = Value;
    }
    Output = Value * Level;
  }
  void SetInputValue(int K, float V) override;
  int EnvelopeInputCount() const override { return 5; }
};

}  // namespace kestrel
