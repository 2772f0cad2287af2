// Cost of the per-block run: long chains and wide fan-outs of simple
// elements through the engine, against hand-written loops doing the same
// arithmetic through the same per-stage buffers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/blocks.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"
#include "bench/bench_support.h"

namespace kestrel {
namespace {

TProcessorFactory& BenchFactory() {
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    bench::RegisterBenchProcessors(t);
    return t;
  }();
  return f;
}

void ReportPerElementSample(benchmark::State& State, int Elements, int BlockSize) {
  State.counters["ns_per_element_sample"] = benchmark::Counter(
      double(State.iterations()) * Elements * BlockSize * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void EngineChain(benchmark::State& State, int Rate) {
  const int n = static_cast<int>(State.range(0));
  test::TTestDesign d(Rate, &BenchFactory());
  TSPBAse* prev = d.Add(test::kRampId);
  for (int i = 0; i < n; ++i) {
    TSPBAse* g = d.Add(test::kGainId);
    test::TTestDesign::Connect(prev, 0, g, 0);
    prev = g;
  }
  auto* out = d.AddOutput();
  test::TTestDesign::Connect(prev, 0, out, 0);
  d.Compile();
  for (auto _ : State) {
    d.Run();
    benchmark::DoNotOptimize(out->LeftOut());
  }
  ReportPerElementSample(State, n, d.BlockSize());
}

void HandLoopChain(benchmark::State& State, int Rate) {
  const int n = static_cast<int>(State.range(0));
  TDSPTimingInfo t;
  ComputeTiming(t, Rate, Rate / 1000);
  const int bs = t.BlockSize;
  std::vector<TAlignedBlock> stages;
  for (int i = 0; i <= n; ++i) stages.emplace_back(t.PaddedBlockBytes);
  std::vector<float> gains(static_cast<size_t>(n), 0.999f);
  TAlignedBlock left(t.PaddedBlockBytes), right(t.PaddedBlockBytes);
  const float* zero = ConstantBlock(TConstantBlock::Zero);
  float count = 0.0f;
  for (auto _ : State) {
    float* src = stages[0].Data();
    for (int i = 0; i < bs; ++i) src[i] = ++count;
    for (int s = 0; s < n; ++s) {
      const float* in = stages[static_cast<size_t>(s)].Data();
      float* out = stages[static_cast<size_t>(s) + 1].Data();
      const float g = gains[static_cast<size_t>(s)];
      for (int i = 0; i < bs; ++i) out[i] = in[i] * g;
    }
    // The output channel's copy of its two inputs, the right one unconnected.
    std::copy_n(stages[static_cast<size_t>(n)].Data(), bs, left.Data());
    std::copy_n(zero, bs, right.Data());
    benchmark::DoNotOptimize(left.Data());
    benchmark::ClobberMemory();
  }
  ReportPerElementSample(State, n, bs);
}

// One source into n gains, summed by a chain of n - 1 adders.
void EngineFanOut(benchmark::State& State) {
  const int n = static_cast<int>(State.range(0));
  test::TTestDesign d(44100, &BenchFactory());
  TSPBAse* src = d.Add(test::kRampId);
  TSPBAse* sum = nullptr;
  for (int i = 0; i < n; ++i) {
    TSPBAse* g = d.Add(test::kGainId);
    test::TTestDesign::Connect(src, 0, g, 0);
    if (!sum) {
      sum = g;
      continue;
    }
    TSPBAse* a = d.Add(test::kAddId);
    test::TTestDesign::Connect(sum, 0, a, 0);
    test::TTestDesign::Connect(g, 0, a, 1);
    sum = a;
  }
  auto* out = d.AddOutput();
  test::TTestDesign::Connect(sum, 0, out, 0);
  d.Compile();
  for (auto _ : State) {
    d.Run();
    benchmark::DoNotOptimize(out->LeftOut());
  }
  ReportPerElementSample(State, 2 * n - 1, d.BlockSize());
}

void BM_EngineChain(benchmark::State& s) { EngineChain(s, 44100); }
void BM_HandLoopChain(benchmark::State& s) { HandLoopChain(s, 44100); }
void BM_EngineChain48k(benchmark::State& s) { EngineChain(s, 48000); }
void BM_HandLoopChain48k(benchmark::State& s) { HandLoopChain(s, 48000); }
void BM_EngineFanOut(benchmark::State& s) { EngineFanOut(s); }

BENCHMARK(BM_EngineChain)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(BM_HandLoopChain)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(BM_EngineChain48k)->Arg(64);
BENCHMARK(BM_HandLoopChain48k)->Arg(64);
BENCHMARK(BM_EngineFanOut)->Arg(16)->Arg(64);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
