#pragma once
// Pieces the engine benchmarks share: a gain stage that never fuses (so each
// stage is one run-list entry) with a plain block loop, as the maths
// elements have, and a factory with the test sources beside it.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "tests/support/test_processors.h"

namespace kestrel::bench {

class TBenchGainElement : public TDSPElement<TBenchGainElement> {
 public:
  static constexpr bool kStateless = true;
  void Process() { Output = Input * Gain; }
  void ProcessBuffer() override {
    const float* __restrict in = InputPtr[0];
    float* __restrict out = OutBuffer;
    const float g = Gain;
    for (int32_t i = 0; i < Timing->BlockSize; ++i) out[i] = in[i] * g;
  }
  float Gain = 0.999f;
};

class TBenchGain : public TSignalProcessor {
 public:
  TBenchGain() { SetPortCounts(1, 1); }
  void CreateVoiceElement(int V) override { Elements[V] = std::make_unique<TBenchGainElement>(); }
};

// Channel processors, the ramp source, the gain and the adder.
inline void RegisterBenchProcessors(TProcessorFactory& F) {
  RegisterChannelProcessors(F);
  F.Register<test::TTestRamp>(test::kRampId);
  F.Register<TBenchGain>(test::kGainId);
  F.Register<test::TTestAdd>(test::kAddId);
}

// Reports Samples per iteration as items, and the time of one sample
// ("per_sample", shown with its SI prefix, ns).
inline void NsPerSample(benchmark::State& State, int64_t Samples) {
  State.SetItemsProcessed(State.iterations() * Samples);
  State.counters["per_sample"] = benchmark::Counter(double(State.iterations() * Samples),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace kestrel::bench
