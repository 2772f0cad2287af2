// Cost of one multiple-ramp oscillator voice per sample, played directly
// (segment walk) and from its band-limited tables, and the cost of one
// table rebuild (one forward and nine inverse transforms).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_support.h"
#include "processors/oscillators/ramp_oscillator.h"

namespace kestrel {
namespace {

// A voice at 44.1 kHz playing Segments equal ramps at 220 Hz.
struct TRampVoice {
  explicit TRampVoice(int Segments, int TableSize = 2048) {
    ComputeTiming(Timing, 44100, 44);
    E.SetBuffered(true);
    E.SetTiming(&Timing);
    E.SetSegmentCount(Segments);
    E.SetTableSize(TableSize);
    E.ResetSegments();
    Frequency.assign(64, 220.0f);
    E.InputPtr[0] = Frequency.data();
    Blocks.resize(size_t(Segments) * 3);
    for (int k = 0; k < Segments; ++k) {
      Blocks[size_t(3 * k)].assign(64, float(k % 2));
      Blocks[size_t(3 * k + 1)].assign(64, float((k + 1) % 2));
      Blocks[size_t(3 * k + 2)].assign(64, 1.0f / float(Segments));
      E.Segments[size_t(k)] = {Blocks[size_t(3 * k)].data(), Blocks[size_t(3 * k + 1)].data(),
                               Blocks[size_t(3 * k + 2)].data()};
    }
  }
  TDSPTimingInfo Timing;
  TDSPRampOsc E;
  std::vector<float> Frequency;
  std::vector<std::vector<float>> Blocks;
};

// Arg: segments.
void RampDirect(benchmark::State& State) {
  TRampVoice v(int(State.range(0)));
  for (auto _ : State) {
    v.E.BufferProc();
    benchmark::DoNotOptimize(v.E.OutBuffer[0]);
  }
  bench::NsPerSample(State, v.Timing.BlockSize);
}
BENCHMARK(RampDirect)->Arg(1)->Arg(4)->Arg(16);

// Arg: 1 crossfades two tables, 0 reads one.
void RampTables(benchmark::State& State) {
  TRampVoice v(4);
  v.E.SetTablesOn(true);
  v.E.SelectRun(State.range(0) ? TRampRun::TablesCrossfade : TRampRun::Table);
  v.E.BuildTables();
  for (auto _ : State) {
    v.E.BufferProc();
    benchmark::DoNotOptimize(v.E.OutBuffer[0]);
  }
  bench::NsPerSample(State, v.Timing.BlockSize);
}
BENCHMARK(RampTables)->Arg(0)->Arg(1);

// Arg: table size. One rebuild per iteration.
void RampTableRebuild(benchmark::State& State) {
  TRampVoice v(4, int(State.range(0)));
  v.E.SetTablesOn(true);
  for (auto _ : State) {
    v.E.BuildTables();
    benchmark::DoNotOptimize(v.E.Table(8)[0]);
  }
}
BENCHMARK(RampTableRebuild)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
