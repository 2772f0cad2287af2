// What thread safety and recovery add to the audio path, beside what they
// guard:
//   - taking the engine lock for a host block: the plain lock the audio
//     entries used to take, against the audio entry's try-first lock;
//   - the once-per-block recovery check, as a filter's and a delay's block
//     entry now run it, against the same block without it;
//   - the delay's scan of its input block for NaN and infinity.
// Items are engine-block samples (44 at 44.1 kHz), so the per-sample
// figures compare directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "engine/timing.h"
#include "platform/engine_lock.h"
#include "processors/delays/delay_elements.h"
#include "processors/filters/filter_elements.h"

namespace kestrel {
namespace {

constexpr int kRate = 44100, kBlock = 44;

void BM_HostBlockLockPlain(benchmark::State& State) {
  for (auto _ : State) {
    std::lock_guard<TEngineLock> lock(GlobalEngineLock());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HostBlockLockPlain);

void BM_HostBlockLockAudio(benchmark::State& State) {
  for (auto _ : State) {
    TAudioEngineLock lock;
    benchmark::DoNotOptimize(lock.Owns());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HostBlockLockAudio);

struct TRig {
  TRig() {
    ComputeTiming(Timing, kRate, kBlock);
    In.assign(size_t(Timing.PaddedBlock), 0.0f);
    Out.assign(size_t(Timing.PaddedBlock), 0.0f);
    for (size_t i = 0; i < In.size(); ++i) In[i] = 0.5f * std::sin(0.05f * float(i));
  }
  TDSPTimingInfo Timing;
  std::vector<float> In, Out;
};

// Checked: the cached block entry, which ends with the recovery check.
// Unchecked: the element's own block loop alone.
void BM_FilterBlock(benchmark::State& State) {
  const bool checked = State.range(0) != 0;
  TRig r;
  TButterworthFilter2LP f;
  f.SetTiming(&r.Timing);
  f.InputPtr[0] = r.In.data();
  f.OutBuffer = r.Out.data();
  f.SetCutoff(1000.0f);
  f.InstallRun(TFilterRun::Plain);
  for (auto _ : State) {
    if (checked) f.BufferProc();
    else f.TButterworthFilter2LP::ProcessBuffer();
    benchmark::DoNotOptimize(r.Out.data());
  }
  State.SetItemsProcessed(State.iterations() * kBlock);
}
BENCHMARK(BM_FilterBlock)->ArgName("checked")->Arg(0)->Arg(1);

void BM_CombBlock(benchmark::State& State) {
  const bool checked = State.range(0) != 0;
  TRig r;
  TDSPCombFilter e;
  e.SetBuffered(true);
  e.SetTiming(&r.Timing);
  e.SetDelayTime(12.3f);
  e.SetFeedback(0.7f);
  e.InputPtr[0] = r.In.data();
  e.SelectRun(TDelayRun::Plain);
  for (auto _ : State) {
    if (checked) e.BufferProc();
    else e.TDSPCombFilter::ProcessBuffer();
    benchmark::DoNotOptimize(e.OutBuffer[0]);
  }
  State.SetItemsProcessed(State.iterations() * kBlock);
}
BENCHMARK(BM_CombBlock)->ArgName("checked")->Arg(0)->Arg(1);

void BM_NonFiniteScan(benchmark::State& State) {
  TRig r;
  for (auto _ : State) benchmark::DoNotOptimize(AnyNonFinite(r.In.data(), kBlock));
  State.SetItemsProcessed(State.iterations() * kBlock);
}
BENCHMARK(BM_NonFiniteScan);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
