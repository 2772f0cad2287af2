/*
 * Wraps one waveform element behind a fixed interface. SetWaveform rounds and clamps an index, and
 * SelectWaveform builds the matching element under the global engine lock. It then carries over
 * the old element's amplitude, pitch, rate divider, buffering and timing before swapping the new
 * one in. Rendering calls go straight to the held element while Ready is set, and produce silence
 * otherwise.
 */
#include "processors/oscillators/switchable.h"

#include <algorithm>
#include <mutex>

#include "platform/engine_lock.h"
#include "processors/oscillators/waveforms.h"

namespace kestrel {

TDSPOscillator::TDSPOscillator() {
  // A plain element stands in until the first selection hands its
  // amplitude and pitch on.
  Waveform = std::make_unique<TDSPBaseOscillator>();
  // WaveIndex starts at 0, so construction builds the index-0 element and carries over the base
  // element's amplitude and pitch.
  SelectWaveform();
}

TDSPOscillator::~TDSPOscillator() = default;

void TDSPOscillator::SetWaveform(float V) {
  WaveValue = V;
  int32_t index = RoundInt(V);
  // Indices 93 to 127 pass the clamp and get the sine from CreateWaveform; 200 clamps to 127, and
  // -3 clamps to 0.
  ClampInteger(index, 0, kMaxWaveIndex);
  WaveIndex = static_cast<int16_t>(index);
  SelectWaveform();
}

void TDSPOscillator::SelectWaveform() {
  std::lock_guard<TEngineLock> lock(GlobalEngineLock());
  Ready = false;
  std::unique_ptr<TDSPBaseOscillator> next = CreateWaveform(WaveIndex);
  next->RateDivider = RateDivider;
  next->SetBuffered(Buffered);
  next->SetTiming(Timing);
  if (Waveform) {
    next->SetAmplitude(Waveform->Amplitude / Waveform->AmplitudeScale());
    // The pitch last received, not the stored Pitch: that one includes the
    // old member's pitch offset, which would carry over into the new one.
    next->SetPitch(Waveform->PitchInput);
  }
  if (Buffered) {
    next->FillAmplitude(next->Amplitude / next->AmplitudeScale());
    next->FillPitch(next->PitchInput);
  }
  Waveform = std::move(next);
  Ready = true;
}

void TDSPOscillator::SetShape(float S) {
  if (S != ShapeValue) ShapeValue = S;
}

void TDSPOscillator::SetSync(float V) {
  if (V == SyncValue) return;
  SyncValue = V;
  SyncPositive = V > 0.0f;
  SyncNotPositive = !SyncPositive;
}

void TDSPOscillator::ProcessBuffer() {
  if (!Ready) {
    std::fill_n(OutBuffer, Timing->BlockSize, 0.0f);
    return;
  }
  Waveform->RenderScaled(OutBuffer, Timing->BlockSize);
}

void TDSPOscillator::ProcessSample() {
  Process();
  OutBuffer[CurrentSampleIndex] = Output;
}

void TDSPOscillator::ProcessInputBuffer() {
  if (!Ready || !OutBuffer) return;
  Waveform->ProcessInputBuffer();
  if (Waveform->OutBuffer) std::copy_n(Waveform->OutBuffer, Timing->BlockSize, OutBuffer);
}

void TDSPOscillator::SetTiming(TDSPTimingInfo* Info) {
  TDSPElement::SetTiming(Info);
  if (Waveform) Waveform->SetTiming(Timing);
  // Every timing change builds and swaps in a fresh element, so it allocates while holding the
  // engine lock.
  SelectWaveform();
}

void TDSPOscillator::SetBuffered(bool Value) {
  TDSPElement::SetBuffered(Value);
  if (Waveform) Waveform->SetBuffered(Value);
}

}  // namespace kestrel
