// Cost of filtering one engine block through a filter element's cached
// block entry: the plain loop, a block run routine that reads a changing
// cutoff once a block, the one-sample routine that redesigns a vowel
// section every sample, the multi-filter's indirect call, and two filters
// paired into one call. Reported in nanoseconds per sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/timing.h"
#include "processors/filters/biquad.h"
#include "processors/filters/filter_elements.h"
#include "processors/filters/filter_processors.h"

namespace kestrel {
namespace {

struct TBlocks {
  TBlocks() {
    ComputeTiming(Timing, 44100, 44);
    for (auto* b : {&In, &Cut, &Out}) b->assign(static_cast<size_t>(Timing.PaddedBlock), 0.0f);
    for (size_t i = 0; i < In.size(); ++i) In[i] = std::sin(0.05f * static_cast<float>(i));
  }
  void Attach(TDSPControl& E) {
    E.SetTiming(&Timing);
    E.InputPtr[0] = In.data();
    E.InputPtr[1] = Cut.data();
    E.OutBuffer = Out.data();
  }
  // A cutoff sweep: every sample a new value, every block a new first one.
  void Sweep(int Block) {
    for (size_t i = 0; i < Cut.size(); ++i) Cut[i] = 500.0f + static_cast<float>((Block * 44 + int(i)) % 4000);
  }
  TDSPTimingInfo Timing;
  std::vector<float> In, Cut, Out;
};

template <class T>
void BM_Filter(benchmark::State& State, TFilterRun Run, bool Sweep, bool PerSample) {
  TBlocks b;
  T f;
  b.Attach(f);
  f.SetCutoff(1000);
  f.InstallRun(Run);
  const int n = b.Timing.BlockSize;
  int block = 0;
  for (auto _ : State) {
    if (Sweep) b.Sweep(++block);
    if (!PerSample) {
      f.BufferProc();
    } else {
      for (int i = 0; i < n; ++i) {
        CurrentSampleIndex = static_cast<int16_t>(i);
        f.SampleProc();
      }
    }
    benchmark::DoNotOptimize(b.Out.data());
  }
  State.SetItemsProcessed(State.iterations() * n);
}

void BM_MultiFilter(benchmark::State& State) {
  TBlocks b;
  TDSPMultiFilter m;
  b.Attach(m);
  m.SetType(20);
  for (auto _ : State) {
    m.BufferProc();
    benchmark::DoNotOptimize(b.Out.data());
  }
  State.SetItemsProcessed(State.iterations() * b.Timing.BlockSize);
}

// Two low-passes as one paired call (two channels, or two voices), per
// sample of each: against BM_Butterworth2LowPass, what pairing saves.
void BM_Butterworth2LowPassPair(benchmark::State& State) {
  TBlocks a, b;
  TButterworthFilter2LP fa, fb;
  a.Attach(fa);
  b.Attach(fb);
  for (auto* f : {&fa, &fb}) {
    f->SetCutoff(1000);
    f->InstallRun(TFilterRun::Plain);
  }
  const TProcEntry pair = fa.PairWith(fb, false);
  for (auto _ : State) {
    pair();
    benchmark::DoNotOptimize(a.Out.data());
    benchmark::DoNotOptimize(b.Out.data());
  }
  State.SetItemsProcessed(State.iterations() * 2 * a.Timing.BlockSize);
}

void BM_Butterworth2LowPass(benchmark::State& S) {
  BM_Filter<TButterworthFilter2LP>(S, TFilterRun::Plain, false, false);
}
void BM_CookbookLowPass(benchmark::State& S) { BM_Filter<TRBJFilterLP>(S, TFilterRun::Plain, false, false); }
void BM_CookbookLowPassBlockCutoff(benchmark::State& S) { BM_Filter<TRBJFilterLP>(S, TFilterRun::Cutoff, true, false); }
void BM_Ladder(benchmark::State& S) { BM_Filter<T24DBResonantFilter2LP>(S, TFilterRun::Plain, false, false); }
void BM_StateVariable(benchmark::State& S) { BM_Filter<TStateVariableFilter1LP>(S, TFilterRun::Plain, false, false); }
void BM_VowelPerSampleCutoff(benchmark::State& S) {
  BM_Filter<TBiquadFilter1Vocal1>(S, TFilterRun::Cutoff, true, true);
}

BENCHMARK(BM_Butterworth2LowPass);
BENCHMARK(BM_Butterworth2LowPassPair);
BENCHMARK(BM_CookbookLowPass);
BENCHMARK(BM_CookbookLowPassBlockCutoff);
BENCHMARK(BM_Ladder);
BENCHMARK(BM_StateVariable);
BENCHMARK(BM_VowelPerSampleCutoff);
BENCHMARK(BM_MultiFilter);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
