#pragma once
// Band-limited sawtooth: a band-limited impulse train (the closed-form sum
// of M damped harmonics, M = P/2 + 1 for a period of P samples) with its
// average removed, integrated by a leaky one-pole. The harmonic count and
// the damping powers are recomputed once per period.
#include <cstdint>

#include "processors/oscillators/base_oscillator.h"

namespace kestrel {

class TDSPBlitOscillator : public TDSPBaseOscillator {
 public:
  TDSPBlitOscillator();

  // The train's level is a third of the other waveforms': the stored
  // amplitude carries the factor 3.
  void SetAmplitude(float A) override { Amplitude = 3.0f * A; }
  float AmplitudeScale() const override { return 3.0f; }
  // Both clamp to [0.0001, 0.9999]; a change restarts the train.
  void SetDamping(float A);
  void SetLeakCutoff(float F);

  float Damping = 0.5f;
  float LeakCutoff = 0.0001f;

 protected:
  void RestartTrain();

  float CyclePos = 0.0f;      // t, position within the period
  float DampingInUse = 0.5f;  // a of the running period
  float PeriodStep = 0.0f;    // x, cycles per sample of the running period
  float Period = 0.0f;        // P in samples; 0 until the first period starts
  float PrevIn = 0.0f;
  float PrevOut = 0.0f;
  float Feedback = 0.0f;  // c
  float Gain = 0.5f;      // g
};

class TBlitSawOsc1 final : public TOscillatorElement<TBlitSawOsc1, TDSPBlitOscillator> {
 public:
  void Process();
  // Both routines apply the amplitude input and the factor 3.
  void ProcessBuffer() override;
  void ProcessSample() override;

  int32_t Harmonics = 1;  // M
  float Rho = 0.0f;       // per-harmonic damping
  float RhoM = 0.0f;      // Rho^M
};

}  // namespace kestrel
