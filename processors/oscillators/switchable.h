#pragma once
// Switchable oscillator: holds one waveform element chosen by a waveform
// index (0..92, see waveforms.h) and runs it through Process and
// ScaleAndAdvance. Selecting a waveform builds a new element and swaps it in
// under the global engine lock, so a run on the audio thread never sees a
// half-replaced element.
#include <cstdint>
#include <memory>

#include "processors/oscillators/base_oscillator.h"

namespace kestrel {

class TDSPOscillator final : public TDSPElement<TDSPOscillator> {
 public:
  TDSPOscillator();
  ~TDSPOscillator() override;

  void SetWaveform(float V);
  void SelectWaveform();

  // Passed to the held element.
  void SetPitch(float P) { Waveform->SetPitch(P); }
  void SetAmplitude(float A) { Waveform->SetAmplitude(A); }
  void FillPitch(float P) { Waveform->FillPitch(P); }
  void FillAmplitude(float A) { Waveform->FillAmplitude(A); }
  // Stored only: the held element keeps its own shape and sync.
  void SetShape(float S);
  void SetSync(float V);

  void Process() {
    if (!Ready) {
      Output = 0.0f;
      return;
    }
    Waveform->ProcessScaled();
    Output = Waveform->Output;
  }
  // One call into the held element per block.
  void ProcessBuffer() override;
  void ProcessSample() override;
  void ProcessInputBuffer() override;
  void SetTiming(TDSPTimingInfo* Info) override;
  void SetBuffered(bool Value) override;

  std::unique_ptr<TDSPBaseOscillator> Waveform;
  float ShapeValue = 0.5f;
  float SyncValue = 0.0f;
  bool SyncPositive = false;
  bool SyncNotPositive = true;
  int16_t WaveIndex = 0;
  float WaveValue = 6.0f;
  bool Ready = false;
};

}  // namespace kestrel
