#include "plugin/vst_plugin.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/master.h"
#include "platform/engine_lock.h"
#include "plugin/channel_processors.h"

namespace kestrel {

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
  InputRings.assign(static_cast<size_t>(N), TRingBuffer{});
  SliceIn.assign(static_cast<size_t>(N) + 1, nullptr);
  ResetRings();
}

void TDSPVSTPlugin::setNumOutputs(int32_t N) {
  N = std::max(0, N);
  TDSPVSTBase::setNumOutputs(N);
  OutputRings.assign(static_cast<size_t>(N), TRingBuffer{});
  SliceOut.assign(static_cast<size_t>(N) + 1, nullptr);
  ResetRings();
}

void TDSPVSTPlugin::ResetRings() {
  for (auto& r : InputRings) {
    std::fill(r.Buffer.begin(), r.Buffer.end(), 0.0f);
    r.WriteIndex = r.ReadIndex = 0;
  }
  // An effect's reader trails the writer by one engine block.
  const int32_t lag = Effect.numInputs != 0 ? kRingLength - Timing->SamplesPerMs : 0;
  for (auto& r : OutputRings) {
    std::fill(r.Buffer.begin(), r.Buffer.end(), 0.0f);
    r.WriteIndex = 0;
    r.ReadIndex = std::clamp(lag, 0, kRingLength - 1);
  }
  EnginePos = 0;
  InputFill = 0;
}

void TDSPVSTPlugin::SetTiming(TDSPTimingInfo* Info) {
  TDSPVSTBase::SetTiming(Info);
  for (auto* list : {&OutputChannels, &InputChannels})
    for (auto& c : *list)
      if (c.Processor) c.Processor->SetTiming(Timing);
  ResetRings();
  if (TSPMaster* m = EngineMaster()) m->SetTiming(Timing);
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

bool TDSPVSTPlugin::PrepareBlock() {
  TSPMaster* m = EngineMaster();
  if ((m && m->AudioHeld) || BusyCount > 0 || Suspended) return false;
  if (!Started) {
    Started = true;
    NeedsRestart = true;
  }
  BeforeBlock();
  if (NeedsRestart) {
    NeedsRestart = false;
    if (m) m->CompileHeld();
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
  for (size_t c = 0; c < InputRings.size(); ++c) {
    TRingBuffer& r = InputRings[c];
    const float* in = Inputs ? Inputs[c] : nullptr;
    for (int32_t i = 0; i < Frames; ++i) {
      const float x = in ? in[i] : 0.0f;
      if (x != 0.0f) IdleBlocks = 0;
      r.Buffer[static_cast<size_t>(r.WriteIndex)] = x;
      if (++r.WriteIndex >= kRingLength) r.WriteIndex = 0;
    }
  }
  InputFill += Frames;
  const bool asleep = Asleep();
  while (InputFill - bs >= EnginePos) {
    if (asleep) {
      for (auto& r : InputRings) r.ReadIndex = (r.ReadIndex + bs) % kRingLength;
      ++IdleBlocks;
      EnginePos += bs;
      WriteEngineOutputs(true);
    } else {
      FeedEngine();
      RunEngineBlock();
      ++IdleBlocks;
      EnginePos += bs;
      WriteEngineOutputs(false);
    }
  }
  ReadOutputs(Outputs, Frames, Replacing);
  InputFill -= Frames;
  EnginePos -= Frames;
}

void TDSPVSTPlugin::FeedEngine() {
  const int32_t bs = Timing->BlockSize;
  for (size_t j = 0; j < InputChannels.size() && 2 * j + 1 < InputRings.size(); ++j) {
    auto* ch = static_cast<TInputChannelSum*>(InputChannels[j].Processor);
    TRingBuffer& left = InputRings[2 * j];
    TRingBuffer& right = InputRings[2 * j + 1];
    float* stereo = ch ? ch->StereoIn() : nullptr;
    int32_t at = left.ReadIndex;
    for (int32_t k = 0; k < bs; ++k) {
      if (stereo) {
        stereo[2 * k] = left.Buffer[static_cast<size_t>(at)];
        stereo[2 * k + 1] = right.Buffer[static_cast<size_t>(at)];
      }
      if (++at >= kRingLength) at = 0;
    }
    left.ReadIndex = right.ReadIndex = at;
  }
}

void TDSPVSTPlugin::WriteEngineOutputs(bool Silent) {
  // Output channel processor k fills host outputs 2k and 2k + 1, both at
  // the write position of ring 2k.
  const int32_t bs = Timing->BlockSize;
  for (size_t k = 0; 2 * k + 1 < OutputRings.size(); ++k) {
    const bool plays = !Silent && k < OutputChannels.size() && OutputChannels[k].Enabled && OutputChannels[k].Processor;
    const float* stereo = plays ? static_cast<const TOutPutChannelSum*>(OutputChannels[k].Processor)->StereoOut() : nullptr;
    TRingBuffer& left = OutputRings[2 * k];
    TRingBuffer& right = OutputRings[2 * k + 1];
    int32_t at = left.WriteIndex;
    for (int32_t i = 0; i < bs; ++i) {
      left.Buffer[static_cast<size_t>(at)] = stereo ? stereo[2 * i] : 0.0f;
      right.Buffer[static_cast<size_t>(at)] = stereo ? stereo[2 * i + 1] : 0.0f;
      if (++at >= kRingLength) at = 0;
    }
    left.WriteIndex = right.WriteIndex = at;
  }
}

void TDSPVSTPlugin::ReadOutputs(float** Outputs, int32_t Frames, bool Replacing) {
  for (size_t c = 0; c < OutputRings.size(); ++c) {
    TRingBuffer& r = OutputRings[c];
    float* out = Outputs[c];
    for (int32_t i = 0; i < Frames; ++i) {
      float x = r.Buffer[static_cast<size_t>(r.ReadIndex)];
      if (++r.ReadIndex >= kRingLength) r.ReadIndex = 0;
      if (!out) continue;
      if (!Replacing) x += out[i];
      out[i] = x;
      if (x > kOutputActivity || x < -kOutputActivity) IdleBlocks = 0;
    }
  }
}

}  // namespace kestrel
