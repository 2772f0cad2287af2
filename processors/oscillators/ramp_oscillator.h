#pragma once
// The multiple-ramp oscillator. One cycle is a chain of straight segments,
// segment k running from level A_k to level B_k over the part T_k of the
// cycle (T counted in cycles: one segment with T = 1 fills the cycle), all
// read from inputs, so a design draws the wave and may change it while it
// plays. Positions past the last segment repeat the last value.
//
// Played directly, the segments are walked at every sample. When no segment
// input changes at audio rate the processor may switch its elements to
// band-limited tables instead: the wave is drawn once into a table,
// transformed, and nine tables keep the lowest 524, 262, ..., 2 harmonics;
// the note of the frequency picks one table, or crossfades two. Tables are
// rebuilt when a segment input changes; their memory is taken when the
// compile switches them on, so a rebuild allocates nothing.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/signal_processor.h"

namespace kestrel {

class TProcessorFactory;
class TSPMaster;

// Three sample blocks: start level, end level, length in cycles.
struct TRampSegment {
  float* A;
  float* B;
  float* T;
};

// Which routine the element runs.
enum class TRampRun : uint8_t { Direct, Table, TablesCrossfade };

class TDSPRampOsc final : public TDSPElement<TDSPRampOsc> {
 public:
  static constexpr int kTableCount = 10;
  static constexpr int kBands = 9;
  static constexpr int kNoteMapSize = 1025;
  static constexpr int32_t kMaxTableSize = 32768;

  struct TNoteEntry {
    int32_t TableA = 0, TableB = 0, TableSingle = 0;
    float WeightA = 0.0f, WeightB = 0.0f;
  };

  TDSPRampOsc();

  // False (and 1) for N <= 0.
  bool SetSegmentCount(int32_t N);
  // False (and 1024) unless N is a power of two from 2 to 32768.
  bool SetTableSize(int32_t N);
  void SetRateFactor(float V) { RateFactor = V; }
  // Switching the tables on takes their memory (compile time only).
  void SetTablesOn(bool B);
  void ResetSegments();
  // Draws, transforms and band-limits the current segments into the tables
  // (under the master's audio hold). Allocates nothing.
  void BuildTables();
  void SelectRun(TRampRun Run);

  void ProcessBuffer() override;
  void ProcessSample() override;

  const float* Table(int J) const { return J >= 0 && J < kTableCount ? Tables[static_cast<size_t>(J)] : nullptr; }

  float PreviousSync = 0.0f;
  float Increment = 0.0f;
  float Phase = 0.0f;
  float LastOutput = 0.0f;
  int32_t SegmentCount = 1;
  bool TablesOn = false;
  int32_t TableSize = 2048;
  float RateFactor = 2.0f;
  std::array<float*, kTableCount> Tables{};
  std::array<float, kBands> BandCutoffs{};
  std::array<TNoteEntry, kNoteMapSize> NoteMap{};
  int32_t Length = 0;
  std::vector<TRampSegment> Segments;
  TSPMaster* Master = nullptr;

 private:
  template <TRampRun R>
  static void RunBlock(void* Self);
  template <TRampRun R>
  static void RunSample(void* Self);
  template <TRampRun R>
  void Step(int32_t I);
  // The raw wave at cycle position X, from sample I of the segment blocks.
  float WaveAt(float X, int32_t I, float Previous) const;
  float ReadTables(const TNoteEntry& Entry, float X, bool Crossfade) const;

  // One block holds the ten tables; the transform's work arrays follow.
  std::vector<float> TableMemory;
  std::vector<float> Work;
  int32_t PreparedSize = 0;
  TRampRun Run = TRampRun::Direct;
  // The note of the last frequency seen by the table routines.
  float NoteFrequency = -1.0f;
  int32_t NoteIndex = 0;
};

class TSPRampOsc final : public TSPAlwaysCritical {
 public:
  // Beyond this a stored count is taken as corrupt (each segment is three
  // ports).
  static constexpr int32_t kMaxSegments = 1024;

  TSPRampOsc();
  void CreateVoiceElement(int Voice) override;
  void ElementsCreated() override;
  void SetInputPointer(float* Buf, int Port, int Voice) override;
  void DesignLoaded() override;
  void AfterLink() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void DeclareStoredFields(TStoredFields& F) override;
  void AssignOldProperties(const std::vector<TSPStoredProperty>& Props) override;
  void MakeOldProperties(std::vector<TSPStoredProperty>& Props) override;

  TDSPRampOsc* Ramp(int Voice) const;
  // Inputs for SegmentCount segments, the segment ports relabelled.
  void BuildSegmentPorts();

  uint8_t AntiAlias = 1;
  uint8_t Crossfade = 1;
  int32_t TableSize = 2048;
  int32_t SegmentCount = 1;
  float RateFactor = 2.0f;
};

void RegisterRampOscillator(TProcessorFactory& Factory);

}  // namespace kestrel
