#include "plugin/vst_plugin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/blocks.h"
#include "engine/master.h"
#include "platform/engine_lock.h"
#include "processors/channels/channel_processors.h"

namespace kestrel {

namespace {
// Calls Run(RingAt, BlockAt, Count) for the runs of N samples from ring
// position At up to the ring's end and on from its start, and answers the
// position after them. Whole runs instead of a wrap test per sample.
template <class F>
int32_t ForRingRuns(int32_t At, int32_t N, F&& Run) {
  for (int32_t done = 0; done < N;) {
    const int32_t n = std::min(N - done, kRingLength - At);
    Run(static_cast<size_t>(At), static_cast<size_t>(done), static_cast<size_t>(n));
    done += n;
    At += n;
    if (At >= kRingLength) At = 0;
  }
  return At;
}

// Moves N samples from Src into Dst (replacing them, or adding to them)
// and answers whether any sample written has a magnitude above Limit
// (>= 0), in one pass. Magnitudes compare as their bit patterns, which
// order like the floats, in an OR over the block rather than an early
// exit: the loop vectorises, where float compares into a flag do not. A
// NaN counts as above.
template <bool Add>
bool MoveAbove(const float* __restrict Src, float* __restrict Dst, size_t N, float Limit) {
  const auto limit = static_cast<int32_t>(std::bit_cast<uint32_t>(Limit));
  int32_t above = 0;
  for (size_t i = 0; i < N; ++i) {
    const float x = Add ? Dst[i] + Src[i] : Src[i];
    Dst[i] = x;
    above |= static_cast<int32_t>(std::bit_cast<uint32_t>(x) & 0x7fffffffu) > limit;
  }
  return above != 0;
}

void AddInto(const float* __restrict Src, float* __restrict Dst, size_t N) {
  for (size_t i = 0; i < N; ++i) Dst[i] += Src[i];
}

// Moves N samples into the host's Dst, replacing or adding, and when asked
// to Watch answers whether what the host gets (the sum, when adding) is
// still audible.
bool MoveOut(const float* Src, float* Dst, size_t N, bool Replacing, bool Watch) {
  if (Watch)
    return Replacing ? MoveAbove<false>(Src, Dst, N, kOutputActivity) : MoveAbove<true>(Src, Dst, N, kOutputActivity);
  if (Replacing) std::copy_n(Src, N, Dst);
  else AddInto(Src, Dst, N);
  return false;
}

// Moves N samples from Src into Dst and answers whether any is heard (not
// zero), in one pass: heard means some bit besides the sign is set, so
// the test is one OR over the block.
bool MoveHeard(const float* __restrict Src, float* __restrict Dst, size_t N) {
  uint32_t bits = 0;
  for (size_t i = 0; i < N; ++i) {
    Dst[i] = Src[i];
    bits |= std::bit_cast<uint32_t>(Src[i]);
  }
  return (bits & 0x7fffffffu) != 0;
}

// Whether any of N samples is heard, as MoveHeard judges it.
bool Heard(const float* Src, size_t N) {
  uint32_t bits = 0;
  for (size_t i = 0; i < N; ++i) bits |= std::bit_cast<uint32_t>(Src[i]);
  return (bits & 0x7fffffffu) != 0;
}
}  // namespace

TDSPVSTPlugin::TDSPVSTPlugin() {
  EffectName = "Vireo SP FX";
  VendorName = "Kestrel";
}

TDSPVSTPlugin::~TDSPVSTPlugin() {
  OutputChannels.clear();
  InputChannels.clear();
}

void TDSPVSTPlugin::SetupPlugin(vst2::HostCallback AudioMasterIn) {
  Init(AudioMasterIn, 0, 0);
  if (!AudioMasterIn) return;
  setNumInputs(0);
  setNumOutputs(0);
  canProcessReplacing(true);
  hasVu(false);
  hasClip(false);
  isSynth(false);
  canMono(false);
  setUniqueID(vst2::FourCC('K', 's', 'V', 'c'));
}

// ---- channel registration ---------------------------------------------------

void TDSPVSTPlugin::AddOutputChannel(TSPBAse* Processor) {
  OutputChannels.push_back({Processor, true});
  setNumOutputs(2 * static_cast<int32_t>(OutputChannels.size()));
}

void TDSPVSTPlugin::AddInputChannel(TSPBAse* Processor) {
  InputChannels.push_back({Processor, true});
  setNumInputs(2 * static_cast<int32_t>(InputChannels.size()));
}

void TDSPVSTPlugin::setNumInputs(int32_t N) {
  N = std::max(0, N);
  TDSPVSTBase::setNumInputs(N);
  SliceIn.assign(static_cast<size_t>(N) + 1, nullptr);
  InputBlocks.assign(static_cast<size_t>(N), nullptr);
  ResetRings();
  // Channels come and go while the design loads, before the host sees the
  // plug-in: it reads the delay with the channel counts.
  UpdateLatency(false);
}

void TDSPVSTPlugin::setNumOutputs(int32_t N) {
  N = std::max(0, N);
  TDSPVSTBase::setNumOutputs(N);
  OutputRings.assign(static_cast<size_t>(N), TRingBuffer{});
  OutputBlocks.assign(static_cast<size_t>(N), nullptr);
  SliceOut.assign(static_cast<size_t>(N) + 1, nullptr);
  ResetRings();
}

void TDSPVSTPlugin::ResetRings() {
  for (auto& r : OutputRings) {
    std::fill(r.Buffer.begin(), r.Buffer.end(), 0.0f);
    r.WriteIndex = r.ReadIndex = 0;
  }
  EnginePos = 0;
  // An effect's first engine block of output is silence.
  BlockPos = 0;
  LastBlockRan = false;
}

void TDSPVSTPlugin::SetTiming(TDSPTimingInfo* Info) {
  TDSPVSTBase::SetTiming(Info);
  for (auto* list : {&OutputChannels, &InputChannels})
    for (auto& c : *list)
      if (c.Processor) c.Processor->SetTiming(Timing);
  ResetRings();
  if (TSPMaster* m = EngineMaster()) m->SetTiming(Timing);
  UpdateLatency(true);
}

int32_t TDSPVSTPlugin::EngineLatency() const { return Effect.numInputs != 0 ? Timing->BlockSize : 0; }

void TDSPVSTPlugin::UpdateLatency(bool TellHost) {
  const int32_t latency = EngineLatency();
  if (latency == Effect.initialDelay) return;
  setInitialDelay(latency);
  if (TellHost) ioChanged();
}

void TDSPVSTPlugin::ControlChanged(int32_t Index, bool Automate) { TDSPVSTBase::ControlChanged(Index, Automate); }

// ---- host entries -------------------------------------------------------------

// While long work (a rate change) holds the engine, the block is skipped
// as a held block is: the audio thread does not wait for it.
void TDSPVSTPlugin::process(float** Inputs, float** Outputs, int32_t Frames) {
  TAudioEngineLock lock;
  if (lock.Owns()) ProcessHostBlock(Inputs, Outputs, false, Frames);
}

void TDSPVSTPlugin::processReplacing(float** Inputs, float** Outputs, int32_t Frames) {
  TAudioEngineLock lock;
  if (lock.Owns()) ProcessHostBlock(Inputs, Outputs, true, Frames);
  else SilenceOutputs(Outputs, Frames);
}

void TDSPVSTPlugin::SilenceOutputs(float** Outputs, int32_t Frames) {
  if (!Outputs || Frames <= 0) return;
  for (int32_t c = 0; c < Effect.numOutputs; ++c)
    if (Outputs[c]) std::fill(Outputs[c], Outputs[c] + Frames, 0.0f);
}

void TDSPVSTPlugin::suspend() {
  std::lock_guard<TEngineLock> lock(GlobalEngineLock());
  Suspended = true;
  if (TSPMaster* m = EngineMaster()) m->AllNotesOff(true);
}

void TDSPVSTPlugin::resume() {
  {
    std::lock_guard<TEngineLock> lock(GlobalEngineLock());
    TimeInfoFetched = false;
    Suspended = false;
    // Whatever NaN or infinity got into an element, also one of a voice
    // that no longer runs, is gone before the next block.
    if (TSPMaster* m = EngineMaster()) m->RecoverNonFinite();
  }
  wantEvents(1);
}

void TDSPVSTPlugin::ProcessHostBlock(float** Inputs, float** Outputs, bool Replacing, int32_t Frames) {
  if (Frames <= 0 || !Outputs) return;
  // A block longer than the rings hold would let the writer overtake the
  // reader: such blocks go through in slices.
  const int32_t limit = std::max(1, kRingLength - 2 * Timing->BlockSize);
  const size_t ins = static_cast<size_t>(std::max(0, Effect.numInputs));
  const size_t outs = static_cast<size_t>(std::max(0, Effect.numOutputs));
  for (int32_t done = 0; done < Frames;) {
    const int32_t n = std::min(limit, Frames - done);
    for (size_t c = 0; c < ins && c < SliceIn.size(); ++c) SliceIn[c] = Inputs && Inputs[c] ? Inputs[c] + done : nullptr;
    for (size_t c = 0; c < outs && c < SliceOut.size(); ++c) SliceOut[c] = Outputs[c] ? Outputs[c] + done : nullptr;
    ProcessSlice(SliceIn.data(), SliceOut.data(), Replacing, n);
    done += n;
  }
}

void TDSPVSTPlugin::ProcessSlice(float** Inputs, float** Outputs, bool Replacing, int32_t Frames) {
  if (!PrepareBlock()) {
    // A skipped block leaves the host's buffers alone, except that a
    // replacing call gets silence instead of whatever was in them.
    if (Replacing) SilenceOutputs(Outputs, Frames);
    return;
  }
  if (Effect.numInputs != 0) EffectPath(Inputs, Outputs, Replacing, Frames);
  else InstrumentPath(Outputs, Replacing, Frames);
}

void TDSPVSTPlugin::ApplyProgram() {
  // Every switch the program moves asks for a recompile; one compile after
  // the last of them gives the same design at a fraction of the cost on
  // the audio thread.
  TSPMaster* m = EngineMaster();
  struct TBatch {
    TSPMaster* Master;
    explicit TBatch(TSPMaster* M) : Master(M) {
      if (Master) Master->BeginCompileBatch();
    }
    ~TBatch() {
      if (Master) Master->EndCompileBatch();
    }
  } batch(m);
  TDSPVSTBase::ApplyProgram();
}

bool TDSPVSTPlugin::PrepareBlock() {
  TSPMaster* m = EngineMaster();
  if ((m && m->AudioHeld) || BusyCount > 0 || Suspended) return false;
  if (!Started) {
    Started = true;
    NeedsRestart = true;
  }
  BeforeBlock();
  if (NeedsRestart) {
    // The design was compiled when it loaded and again at every timing
    // change; compiling it once more here would cost the first block its
    // deadline. Only a compile that was put off still runs.
    NeedsRestart = false;
    if (m) m->CompileIfStale();
  }
  if (!TimeInfoFetched) GetHostTime();
  TimeInfoFetched = false;
  return true;
}

void TDSPVSTPlugin::GetHostTime() {
  TimeInfoFetched = true;
  TempoValid = false;
  SignatureValid = false;
  const vst2::VstTimeInfo* t = getTimeInfo(vst2::kVstTempoValid | vst2::kVstTimeSigValid);
  if (!t) return;
  if (t->flags & vst2::kVstTempoValid) {
    Tempo = static_cast<float>(t->tempo);
    TickLength = Tempo > 0.0f ? 60000.0f / Tempo / 120.0f : 0.001f;
    TempoPercent = 100.0f;
    TempoValid = true;
  }
  if (t->flags & vst2::kVstTimeSigValid) {
    BeatsPerMeasure = static_cast<uint8_t>(t->timeSigNumerator);
    BeatValue = static_cast<uint8_t>(t->timeSigDenominator);
    SignatureValid = true;
  }
  HostTimeChanged();
}

bool TDSPVSTPlugin::Asleep() const {
  const int32_t perMs = std::max(1, Timing->SamplesPerMs);
  return static_cast<double>(Timing->BlockSize) * IdleBlocks / perMs >= kSleepAfterMs;
}

void TDSPVSTPlugin::RunEngineBlock() {
  if (TSPMaster* m = EngineMaster()) m->RunBlock();
}

void TDSPVSTPlugin::InstrumentPath(float** Outputs, bool Replacing, int32_t Frames) {
  const int32_t bs = Timing->BlockSize;
  const bool asleep = Asleep();
  while (EnginePos < Frames + bs) {
    if (asleep) {
      ++IdleBlocks;
      EnginePos += bs;
      WriteEngineOutputs(true);
    } else {
      RunEngineBlock();
      EnginePos += bs;
      WriteEngineOutputs(false);
      ++IdleBlocks;
    }
  }
  ReadOutputs(Outputs, Frames, Replacing);
  EnginePos -= Frames;
}

void TDSPVSTPlugin::EffectPath(float** Inputs, float** Outputs, bool Replacing, int32_t Frames) {
  const int32_t bs = Timing->BlockSize;
  // Input heard anywhere in the host block wakes the engine for all of it.
  // Only a sleeping engine needs to know before its first block; an awake
  // one learns it on the way.
  bool asleep = Asleep();
  bool heard = false;
  if (asleep)
    for (int32_t c = 0; c < Effect.numInputs && Inputs; ++c)
      if (Inputs[c] && Heard(Inputs[c], static_cast<size_t>(Frames))) heard = true;
  if (heard) {
    asleep = false;
    IdleBlocks = 0;
  }
  BindInputBlocks();
  BindOutputBlocks();
  bool loud = false;
  for (int32_t done = 0; done < Frames;) {
    const int32_t n = std::min(bs - BlockPos, Frames - done);
    // Once the host block has shown activity, the rest needs no look.
    heard = TakeInput(Inputs, done, n, !heard && !loud) || heard;
    loud = GiveOutput(Outputs, Replacing, done, n, !heard && !loud) || loud;
    done += n;
    BlockPos += n;
    if (BlockPos < bs) continue;
    // The block is full, and the last one's output has gone to the host.
    BlockPos = 0;
    if (!asleep) RunEngineBlock();
    LastBlockRan = !asleep;
    BindOutputBlocks();
    ++IdleBlocks;
  }
  if (heard || loud) IdleBlocks = 0;
}

void TDSPVSTPlugin::BindInputBlocks() {
  // Input pair j feeds input channel j.
  for (size_t c = 0; c < InputBlocks.size(); ++c) {
    const size_t j = c / 2;
    auto* ch = j < InputChannels.size() && 2 * j + 1 < InputBlocks.size()
                   ? static_cast<TInputChannelSum*>(InputChannels[j].Processor)
                   : nullptr;
    InputBlocks[c] = ch ? (c % 2 == 0 ? ch->LeftIn() : ch->RightIn()) : nullptr;
  }
}

void TDSPVSTPlugin::BindOutputBlocks() {
  for (size_t c = 0; c < OutputBlocks.size(); ++c) {
    const size_t k = c / 2;
    const TOutPutChannelSum* ch = LastBlockRan && 2 * k + 1 < OutputBlocks.size() ? PlayingOutput(k) : nullptr;
    OutputBlocks[c] = ch ? (c % 2 == 0 ? ch->LeftOut() : ch->RightOut()) : ZeroBlock();
  }
}

bool TDSPVSTPlugin::TakeInput(float** Inputs, int32_t From, int32_t N, bool Listen) {
  bool heard = false;
  const auto n = static_cast<size_t>(N);
  for (size_t c = 0; c < InputBlocks.size(); ++c) {
    const float* in = Inputs && Inputs[c] ? Inputs[c] + From : nullptr;
    float* dst = InputBlocks[c] ? InputBlocks[c] + BlockPos : nullptr;
    // An input without a channel still counts as heard.
    if (in && dst) {
      if (Listen) heard = MoveHeard(in, dst, n) || heard;
      else std::copy_n(in, n, dst);
    } else if (in) {
      if (Listen) heard = Heard(in, n) || heard;
    } else if (dst) {
      std::fill_n(dst, n, 0.0f);
    }
  }
  return heard;
}

bool TDSPVSTPlugin::GiveOutput(float** Outputs, bool Replacing, int32_t From, int32_t N, bool Watch) {
  bool loud = false;
  const auto n = static_cast<size_t>(N);
  for (size_t c = 0; c < OutputBlocks.size(); ++c) {
    float* out = Outputs[c];
    if (!out) continue;
    loud = MoveOut(OutputBlocks[c] + BlockPos, out + From, n, Replacing, Watch) || loud;
  }
  return loud;
}

const TOutPutChannelSum* TDSPVSTPlugin::PlayingOutput(size_t K) const {
  if (K >= OutputChannels.size() || !OutputChannels[K].Enabled) return nullptr;
  return static_cast<const TOutPutChannelSum*>(OutputChannels[K].Processor);
}

void TDSPVSTPlugin::WriteEngineOutputs(bool Silent) {
  // Output channel processor k fills host outputs 2k and 2k + 1, both at
  // the write position of ring 2k.
  const int32_t bs = Timing->BlockSize;
  for (size_t k = 0; 2 * k + 1 < OutputRings.size(); ++k) {
    const TOutPutChannelSum* ch = Silent ? nullptr : PlayingOutput(k);
    TRingBuffer& left = OutputRings[2 * k];
    TRingBuffer& right = OutputRings[2 * k + 1];
    left.WriteIndex = right.WriteIndex = ForRingRuns(left.WriteIndex, bs, [&](size_t At, size_t From, size_t N) {
      float* l = left.Buffer.data() + At;
      float* r = right.Buffer.data() + At;
      if (!ch) {
        std::fill_n(l, N, 0.0f);
        std::fill_n(r, N, 0.0f);
        return;
      }
      std::copy_n(ch->LeftOut() + From, N, l);
      std::copy_n(ch->RightOut() + From, N, r);
    });
  }
}

void TDSPVSTPlugin::ReadOutputs(float** Outputs, int32_t Frames, bool Replacing) {
  for (size_t c = 0; c < OutputRings.size(); ++c) {
    TRingBuffer& r = OutputRings[c];
    float* out = Outputs[c];
    bool loud = false;
    r.ReadIndex = ForRingRuns(r.ReadIndex, Frames, [&](size_t At, size_t From, size_t N) {
      if (!out) return;
      loud = MoveOut(r.Buffer.data() + At, out + From, N, Replacing, true) || loud;
    });
    if (loud) IdleBlocks = 0;
  }
}

}  // namespace kestrel
