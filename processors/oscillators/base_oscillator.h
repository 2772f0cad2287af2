#pragma once
// Oscillator elements: the phase accumulator shared by every waveform.
//
// Phase. A computed waveform reads Phase and sets Output; it never moves the
// phase itself. The run routines advance it by Increment and wrap it: with
// the base values PhaseMax 96 and PhaseRange 48 the phase climbs from 0.001
// to 96 and then stays in [48, 96), and waveforms use its fractional part,
// so every whole number is one cycle. Members with another phase unit set
// PhaseMax, PhaseRange and PitchOffset in their constructor.
//
// Run routines. An oscillator processor installs one set (TOscRun) as the
// element's block and sample entries. Each routine checks the pitch input
// once per call (first sample of the block) and converts pitch to increment
// only when it changed. TOscillatorElement<Derived> generates the routines
// around Derived::Process so the waveform inlines into the loops.
#include <cmath>
#include <cstdint>

#include "engine/dsp_control.h"
#include "engine/numeric.h"

namespace kestrel {

// Optional per-sample buffers Allocate creates (BufferSet bits).
enum TOscBuffer : uint32_t { obSync = 1, obMod = 2, obSyncPhase = 4, obShape = 8 };

// The routine sets an oscillator processor can install.
enum class TOscRun : uint8_t {
  Plain,         // 0: pitch, 1: amplitude
  Shape,         // + 2: shape
  ModSync,       // + 2: phase modulation, 3: sync, 4: start phase
  ModSyncShape,  // + 5: shape
  Reset,         // noise: 0: reset
};

inline constexpr float kMinPitch = -128.0f;
inline constexpr float kMaxPitch = 256.0f;
inline constexpr float kMaxFrequency = 600000.0f;

// NaN-safe clamp: a NaN becomes Lo, so bad input never poisons the phase.
inline float ClampFinite(float V, float Lo, float Hi) {
  if (!(V >= Lo)) return Lo;
  return V > Hi ? Hi : V;
}

// Cycle position p - floor(p) in [0, 1); 0 for values beyond 2^23, where a
// float has no fraction left (and the integer conversion would overflow).
inline float CyclePosition(float P) {
  if (!(std::fabs(P) < 8388608.0f)) return 0.0f;
  float t = static_cast<float>(static_cast<int32_t>(P));
  if (t > P) t -= 1.0f;
  return P - t;
}

class TDSPBaseOscillator : public TDSPControl {
 public:
  TDSPBaseOscillator();

  void Allocate() override;
  void Deallocate() override;
  void ClearBufferPointers() override;
  void ProcessInputBuffer() override;

  virtual void SetTableSize(int16_t N) { TableSize = N; }
  virtual void SetFrequency(float F);
  virtual void SetPitch(float P);
  virtual void SetAmplitude(float A) { Amplitude = A; }
  virtual void ResetPhase() { Phase = 0.001f; }
  // Block and sample routines with a per-sample shape input (2).
  virtual void RunShape();
  virtual void RunShapeSample();

  // Binds the element's block and sample entries to a routine set.
  virtual void InstallRunRoutines(TOscRun Run);
  // Process, ScaleAndAdvance, for N samples into Out (and for one sample):
  // the switchable oscillator runs its held element through these.
  virtual void RenderScaled(float* Out, int32_t N);
  virtual void ProcessScaled();
  // Compensation for members whose SetAmplitude scales (the blit: 3).
  virtual float AmplitudeScale() const { return 1.0f; }

  void SetStartPhase(float X) { StartPhase = X + 48.0f; }
  void SetSync(float V);
  void SetShape(float S) { Shape = S; }
  void FillAmplitude(float A);
  void FillPitch(float P);
  void ScaleAndAdvance() {
    Output *= Amplitude;
    Phase += Increment;
    if (Phase > PhaseMax) Phase -= PhaseRange;
  }
  // The run routines' rule: wrap once when the phase reaches PhaseMax.
  void Advance(float Step) {
    Phase += Step;
    if (Phase >= PhaseMax) Phase -= PhaseRange;
  }
  void CheckPitch(float P) {
    if (P != PitchInput) SetPitch(P);
  }
  // A sync that starts the phase from a per-sample value; non-finite values
  // start it from 0.
  void SyncTo(float V) { Phase = std::isfinite(V) ? V : 0.0f; }

  uint32_t BufferSet = 0;
  int16_t TableSize = 0;
  bool SyncArmed = true;
  float* ModBuffer = nullptr;
  float PhaseMax = 96.0f;
  float PhaseRange = 48.0f;
  float Phase = 0.001f;
  float Frequency = 1.0f;
  float Increment = 0.02f;
  float* IncrementBuffer = nullptr;
  float PitchOffset = 0.0f;
  float Pitch = 0.05f;
  float PitchInput = 1.0f;
  float Amplitude = 1.0f;
  float* AmplitudeBuffer = nullptr;
  float StartPhase = 0.0f;
  float* SyncPhaseBuffer = nullptr;
  float SyncValue = 0.0f;
  float* SyncBuffer = nullptr;
  float Shape = 0.5f;
  float* ShapeBuffer = nullptr;

 protected:
  TAlignedBlock AmplitudeMem, IncrementMem, SyncMem, ModMem, SyncPhaseMem, ShapeMem;
};

// Generates the run routines around Derived::Process (called qualified, so
// it inlines). Derived may override any routine; the entries call the
// most-derived one.
template <class Derived, class Base = TDSPBaseOscillator>
class TOscillatorElement : public TDSPElement<Derived, Base> {
 public:
  using TDSPElement<Derived, Base>::TDSPElement;

  void ProcessBuffer() override {
    Derived& d = Self();
    d.CheckPitch(d.InputPtr[0][0]);
    RunBlockLoop(&d, d.InputPtr[1], d.OutBuffer, d.Timing->BlockSize, [](Derived& D, float Amp, float& Y) {
      D.Derived::Process();
      Y = D.Output * Amp;
      D.Advance(D.Increment);
    });
  }
  void ProcessSample() override {
    Derived& d = Self();
    const int32_t i = CurrentSampleIndex;
    d.CheckPitch(d.InputPtr[0][i]);
    d.Derived::Process();
    d.OutBuffer[i] = d.Output * d.InputPtr[1][i];
    d.Advance(d.Increment);
  }
  void ProcessInputBuffer() override {
    Derived& d = Self();
    if (!d.AmplitudeBuffer || !d.IncrementBuffer || !d.OutBuffer) return;
    const int32_t n = d.Timing->BlockSize;
    for (int32_t i = 0; i < n; ++i) {
      d.Derived::Process();
      d.OutBuffer[i] = d.Output * d.AmplitudeBuffer[i];
      d.Advance(d.IncrementBuffer[i]);
    }
  }
  void RunShape() override {
    Derived& d = Self();
    d.CheckPitch(d.InputPtr[0][0]);
    const float* amp = d.InputPtr[1];
    const float* shape = d.InputPtr[2];
    float* out = d.OutBuffer;
    const int32_t n = d.Timing->BlockSize;
    for (int32_t i = 0; i < n; ++i) {
      d.Shape = shape[i];
      d.Derived::Process();
      out[i] = d.Output * amp[i];
      d.Advance(d.Increment);
    }
  }
  void RunShapeSample() override {
    Derived& d = Self();
    const int32_t i = CurrentSampleIndex;
    d.CheckPitch(d.InputPtr[0][i]);
    d.Shape = d.InputPtr[2][i];
    d.Derived::Process();
    d.OutBuffer[i] = d.Output * d.InputPtr[1][i];
    d.Advance(d.Increment);
  }
  void RunModSync() {
    Derived& d = Self();
    d.CheckPitch(d.InputPtr[0][0]);
    const int32_t n = d.Timing->BlockSize;
    for (int32_t i = 0; i < n; ++i) ModSyncStep(i);
  }
  void RunModSyncSample() {
    Derived& d = Self();
    const int32_t i = CurrentSampleIndex;
    d.CheckPitch(d.InputPtr[0][i]);
    ModSyncStep(i);
  }
  void RunModSyncShape() {
    Derived& d = Self();
    d.CheckPitch(d.InputPtr[0][0]);
    const float* shape = d.InputPtr[5];
    const int32_t n = d.Timing->BlockSize;
    for (int32_t i = 0; i < n; ++i) {
      d.Shape = shape[i];
      ModSyncStep(i);
    }
  }
  void RunModSyncShapeSample() {
    Derived& d = Self();
    const int32_t i = CurrentSampleIndex;
    d.CheckPitch(d.InputPtr[0][i]);
    d.Shape = d.InputPtr[5][i];
    ModSyncStep(i);
  }
  void RenderScaled(float* Out, int32_t N) override {
    Derived& d = Self();
    for (int32_t i = 0; i < N; ++i) {
      d.Derived::Process();
      d.ScaleAndAdvance();
      Out[i] = d.Output;
    }
  }
  void ProcessScaled() override {
    Derived& d = Self();
    d.Derived::Process();
    d.ScaleAndAdvance();
  }

  void InstallRunRoutines(TOscRun Run) override {
    // The own-buffer set follows the inputs the routines read.
    static constexpr uint32_t kSets[] = {0, obShape, obSync | obMod | obSyncPhase, obSync | obMod | obSyncPhase | obShape, 0};
    this->BufferSet = kSets[static_cast<int>(Run)];
    switch (Run) {
      case TOscRun::Plain:
        this->BindEntries({[](void* o) { Cast(o)->Derived::ProcessBuffer(); }, AsControl()},
                          {[](void* o) { Cast(o)->Derived::ProcessSample(); }, AsControl()});
        break;
      case TOscRun::Shape:
        this->BindEntries({[](void* o) { Cast(o)->Derived::RunShape(); }, AsControl()},
                          {[](void* o) { Cast(o)->Derived::RunShapeSample(); }, AsControl()});
        break;
      case TOscRun::ModSync:
        this->BindEntries({[](void* o) { Cast(o)->Derived::RunModSync(); }, AsControl()},
                          {[](void* o) { Cast(o)->Derived::RunModSyncSample(); }, AsControl()});
        break;
      case TOscRun::ModSyncShape:
        this->BindEntries({[](void* o) { Cast(o)->Derived::RunModSyncShape(); }, AsControl()},
                          {[](void* o) { Cast(o)->Derived::RunModSyncShapeSample(); }, AsControl()});
        break;
      case TOscRun::Reset: break;  // only the noise source has a reset
    }
  }

 private:
  Derived& Self() { return *static_cast<Derived*>(this); }
  TDSPControl* AsControl() { return static_cast<TDSPControl*>(this); }
  static Derived* Cast(void* O) { return static_cast<Derived*>(static_cast<TDSPControl*>(O)); }

  // The modulation shifts only the evaluation: the running phase is kept.
  void ModSyncStep(int32_t i) {
    Derived& d = Self();
    const float keep = d.Phase;
    d.Advance(d.InputPtr[2][i]);
    d.Derived::Process();
    d.Phase = keep;
    d.OutBuffer[i] = d.Output * d.InputPtr[1][i];
    d.Advance(d.Increment);
    const float sync = d.InputPtr[3][i];
    if (!(sync > 0.0f)) {
      d.SyncArmed = true;
    } else if (d.SyncArmed) {
      d.SyncTo(d.InputPtr[4][i]);
      d.SyncArmed = false;
    }
  }
};

// Wavetable oscillator: a table of TableSize entries (256, one member 512)
// read with linear interpolation. Its Process advances the phase itself,
// and the run routines advance it again, so a table member moves by twice
// Increment per sample and sounds an octave above its pitch.
class TDSPTableOscillator : public TDSPBaseOscillator {
 public:
  TDSPTableOscillator();

  void SetTableSize(int16_t N) override;
  void SetFrequency(float F) override;
  void SetPitch(float P) override;
  void SetTiming(TDSPTimingInfo* Info) override;
  // Points Table at the member's table (built once per class and shared:
  // the recipes are fixed, and a waveform switch then costs no smoothing).
  virtual void BuildTable() {}

  float IncrementScale = 0.0f;
  const float* Table = nullptr;

 protected:
  void SetupTable(int16_t Size);
  void TableProcess() {
    const float size = static_cast<float>(TableSize);
    float p = Phase;
    if (!(p >= 0.0f && p < size)) {
      p = std::fmod(p, size);
      if (p < 0.0f) p += size;
      if (!(p >= 0.0f && p < size)) p = 0.0f;  // NaN, or fmod rounding up to size
    }
    int32_t i = static_cast<int32_t>(p);
    if (i >= TableSize) i = TableSize - 1;
    const float u = p - static_cast<float>(i);
    // Entry TableSize repeats entry 0, so i + 1 needs no wrap.
    Output = (1.0f - u) * Table[i] + u * Table[i + 1];
    Phase = p + Increment;
  }
};

// Table smoothing: each pass blends every neighbour pair 0.9/0.1 around the
// ring (the last entry with the first).
void SmoothTable(float* Table, int32_t Size, int32_t Passes);

}  // namespace kestrel
