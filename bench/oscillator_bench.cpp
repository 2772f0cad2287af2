// Cost of sounding voices: per voice one oscillator whose amplitude input
// reads an ADSR envelope's block, run block by block as a voice's run list
// runs them. Reported in nanoseconds per output sample (all voices summed
// into that sample).
#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "engine/timing.h"
#include "processors/envelopes/envelope_elements.h"
#include "processors/oscillators/blit.h"
#include "processors/oscillators/switchable.h"
#include "processors/oscillators/waveforms_computed.h"

namespace kestrel {
namespace {

template <class TOsc>
struct TVoice {
  explicit TVoice(TDSPTimingInfo* Timing, float Pitch) {
    Osc = std::make_unique<TOsc>();
    for (TDSPControl* e : {static_cast<TDSPControl*>(Osc.get()), static_cast<TDSPControl*>(&Env)}) {
      e->SetBuffered(true);
      e->SetTiming(Timing);
    }
    for (auto& p : Env.InputPtr) p = ZeroBlockPtr();
    Env.SetAttack(5);
    Env.SetDecay(200);
    Env.SetSustain(0.6f);
    Env.SetRelease(300);
    Env.SetGate(1.0f);
    Env.SelectHandlers(false, false);
    Osc->SetPitch(Pitch);
    Osc->InputPtr[1] = Env.OutBuffer;  // the envelope shapes the amplitude
  }
  void Run() {
    Env.BufferProc();
    Osc->BufferProc();
  }
  TDSPADSR Env;
  std::unique_ptr<TOsc> Osc;
};

template <class TOsc>
void BM_Voices(benchmark::State& State) {
  TDSPTimingInfo timing;
  ComputeTiming(timing, 44100, 44);
  const int voices = static_cast<int>(State.range(0));
  std::vector<std::unique_ptr<TVoice<TOsc>>> v;
  for (int i = 0; i < voices; ++i) {
    v.push_back(std::make_unique<TVoice<TOsc>>(&timing, 48.0f + 3.0f * i));
    if constexpr (std::is_base_of_v<TDSPBaseOscillator, TOsc>) v.back()->Osc->InstallRunRoutines(TOscRun::Plain);
    else v.back()->Osc->SetWaveform(0);
  }
  for (auto _ : State) {
    for (auto& x : v) x->Run();
    benchmark::DoNotOptimize(v.front()->Osc->OutBuffer[0]);
  }
  State.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(State.iterations()) * timing.BlockSize,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Rates come out in seconds per sample; the benchmark library prints them
// with SI prefixes (n for nano).
BENCHMARK_TEMPLATE(BM_Voices, TSawOsc1)->Arg(1)->Arg(10);
BENCHMARK_TEMPLATE(BM_Voices, TSineOsc1)->Arg(1)->Arg(10);
BENCHMARK_TEMPLATE(BM_Voices, TBlitSawOsc1)->Arg(1)->Arg(10);
BENCHMARK_TEMPLATE(BM_Voices, TDSPOscillator)->Arg(1)->Arg(10);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
