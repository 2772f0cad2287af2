#include "processors/oscillators/ramp_oscillator.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "design/old_properties.h"
#include "engine/factory.h"
#include "engine/master.h"
#include "engine/numeric.h"
#include "engine/port_setup.h"
#include "processors/oscillators/base_oscillator.h"
#include "processors/oscillators/fft.h"

namespace kestrel {

namespace {

constexpr int kFixedInputs = 5;
constexpr int16_t kNumber = 8;
// Spectrum, band and scratch arrays of the table build, TableSize each.
constexpr int kWorkArrays = 6;

// Holds the master's audio for a scope (released on exceptions too).
class TAudioHold {
 public:
  explicit TAudioHold(TSPMaster* M) : Master(M) {
    if (Master) Master->HoldAudio();
  }
  ~TAudioHold() {
    if (Master) Master->ReleaseAudio();
  }
  TAudioHold(const TAudioHold&) = delete;
  TAudioHold& operator=(const TAudioHold&) = delete;

 private:
  TSPMaster* Master;
};

// Position within the cycle of E: E - round(E - 0.5) with ties to even,
// which is in 0..1 (an odd whole E gives 1, an even one 0); values too large
// for a whole-number part fall back to their fraction.
inline float CycleOf(float E) {
  if (!(std::fabs(E) < 8388608.0f)) return CyclePosition(E);
  const float f = std::floor(E);
  const float x = E - f;
  return x == 0.0f && (static_cast<int32_t>(f) & 1) ? 1.0f : x;
}

// The phase after a step: wrapped once either way (a negative frequency
// runs the cycle backwards), and brought back whole after a huge step.
inline float WrapPhase(float P) {
  if (P >= 1.0f)
    P -= 1.0f;
  else if (P < 0.0f)
    P += 1.0f;
  return P >= 0.0f && P < 1.0f ? P : CyclePosition(P);
}

// Map entry n stands for note n - 128: the band (a block of twelve notes
// from n = 157 up) and the place within the octave pick the tables and
// their weights.
void FillNoteMap(std::array<TDSPRampOsc::TNoteEntry, TDSPRampOsc::kNoteMapSize>& Map) {
  for (int n = 0; n < 256; ++n) {
    const int a = (n - 5) % 12;  // truncated: negative below n = 5
    const bool upper = a > 5;
    const float w = upper ? static_cast<float>(a - 6) / 12.0f + 0.5f : static_cast<float>(a) / 12.0f + 0.5f;
    const int band = n < 157 ? 0 : std::min(1 + (n - 157) / 12, 8);
    TDSPRampOsc::TNoteEntry& e = Map[static_cast<size_t>(n)];
    e.TableSingle = band;
    if (band == 0 && !upper) {
      e.TableA = e.TableB = 0;
      e.WeightA = 1.0f;
      e.WeightB = 0.0f;
    } else if (band == 8 && upper) {
      e.TableA = e.TableB = 8;
      e.WeightA = 1.0f;
      e.WeightB = 0.0f;
    } else {
      e.TableA = band - 1 + (upper ? 1 : 0);
      e.TableB = band + (upper ? 1 : 0);
      e.WeightA = w;
      e.WeightB = 1.0f - w;
    }
  }
}

// Map index of a frequency: its rounded note + 128, kept within 0..256.
int32_t NoteIndexOf(float Hz) {
  const float pitch = FrequencyToPitch(Hz);
  if (!(pitch > -1000.0f)) return 0;  // 0 Hz, negative or NaN
  if (!(pitch < 1000.0f)) return 256;
  return std::clamp(RoundInt(pitch) + 128, 0, 256);
}

}  // namespace

// ============================================================================
// Element
// ============================================================================

TDSPRampOsc::TDSPRampOsc() {
  InputPtr[0] = const_cast<float*>(ConstantBlock(TConstantBlock::Hundred));
  FillNoteMap(NoteMap);
  ResetSegments();
  SelectRun(TRampRun::Direct);
}

bool TDSPRampOsc::SetSegmentCount(int32_t N) {
  SegmentCount = N > 0 ? N : 1;
  return N > 0;
}

bool TDSPRampOsc::SetTableSize(int32_t N) {
  // The whole value must be a power of two: a radix-2 transform of any
  // other length reads its own table wrongly.
  const bool ok = IsFftSize(N) && N <= kMaxTableSize;
  TableSize = ok ? N : 1024;
  if (TablesOn && PreparedSize != TableSize) SetTablesOn(true);
  return ok;
}

void TDSPRampOsc::SetTablesOn(bool B) {
  TablesOn = B;
  Length = 0;
  if (!B) return;
  const auto n = static_cast<size_t>(TableSize);
  TableMemory.assign(kTableCount * 2 * n, 0.0f);
  Work.assign(kWorkArrays * n, 0.0f);
  for (size_t j = 0; j < kTableCount; ++j) Tables[j] = TableMemory.data() + j * 2 * n;
  PreparedSize = TableSize;
}

void TDSPRampOsc::ResetSegments() {
  Segments.assign(static_cast<size_t>(SegmentCount), TRampSegment{ZeroBlockPtr(), ZeroBlockPtr(), ZeroBlockPtr()});
}

float TDSPRampOsc::WaveAt(float X, int32_t I, float Previous) const {
  float s = 0.0f;
  for (const TRampSegment& g : Segments) {
    const float s2 = s + g.T[I];
    if (X < s2) {
      const float d = s2 - s;
      const float t = d > 0.0f ? (X - s) / d : 0.0f;
      return g.A[I] + (g.B[I] - g.A[I]) * t;
    }
    s = s2;
  }
  return Previous;
}

void TDSPRampOsc::BuildTables() {
  const float r = static_cast<float>(Timing->SampleRate) * RateFactor;
  if (r == 0.0f) {
    Length = 0;
    return;
  }
  TAudioHold hold(Master);
  Length = 0;
  if (!TablesOn || PreparedSize != TableSize || PreparedSize == 0) return;
  const int32_t n = TableSize;
  std::fill(TableMemory.begin(), TableMemory.end(), 0.0f);
  std::fill(Work.begin(), Work.end(), 0.0f);
  float* specRe = Work.data();
  float* specIm = specRe + n;
  float* bandRe = specIm + n;
  float* bandIm = bandRe + n;
  float* scratch = bandIm + n;
  const float* zeros = scratch + n;

  const float q = 204.8f / static_cast<float>(n);
  for (int j = 0; j < kBands; ++j) BandCutoffs[static_cast<size_t>(j)] = q * 2.56f / static_cast<float>(1 << j);

  float* raw = Tables[0];
  float y = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    y = WaveAt(static_cast<float>(i) / static_cast<float>(n), 0, y);
    raw[i] = y;
  }
  FFT(n, raw, zeros, specRe, specIm, kForwardAngle);

  // Only the low bins are kept and the real part of the inverse taken: the
  // constant part comes back whole, every harmonic at half its amplitude.
  // The highest bin stays below half the table, where a bin would stand for
  // a negative frequency (the 524 bins of band 0 need 2048 points).
  const int32_t highest = std::max(n / 2 - 1, 0);
  for (int j = 0; j < kBands; ++j) {
    const int32_t m = std::min(TruncInt(static_cast<float>(n) * BandCutoffs[static_cast<size_t>(j)]), highest);
    std::fill(bandRe, bandRe + n, 0.0f);
    std::fill(bandIm, bandIm + n, 0.0f);
    std::copy(specRe, specRe + m + 1, bandRe);
    std::copy(specIm, specIm + m + 1, bandIm);
    FFT(n, bandRe, bandIm, Tables[static_cast<size_t>(j)], scratch, kInverseAngle);
  }
  Length = n;
}

float TDSPRampOsc::ReadTables(const TNoteEntry& Entry, float X, bool Crossfade) const {
  const float u = static_cast<float>(Length) * X;
  // X is within 0..1, so u is not negative and truncation is the cast. The
  // cycle's end (X = 1) is its start.
  int32_t j = 0;
  float f = 0.0f;
  if (u >= 0.0f && u < static_cast<float>(Length)) {
    j = static_cast<int32_t>(u);
    f = u - static_cast<float>(j);
  }
  const int32_t j2 = j + 1 < Length ? j + 1 : 0;
  auto read = [&](int32_t T) {
    const float* tb = Tables[static_cast<size_t>(T)];
    return (1.0f - f) * tb[j] + f * tb[j2];
  };
  if (Crossfade) return Entry.WeightA * read(Entry.TableA) + Entry.WeightB * read(Entry.TableB);
  return read(Entry.TableSingle);
}

template <TRampRun R>
inline void TDSPRampOsc::Step(int32_t I) {
  const float freq = InputPtr[0][I];
  const float offset = InputPtr[1][I];
  const float sync = InputPtr[2][I];
  const float threshold = InputPtr[3][I];
  Increment = freq * Timing->SamplePeriod;
  if constexpr (R == TRampRun::Direct) {
    Phase = WrapPhase(Phase + Increment);
    const float x = CycleOf(Phase + offset);
    if (sync > threshold && sync > PreviousSync && threshold > PreviousSync) Phase = CyclePosition(InputPtr[4][I]);
    PreviousSync = sync;
    LastOutput = WaveAt(x, I, LastOutput);
  } else {
    if (Length == 0) return;  // no tables yet: the block keeps its contents
    const float x = CycleOf(Phase + offset);
    Phase = WrapPhase(Phase + Increment);
    if (sync > PreviousSync && sync > threshold && PreviousSync <= threshold) Phase = CyclePosition(InputPtr[4][I]);
    PreviousSync = sync;
    // The note needs a logarithm: only when the frequency changes.
    if (freq != NoteFrequency) {
      NoteFrequency = freq;
      NoteIndex = NoteIndexOf(freq);
    }
    LastOutput = ReadTables(NoteMap[static_cast<size_t>(NoteIndex)], x, R == TRampRun::TablesCrossfade);
  }
  OutBuffer[I] = LastOutput;
}

template <TRampRun R>
void TDSPRampOsc::RunBlock(void* Self) {
  auto& e = *static_cast<TDSPRampOsc*>(static_cast<TDSPControl*>(Self));
  const int32_t n = e.Timing->BlockSize;
  for (int32_t i = 0; i < n; ++i) e.Step<R>(i);
}

template <TRampRun R>
void TDSPRampOsc::RunSample(void* Self) {
  static_cast<TDSPRampOsc*>(static_cast<TDSPControl*>(Self))->Step<R>(CurrentSampleIndex);
}

void TDSPRampOsc::SelectRun(TRampRun R) {
  Run = R;
  TDSPControl* self = this;
  switch (R) {
    case TRampRun::Direct:
      BindEntries({&RunBlock<TRampRun::Direct>, self}, {&RunSample<TRampRun::Direct>, self});
      break;
    case TRampRun::Table: BindEntries({&RunBlock<TRampRun::Table>, self}, {&RunSample<TRampRun::Table>, self}); break;
    case TRampRun::TablesCrossfade:
      BindEntries({&RunBlock<TRampRun::TablesCrossfade>, self}, {&RunSample<TRampRun::TablesCrossfade>, self});
      break;
  }
}

void TDSPRampOsc::ProcessBuffer() { BufferProc(); }
void TDSPRampOsc::ProcessSample() { SampleProc(); }

// ============================================================================
// Processor
// ============================================================================

namespace {

int32_t ValidSegmentCount(int32_t N) { return std::clamp(N, 1, TSPRampOsc::kMaxSegments); }

// The old property list's order differs from the data block's.
struct TOldRampProperties {
  int32_t SegmentCount;
  bool AntiAlias;
  int32_t TableSize;
  bool Crossfade;
  double RateFactor;
};

TStoredFields OldPropertyOrder(TOldRampProperties& P) {
  TStoredFields f;
  f.Add("SegmentCount", P.SegmentCount)
      .Add("AntiAlias", P.AntiAlias)
      .Add("TableSize", P.TableSize)
      .Add("Crossfade", P.Crossfade)
      .Add("RateFactor", P.RateFactor);
  return f;
}

}  // namespace

TSPRampOsc::TSPRampOsc() {
  Polyphonic = true;
  SetPortCounts(kFixedInputs, 1);
  SetPort(Input(0), "", "F", "Frequency (hz)", 0.001f, 8192, 0, 0.01f, kNumber);
  SetPort(Input(1), "", "FM", "Linear frequency modulation input signal", -12, 12, 0, 0.01f, kNumber);
  SetPort(Input(2), "", "Sync", "Sync signal", -10, 10, 0, 0.01f, kNumber);
  SetPort(Input(3), "", "SyncT", "Sync Threshold", -1, 1, 0, 0.01f, kNumber);
  SetPort(Input(4), "", "Phase",
          "Start phase of oscillator . Anything (only fraction is used) . Negative makes no difference", -1, 1, 0,
          0.01f, kNumber);
  SetOutputPort(Output(0), "", "O", "");
  BuildSegmentPorts();
  SetTexts(*this, "Ramp", "Ramp",
           "Multiple-ramp oscillator with fm and sync . If ramp section inputs are non-critical , then the oscillator "
           "can be set to make bandlimited waveforms .");
}

void TSPRampOsc::BuildSegmentPorts() {
  SegmentCount = ValidSegmentCount(SegmentCount);
  ResizeSectionInputs(*this, kFixedInputs, SegmentCount);
  LabelSectionInputs(*this, kFixedInputs, 0, SegmentCount, "");
}

TDSPRampOsc* TSPRampOsc::Ramp(int Voice) const { return static_cast<TDSPRampOsc*>(Element(Voice)); }

void TSPRampOsc::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  auto e = std::make_unique<TDSPRampOsc>();
  e->Master = Master;
  Elements[Voice] = std::move(e);
}

void TSPRampOsc::ElementsCreated() {
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPRampOsc* e = Ramp(v)) {
      e->SetSegmentCount(ValidSegmentCount(SegmentCount));
      e->SetTableSize(TableSize);
      e->SetRateFactor(RateFactor);
      e->ResetSegments();
    }
}

void TSPRampOsc::SetInputPointer(float* Buf, int Port, int Voice) {
  TDSPRampOsc* e = Ramp(Voice);
  if (!e || !Buf || Port < 0) return;
  if (Port < kFixedInputs) {
    e->InputPtr[Port] = Buf;
    return;
  }
  const auto k = static_cast<size_t>((Port - kFixedInputs) / 3);
  if (k >= e->Segments.size()) return;
  TRampSegment& s = e->Segments[k];
  const int c = (Port - kFixedInputs) % 3;
  (c == 0 ? s.A : c == 1 ? s.B : s.T) = Buf;
}

void TSPRampOsc::DesignLoaded() {
  TAudioHold hold(Master);
  TSPAlwaysCritical::DesignLoaded();
  if (!IsFftSize(TableSize) || TableSize > TDSPRampOsc::kMaxTableSize) TableSize = 2048;
  RateFactor = ClampFinite(RateFactor, 0.1f, 1000.0f);
  BuildSegmentPorts();
  if (Master) Master->CompileHeld();
}

void TSPRampOsc::AfterLink() {
  TSPAlwaysCritical::AfterLink();
  if (!Active || !AntiAlias) return;
  for (int k = kFixedInputs; k < InputCount; ++k) {
    const TSPIOPort* in = Input(k);
    if (in->Resolved && in->FedAtAudioRate) return;
  }
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPRampOsc* e = Ramp(v)) {
      e->SetTablesOn(true);
      e->SelectRun(Crossfade ? TRampRun::TablesCrossfade : TRampRun::Table);
    }
}

void TSPRampOsc::InputChanged(TSPChangeInfo& Info) {
  if (!Active || Info.Port < kFixedInputs) return;
  if (TDSPRampOsc* e = Ramp(Info.Voice))
    if (e->TablesOn) e->BuildTables();
}

void TSPRampOsc::DeclareStoredFields(TStoredFields& F) {
  F.Add("SegmentCount", SegmentCount, "1.63")
      .Add("AntiAlias", AntiAlias, "1.63")
      .Add("Crossfade", Crossfade, "1.63")
      .Add("TableSize", TableSize, "1.63")
      .Add("RateFactor", RateFactor, "1.63");
}

void TSPRampOsc::AssignOldProperties(const std::vector<TSPStoredProperty>& Props) {
  TOldRampProperties p{SegmentCount, AntiAlias != 0, TableSize, Crossfade != 0, RateFactor};
  AssignPropertiesToFields(Props, OldPropertyOrder(p));
  SegmentCount = p.SegmentCount;
  AntiAlias = p.AntiAlias ? 1 : 0;
  TableSize = p.TableSize;
  Crossfade = p.Crossfade ? 1 : 0;
  RateFactor = static_cast<float>(p.RateFactor);
}

void TSPRampOsc::MakeOldProperties(std::vector<TSPStoredProperty>& Props) {
  TOldRampProperties p{SegmentCount, AntiAlias != 0, TableSize, Crossfade != 0, RateFactor};
  FieldsToProperties(OldPropertyOrder(p), Props);
}

void RegisterRampOscillator(TProcessorFactory& Factory) { Factory.Register<TSPRampOsc>(174); }

}  // namespace kestrel
