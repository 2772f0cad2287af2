/*
 * Implements the shared phase-accumulator oscillator and the wavetable base built on it. Allocate
 * and Deallocate own the per-sample buffers, with the optional ones chosen by BufferSet. The pitch
 * and frequency setters turn a control value into Increment, and the run routines add it to Phase
 * through Advance after each Process call. FillPitch and FillAmplitude copy the current Increment
 * and Amplitude into the buffers that ProcessInputBuffer reads. The table oscillator rescales
 * Increment to table entries, and SmoothTable blends a table around its ring.
 */
#include "processors/oscillators/base_oscillator.h"

#include <algorithm>

namespace kestrel {

// ---- TDSPBaseOscillator ----------------------------------------------------

TDSPBaseOscillator::TDSPBaseOscillator() {
  // Until the processor rebinds these slots, an unconnected pitch input reads the constant 48 and
  // an unconnected amplitude input reads the constant 1.
  InputPtr[0] = const_cast<float*>(ConstantBlock(TConstantBlock::FortyEight));
  InputPtr[1] = const_cast<float*>(ConstantBlock(TConstantBlock::One));
}

void TDSPBaseOscillator::Allocate() {
  TDSPControl::Allocate();
  // BufferSet is read only here, so the bits that InstallRunRoutines sets must already be in place
  // when Allocate runs; an unbuffered element owns no memory.
  if (!Buffered) return;
  const int32_t bytes = Timing->PaddedBlockBytes;
  auto own = [bytes](TAlignedBlock& Mem, float*& Ptr) {
    Mem.Allocate(bytes);
    Ptr = Mem.Data();
  };
  own(AmplitudeMem, AmplitudeBuffer);
  own(IncrementMem, IncrementBuffer);
  if (BufferSet & obSync) own(SyncMem, SyncBuffer);
  if (BufferSet & obMod) own(ModMem, ModBuffer);
  if (BufferSet & obSyncPhase) own(SyncPhaseMem, SyncPhaseBuffer);
  if (BufferSet & obShape) own(ShapeMem, ShapeBuffer);
}

void TDSPBaseOscillator::Deallocate() {
  TDSPControl::Deallocate();
  for (TAlignedBlock* m : {&AmplitudeMem, &IncrementMem, &SyncMem, &ModMem, &SyncPhaseMem, &ShapeMem}) m->Free();
  ClearBufferPointers();
}

void TDSPBaseOscillator::ClearBufferPointers() {
  TDSPControl::ClearBufferPointers();
  ModBuffer = IncrementBuffer = AmplitudeBuffer = SyncPhaseBuffer = SyncBuffer = ShapeBuffer = nullptr;
}

void TDSPBaseOscillator::ProcessInputBuffer() {
  if (!AmplitudeBuffer || !IncrementBuffer || !OutBuffer) return;
  for (int32_t i = 0; i < Timing->BlockSize; ++i) {
    Process();
    OutBuffer[i] = Output * AmplitudeBuffer[i];
    Advance(IncrementBuffer[i]);
  }
}

void TDSPBaseOscillator::SetFrequency(float F) {
  if (F == Frequency) return;
  Frequency = ClampFinite(F, 1e-9f, kMaxFrequency);
  // One whole phase unit is one cycle, so 441 Hz at 44100 Hz gives an Increment of 0.01 per
  // sample, which is 100 samples per cycle.
  Increment = Frequency / static_cast<float>(Timing->SampleRate);
  Pitch = FrequencyToPitch(Frequency);
}

void TDSPBaseOscillator::SetPitch(float P) {
  PitchInput = P;
  Pitch = ClampFinite(P + PitchOffset, kMinPitch, kMaxPitch);
  // The top pitches lie above the frequency limit; an increment beyond the
  // phase range would outrun the one-step wrap.
  Frequency = ClampFinite(PitchToFrequency(Pitch), 1e-9f, kMaxFrequency);
  Increment = Frequency / static_cast<float>(Timing->SampleRate);
}

void TDSPBaseOscillator::RunShape() {
  CheckPitch(InputPtr[0][0]);
  for (int32_t i = 0; i < Timing->BlockSize; ++i) {
    Shape = InputPtr[2][i];
    Process();
    OutBuffer[i] = Output * InputPtr[1][i];
    Advance(Increment);
  }
}

void TDSPBaseOscillator::RunShapeSample() {
  const int32_t i = CurrentSampleIndex;
  CheckPitch(InputPtr[0][i]);
  Shape = InputPtr[2][i];
  Process();
  OutBuffer[i] = Output * InputPtr[1][i];
  Advance(Increment);
}

void TDSPBaseOscillator::InstallRunRoutines(TOscRun) {}

void TDSPBaseOscillator::RenderScaled(float* Out, int32_t N) {
  for (int32_t i = 0; i < N; ++i) {
    Process();
    ScaleAndAdvance();
    Out[i] = Output;
  }
}

void TDSPBaseOscillator::ProcessScaled() {
  Process();
  ScaleAndAdvance();
}

void TDSPBaseOscillator::SetSync(float V) {
  SyncValue = V;
  // The phase resets only on a rising edge. For the values 0, 1, 1, 0, 1 it restarts on the second
  // and fifth calls, because a positive value disarms the sync until a non-positive value re-arms
  // it.
  if (SyncArmed && V > 0.0f) Phase = StartPhase;
  SyncArmed = !(V > 0.0f);
}

void TDSPBaseOscillator::FillAmplitude(float A) {
  SetAmplitude(A);
  // Amplitude is read after the virtual SetAmplitude, so a member's own scaling ends up in the
  // buffer. The whole padded block is filled, not just BlockSize samples.
  if (AmplitudeBuffer) std::fill_n(AmplitudeBuffer, Timing->PaddedBlock, Amplitude);
}

void TDSPBaseOscillator::FillPitch(float P) {
  SetPitch(P);
  if (IncrementBuffer) std::fill_n(IncrementBuffer, Timing->PaddedBlock, Increment);
}

// ---- TDSPTableOscillator ---------------------------------------------------

namespace {
// Until a member points Table at its own, it reads silence.
const float* SilentTable() {
  static const float zeros[522] = {};
  return zeros;
}
}  // namespace

TDSPTableOscillator::TDSPTableOscillator() {
  PitchOffset = 0.03f;
  SetupTable(256);
}

void TDSPTableOscillator::SetupTable(int16_t Size) {
  TableSize = Size;
  PhaseMax = PhaseRange = static_cast<float>(Size);
  Table = SilentTable();
  // Increment is counted in table entries: 441 Hz at 44100 Hz with 256 entries gives 2.56 per
  // sample. Because PhaseMax and PhaseRange both equal the size, the wrap keeps the phase below
  // 256.
  IncrementScale = static_cast<float>(TableSize) / static_cast<float>(Timing->SampleRate);
}

void TDSPTableOscillator::SetTableSize(int16_t) {
  SetupTable(256);
  BuildTable();
}

void TDSPTableOscillator::SetFrequency(float F) {
  if (F == Frequency) return;
  Frequency = ClampFinite(F, 1e-7f, kMaxFrequency);
  Increment = Frequency * IncrementScale;
  Pitch = FrequencyToPitch(Frequency);
}

void TDSPTableOscillator::SetPitch(float P) {
  PitchInput = P;
  Pitch = P;
  const float f = PitchToFrequency(ClampFinite(P + PitchOffset, kMinPitch, kMaxPitch));
  Frequency = ClampFinite(f, 1e-7f, kMaxFrequency);
  Increment = Frequency * IncrementScale;
}

void TDSPTableOscillator::SetTiming(TDSPTimingInfo* Info) {
  TDSPBaseOscillator::SetTiming(Info);
  IncrementScale = static_cast<float>(TableSize) / static_cast<float>(Timing->SampleRate);
}

// ---- smoothing -------------------------------------------------------------

void SmoothTable(float* Table, int32_t Size, int32_t Passes) {
  if (!Table || Size < 2) return;
  for (int32_t pass = 0; pass < Passes; ++pass)
    for (int32_t j = 0; j < Size; ++j) {
      // Pairs run (0,1), (1,2) and so on, ending with (Size-1, 0). Each pair is rewritten in
      // place, so the next pair sees the new value. Each blend keeps the pair's sum: 1 and 0
      // become 0.9 and 0.1.
      const int32_t k = j + 1 == Size ? 0 : j + 1;
      const float a = Table[j], b = Table[k];
      Table[j] = 0.9f * a + 0.1f * b;
      Table[k] = 0.1f * a + 0.9f * b;
    }
}

}  // namespace kestrel
