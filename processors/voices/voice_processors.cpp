#include "processors/voices/voice_processors.h"

#include <algorithm>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "engine/factory.h"
#include "engine/numeric.h"
#include "engine/run_pairing.h"
#include "engine/sp_list.h"
#include "engine/voices.h"

namespace kestrel {

// ============================================================================
// TSPVoiceCombiner
// ============================================================================

TSPVoiceCombiner::TSPVoiceCombiner() {
  Name = "VoiceCombiner";
  Caption = "VC";
  Description =
      "Processes the inputs for each voice and adds the results together. \r\n"
      "If the inputs are not Polyphonic, then the result will be a sum of \r\n"
      "the same signal";
  SetPortCounts(2, 1);
  Inputs[InPort]->Name = "In";
  Inputs[InPort]->Hint = "Source of a polyphonic signal";
  Inputs[MaxPort]->Name = "Max";
  Inputs[MaxPort]->Hint = "Max processable voices. Put knob so user can choose to save CPU.";
  Outputs[0]->Name = "Out";
  Outputs[0]->Caption = "O";
  Outputs[0]->Hint = "Polyphonic signal combined";
  Polyphonic = true;
  Allocate();
}

void TSPVoiceCombiner::CreateVoiceElement(int Voice) { Elements[Voice] = std::make_unique<TDSPVoiceCombiner>(); }

void TSPVoiceCombiner::Allocate() {
  OutBlock.Allocate(Timing->PaddedBlockBytes2);
  PullBlock.Allocate(Timing->PaddedBlockBytes2);
}

void TSPVoiceCombiner::Deallocate() {
  OutBlock.Free();
  PullBlock.Free();
}

int32_t TSPVoiceCombiner::PoolVoices() const { return VoicePool ? VoicePool->MaxVoices : VoiceCount; }

bool TSPVoiceCombiner::VoiceSounds(int Voice) const { return !VoicePool || !(*VoicePool)[Voice].Off; }

void TSPVoiceCombiner::SetCombinedVoices(int32_t N) {
  CombinedVoices = std::clamp<int32_t>(N, 1, std::max<int32_t>(VoiceCount, 1));
  if (VoicePool) VoicePool->SetActiveVoices(CombinedVoices);
}

bool TSPVoiceCombiner::ResolveConnections(TSPBAse* Caller, bool) {
  // Everything upstream serves one block per voice.
  const bool result = TSPBAse::ResolveConnections(Caller, true);
  // "Max" reaches us only by change propagation; without a control-rate
  // source the whole pool plays. Re-entered through a cycle, our inputs are
  // still being resolved: decide once the walk is back.
  if (Visiting) return result;
  const TSPIOPort* max = Input(MaxPort);
  const bool maxDelivered = max->Resolved && !max->FedAtAudioRate && !max->Connections.empty() &&
                            max->Connections.front().ResolvedPeer && max->Connections.front().ResolvedPeer->Active;
  if (!maxDelivered) SetCombinedVoices(PoolVoices());
  return result;
}

bool TSPVoiceCombiner::BuildRunList(TSPBAse*, int Port, int& Order, TRunList& RL, int Voice) {
  if (Voice != 0 || !Active) return false;
  if (InRunList && OrderIndex < 0) OrderIndex = Order++;
  TVisit* visit = RunVisit(Port, 0);
  if (!visit) return false;
  if (visit->Visiting) return true;
  if (visit->Visited) return visit->Result;
  visit->Visited = true;

  const int voices = std::clamp<int>(VoiceCount, 0, kMaxVoices);
  auto element = [&](int v) { return static_cast<TDSPVoiceCombiner*>(Element(v)); };
  for (int v = 0; v < voices; ++v)
    if (element(v)) {
      element(v)->RunList.clear();
      element(v)->PairRun.clear();
    }
  bool result = false;
  for (int i = 0; i < InputCount; ++i) {
    const TSPIOPort* in = Inputs[static_cast<size_t>(i)].get();
    if (!in->Resolved || !in->FedAtAudioRate || in->Connections.empty()) continue;
    const TSPConnection& c = in->Connections.front();
    if (!c.ResolvedPeer) continue;
    visit->Visiting = true;
    for (int v = 0; v < voices; ++v)
      if (TDSPVoiceCombiner* e = element(v))
        result = c.ResolvedPeer->BuildRunList(this, c.ResolvedPeerPort, Order, e->RunList, v) || result;
    visit->Visiting = false;
  }
  for (int v = 0; v < voices; ++v) {
    TDSPVoiceCombiner* e = element(v);
    if (!e) continue;
    RemoveDuplicateEntries(e->RunList);
    if (List) List->BreakOneSampleLoops(e->RunList, v);
    // Final: a one-sample loop inside a voice needs its loop runner as much
    // as one in an output's list.
    FuseRunList(e->RunList, v, true);
  }
  // Neighbouring voices run side by side where their lists match: a
  // filter's loop then computes two voices in the time of one.
  for (int v = 0; v + 1 < voices; ++v)
    if (element(v) && element(v + 1)) ZipVoiceRunLists(element(v)->RunList, v, element(v + 1)->RunList, element(v)->PairRun);
  if (InRunList) {
    TProcEntry p;
    if (GetBufferProc(p, 0)) RL.push_back({p, this, false});
  }
  visit->Result = result;
  return result;
}

bool TSPVoiceCombiner::GetBufferProc(TProcEntry& Proc, int Voice) {
  if (Voice != 0) return false;
  Proc = {&CombineVoicesEntry, static_cast<TSPBAse*>(this)};
  return true;
}

void TSPVoiceCombiner::CombineVoicesEntry(void* Self) {
  static_cast<TSPVoiceCombiner*>(static_cast<TSPBAse*>(Self))->CombineVoices();
}

void TSPVoiceCombiner::CombineVoices() {
  float* out = OutBlock.Data();
  const int32_t n = Timing->BlockSize;
  std::fill(out, out + n, 0.0f);
  const int voices = std::min<int>(CombinedVoices, VoiceCount);
  auto add = [&](const TDSPVoiceCombiner* E) {
    const float* in = E->InputPtr[InPort];
    for (int32_t k = 0; k < n; ++k) out[k] += in[k];
  };
  for (int v = 0; v < voices; ++v) {
    if (!VoiceSounds(v)) continue;
    auto* e = static_cast<TDSPVoiceCombiner*>(Element(v));
    if (!e) continue;
    auto* next = v + 1 < voices && VoiceSounds(v + 1) ? static_cast<TDSPVoiceCombiner*>(Element(v + 1)) : nullptr;
    if (next && !e->PairRun.empty()) {
      for (const TProcEntry& call : e->PairRun) call();
      add(e);
      add(next);
      ++v;
      continue;
    }
    e->TDSPVoiceCombiner::ProcessBuffer();
    add(e);
  }
}

bool TSPVoiceCombiner::GetOutputPointer(float*& Buf, int, int Voice) {
  if (Voice != 0 || !Active || !OutBlock) return false;
  Buf = OutBlock.Data();
  return true;
}

void TSPVoiceCombiner::InputChanged(TSPChangeInfo& Info) {
  if (Info.Port == MaxPort) {
    SetCombinedVoices(RoundInt(Info.Value));
    return;
  }
  // A control-rate "In": the sum changes with any voice's value.
  if (InRunList || !Active) return;
  NonCriticalUpdate();
}

void TSPVoiceCombiner::InputReleased(int Index) {
  if (Index == MaxPort) SetCombinedVoices(PoolVoices());
  else TSignalProcessor::InputReleased(Index);
}

void TSPVoiceCombiner::NonCriticalUpdate() {
  if (InRunList || !Active) return;
  CombineVoices();
  ChangeInfo.Voice = 0;
  ChangeInfo.Value = OutBlock.Data()[0];
  PropagateChange(ChangeInfo, 0);
}

void TSPVoiceCombiner::PeekOutputValue(TSPValueRequest& Req) { Req.Value = OutBlock ? OutBlock.Data()[0] : 0.0f; }

void TSPVoiceCombiner::GetOutputValue(TSPValueRequest& Req) {
  Req.Value = 0.0f;
  const TSPIOPort* in = Input(InPort);
  if (Req.Voice != 0 || in->Connections.size() != 1 || !in->Connections.front().ResolvedPeer) return;
  const TSPConnection& c = in->Connections.front();
  const int voices = std::min<int>(CombinedVoices, VoiceCount);
  for (int v = 0; v < voices; ++v) {
    if (!VoiceSounds(v)) continue;
    TSPValueRequest sub;
    sub.Voice = v;
    sub.Port = c.ResolvedPeerPort;
    c.ResolvedPeer->GetOutputValue(sub);
    Req.Value += sub.Value;
  }
}

void TSPVoiceCombiner::GetOutputBuffer(TSPValueRequest& Req) {
  const TSPIOPort* in = Input(InPort);
  if (!Req.Block || Req.Voice != 0 || in->Connections.size() != 1 || !in->Connections.front().ResolvedPeer) return;
  const TSPConnection& c = in->Connections.front();
  const int32_t n = Timing->BlockSize;
  std::fill(Req.Block, Req.Block + n, 0.0f);
  const int voices = std::min<int>(CombinedVoices, VoiceCount);
  for (int v = 0; v < voices; ++v) {
    if (!VoiceSounds(v)) continue;
    TSPValueRequest sub;
    sub.Voice = v;
    sub.Port = c.ResolvedPeerPort;
    sub.Block = PullBlock.Data();
    c.ResolvedPeer->GetOutputBuffer(sub);
    for (int32_t k = 0; k < n; ++k) Req.Block[k] += sub.Block[k];
  }
}

// ============================================================================
// TSPVoiceReduction
// ============================================================================

TSPVoiceReduction::TSPVoiceReduction() {
  Name = "Voice Reduction";
  Caption = "VR";
  Description =
      "When the input signal reaches zero , the voice is turned off . If there are many VR processors , then the "
      "voice will only turn off when they have all detected a zero signal . Normally this gets connected to "
      "envelope signals . The signal is not changed .";
  SetPortCounts(1, 0);
  Inputs[0]->Name = "Input";
  Inputs[0]->Caption = "In";
  Inputs[0]->Hint =
      "Voice off detection . Connect this to envelope outputs to turn voices off upon envelope completion";
  Polyphonic = true;
}

void TSPVoiceReduction::CreateVoiceElement(int Voice) { Elements[Voice] = std::make_unique<TDSPControl>(); }

namespace {
constexpr TFormatVersion kThresholdSince{"1.63"};
constexpr int32_t kMinThreshold = 1, kMaxThreshold = 10000;
}  // namespace

void TSPVoiceReduction::DesignLoaded() { Threshold = std::clamp<int32_t>(Threshold, kMinThreshold, kMaxThreshold); }

void TSPVoiceReduction::DeclareStoredFields(TStoredFields& F) {
  F.StreamedByClass().Add("Threshold", Threshold, kThresholdSince);
}

// Two layouts meet here: the threshold followed by the trailer, or the
// trailer alone. The four bytes are a threshold only when they hold one a
// writer keeps (1..10000) and the trailer they would be followed by fits in
// what remains; otherwise they are the trailer's count, left for the
// record's end, and the threshold keeps its default. Every writer stores an
// empty trailer, so the two cannot be mistaken for each other.
bool TSPVoiceReduction::ReadDataFromStream(TDesignReader& R, const TFormatVersion& Version) {
  if (Version < kThresholdSince || R.Remaining() < 8) return R.Ok();
  const size_t start = R.Position();
  const int32_t value = R.ReadInt32();
  const int32_t trailer = R.ReadInt32();
  const bool holdsThreshold = value >= kMinThreshold && value <= kMaxThreshold && trailer >= 0 &&
                              static_cast<uint32_t>(trailer) <= R.Remaining();
  R.Seek(holdsThreshold ? start + 4 : start);
  if (holdsThreshold) Threshold = value;
  return R.Ok();
}

void TSPVoiceReduction::WriteDataToStream(TDesignWriter& W, const TFormatVersion& Version) {
  if (Version >= kThresholdSince) W.WriteInt32(Threshold);
}

bool TSPVoiceReduction::LinkVoiceWatch() {
  for (bool& l : VoiceLinked) l = false;
  Source = nullptr;
  const TSPIOPort* in = Input(0);
  if (Disabled || !VoicePool || !in || in->Off || in->Connections.empty()) return false;
  TSPConnection& c = Input(0)->Connections.front();
  const TSPIOPort* out = c.Peer ? c.Peer->Output(c.PeerPort) : nullptr;
  if (!out || out->Off) return false;
  TSPBAse* src = c.Peer;
  int port = c.PeerPort;
  if (!c.Peer->ResolveSource(src, port, VoiceCount) || !src) return false;
  Source = src;
  SourcePort = port;
  c.ResolvedPeer = src;
  c.ResolvedPeerPort = static_cast<int16_t>(port);
  for (int v = 0; v < VoiceCount; ++v) {
    TDSPControl* e = Element(v);
    float* buf = nullptr;
    if (!e || !src->GetOutputPointer(buf, port, v) || !buf) continue;
    e->InputPtr[0] = buf;
    e->Output = 0.0f;
    VoiceLinked[v] = true;
  }
  for (int v = 0; v < kMaxVoices; ++v) ++(*VoicePool)[v].ReductionUsers;
  return true;
}

void TSPVoiceReduction::CheckVoices() {
  if (!VoicePool) return;
  const int voices = std::min<int>({VoicePool->ActiveVoices, VoiceCount, kMaxVoices});
  const int32_t looks = Timing->BlockSize;
  const float growth = 10.0f * static_cast<float>(looks);
  for (int v = 0; v < voices; ++v) {
    TSPVoice& voice = (*VoicePool)[v];
    TDSPControl* e = Element(v);
    if (voice.Off || voice.State != kVoiceReleased || !e || !VoiceLinked[v]) continue;
    // Output is the silence counter. The watched block's first sample is
    // looked at BlockSize times in a row; each silent look adds 10, and a
    // look that finds the counter above Threshold counts as detection.
    if (e->InputPtr[0][0] != 0.0f) {
      e->Output = 0.0f;
      continue;
    }
    const float lastLook = e->Output + growth - 10.0f;
    // Bounded so a voice that waits long for other watchers cannot grow it
    // without limit.
    e->Output = std::min(e->Output + growth, static_cast<float>(Threshold) + growth);
    if (static_cast<float>(Threshold) < lastLook) {
      // One hit per watcher and check: the voice goes off only when every
      // watcher saw silence (the master clears the hits before each check).
      ++voice.ReductionHits;
      if (voice.ReductionHits >= voice.ReductionUsers) voice.Off = true;
    }
  }
}

void RegisterVoiceProcessors(TProcessorFactory& Factory) {
  Factory.Register<TSPVoiceCombiner>(type_id::VoiceCombiner);
  Factory.Register<TSPVoiceReduction>(type_id::VoiceReduction);
}

}  // namespace kestrel
