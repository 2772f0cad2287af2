/*
 * Ramps control values linearly for each voice. The smoother restarts a ramp from its current
 * output whenever its target changes, and the ramp's length is the smooth time in milliseconds
 * converted to samples. The slider ramps from its start operand to its end operand each time its
 * gate opens or changes while open, and it holds its output while the gate is closed. Both take
 * inputs that are pushed through InputChanged or read from their input blocks, and both give
 * released inputs fixed values.
 */
#include "processors/mixing/smoothing.h"

#include "engine/factory.h"
#include "engine/port_setup.h"
#include "processors/filters/filter_processors.h"

namespace kestrel {

namespace {
constexpr int16_t kNumber = 8;
// Both the time port's default and the time used once the time input is released.
constexpr float kReleasedSmoothTime = 50.0f;
}  // namespace

// ============================================================================
// TDSPSmoother
// ============================================================================

TDSPSmoother::TDSPSmoother() = default;

void TDSPSmoother::Allocate() {
  TDSPControl::Allocate();
  // The released-input storage is set up with the element, so ReleaseTime has somewhere to keep
  // its value.
  Released.Allocate(*this);
}

void TDSPSmoother::SetTarget(float X) {
  // An unchanged target leaves the ramp running; ProcessBuffer calls this on every sample, so
  // without the check a steady input would restart the ramp each time.
  if (X == TargetValue) return;
  // The new ramp starts from the current output, so a target change mid-glide continues without a
  // jump.
  StartValue = Output;
  TargetValue = X;
  RampCount = 0;
}

void TDSPSmoother::SetSmoothTime(float Ms) {
  TimeValue = Ms;
  // At 44.1 samples per ms, a 50 ms time gives 2205 steps; zero, negative or NaN results become 1,
  // so Process never divides by zero.
  Steps = static_cast<float>(Timing->SamplesPerMs) * Ms;
  if (!(Steps > 1.0f)) Steps = 1.0f;  // NaN too
}

void TDSPSmoother::Process() {
  if (static_cast<float>(RampCount) < Steps) {
    // fraction is the percentage of the ramp done: with Start 0, Target 10 and 4 steps, counts 0
    // to 3 give 0, 2.5, 5 and 7.5, then the else branch gives 10.
    const float fraction = static_cast<float>(RampCount) * 100.0f / Steps;
    Output = StartValue + (TargetValue - StartValue) / 100.0f * fraction;
    // The counter stops rising once the ramp ends, so it cannot grow without bound.
    ++RampCount;
  } else {
    // The ramp lands on its target rather than one step short of it.
    Output = TargetValue;
  }
}

void TDSPSmoother::ProcessBuffer() {
  const float* __restrict in = InputPtr[0];
  float* __restrict out = OutBuffer;
  // The block path reads the time once per block, from its first sample; the per-sample path below
  // reads it at every sample.
  if (InputPtr[1][0] != TimeValue) SetSmoothTime(InputPtr[1][0]);
  const int32_t n = Timing->BlockSize;
  for (int32_t i = 0; i < n; ++i) {
    SetTarget(in[i]);
    Process();
    out[i] = Output;
  }
}

void TDSPSmoother::ProcessSample() {
  const int32_t i = CurrentSampleIndex;
  if (InputPtr[1][i] != TimeValue) SetSmoothTime(InputPtr[1][i]);
  SetTarget(InputPtr[0][i]);
  Process();
  OutBuffer[i] = Output;
}

TSPSmoother::TSPSmoother() {
  Polyphonic = true;  // one element per voice in a voice chain
  SetPortCounts(2, 1);
  SetPort(Input(0), "Input", "In", "Input signal for the smoother", -255, 255, 0, 1, kNumber);
  SetPort(Input(1), "Smooth Time", "Time", "Time over which the input data will be smoothed", 1, 1024,
          kReleasedSmoothTime, 0.1f, kNumber);
  SetOutputPort(Output(0), "Out", "O", "");
  SetTexts(*this, "EventSmoother", "Smoother",
           "Smoother - Smooths the input value over time . Note that the input signals should not be continous , as "
           "this would have little use . Useful for pitch glides for monophonic instrument such as a Theremin .");
}

void TSPSmoother::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = std::make_unique<TDSPSmoother>();
}

void TSPSmoother::ElementsCreated() { ReleaseUnconnectedInputs(*this); }

void TSPSmoother::InputReleased(int Index) {
  TSPAlwaysCritical::InputReleased(Index);
  // Without a source the time is the port's default rather than no glide.
  if (Index != 1) return;
  // Only the time input gets a replacement value, applied to every voice.
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPSmoother* e = Smoother(v)) e->ReleaseTime(kReleasedSmoothTime);
}

void TSPSmoother::InputChanged(TSPChangeInfo& Info) {
  TDSPSmoother* e = Smoother(Info.Voice);
  if (!e) return;
  // Port 1 rescales a running ramp, since RampCount is kept and only Steps changes.
  if (Info.Port == 0) e->SetTarget(Info.Value);
  else if (Info.Port == 1) e->SetSmoothTime(Info.Value);
}

// ============================================================================
// TDSPSlide
// ============================================================================

void TDSPSlide::SetSlideGate(float G) {
  GateValue = G;
  // Opening the gate, or any change while it is open, restarts the ramp.
  if (!GateWasOff || G > 0.0f) RampCount = 0;
  // Examples: 0 to 1 opens and restarts; 1 to 0.5 restarts; 1 to 0 resets the counter but Process
  // then holds; 0 to 0 changes nothing.
  GateWasOff = !(G > 0.0f);
}

void TDSPSlide::SetSlideTime(float Ms) {
  TimeValue = Ms;
  Steps = static_cast<float>(Timing->SamplesPerMs) * Ms;
  // A zero time leaves StepFraction at 0 rather than dividing by zero; when Steps is not above 0,
  // Process goes straight to the end value.
  StepFraction = Steps == 0.0f ? 0.0f : 1.0f / Steps;
}

void TDSPSlide::Process() {
  // A closed gate leaves Output untouched, holding the last ramp value.
  if (!(GateValue > 0.0f)) return;
  if (static_cast<float>(RampCount) < Steps) {
    // This works out to A + (B - A) × RampCount / Steps: with start 48, end 36 and 4 steps, the
    // outputs are 48, 45, 42, 39, then 36.
    Output = OperandA + static_cast<float>(RampCount) * 100.0f * StepFraction * (OperandB - OperandA) * 0.01f;
    ++RampCount;
  } else {
    // A finished (or zero-length) slide rests on its end value.
    Output = OperandB;
  }
}

void TDSPSlide::ProcessBuffer() {
  const float* __restrict gate = InputPtr[0];
  float* __restrict out = OutBuffer;
  const int32_t n = Timing->BlockSize;
  for (int32_t i = 0; i < n; ++i) {
    // The gate is read here only when it is fed at audio rate; comparing with GateValue first
    // matters because any SetSlideGate call while the gate is open restarts the ramp.
    if (GateIsSignal && gate[i] != GateValue) SetSlideGate(gate[i]);
    Process();
    out[i] = Output;
  }
}

void TDSPSlide::ProcessSample() {
  const int32_t i = CurrentSampleIndex;
  if (GateIsSignal && InputPtr[0][i] != GateValue) SetSlideGate(InputPtr[0][i]);
  Process();
  OutBuffer[i] = Output;
}

TSPSlide::TSPSlide() {
  Polyphonic = true;
  SetPortCounts(4, 1);
  // The port order gate, time, start, end is the order that InputChanged and InputReleased switch
  // on.
  SetPort(Input(0), "", "Gate", "Gate source . (Positive or negative)", 0, 1, 0, 1, kNumber);
  SetPort(Input(1), "", "Time", "Time in milliseconds over which to slide", 0, 1024, 127, 0.1f, kNumber);
  SetPort(Input(2), "", "Start", "", 0, 1024, 127, 0.1f, kNumber);
  SetPort(Input(3), "", "End", "", 0, 1024, 127, 0.1f, kNumber);
  SetOutputPort(Output(0), "", "O", "");
  SetTexts(*this, "Slider", "Slider", "Slides between start and end over time");
}

void TSPSlide::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = std::make_unique<TDSPSlide>();
}

void TSPSlide::ElementsCreated() { ReleaseUnconnectedInputs(*this); }

void TSPSlide::AfterLink() {
  TSPAlwaysCritical::AfterLink();
  const TSPIOPort* gate = Input(0);
  // A per-sample gate needs a resolved input fed at audio rate; a missing gate port gives false.
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPSlide* e = Slide(v)) e->GateIsSignal = gate && gate->Resolved && gate->FedAtAudioRate;
}

void TSPSlide::InputChanged(TSPChangeInfo& Info) {
  TDSPSlide* e = Slide(Info.Voice);
  if (!e) return;
  switch (Info.Port) {
    case 0: e->SetSlideGate(Info.Value); break;
    case 1: e->SetSlideTime(Info.Value); break;
    case 2: e->SetOperandA(Info.Value); break;
    case 3: e->SetOperandB(Info.Value); break;
    default: break;
  }
}

void TSPSlide::InputReleased(int Index) {
  TSPAlwaysCritical::InputReleased(Index);
  for (int v = 0; v < VoiceCount; ++v) {
    TDSPSlide* e = Slide(v);
    if (!e) continue;
    switch (Index) {
      case 0: e->SetSlideGate(0.0f); break;
      // Released inputs take fixed values (gate closed, 65 ms, start 48, end 36) rather than the
      // ports' 127 defaults.
      case 1: e->SetSlideTime(65.0f); break;
      case 2: e->SetOperandA(48.0f); break;
      case 3: e->SetOperandB(36.0f); break;
      default: break;
    }
  }
}

void TSPSlide::GetOutputValue(TSPValueRequest& Req) {
  TDSPSlide* e = Slide(ElementIndexFor(Req.Voice));
  if (!e) return;
  // An inactive slider reports 0 without pulling its sources or moving its ramp.
  if (!Active) {
    Req.Value = 0.0f;
    return;
  }
  // Sources are pulled only when the rate counter is zero, and each value goes through
  // InputChanged, so the pushed and pulled paths share the same setters.
  if (e->RateCounter == 0) {
    for (const auto& r : Readers) {
      TSPValueRequest sub;
      sub.Voice = Req.Voice;
      sub.Port = r.SourcePort;
      r.Source->GetOutputValue(sub);
      TSPChangeInfo info;
      info.Voice = static_cast<int8_t>(Req.Voice);
      info.Port = r.InputIndex;
      info.Value = sub.Value;
      // A repeated gate value is no gate change.
      if (r.InputIndex != 0 || sub.Value != e->GateValue) InputChanged(info);
    }
    // One ramp step per pulled update.
    e->Process();
  }
  Req.Value = e->Output;
  e->AdvanceRateCounter();
}

void RegisterSmoothingProcessors(TProcessorFactory& Factory) {
  Factory.Register<TSPSmoother>(77);
  Factory.Register<TSPSlide>(78);
}

}  // namespace kestrel
