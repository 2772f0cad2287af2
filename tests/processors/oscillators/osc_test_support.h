#pragma once
// Shared pieces of the oscillator tests: a private factory with the
// oscillators, the channel processors and a control-rate constant; element
// fixtures outside any design; and measures of rendered signals.
#include <cmath>
#include <memory>
#include <vector>

#include "processors/oscillators/base_oscillator.h"
#include "processors/oscillators/oscillator_processors.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel::test {

inline TProcessorFactory& OscFactory() {
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    RegisterChannelProcessors(t);
    RegisterOscillatorProcessors(t);
    t.Register<TTestConstant>(kConstantId);
    return t;
  }();
  return f;
}

// The left channel of Out over the next Samples samples.
inline std::vector<float> Render(TTestDesign& D, const TOutPutChannelSum* Out, int Samples) {
  std::vector<float> v;
  while (static_cast<int>(v.size()) < Samples) {
    D.Run();
    const auto block = TTestDesign::Channel(Out, 0);
    v.insert(v.end(), block.begin(), block.end());
  }
  v.resize(static_cast<size_t>(Samples));
  return v;
}

// Rising zero crossings: over one second of output, the frequency in Hz
// (within one).
inline int RisingCrossings(const std::vector<float>& V) {
  int n = 0;
  for (size_t i = 1; i < V.size(); ++i) n += V[i - 1] < 0.0f && V[i] >= 0.0f;
  return n;
}

// An element on its own: own timing record, buffers, and input blocks the
// test fills.
template <class T>
struct TElementRig {
  explicit TElementRig(int SampleRate = 44100, std::unique_ptr<T> E = std::make_unique<T>()) : Element(std::move(E)) {
    ComputeTiming(Timing, SampleRate, SampleRate / 1000);
    for (auto& b : Inputs) b.assign(static_cast<size_t>(Timing.PaddedBlock), 0.0f);
    Element->SetBuffered(true);
    Element->SetTiming(&Timing);
  }
  // Points input K at a block holding V everywhere.
  float* Hold(int K, float V) {
    auto& b = Inputs[static_cast<size_t>(K)];
    std::fill(b.begin(), b.end(), V);
    Element->InputPtr[K] = b.data();
    return b.data();
  }
  std::vector<float> RunBlock() {
    Element->BufferProc();
    return std::vector<float>(Element->OutBuffer, Element->OutBuffer + Timing.BlockSize);
  }
  std::vector<float> RunBlocks(int N) {
    std::vector<float> v;
    for (int b = 0; b < N; ++b) {
      auto x = RunBlock();
      v.insert(v.end(), x.begin(), x.end());
    }
    return v;
  }
  T* operator->() { return Element.get(); }

  TDSPTimingInfo Timing;
  std::vector<float> Inputs[8];
  std::unique_ptr<T> Element;
};

}  // namespace kestrel::test
