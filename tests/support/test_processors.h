#pragma once
// Small processors for engine tests, registered in a private factory under
// ids of the type table (the real families register their own classes in
// the global factory; these stand in for them here).
#include <vector>

#include "engine/factory.h"
#include "engine/signal_processor.h"
#include "processors/channels/channel_processors.h"

namespace kestrel::test {

inline constexpr int kConstantId = 28;  // control-rate value
inline constexpr int kGainId = 27;      // Out = In x Gain, fusable
inline constexpr int kAddId = 127;      // Out = In0 + In1
inline constexpr int kRampId = 92;      // audio-rate source: 1, 2, 3, ... per sample

// ---- constant: a value pushed through the non-critical path
class TTestConstantElement : public TDSPElement<TTestConstantElement> {
 public:
  void Process() { Output = Value; }
  float Value = 0.0f;
};

class TTestConstant : public TSignalProcessor {
 public:
  TTestConstant() { SetPortCounts(0, 1); }
  void CreateVoiceElement(int V) override { Elements[V] = std::make_unique<TTestConstantElement>(); }
  void NonCriticalUpdate() override {
    for (auto& e : Elements)
      if (e) static_cast<TTestConstantElement*>(e.get())->Value = Value;
    TSignalProcessor::NonCriticalUpdate();
  }
  // A new value travels to the consumers like a moved fader's.
  void SetValue(float V) {
    Value = V;
    NonCriticalUpdate();
  }
  float Value = 0.0f;
};

// ---- gain: consecutive gains fuse into one call
class TTestGainElement : public TDSPElement<TTestGainElement> {
 public:
  void Process() { Output = Input * Gain; }
  void ProcessBuffer() override {
    const float* in = InputPtr[0];
    float* out = OutBuffer;
    for (int32_t i = 0; i < Timing->BlockSize; ++i) out[i] = in[i] * Gain;
  }
  void FuseChain(TRunEntry* Chain, int& Count, bool Probe, int Voice, TProcEntry& Proc) override;
  static void RunFused(void* Self) {
    for (TTestGainElement* e : static_cast<TTestGainElement*>(static_cast<TDSPControl*>(Self))->Fused) e->ProcessBuffer();
  }
  float Gain = 2.0f;
  std::vector<TTestGainElement*> Fused;
};

class TTestGain : public TSignalProcessor {
 public:
  TTestGain() { SetPortCounts(1, 1); }
  void CreateVoiceElement(int V) override {
    auto e = std::make_unique<TTestGainElement>();
    e->Gain = Gain;
    Elements[V] = std::move(e);
  }
  float Gain = 2.0f;
};

inline void TTestGainElement::FuseChain(TRunEntry* Chain, int& Count, bool Probe, int Voice, TProcEntry& Proc) {
  // Claim the following entries while they are gains too.
  int n = 1;
  while (n < Count && dynamic_cast<TTestGain*>(Chain[n].Processor)) ++n;
  Count = n - 1;
  if (Probe || Count < 1) return;
  Fused.clear();
  for (int i = 0; i < n; ++i)
    Fused.push_back(static_cast<TTestGainElement*>(static_cast<TTestGain*>(Chain[i].Processor)->Element(Voice)));
  Proc = {&RunFused, static_cast<TDSPControl*>(this)};
}

// ---- add: two inputs read as blocks
class TTestAddElement : public TDSPElement<TTestAddElement> {
 public:
  void Process() { Output = Input + InputPtr[1][CurrentSampleIndex]; }
  void ProcessBuffer() override {
    for (int32_t i = 0; i < Timing->BlockSize; ++i) OutBuffer[i] = InputPtr[0][i] + InputPtr[1][i];
  }
};

class TTestAdd : public TSignalProcessor {
 public:
  TTestAdd() { SetPortCounts(2, 1); }
  void CreateVoiceElement(int V) override { Elements[V] = std::make_unique<TTestAddElement>(); }
};

// ---- ramp: always at audio rate, counts samples from 1
class TTestRampElement : public TDSPElement<TTestRampElement> {
 public:
  void Process() { Output = ++Count; }
  float Count = 0.0f;
};

class TTestRamp : public TSPAlwaysCritical {
 public:
  TTestRamp() { SetPortCounts(1, 1); }
  void CreateVoiceElement(int V) override { Elements[V] = std::make_unique<TTestRampElement>(); }
};

// The channel processors, the constant and the ramp beside one processor
// family, for that family's tests.
inline TProcessorFactory FamilyFactory(void (*RegisterFamily)(TProcessorFactory&)) {
  TProcessorFactory t;
  RegisterChannelProcessors(t);
  RegisterFamily(t);
  t.Register<TTestConstant>(kConstantId);
  t.Register<TTestRamp>(kRampId);
  return t;
}

inline TProcessorFactory& TestFactory() {
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    RegisterChannelProcessors(t);
    t.Register<TTestConstant>(kConstantId);
    t.Register<TTestGain>(kGainId);
    t.Register<TTestAdd>(kAddId);
    t.Register<TTestRamp>(kRampId);
    return t;
  }();
  return f;
}

}  // namespace kestrel::test
