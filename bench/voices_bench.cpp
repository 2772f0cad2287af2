// Cost of one engine block of a polyphonic design with 1, 4 and 10 sounding
// voices: per voice a ramp and two gains run in that voice's run list, and
// the voice combiner adds the voices into one block.
#include <benchmark/benchmark.h>

#include "processors/voices/voice_processors.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"
#include "bench/bench_support.h"

namespace kestrel {
namespace {

TProcessorFactory& BenchFactory() {
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    bench::RegisterBenchProcessors(t);
    RegisterVoiceProcessors(t);
    return t;
  }();
  return f;
}

void VoicesBlock(benchmark::State& State) {
  const int sounding = static_cast<int>(State.range(0));
  test::TTestDesign d(44100, &BenchFactory());
  TSPBAse* ramp = d.Add(test::kRampId);
  TSPBAse* g1 = d.Add(test::kGainId);
  TSPBAse* g2 = d.Add(test::kGainId);
  TSPBAse* combiner = d.Add(type_id::VoiceCombiner);
  auto* out = d.AddOutput();
  test::TTestDesign::Connect(ramp, 0, g1, 0);
  test::TTestDesign::Connect(g1, 0, g2, 0);
  test::TTestDesign::Connect(g2, 0, combiner, 0);
  test::TTestDesign::Connect(combiner, 0, out, 0);
  d.SetVoices(kMaxVoices);
  d.Compile();
  for (int v = 0; v < sounding; ++v) {
    d.Master.NoteOn({0, static_cast<int16_t>(60 + v), 100, 0});
    d.Run();  // ages the voices so the next note takes a free one
  }
  for (auto _ : State) {
    d.Run();
    benchmark::DoNotOptimize(out->LeftOut());
  }
  State.counters["voices"] = sounding;
  State.SetItemsProcessed(int64_t(State.iterations()) * sounding * d.BlockSize());
}

BENCHMARK(VoicesBlock)->Arg(1)->Arg(4)->Arg(10);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
