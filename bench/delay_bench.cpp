// Cost of the delay family per sample: whole and fractional combs and
// allpasses over one engine block, and a one-sample feedback loop run by
// the delay's loop runner against the same loop as block processing; one
// waveguide voice and the reverb, in ns per sample.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_support.h"
#include "processors/delays/delay_elements.h"
#include "processors/delays/one_sample_delay.h"
#include "processors/delays/reverb.h"
#include "processors/delays/waveguides.h"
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

// A string at about 220 Hz, pitch set, kept sounding by a steady input
// (a decaying loop would end in denormal numbers and time those).
template <class T>
void WaveguideVoice(benchmark::State& State) {
  TDSPTimingInfo timing;
  ComputeTiming(timing, 44100, 44);
  T e;
  e.SetBuffered(true);
  e.SetTiming(&timing);
  e.SetDelayTime(200.0f / 44.0f);
  e.SetFeedback(0.99f);
  e.SetPitch(57);
  e.SetProbability(0.5f);
  e.SetModulation(3.5f);
  std::vector<float> in(64);
  for (size_t i = 0; i < in.size(); ++i) in[i] = (i * 7919 % 64) / 640.0f - 0.05f;
  e.InputPtr[0] = in.data();
  for (auto _ : State) {
    e.BufferProc();
    benchmark::DoNotOptimize(e.OutBuffer[0]);
  }
  bench::NsPerSample(State, timing.BlockSize);
}
BENCHMARK(WaveguideVoice<TDSPWaveguideDelay>);
BENCHMARK(WaveguideVoice<TDSPWaveGuideDelayFM2>);

// The reverb with its ports' default times and feedbacks, on a steady input.
void SchroederReverb(benchmark::State& State) {
  TDSPTimingInfo timing;
  ComputeTiming(timing, 44100, 44);
  TDSPSchroederReverb e;
  e.SetBuffered(true);
  e.SetTiming(&timing);
  const float times[] = {12, 111, 88, 55, 89, 56}, feedbacks[] = {0.25f, 0.15f, 0.2f, 0.3f, 0.12f, 0.26f};
  for (int k = 1; k <= TDSPSchroederReverb::kFilters; ++k) {
    e.Filter(k)->SetDelayTime(times[k - 1]);
    e.Filter(k)->SetFeedback(feedbacks[k - 1]);
  }
  std::vector<float> in(64, 0.25f);
  e.InputPtr[0] = in.data();
  for (auto _ : State) {
    e.BufferProc();
    benchmark::DoNotOptimize(e.OutBuffer[0]);
  }
  bench::NsPerSample(State, timing.BlockSize);
}
BENCHMARK(SchroederReverb);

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
