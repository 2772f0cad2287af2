// Cost of one engine block through the multi-shaper (its held shaper's own
// loop behind one indirect call per block) for a cheap, a transcendental
// and a stateful curve, through the distortion with its six signal inputs,
// and through the three-band equaliser. Items are samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/timing.h"
#include "processors/shapers/shaper_elements.h"
#include "processors/shapers/shaper_processors.h"
#include "processors/tables/tables.h"

namespace kestrel {
namespace {

struct TBlocks {
  TBlocks() {
    ComputeTiming(Timing, 44100, 44);
    In.assign(static_cast<size_t>(Timing.PaddedBlock), 0.0f);
    Out.assign(In.size(), 0.0f);
    for (size_t i = 0; i < In.size(); ++i) In[i] = 0.8f * std::sin(0.05f * static_cast<float>(i));
  }
  void Attach(TDSPControl& E) {
    E.SetTiming(&Timing);
    E.InputPtr[0] = In.data();
    E.OutBuffer = Out.data();
  }
  TDSPTimingInfo Timing;
  std::vector<float> In, Out;
};

// Runs E's block entry for every iteration; items are samples.
void RunBlocks(benchmark::State& State, TDSPControl& E, TBlocks& B) {
  for (auto _ : State) {
    E.BufferProc();
    benchmark::DoNotOptimize(B.Out.data());
  }
  State.SetItemsProcessed(State.iterations() * B.Timing.BlockSize);
}

void BM_MultiShaper(benchmark::State& State) {
  TBlocks b;
  TDSPMultiShaper1 m;
  b.Attach(m);
  m.SetAmount(0.7f);
  m.SetShapeType(static_cast<float>(State.range(0)));
  RunBlocks(State, m, b);
}

void BM_Distortion(benchmark::State& State) {
  TBlocks b;
  TDSPDistortion1 d;
  d.SetBuffered(true);
  b.Attach(d);
  d.OutBuffer = b.Out.data();
  for (int k = 1; k <= 5; ++k) d.ReleaseInput(k, k % 2 ? 0.5f : -0.5f);
  RunBlocks(State, d, b);
}

void BM_ThreeBandEQ(benchmark::State& State) {
  TBlocks b;
  TDSP3BandEQ e;
  b.Attach(e);
  e.SetFrequency(1200);
  e.SetQ(0.5f);
  e.SetLowGain(4);
  e.SetMidGain(-3);
  e.SetHighGain(2);
  RunBlocks(State, e, b);
}

// 8 Minimum, 30 Fuzz, 22 Tan1, 3 Square (stateful).
BENCHMARK(BM_MultiShaper)->Arg(8)->Arg(30)->Arg(22)->Arg(3);
BENCHMARK(BM_Distortion);
BENCHMARK(BM_ThreeBandEQ);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
