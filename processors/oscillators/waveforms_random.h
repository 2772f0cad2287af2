#pragma once
// Random sources drawing from the process-wide generator, and the two
// recursive sine generators that rotate a state pair instead of reading the
// phase.
#include <cmath>
#include <cstdint>

#include "processors/oscillators/random.h"
#include "processors/oscillators/waveforms_computed.h"

namespace kestrel {

// "Noise": a new uniform value every sample.
class TNoiseOsc1 final : public TOscillatorElement<TNoiseOsc1> {
 public:
  void Process() { Output = 2.0f * RandomUniform() - 1.0f; }
};

// "Gaussian": the mean of eight uniform values, nearly normal.
class TGaussianNoiseOsc1 final : public TOscillatorElement<TGaussianNoiseOsc1> {
 public:
  void Process() {
    float sum = 0.0f;
    for (int k = 0; k < 8; ++k) sum += RandomUniform();
    Output = sum / 8.0f * 2.0f - 1.0f;
  }
};

// "PNoise1": pitched sample-and-hold, a new value each time the phase
// crosses the shape point or the cycle start (twice per cycle).
class TNoiseOsc2 final : public TOscillatorElement<TNoiseOsc2> {
 public:
  void Process() {
    const int8_t side = FracSigned(Phase) > Shape ? 1 : -1;
    if (side != Side) {
      Held = 2.0f * RandomUniform() - 1.0f;
      Side = side;
    }
    Output = Held;
  }
  int8_t Side = 1;
  float Held = 0.0f;
};

// "Noise4": the phase itself takes a small random step (no wrap).
class TNoiseOsc4 final : public TOscillatorElement<TNoiseOsc4> {
 public:
  void Process() {
    const float r1 = RandomUniform(), r2 = RandomUniform();
    Phase += (2.0f * r1 - 1.0f) * (r2 - 0.5f) * 0.2f;
    Output = std::sin(kTwoPi * Phase);
  }
};

// "Noise5": a one-sided folded uniform value.
class TNoiseOsc5 final : public TOscillatorElement<TNoiseOsc5> {
 public:
  void Process() {
    const float g = RandomUniform();
    Output = g * (1.0f + (1.0f - std::fabs(g)));
  }
  void SetPitch(float P) override {
    TDSPBaseOscillator::SetPitch(P);
    PitchTenths = RoundInt(Pitch * 10.0f);  // kept for stored state; unused
  }
  int32_t PitchTenths = 0;
};

// Recursive sine: x -= k*y; y += k*x rotates the pair once per cycle when
// k = 2 sin(pi * Increment). The amplitude is applied inside Process.
template <class Derived>
class TSineCososc1 : public TOscillatorElement<Derived> {
 public:
  void SetPitch(float P) override {
    this->TDSPBaseOscillator::SetPitch(P);
    UpdateRotation();
  }
  void SetFrequency(float F) override {
    this->TDSPBaseOscillator::SetFrequency(F);
    UpdateRotation();
  }
  void ResetPhase() override {
    this->TDSPBaseOscillator::ResetPhase();
    X = 0.5f;
    Y = 0.0f;
  }
  float K = 0.0f;
  float X = 0.5f;
  float Y = 0.0f;

 protected:
  void Rotate() {
    X -= K * Y;
    Y += K * X;
  }

 private:
  void UpdateRotation() { K = 2.0f * std::sin(kPi * this->Increment); }
};

class TSineOsc3 final : public TSineCososc1<TSineOsc3> {
 public:
  void Process() {
    Rotate();
    Output = X * Amplitude;
  }
};

class TCosineOsc2 final : public TSineCososc1<TCosineOsc2> {
 public:
  void Process() {
    Rotate();
    Output = Y * Amplitude;
  }
};

}  // namespace kestrel
