#pragma once
// The multi-section envelope generator: a gate-driven envelope whose shape
// the design draws from straight sections, each from level A to level B
// over T milliseconds, all three read from inputs at every sample. The
// attack sections repeat while the gate stays positive (each round starts
// with a short anti-click ramp to A0); a gate at or below 0 starts the
// release sections from the level reached, and after the last one the
// output holds.
//
// Ports: 0 gate, 1 speed, 2 anti-click length, then A, B, T of every attack
// section and of every release section. The section counts are stored; the
// ports are rebuilt from them when a design loads.
#include <cstdint>
#include <vector>

#include "engine/signal_processor.h"

namespace kestrel {

class TProcessorFactory;

// Three sample blocks: start level, end level, length in ms.
struct TEnvSection {
  float* A;
  float* B;
  float* T;
};

class TDSPEnvGen final : public TDSPElement<TDSPEnvGen> {
 public:
  TDSPEnvGen();

  void ProcessBuffer() override;
  void ProcessSample() override;
  void AllocateSections();
  // One step at sample I of the block; returns the new level.
  float Step(int32_t I);

  int32_t AttackCount = 1;
  int32_t ReleaseCount = 1;
  bool NaturalRelease = false;
  std::vector<TEnvSection> AttackTable;
  std::vector<TEnvSection> ReleaseTable;
  float GateSample = 0.0f;
  float LastGate = 0.0f;
  float Value = 0.0f;
  float ReleaseStart = 0.0f;
  float AttackStart = 0.0f;
  float Position = 0.0f;
  float Increment = 0.0f;
  float FadeLength = 0.0f;
  bool InAttack = false;
  bool InFade = false;
  bool ReleaseDone = false;

 private:
  void StartRelease();
  // Walks Sections at Position (ms); false when Position is past them all.
  bool WalkSections(const std::vector<TEnvSection>& Sections, int32_t I, const float* FirstA);
};

class TSPEnvGen final : public TSPAlwaysCritical {
 public:
  // Beyond this a stored count is taken as corrupt (each section is three
  // ports).
  static constexpr int32_t kMaxSections = 1024;

  TSPEnvGen();
  void CreateVoiceElement(int Voice) override;
  void ElementsCreated() override;
  void SetInputPointer(float* Buf, int Port, int Voice) override;
  void AfterLink() override;
  void DesignLoaded() override;
  void DeclareStoredFields(TStoredFields& F) override;

  // Ports for the current section counts (counts first brought to 1..max).
  void BuildSectionPorts();
  TDSPEnvGen* EnvGen(int Voice) const;

  int32_t AttackSections = 2;
  int32_t ReleaseSections = 1;
};

void RegisterEnvelopeGenerator(TProcessorFactory& Factory);

}  // namespace kestrel
