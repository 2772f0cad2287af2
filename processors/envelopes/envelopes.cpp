/*
 * Defines a family of envelope processors that share one base: each subclass lays out its ports
 * with SetupPorts and names its element type through NewElement. The processor creates one element
 * per voice and points every input of it at the zero block. It forwards each input change to the
 * element's SetInputValue, whose switch maps the port index to a setter. Each setter stores a time
 * or level and reruns Recalculate, which turns times into sample counts and per-sample steps.
 * After linking, every element chooses live or static handlers, and the curved form comes from the
 * stored Curved byte.
 */
#include "processors/envelopes/envelopes.h"
#include "processors/envelopes/envelope_generator.h"
#include "engine/port_setup.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "design/records.h"
#include "engine/factory.h"

namespace kestrel {

// ============================================================================
// Elements
// ============================================================================

namespace {
// Default times and levels of an element created without a processor.
float* Shared512Block() {
  // The vector is a function-local static built on first use and shared by every element made
  // without a processor.
  static std::vector<float> block(30000, 512.0f);
  return block.data();
}
}  // namespace

TDSPEnvelope::TDSPEnvelope() {
  InputPtr[0] = ZeroBlockPtr();
  // The gate reads zeros, and every other input reads the shared block until a processor or a link
  // repoints it.
  for (int k = 1; k < kMaxElementInputs; ++k) InputPtr[k] = Shared512Block();
}

void TDSPEnvelope::SetAttack(float T) {
  // An unchanged value returns early, so repeated input events do not rerun Recalculate.
  if (T == AttackTime) return;
  AttackTime = T;
  Recalculate();
}

void TDSPEnvelope::SetDecay(float T) {
  if (T == DecayTime) return;
  DecayTime = T;
  Recalculate();
}

void TDSPEnvelope::SetRelease(float T) {
  if (T == ReleaseTime) return;
  ReleaseTime = T;
  Recalculate();
}

void TDSPEnvelope::SetSustain(float L) {
  if (L == SustainLevel) return;
  // The check above compares L with the stored level, which has already been clamped, so the kept
  // value can differ from L.
  SustainLevel = ClampFinite01(L);
  Recalculate();
}

void TDSPEnvelope::SetGate(float X) {
  // wasOn is read from the stored Gate, which never holds a NaN, so the next comparison is a plain
  // positive test.
  const bool wasOn = Gate > 0.0f;
  const bool on = X > 0.0f;
  if (wasOn == on) return;  // 0.5 -> 0.8 neither retriggers nor changes Level
  Gate = on || X <= 0.0f ? X : 0.0f;  // a NaN gate is a gate-off, and stays one
  // Level takes the gate value only on a rise; for example, a gate of 0.7 sets Level to 0.7. A
  // fall leaves Level unchanged.
  if (on) Level = X;
  // Any change of side restarts the stage sequence. A fall returns below before any fade is set
  // up.
  StageCount = 0;
  if (!on) return;
  Fading = true;
  FadeCount = 0;
  // The anti-click fade lasts 2 ms in samples, which is 96 samples at 48 samples per ms.
  FadeLength = 2 * Timing->SamplesPerMs;
  if (FadeLength < 1) FadeLength = 1;  // rates below 1 kHz have no millisecond
  // Both levels start from the current output, so the new envelope begins where the old one was
  // instead of jumping.
  HeldLevel = Value;
  BreakLevel = Value;
}

void TDSPEnvelope::Recalculate() {
  // Each stage gets its sample count and its step from its time in milliseconds. Subclasses extend
  // this method and call it first.
  AttackSamples = SamplesOf(AttackTime);
  AttackStep = StepOf(AttackSamples);
  DecaySamples = SamplesOf(DecayTime);
  DecayStep = StepOf(DecaySamples);
  ReleaseSamples = SamplesOf(ReleaseTime);
  ReleaseStep = StepOf(ReleaseSamples);
}

void TDSPEnvelope::SetTiming(TDSPTimingInfo* Info) {
  TDSPControl::SetTiming(Info);
  Recalculate();  // the sample counts follow SamplesPerMs
}

void TDSPEnvelope::Allocate() {
  Deallocate();
  if (!Buffered) return;
  // Only Buffered elements get an output block, sized to the padded block bytes from Timing.
  OutBufferMem.Allocate(Timing->PaddedBlockBytes);
  OutBuffer = OutBufferMem.Data();
}

void TDSPEnvelopeEx::SetDecay2(float T) {
  // This setter has no equality check, unlike the others, so every call reruns Recalculate.
  Decay2Time = T;
  Recalculate();
}

void TDSPEnvelopeEx::SetBreakpoint(float L) {
  if (L == Breakpoint) return;
  Breakpoint = ClampFinite01(L);
  Recalculate();
}

void TDSPEnvelopeEx::Recalculate() {
  TDSPEnvelope::Recalculate();
  Decay2Samples = SamplesOf(Decay2Time);
  Decay2Step = StepOf(Decay2Samples);
}

void TDSPADEnvelope::Recalculate() {
  TDSPEnvelope::Recalculate();
  // The AD form has no release input, so its release always lasts 8 ms of samples (384 samples at
  // 48 per ms). This replaces the value the base derived from ReleaseTime.
  ReleaseSamples = 8.0f * SamplesPerMs();
  ReleaseStep = StepOf(ReleaseSamples);
}

// Index 0 is the gate and 1 is the attack; any other index is ignored.
void TDSPAEnvelope::SetInputValue(int K, float V) {
  if (K == 0) SetGate(V);
  else if (K == 1) SetAttack(V);
}

void TDSPADEnvelope::SetInputValue(int K, float V) {
  switch (K) {
    case 0: SetGate(V); break;
    case 1: SetAttack(V); break;
    case 2: SetDecay(V); break;
    default: break;
  }
}

void TDSPADREnvelope::SetInputValue(int K, float V) {
  switch (K) {
    case 0: SetGate(V); break;
    case 1: SetAttack(V); break;
    case 2: SetDecay(V); break;
    case 3: SetRelease(V); break;
    default: break;
  }
}

void TDSPADSR::SetInputValue(int K, float V) {
  switch (K) {
    case 0: SetGate(V); break;
    case 1: SetAttack(V); break;
    case 2: SetDecay(V); break;
    case 3: SetSustain(V); break;
    case 4: SetRelease(V); break;
    default: break;
  }
}

// With no attack port the indices shift: 1 is decay, 2 is sustain and 3 is release.
void TDSPDSREnvelope::SetInputValue(int K, float V) {
  switch (K) {
    case 0: SetGate(V); break;
    case 1: SetDecay(V); break;
    case 2: SetSustain(V); break;
    case 3: SetRelease(V); break;
    default: break;
  }
}

// Port 2 sets the breakpoint level between the two decays, and port 3 sets the second decay time.
void TDSPDBDREnvelope::SetInputValue(int K, float V) {
  switch (K) {
    case 0: SetGate(V); break;
    case 1: SetDecay(V); break;
    case 2: SetBreakpoint(V); break;
    case 3: SetDecay2(V); break;
    case 4: SetRelease(V); break;
    default: break;
  }
}

// ============================================================================
// Processors
// ============================================================================

namespace {

constexpr const char* kGateText =
    "Gate source for the envelope . A positive value here will turn the envelope on , and a negative value here "
    "will release or terminate the envelope .";
constexpr const char* kAttackText = "Attack time of the envelope (milliseconds)";
constexpr const char* kDecayText = "Decay time of the envelope (milliseconds)";
constexpr const char* kReleaseText = "Release time of the envelope (milliseconds)";
constexpr const char* kSustainText = "Sustain level for the envelope . (0..1)";
constexpr const char* kOutputText = "Output level of the envelope . Between 0 and 1";

// Describes one input port. Its place in the list given to SetupPorts is its port index.
struct TPortText {
  const char* Name;
  const char* Label;
  float Min, Max, Default, Step;
  const char* Hint;
  bool KeepRange = false;  // the port keeps the engine's default range
};

// The order of Ports must match the element's SetInputValue switch, because InputChanged passes
// the port index through unchanged.
void SetupPorts(TSPEnvelope& P, std::initializer_list<TPortText> Ports, const char* OutputHint) {
  P.SetPortCounts(static_cast<int>(Ports.size()), 1);
  int i = 0;
  for (const TPortText& t : Ports) {
    TSPIOPort* in = P.Input(i++);
    in->SetName(t.Name);
    in->SetCaption(t.Label);
    in->Hint = t.Hint;
    // A KeepRange port skips the range fields, so its Min, Max, Default and Step entries are not
    // used.
    if (t.KeepRange) continue;
    in->MinValue = t.Min;
    in->MaxValue = t.Max;
    in->DefaultValue = t.Default;
    in->Step = t.Step;
  }
  TSPIOPort* out = P.Output(0);
  out->SetName("Envelope Level");
  out->SetCaption("A");
  out->Hint = OutputHint;
}


}  // namespace

TSPEnvelope::TSPEnvelope() { Polyphonic = true; }

TDSPEnvelope* TSPEnvelope::Envelope(int Voice) const {
  return static_cast<TDSPEnvelope*>(Element(ElementIndexFor(Voice)));
}

void TSPEnvelope::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  // NewElement supplies the subclass's element type. The 512 defaults set by its constructor are
  // replaced with zeros below.
  std::unique_ptr<TDSPEnvelope> e = NewElement();
  // Unconnected inputs of a processor's element read zeros.
  for (auto& p : e->InputPtr) p = ZeroBlockPtr();
  e->Owner = this;
  e->VoiceIndex = Voice;
  Elements[Voice] = std::move(e);
}

void TSPEnvelope::InputChanged(TSPChangeInfo& Info) {
  // The element is updated before the base call. A voice with no element goes straight to the
  // base.
  if (TDSPEnvelope* e = Envelope(Info.Voice)) e->SetInputValue(Info.Port, Info.Value);
  TSPAlwaysCritical::InputChanged(Info);
}

void TSPEnvelope::AfterLink() {
  TSPAlwaysCritical::AfterLink();
  bool live = false;
  // One input that is connected and fed at audio rate is enough to switch every voice to live
  // handlers.
  for (const auto& in : Inputs) live = live || (!in->Connections.empty() && in->FedAtAudioRate);
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPEnvelope* e = Envelope(v)) e->SelectHandlers(live, Curved != 0);
}

void TSPEnvelope::DeclareStoredFields(TStoredFields& F) { F.Add("Curved", Curved, "1.63"); }

void TSPEnvelope::AssignOldProperties(const std::vector<TSPStoredProperty>& Props) {
  // An empty property list leaves Curved unchanged.
  if (!Props.empty()) Curved = Props[0].IntValue[0];  // low byte of the little-endian integer
}

TSPADSREnvelope::TSPADSREnvelope() {
  SetupPorts(*this,
             {{"Gate", "Gate", 0, 1, 0, 1, kGateText},
              {"Attack", "Atk", 0, 1024, 127, 0.1f, kAttackText},
              {"Decay", "Dcy", 0, 1024, 127, 0.1f, kDecayText},
              {"Sustain", "Sus", 0, 1, 1, 0.0001f, kSustainText},
              {"Release", "Rel", 0, 1024, 127, 0.1f, kReleaseText}},
             kOutputText);
  SetTexts(*this, "ADSR Envelope", "ADSR",
           "ADSR envelope triggered by a positive gate value and released by a gate value of 0 .");
}
// NewElement is the only link between a processor and its element type, so the port list above and
// that element's SetInputValue indices must agree.
std::unique_ptr<TDSPEnvelope> TSPADSREnvelope::NewElement() const { return std::make_unique<TDSPADSR>(); }

TSPADEnvelope::TSPADEnvelope() {
  SetupPorts(*this,
             {{"Gate", "Gate", 0, 1, 0, 0.01f, kGateText},
              {"Attack", "Atk", 0, 1024, 64, 0.1f, kAttackText},
              {"Decay", "Dcy", 0, 1024, 128, 0.1f, kDecayText}},
             "Level for the envelope . Between 0.0 and 1.0");
  SetTexts(*this, "AD Envelope", "AD",
           "AD (Attack,Decay) envelope triggered by a positive gate value and released by a gate value of 0 .");
}
std::unique_ptr<TDSPEnvelope> TSPADEnvelope::NewElement() const { return std::make_unique<TDSPADEnvelope>(); }

TSPADREnvelope::TSPADREnvelope() {
  // The ADR gate keeps the engine's default range, so the zero range entries in its row are not
  // used.
  SetupPorts(*this,
             {{"Gate", "Gate", 0, 0, 0, 0, kGateText, true},
              {"Attack", "Atk", 0, 1024, 64, 0.1f, kAttackText},
              {"Decay", "Dcy", 0, 1024, 128, 0.1f, kDecayText},
              {"Release", "Rel", 0, 1024, 255, 0.1f, kReleaseText}},
             kOutputText);
  SetTexts(*this, "ADR Envelope", "ADR",
           "ADR (Attack,Decay,Release) envelope triggered by a positive gate value and released by a gate value of 0 .");
}
std::unique_ptr<TDSPEnvelope> TSPADREnvelope::NewElement() const { return std::make_unique<TDSPADREnvelope>(); }

TSPAEnvelope::TSPAEnvelope() {
  SetupPorts(*this,
             {{"Gate", "Gate", 0, 1, 0, 0.01f, kGateText}, {"Attack", "Attack", 0, 1024, 64, 0.1f, kAttackText}},
             kOutputText);
  SetTexts(*this, "Attack Envelope", "A",
           "Attack envelope triggered by a positive gate value and released by a gate value of 0 .");
}
std::unique_ptr<TDSPEnvelope> TSPAEnvelope::NewElement() const { return std::make_unique<TDSPAEnvelope>(); }

TSPDSREnvelope::TSPDSREnvelope() {
  SetupPorts(*this,
             {{"Gate", "Gate", 0, 1, 0, 1, kGateText},
              {"Decay", "Dcy", 0, 1024, 127, 0.1f, kDecayText},
              {"Sustain", "Sus", 0, 1, 1, 0.0001f, kSustainText},
              {"Release", "Rel", 0, 1024, 127, 0.1f, kReleaseText}},
             kOutputText);
  SetTexts(*this, "DSR Envelope", "DSR",
           "DSR envelope triggered by a positive gate value and released by a gate value of 0 .");
}
std::unique_ptr<TDSPEnvelope> TSPDSREnvelope::NewElement() const { return std::make_unique<TDSPDSREnvelope>(); }

TSPDREnvelope::TSPDREnvelope() {
  SetupPorts(*this,
             {{"Gate", "Gate", 0, 1, 0, 1, kGateText},
              {"Decay", "Dcy", 0, 1024, 127, 0.1f, kDecayText},
              {"Release", "Rel", 0, 1024, 127, 0.1f, kReleaseText}},
             kOutputText);
  SetTexts(*this, "DR Envelope", "DR",
           "DR envelope triggered by a positive gate value and released by a gate value of 0 .");
}
std::unique_ptr<TDSPEnvelope> TSPDREnvelope::NewElement() const { return std::make_unique<TDSPDREnvelope>(); }

TSPDEnvelope::TSPDEnvelope() {
  SetupPorts(*this, {{"Gate", "Gate", 0, 1, 0, 1, kGateText}, {"Decay", "Dcy", 0, 1024, 127, 0.1f, kDecayText}},
             kOutputText);
  SetTexts(*this, "Decay Envelope", "D",
           "Decay envelope triggered by a positive gate value and released by a gate value of 0 .");
}
std::unique_ptr<TDSPEnvelope> TSPDEnvelope::NewElement() const { return std::make_unique<TDSPDEnvelope>(); }

TSPDBDREnvelope::TSPDBDREnvelope() {
  SetupPorts(*this,
             {{"Gate", "G", 0, 1, 0, 1, kGateText},
              {"Decay", "D", 0, 1024, 127, 0.1f, kDecayText},
              {"Breakpoint", "B", 0, 1, 0.5f, 0.001f, "Breakpoint level between 0 and 1"},
              {"Decay2", "D2", 0, 1024, 127, 0.1f, "Decay2 time of the envelope (milliseconds)"},
              {"Release", "R", 0, 1024, 127, 0.1f, kReleaseText}},
             kOutputText);
  SetTexts(*this, "DBDR Envelope", "DBDR",
           "Decay,Break,Decay,Release envelope triggered by a positive gate value and released by a gate value of 0 .");
}
std::unique_ptr<TDSPEnvelope> TSPDBDREnvelope::NewElement() const { return std::make_unique<TDSPDBDREnvelope>(); }

void RegisterEnvelopeProcessors(TProcessorFactory& Factory) {
  Factory.Register<TSPAEnvelope>(62);
  Factory.Register<TSPADEnvelope>(63);
  Factory.Register<TSPADREnvelope>(64);
  Factory.Register<TSPADSREnvelope>(65);
  Factory.Register<TSPDSREnvelope>(74);
  Factory.Register<TSPDREnvelope>(75);
  Factory.Register<TSPDEnvelope>(76);
  Factory.Register<TSPDBDREnvelope>(166);
  // The multi-section generator is registered here as well, so this one call registers all the
  // processors shown.
  RegisterEnvelopeGenerator(Factory);
}

}  // namespace kestrel
