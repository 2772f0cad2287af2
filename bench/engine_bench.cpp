// Cost of the per-block run: long chains and wide fan-outs of simple
// elements through the engine, against hand-written loops doing the same
// arithmetic through the same per-stage buffers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/blocks.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"
#include "bench/alternate_timer.h"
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

// A ramp into n gains in a row, through the engine.
struct TEngineChain {
  TEngineChain(int Stages, int Rate) : Design(Rate, &BenchFactory()) {
    TSPBAse* prev = Design.Add(test::kRampId);
    for (int i = 0; i < Stages; ++i) {
      TSPBAse* g = Design.Add(test::kGainId);
      test::TTestDesign::Connect(prev, 0, g, 0);
      prev = g;
    }
    Out = Design.AddOutput();
    test::TTestDesign::Connect(prev, 0, Out, 0);
    Design.Compile();
  }
  void Run() {
    Design.Run();
    benchmark::DoNotOptimize(Out->LeftOut());
  }
  int BlockSize() const { return Design.BlockSize(); }
  test::TTestDesign Design;
  TOutPutChannelSum* Out = nullptr;
};

// The same arithmetic by hand, through the same per-stage buffers.
struct THandLoopChain {
  THandLoopChain(int Stages, int Rate) {
    ComputeTiming(Timing, Rate, Rate / 1000);
    for (int i = 0; i <= Stages; ++i) StageBlocks.emplace_back(Timing.PaddedBlockBytes);
    Gains.assign(static_cast<size_t>(Stages), 0.999f);
    Left = TAlignedBlock(Timing.PaddedBlockBytes);
    Right = TAlignedBlock(Timing.PaddedBlockBytes);
  }
  void Run() {
    const int bs = Timing.BlockSize;
    float* src = StageBlocks[0].Data();
    for (int i = 0; i < bs; ++i) src[i] = ++Count;
    for (size_t s = 0; s < Gains.size(); ++s) {
      const float* in = StageBlocks[s].Data();
      float* out = StageBlocks[s + 1].Data();
      const float g = Gains[s];
      for (int i = 0; i < bs; ++i) out[i] = in[i] * g;
    }
    // The output channel's copy of its two inputs, the right one unconnected.
    std::copy_n(StageBlocks.back().Data(), bs, Left.Data());
    std::copy_n(ConstantBlock(TConstantBlock::Zero), bs, Right.Data());
    benchmark::DoNotOptimize(Left.Data());
    benchmark::ClobberMemory();
  }
  int BlockSize() const { return Timing.BlockSize; }
  TDSPTimingInfo Timing;
  std::vector<TAlignedBlock> StageBlocks;
  std::vector<float> Gains;
  TAlignedBlock Left, Right;
  float Count = 0.0f;
};

template <class Chain>
void TimeChain(benchmark::State& State, int Rate) {
  const int n = static_cast<int>(State.range(0));
  Chain chain(n, Rate);
  for (auto _ : State) chain.Run();
  ReportPerElementSample(State, n, chain.BlockSize());
}

// The two side by side, so the ratio does not drift with the machine
// between two separate runs: engine over hand loop.
void EngineOverHandLoop(benchmark::State& State, int Rate) {
  const int n = static_cast<int>(State.range(0));
  TEngineChain engine(n, Rate);
  THandLoopChain hand(n, Rate);
  const bench::TAlternateTimes t = bench::TimeAlternately(State, 64, [&] { engine.Run(); }, [&] { hand.Run(); });
  State.counters["ratio"] = t.Ratio();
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

void BM_EngineChain(benchmark::State& s) { TimeChain<TEngineChain>(s, 44100); }
void BM_HandLoopChain(benchmark::State& s) { TimeChain<THandLoopChain>(s, 44100); }
void BM_EngineChain48k(benchmark::State& s) { TimeChain<TEngineChain>(s, 48000); }
void BM_HandLoopChain48k(benchmark::State& s) { TimeChain<THandLoopChain>(s, 48000); }
void BM_EngineOverHandLoop(benchmark::State& s) { EngineOverHandLoop(s, 44100); }
void BM_EngineOverHandLoop48k(benchmark::State& s) { EngineOverHandLoop(s, 48000); }
void BM_EngineFanOut(benchmark::State& s) { EngineFanOut(s); }

BENCHMARK(BM_EngineChain)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(BM_HandLoopChain)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(BM_EngineChain48k)->Arg(64);
BENCHMARK(BM_HandLoopChain48k)->Arg(64);
BENCHMARK(BM_EngineOverHandLoop)->Arg(64);
BENCHMARK(BM_EngineOverHandLoop48k)->Arg(64);
BENCHMARK(BM_EngineFanOut)->Arg(16)->Arg(64);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
