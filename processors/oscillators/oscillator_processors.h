#pragma once
// Design-level oscillators. Each is always evaluated at audio rate, creates
// one oscillator element per voice, installs that element's run routines as
// its block and sample entries, and forwards control-rate input changes to
// the element of the voice concerned.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/signal_processor.h"
#include "processors/oscillators/base_oscillator.h"

namespace kestrel {

class TProcessorFactory;
class TDSPOscillator;
class TNoiseOscillator;

class TSPOscillator : public TSPAlwaysCritical {
 public:
  TSPOscillator();
  void CreateVoiceElement(int Voice) override;

  float DefaultWaveform = 6.0f;  // "Sine"

 protected:
  virtual std::unique_ptr<TDSPControl> NewElement() const = 0;
  // Run routines and default input blocks, before timing and buffers.
  virtual void PrepareElement(TDSPControl&) {}
};

// Fixed-waveform oscillators: pitch and amplitude.
class TSPXOscillator : public TSPOscillator {
 public:
  TSPXOscillator();
  void VoiceElementCreated(int Voice) override;
  void InputChanged(TSPChangeInfo& Info) override;

  TDSPBaseOscillator* FirstElement = nullptr;

 protected:
  TDSPBaseOscillator* Osc(int Voice) const;
};

class TSPSineOscillator final : public TSPXOscillator {
 public:
  TSPSineOscillator();
 protected:
  std::unique_ptr<TDSPControl> NewElement() const override;
};

class TSPSawOscillator final : public TSPXOscillator {
 public:
  TSPSawOscillator();
 protected:
  std::unique_ptr<TDSPControl> NewElement() const override;
};

class TSPTriangleOscillator final : public TSPXOscillator {
 public:
  TSPTriangleOscillator();
 protected:
  std::unique_ptr<TDSPControl> NewElement() const override;
};

class TSPParabolaOscillator final : public TSPXOscillator {
 public:
  TSPParabolaOscillator();
 protected:
  std::unique_ptr<TDSPControl> NewElement() const override;
};

class TSPNoise2Oscillator final : public TSPXOscillator {
 public:
  TSPNoise2Oscillator();
 protected:
  std::unique_ptr<TDSPControl> NewElement() const override;
};

// Band-limited oscillators with stored damping and leak cutoff.
class TSPAAOscillator : public TSPXOscillator {
 public:
  TSPAAOscillator();
  void DeclareStoredFields(TStoredFields& F) override;
  void AssignOldProperties(const std::vector<TSPStoredProperty>& Props) override;
  void DesignLoaded() override;
  void ElementsCreated() override;

  float LeakCutoff = 0.0001f;
  float Damping = 0.5f;
};

class TSPSawAAOscillator final : public TSPAAOscillator {
 public:
  TSPSawAAOscillator();
 protected:
  std::unique_ptr<TDSPControl> NewElement() const override;
};

// Phase-modulation oscillators: modulation, sync and start-phase inputs.
class TCustomSPFMoscillator : public TSPXOscillator {
 public:
  TCustomSPFMoscillator();
  void InputChanged(TSPChangeInfo& Info) override;

 protected:
  void PrepareElement(TDSPControl& E) override;
};

class TSPFMPWOscillator1 : public TCustomSPFMoscillator {
 public:
  TSPFMPWOscillator1();

 protected:
  void PrepareElement(TDSPControl& E) override;
};

class TSPSineFMOscillator1 final : public TCustomSPFMoscillator {
 public:
  TSPSineFMOscillator1();
 protected:
  std::unique_ptr<TDSPControl> NewElement() const override;
};

class TSPTriangleFMOscillator1 final : public TCustomSPFMoscillator {
 public:
  TSPTriangleFMOscillator1();
 protected:
  std::unique_ptr<TDSPControl> NewElement() const override;
};

class TSPSawFMOscillator1 final : public TCustomSPFMoscillator {
 public:
  TSPSawFMOscillator1();
 protected:
  std::unique_ptr<TDSPControl> NewElement() const override;
};

class TSPPulseFMOscillator1 final : public TSPFMPWOscillator1 {
 public:
  TSPPulseFMOscillator1();
 protected:
  std::unique_ptr<TDSPControl> NewElement() const override;
};

// Pulse oscillators: pitch, amplitude and a per-sample pulse width.
class TSPPulseOscillator : public TSPOscillator {
 public:
  TSPPulseOscillator();
  void InputChanged(TSPChangeInfo& Info) override;

 protected:
  void PrepareElement(TDSPControl& E) override;
};

class TSPSquarePulseOsc1 final : public TSPPulseOscillator {
 public:
  TSPSquarePulseOsc1();
 protected:
  std::unique_ptr<TDSPControl> NewElement() const override;
};

class TSPTrianglePulseOsc1 final : public TSPPulseOscillator {
 public:
  TSPTrianglePulseOsc1();
 protected:
  std::unique_ptr<TDSPControl> NewElement() const override;
};

// Switchable multi-waveform oscillators; the waveform is an input. Their
// pitch and amplitude change only at control rate.
class TSPMultiOscillatorBase : public TSPOscillator {
 public:
  void InputReleased(int Index) override;
  // Unconnected pitch and amplitude inputs start at their defaults (48, 1).
  void ElementsCreated() override;

 protected:
  std::unique_ptr<TDSPControl> NewElement() const override;
  TDSPOscillator* Multi(int Voice) const;
};

class TSPMultiOscillator final : public TSPMultiOscillatorBase {
 public:
  TSPMultiOscillator();
  void InputChanged(TSPChangeInfo& Info) override;
  void InputReleased(int Index) override;
};

class TSPMultiOscillator2 final : public TSPMultiOscillatorBase {
 public:
  TSPMultiOscillator2();
  void InputChanged(TSPChangeInfo& Info) override;
};

// Table noise with a reset ("Sync") input.
class TSPNoiseOscillator : public TSPOscillator {
 public:
  TSPNoiseOscillator();
  void AfterLink() override;
  void InputChanged(TSPChangeInfo& Info) override;

 protected:
  std::unique_ptr<TDSPControl> NewElement() const override;
  TNoiseOscillator* Noise(int Voice) const;
};

class TSPWhiteNoiseOscillator final : public TSPNoiseOscillator {
 public:
  TSPWhiteNoiseOscillator();
  void DeclareStoredFields(TStoredFields& F) override;
  void AssignOldProperties(const std::vector<TSPStoredProperty>& Props) override;
  void ElementsCreated() override;

  int32_t SumCount = 1;
  int32_t Seed = 1;  // the built-in generator's 32-bit start state
  uint8_t UseRuntimeRandom = 1;
};

void RegisterOscillatorProcessors(TProcessorFactory& Factory);

}  // namespace kestrel
