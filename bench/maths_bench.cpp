// Run-list fusion of arithmetic elements: the same chain of multiply and add
// elements run as one fused call against one run-list entry per element.
// Reports nanoseconds per sample of the whole chain.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/factory.h"
#include "tests/support/test_design.h"

namespace kestrel {
namespace {

constexpr int kSourceId = 92;

// An audio-rate source holding a fixed block.
class TBenchSourceElement : public TDSPElement<TBenchSourceElement> {
 public:
  void Process() override {}
  void ProcessBuffer() override {}
};

class TBenchSource : public TSPAlwaysCritical {
 public:
  TBenchSource() { SetPortCounts(0, 1); }
  void CreateVoiceElement(int V) override {
    Elements[V] = std::make_unique<TBenchSourceElement>();
  }
};

TProcessorFactory& BenchFactory() {
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    RegisterAllProcessors(t);
    t.Register<TBenchSource>(kSourceId);
    return t;
  }();
  return f;
}

// Chain kinds: 27 multiply, 127 add. Each stage reads the previous one and
// a second audio-rate signal.
void RunChain(benchmark::State& State, const std::vector<int>& Kinds, bool Fused) {
  test::TTestDesign d(44100, &BenchFactory());
  auto* x = d.Add(kSourceId);
  auto* y = d.Add(kSourceId);
  TSPBAse* prev = x;
  std::vector<TSignalProcessor*> stages;
  for (int k : Kinds) {
    auto* s = d.Add<TSignalProcessor>(k);
    test::TTestDesign::Connect(prev, 0, s, 0);
    test::TTestDesign::Connect(y, 0, s, 1);
    stages.push_back(s);
    prev = s;
  }
  auto* out = d.AddOutput();
  test::TTestDesign::Connect(prev, 0, out, 0);
  d.Compile();
  for (auto* src : {x, y}) {
    float* b = nullptr;
    src->GetOutputPointer(b, 0, 0);
    for (int i = 0; i < d.BlockSize(); ++i) b[i] = 0.5f + 0.001f * float(i);
  }
  if (!Fused) {
    // One entry per element, as the list was before fusion.
    TRunList plain;
    plain.push_back(out->OwnRunList.front());
    plain.push_back(out->OwnRunList[1]);
    for (auto* s : stages) plain.push_back({s->Element(0)->BufferProc, s, false});
    plain.push_back(out->OwnRunList.back());
    out->OwnRunList = plain;
  }
  State.counters["entries"] = double(out->OwnRunList.size());
  for (auto _ : State) {
    for (const auto& e : out->OwnRunList) e.Proc();
    benchmark::ClobberMemory();
  }
  State.counters["ns_per_sample"] =
      benchmark::Counter(double(State.iterations()) * d.BlockSize(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const std::vector<int> kEight = {27, 27, 127, 27, 127, 27, 127, 27};
const std::vector<int> kSix = {127, 27, 127, 27, 127, 27};

void BM_EightStagesFused(benchmark::State& S) { RunChain(S, kEight, true); }
void BM_EightStagesSeparate(benchmark::State& S) { RunChain(S, kEight, false); }
void BM_SixStagesFused(benchmark::State& S) { RunChain(S, kSix, true); }
void BM_SixStagesSeparate(benchmark::State& S) { RunChain(S, kSix, false); }

BENCHMARK(BM_EightStagesFused);
BENCHMARK(BM_EightStagesSeparate);
BENCHMARK(BM_SixStagesFused);
BENCHMARK(BM_SixStagesSeparate);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
