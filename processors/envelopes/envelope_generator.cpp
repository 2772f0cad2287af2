/*
 * Runs a gate-driven envelope built from straight sections, with one TDSPEnvGen per voice owned by
 * the TSPEnvGen processor. The processor clamps the stored section counts, builds an A, B and T
 * input per section after the three fixed inputs, and routes each linked buffer into a voice's
 * attack or release table. For every sample, Step watches the gate's sign, ramps from the current
 * level to the first attack level over the anti-click length, walks the attack sections by elapsed
 * milliseconds, and then walks the release sections. The tables are allocated in ElementsCreated,
 * before SetInputPointer fills them.
 */
#include "processors/envelopes/envelope_generator.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/factory.h"
#include "engine/master.h"
#include "engine/numeric.h"
#include "engine/port_setup.h"

namespace kestrel {

// ============================================================================
// Element
// ============================================================================

TDSPEnvGen::TDSPEnvGen() {
  // An unlinked speed reads the constant 1 block and an unlinked anti-click length reads the
  // constant 2 block, which matches the port defaults.
  InputPtr[1] = const_cast<float*>(ConstantBlock(TConstantBlock::One));
  InputPtr[2] = const_cast<float*>(ConstantBlock(TConstantBlock::Two));
}

void TDSPEnvGen::AllocateSections() {
  // Every pointer starts at the zero block, so an unconnected section has level 0 and length 0,
  // and WalkSections passes over it. Each table keeps at least one entry, even when its count is 0
  // or less.
  const TEnvSection unlinked{ZeroBlockPtr(), ZeroBlockPtr(), ZeroBlockPtr()};
  AttackTable.assign(static_cast<size_t>(std::max(AttackCount, 1)), unlinked);
  ReleaseTable.assign(static_cast<size_t>(std::max(ReleaseCount, 1)), unlinked);
}

void TDSPEnvGen::StartRelease() {
  InAttack = false;
  InFade = false;
  ReleaseStart = Value;
  // With -1 stored here, a gate that is still positive on the next sample compares as a change of
  // sign and starts a new attack round. This is how the attack repeats after its last section.
  LastGate = -1.0f;
  ReleaseDone = false;
  Position = 0.0f;
}

// Sections lie end to end on a millisecond axis. Example: with lengths 10 and 20 and Position 15,
// the second section (start 10, end 30) is chosen, f is 0.25, and Value is A plus a quarter of B
// minus A.
bool TDSPEnvGen::WalkSections(const std::vector<TEnvSection>& Sections, int32_t I, const float* FirstA) {
  float start = 0.0f;
  for (size_t k = 0; k < Sections.size(); ++k) {
    const TEnvSection& s = Sections[k];
    const float end = start + std::fabs(s.T[I]);
    if (Position < end) {
      const float f = end == start ? 0.0f : (Position - start) / (end - start);
      const float a = k == 0 && FirstA ? *FirstA : s.A[I];
      Value = a + (s.B[I] - a) * f;
      return true;
    }
    start = end;
  }
  return false;
}

float TDSPEnvGen::Step(int32_t I) {
  const float g = InputPtr[0][I];
  GateSample = g;
  // Only the gate's sign is compared, so a move from 0.5 to 0.8 changes nothing, while any
  // crossing restarts the attack or the release.
  if (SignOf(g) != SignOf(LastGate)) {
    LastGate = g;
    if (g > 0.0f) {
      InAttack = InFade = true;
      AttackStart = Value;
      Position = 0.0f;
      ReleaseDone = false;
    } else {
      StartRelease();
    }
  }
  const float perMs = static_cast<float>(Timing->SamplesPerMs);
  // Position counts milliseconds during the walk. At 48 samples per ms and speed 1, each sample
  // advances 1/48 ms, so a 10 ms section lasts 480 samples; a speed of 2 halves that.
  Increment = InputPtr[1][I] / perMs;
  // A negative (or NaN) speed would run the sections backwards past their
  // start and extrapolate the levels: it holds the envelope instead.
  if (!(Increment > 0.0f)) Increment = 0.0f;

  if (InAttack && InFade) {
    // The fade length is in samples and is read from sample 0 of the anti-click block. At 2 ms and
    // 48 samples per ms it is 96 samples, and after 48 samples Value sits midway between
    // AttackStart and the first attack A.
    FadeLength = perMs * InputPtr[2][0];
    if (FadeLength > 0.0f) {
      const float a0 = AttackTable.empty() ? 0.0f : AttackTable[0].A[0];
      Value = AttackStart + (a0 - AttackStart) * (Position / FadeLength);
      Position += 1.0f;
    } else {
      // A zero or negative length skips the ramp: Position is pushed past it, so the fade ends on
      // this sample and Value is left as it was.
      Position = FadeLength + 1.0f;
    }
    // Written as "not within" so a NaN length ends the ramp too.
    if (!(Position <= FadeLength)) {
      InFade = false;
      // From here Position measures milliseconds of the attack walk instead of fade samples.
      Position = 0.0f;
    }
  } else if (InAttack) {
    const bool inside = WalkSections(AttackTable, I, nullptr);
    Position += Increment;
    // Once Position is past the last attack section, the release begins from the level just
    // produced.
    if (!inside) StartRelease();
  } else if (!ReleaseDone) {
    const bool inside = WalkSections(ReleaseTable, I, NaturalRelease ? &ReleaseStart : nullptr);
    Position += Increment;
    // After the last release section, Value is no longer written and the output holds.
    ReleaseDone = !inside;
  }
  return Value;
}

void TDSPEnvGen::ProcessBuffer() {
  float* __restrict out = OutBuffer;
  const int32_t n = Timing->BlockSize;
  for (int32_t i = 0; i < n; ++i) out[i] = Step(i);
}

void TDSPEnvGen::ProcessSample() {
  const int32_t i = CurrentSampleIndex;
  OutBuffer[i] = Step(i);
}

// ============================================================================
// Processor
// ============================================================================

namespace {
constexpr int16_t kNumber = 8;
constexpr int kFixedInputs = 3;

// Stored counts outside 1..kMaxSections are brought into range before any ports or tables are
// sized from them.
int32_t ValidSectionCount(int32_t N) { return std::clamp(N, 1, TSPEnvGen::kMaxSections); }
}  // namespace

TSPEnvGen::TSPEnvGen() {
  Polyphonic = true;
  SetPortCounts(kFixedInputs, 1);
  SetPort(Input(0), "", "G", "Gate signal . Positive sign turns envelope on .", -1, 1, 0, 0.001f, kNumber);
  SetPort(Input(1), "", "Spd", "Speed factor of envelope . default 1 .", 0.001f, 8, 1, 0.01f, kNumber);
  SetPort(Input(2), "", "AClk", "Anti-click length", 0, 10, 2, 0.01f, kNumber);
  SetOutputPort(Output(0), "", "O", "");
  BuildSectionPorts();
  SetTexts(*this, "Envelope", "Envelope", "Multiple section envelope generator");
}

void TSPEnvGen::BuildSectionPorts() {
  AttackSections = ValidSectionCount(AttackSections);
  ReleaseSections = ValidSectionCount(ReleaseSections);
  ResizeSectionInputs(*this, kFixedInputs, AttackSections + ReleaseSections);
  LabelSectionInputs(*this, kFixedInputs, 0, AttackSections, "");
  LabelSectionInputs(*this, kFixedInputs, AttackSections, ReleaseSections, "R");
  // With 2 attack sections, ports 3 to 8 are attack A, B, T and the first release A is port 3 + 6
  // = 9.
  Input(kFixedInputs + 3 * AttackSections)->Hint = "Leave disconnected for natural release start";
}

TDSPEnvGen* TSPEnvGen::EnvGen(int Voice) const { return static_cast<TDSPEnvGen*>(Element(Voice)); }

void TSPEnvGen::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = std::make_unique<TDSPEnvGen>();
}

void TSPEnvGen::ElementsCreated() {
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPEnvGen* e = EnvGen(v)) {
      // NaturalRelease starts true; AfterLink clears it when the first release A port is resolved.
      e->AttackCount = ValidSectionCount(AttackSections);
      e->ReleaseCount = ValidSectionCount(ReleaseSections);
      e->NaturalRelease = true;
      e->AllocateSections();
    }
}

void TSPEnvGen::SetInputPointer(float* Buf, int Port, int Voice) {
  TDSPEnvGen* e = EnvGen(Voice);
  if (!e || !Buf || Port < 0) return;
  if (Port < kFixedInputs) {
    e->InputPtr[Port] = Buf;
    return;
  }
  const int c = Port - kFixedInputs;
  const int attackPorts = 3 * e->AttackCount;
  std::vector<TEnvSection>& table = c < attackPorts ? e->AttackTable : e->ReleaseTable;
  // Example with AttackCount 2: port 10 gives c = 7, which is past the 6 attack ports, so it
  // selects release entry (7 - 6) / 3 = 0. Because attackPorts is a multiple of 3, c % 3 = 1 still
  // selects B.
  const size_t k = static_cast<size_t>((c < attackPorts ? c : c - attackPorts) / 3);
  // Ports beyond the allocated table are ignored, as are a null buffer and a negative port.
  if (k >= table.size()) return;
  float*& slot = c % 3 == 0 ? table[k].A : c % 3 == 1 ? table[k].B : table[k].T;
  slot = Buf;
}

void TSPEnvGen::AfterLink() {
  TSPAlwaysCritical::AfterLink();
  if (const TSPIOPort* ar0 = Input(kFixedInputs + 3 * AttackSections))
    for (int v = 0; v < VoiceCount; ++v)
      if (TDSPEnvGen* e = EnvGen(v)) e->NaturalRelease = !ar0->Resolved;
}

void TSPEnvGen::DesignLoaded() {
  // Audio is held while the ports are rebuilt from the loaded counts. It is released on both the
  // normal path and the exception path, so a failed load does not leave it held.
  if (Master) Master->HoldAudio();
  try {
    TSPAlwaysCritical::DesignLoaded();
    BuildSectionPorts();
    if (Master) Master->CompileHeld();
  } catch (...) {
    if (Master) Master->ReleaseAudio();
    throw;
  }
  if (Master) Master->ReleaseAudio();
}

void TSPEnvGen::DeclareStoredFields(TStoredFields& F) {
  F.Add("AttackSections", AttackSections, "1.63").Add("ReleaseSections", ReleaseSections, "1.63");
}

void RegisterEnvelopeGenerator(TProcessorFactory& Factory) { Factory.Register<TSPEnvGen>(173); }

}  // namespace kestrel
