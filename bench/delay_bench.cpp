// Cost of the delay family per sample: whole and fractional combs and
// allpasses over one engine block, and a one-sample feedback loop run by
// the delay's loop runner against the same loop as block processing.
#include <benchmark/benchmark.h>

#include <vector>

#include "processors/delays/delay_elements.h"
#include "processors/delays/one_sample_delay.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

template <class T>
void DelayBlock(benchmark::State& State) {
  TDSPTimingInfo timing;
  ComputeTiming(timing, 44100, 44);
  T e;
  e.SetBuffered(true);
  e.SetTiming(&timing);
  e.SetDelayTime(12.3f);
  e.SetFeedback(0.7f);
  std::vector<float> in(64, 0.25f);
  e.InputPtr[0] = in.data();
  e.SelectRun(TDelayRun::Plain);
  for (auto _ : State) {
    e.BufferProc();
    benchmark::DoNotOptimize(e.OutBuffer[0]);
  }
  State.SetItemsProcessed(State.iterations() * timing.BlockSize);
}
BENCHMARK(DelayBlock<TDSPIntegerDelay>);
BENCHMARK(DelayBlock<TDSPCombFilter>);
BENCHMARK(DelayBlock<TDSPCombFilter2>);
BENCHMARK(DelayBlock<TDSPAllPassFilter>);
BENCHMARK(DelayBlock<TDSPCombFilterFrac>);
BENCHMARK(DelayBlock<TDSPAllPassFilterFrac>);
BENCHMARK(DelayBlock<TDSPFractionalDelay>);

TProcessorFactory& LoopFactory() {
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    RegisterAllProcessors(t);
    t.Register<test::TTestGain>(test::kGainId);
    t.Register<test::TTestAdd>(test::kAddId);
    t.Register<test::TTestRamp>(test::kRampId);
    return t;
  }();
  return f;
}

// ramp -> add -> gain -> one-sample delay -> add, with Stages gains on the
// loop; the engine block includes the output channel.
void OneSampleLoop(benchmark::State& State) {
  const int stages = static_cast<int>(State.range(0));
  test::TTestDesign d{44100, &LoopFactory()};
  auto* ramp = d.Add(test::kRampId);
  auto* add = d.Add(test::kAddId);
  auto* delay = d.Add(170);
  auto* out = d.AddOutput();
  test::TTestDesign::Connect(ramp, 0, add, 0);
  test::TTestDesign::Connect(delay, 0, add, 1);
  TSPBAse* last = add;
  for (int k = 0; k < stages; ++k) {
    auto* g = d.Add<test::TTestGain>(test::kGainId);
    g->Gain = 0.5f;
    test::TTestDesign::Connect(last, 0, g, 0);
    last = g;
  }
  test::TTestDesign::Connect(last, 0, delay, 0);
  test::TTestDesign::Connect(add, 0, out, 0);
  d.Compile();
  for (auto _ : State) d.Run();
  State.SetItemsProcessed(State.iterations() * d.BlockSize());
}
BENCHMARK(OneSampleLoop)->Arg(1)->Arg(3)->Arg(6);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
