// Kestrel against Faust-generated C++ on the same three workloads: a
// stereo effect chain, eight held polyphonic voices and chains of gains.
// Both run through the same driver loop in 512-frame host blocks at
// 48 kHz, Kestrel as a packed design through the plug-in's process entry.
// Each iteration runs eight blocks of each, interleaved, timed on the
// thread's CPU clock, so load from elsewhere on the machine falls on both.
// The thread clock is a system call of a few hundred nanoseconds, a fifth
// of a Faust block: reading it once per block would add the same constant
// to both sides and flatter the ratio.
//
// Counters: kestrel_ms_per_s and faust_ms_per_s (CPU milliseconds per
// second of audio), ratio (Kestrel over Faust) and, for the gain chains,
// ns_per_stage_sample.
#include <benchmark/benchmark.h>

#include <math.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/alternate_timer.h"
#include "bench/peers/faust_frame.h"
#include "tests/support/core_driver.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wshadow"
// The generated headers include only standard headers, already included
// above, so they can sit inside a namespace of their own.
namespace kestrel::peers {
#include "peers/fx_chain.h"
#undef FAUSTCLASS
#include "peers/gain_chain_16.h"
#undef FAUSTCLASS
#include "peers/gain_chain_64.h"
#undef FAUSTCLASS
#include "peers/gain_chain_256.h"
#undef FAUSTCLASS
#include "peers/poly_voices.h"
#undef FAUSTCLASS
}  // namespace kestrel::peers
#pragma GCC diagnostic pop

namespace kestrel {
namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 512;
// Host blocks per side between two clock readings.
constexpr int kBlocksPerReading = 8;

// One side of a comparison: a block of kFrames from In into Out.
struct TSide {
  std::vector<std::vector<float>> In, Out;
  std::vector<float*> InPtr, OutPtr;
  void Shape(int Ins, int Outs) {
    In.assign(static_cast<size_t>(Ins), std::vector<float>(kFrames));
    Out.assign(static_cast<size_t>(Outs), std::vector<float>(kFrames));
    for (size_t c = 0; c < In.size(); ++c) {
      for (int i = 0; i < kFrames; ++i) In[c][static_cast<size_t>(i)] = 0.5f * std::sin(0.01f * static_cast<float>(i + 7 * c));
      InPtr.push_back(In[c].data());
    }
    for (auto& c : Out) OutPtr.push_back(c.data());
  }
};

template <class FaustDsp>
struct TFaustSide : TSide {
  TFaustSide() {
    Dsp.init(kRate);
    Dsp.buildUserInterface(&Controls);
    for (FAUSTFLOAT* gate : Controls.Buttons) *gate = 1.0f;
    Shape(Dsp.getNumInputs(), Dsp.getNumOutputs());
  }
  void Block() { Dsp.compute(kFrames, InPtr.data(), OutPtr.data()); }
  FaustDsp Dsp;
  peers::UI Controls;
};

struct TKestrelSide {
  explicit TKestrelSide(const std::vector<uint8_t>& Stream) : Driver(Stream, kRate, kFrames) {
    for (size_t c = 0; c < Driver.In.size(); ++c)
      for (int i = 0; i < kFrames; ++i)
        Driver.In[c][static_cast<size_t>(i)] = 0.5f * std::sin(0.01f * static_cast<float>(i + 7 * c));
  }
  void Block() { Driver.Process(); }
  test::TCoreDriver Driver;
};

// The shared driver loop: both sides through the same alternating timer.
template <class K, class F>
void Compare(benchmark::State& State, K& Kestrel, F& Faust, int Stages = 0) {
  const bench::TAlternateTimes t =
      bench::TimeAlternately(State, kBlocksPerReading, [&] { Kestrel.Block(); }, [&] { Faust.Block(); });
  const double audio = static_cast<double>(State.iterations()) * kBlocksPerReading * kFrames / kRate;
  State.counters["kestrel_ms_per_s"] = 1e3 * t.First / audio;
  State.counters["faust_ms_per_s"] = 1e3 * t.Second / audio;
  State.counters["ratio"] = t.Ratio();
  if (Stages > 0) State.counters["ns_per_stage_sample"] = 1e9 * t.First / (audio * kRate * Stages);
}

std::string Peer(const char* Name) { return std::string(KESTREL_SOURCE_DIR) + "/bench/peers/" + Name; }

void BM_PeerEffectChain(benchmark::State& State) {
  TKestrelSide kestrel(test::StreamFromDesignFile(Peer("fx-chain.json")));
  TFaustSide<peers::Faust_fx_chain> faust;
  Compare(State, kestrel, faust);
}

void BM_PeerPolyVoices(benchmark::State& State) {
  TKestrelSide kestrel(test::StreamFromDesignFile(Peer("poly-voices.json")));
  // One note per block, as a player's chord lands across blocks.
  for (int v = 0; v < 8; ++v) {
    kestrel.Driver.NoteOn(48 + 3 * v);
    kestrel.Block();
  }
  TFaustSide<peers::Faust_poly_voices> faust;
  Compare(State, kestrel, faust);
}

template <class FaustDsp>
void GainChain(benchmark::State& State) {
  const int stages = static_cast<int>(State.range(0));
  TKestrelSide kestrel(test::GainChainStream(stages));
  TFaustSide<FaustDsp> faust;
  Compare(State, kestrel, faust, stages);
}

BENCHMARK(BM_PeerEffectChain)->MinTime(1.0);
BENCHMARK(BM_PeerPolyVoices)->MinTime(1.0);
BENCHMARK_TEMPLATE(GainChain, peers::Faust_gain_chain_16)->Name("BM_PeerGainChain")->Arg(16)->MinTime(1.0);
BENCHMARK_TEMPLATE(GainChain, peers::Faust_gain_chain_64)->Name("BM_PeerGainChain")->Arg(64)->MinTime(1.0);
BENCHMARK_TEMPLATE(GainChain, peers::Faust_gain_chain_256)->Name("BM_PeerGainChain")->Arg(256)->MinTime(1.0);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
