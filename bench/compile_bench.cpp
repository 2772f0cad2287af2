// Cost of compiling a design into run lists: long chains of arithmetic
// (every stage offered to run-list fusion), a bank of filters (offered to
// pairing), and the bundled examples as a host loads them. The per-stage
// time shows how the compile grows.
#include <benchmark/benchmark.h>

#include <string>

#include "processors/maths/multi_op.h"
#include "tests/support/core_driver.h"
#include "tests/support/test_design.h"

namespace kestrel {
namespace {

// Input -> Stages multiplies by a constant -> output, alternating with
// adds every fourth stage so fusion finds patterns of several kinds.
void BM_CompileChain(benchmark::State& State) {
  const int n = static_cast<int>(State.range(0));
  test::TTestDesign d(48000, &TProcessorFactory::Global());
  TSPBAse* prev = d.AddInput();
  auto* k = d.Add<TSPConstant>(28);
  k->ConstantValue = 0.999f;
  for (int i = 0; i < n; ++i) {
    TSPBAse* stage = d.Add(i % 4 == 3 ? 127 : 27);
    test::TTestDesign::Connect(prev, 0, stage, 0);
    test::TTestDesign::Connect(k, 0, stage, 1);
    prev = stage;
  }
  auto* out = d.AddOutput();
  test::TTestDesign::Connect(prev, 0, out, 0);
  for (auto _ : State) d.Compile();
  State.counters["us_per_stage"] = benchmark::Counter(n * static_cast<double>(State.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompileChain)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

// A bank of low-passes on the left input, summed by a chain of adds: the
// filters lie between the adds in the run list, so pairing them up looks
// past an add each time and walks what feeds both.
void BM_CompileFilterBank(benchmark::State& State) {
  const int n = static_cast<int>(State.range(0));
  test::TTestDesign d(48000, &TProcessorFactory::Global());
  TSPBAse* in = d.AddInput();
  TSPBAse* sum = nullptr;
  for (int i = 0; i < n; ++i) {
    auto* cutoff = d.Add<TSPConstant>(28);
    cutoff->ConstantValue = 100.0f + 50.0f * static_cast<float>(i);
    TSPBAse* filter = d.Add(144);
    test::TTestDesign::Connect(in, 0, filter, 0);
    test::TTestDesign::Connect(cutoff, 0, filter, 1);
    if (!sum) {
      sum = filter;
      continue;
    }
    TSPBAse* add = d.Add(127);
    test::TTestDesign::Connect(sum, 0, add, 0);
    test::TTestDesign::Connect(filter, 0, add, 1);
    sum = add;
  }
  auto* out = d.AddOutput();
  test::TTestDesign::Connect(sum, 0, out, 0);
  for (auto _ : State) d.Compile();
  State.counters["us_per_filter"] = benchmark::Counter(n * static_cast<double>(State.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompileFilterBank)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void CompileExample(benchmark::State& State, const char* File) {
  test::TCoreDriver driver(test::StreamFromDesignFile(std::string(KESTREL_SOURCE_DIR) + "/" + File), 48000, 512);
  for (auto _ : State) driver.Core->Master->Compile();
}
void BM_CompilePolySaw(benchmark::State& s) { CompileExample(s, "examples/poly-saw.json"); }
void BM_CompileWarmDrive(benchmark::State& s) { CompileExample(s, "examples/warm-drive.json"); }
BENCHMARK(BM_CompilePolySaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileWarmDrive)->Unit(benchmark::kMicrosecond);

// What a host sees at start: set-up, sample rate, resume and the first
// 512-frame block, for a 256-stage chain. Measures every compile on the way.
void BM_LoadAndFirstBlock(benchmark::State& State) {
  const std::vector<uint8_t> stream = test::GainChainStream(static_cast<int>(State.range(0)));
  for (auto _ : State) {
    test::TCoreDriver driver(stream, 48000, 512);
    driver.Process();
  }
}
BENCHMARK(BM_LoadAndFirstBlock)->Arg(256)->Unit(benchmark::kMillisecond);

// The first block alone, after the host set rate and block size and
// resumed: what runs on the audio thread.
void BM_FirstBlock(benchmark::State& State) {
  const std::vector<uint8_t> stream = test::GainChainStream(static_cast<int>(State.range(0)));
  for (auto _ : State) {
    State.PauseTiming();
    auto driver = std::make_unique<test::TCoreDriver>(stream, 48000, 512);
    State.ResumeTiming();
    driver->Process();
    State.PauseTiming();
    driver.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_FirstBlock)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
