/*
 * Implements the processors of a signal graph: ports with links recorded at both ends, the compile
 * walks that decide which processors run per block, and the per-voice elements that do the work. A
 * link is held twice, once on the source's output and once on the destination's input, and each
 * connect, disconnect or port removal edits both records. Notify dispatches the compile messages:
 * DetermineCritical and ResolveConnections mark which inputs are fed at audio rate and which
 * processors enter the run list, LinkElementInputs hands block pointers to readers, and
 * CompileRunList builds, dedups, pairs and fuses the ordered list of block calls that RunList
 * replays. The walks share the Visiting flag to stop at cycles and keep per-walk memo flags that
 * ResetAllCompileState clears. TSignalProcessor keeps one element per voice and serves blocks,
 * pulled single values and pushed changes from it; two kind classes force the critical answer on
 * or off.
 */
#include "engine/signal_processor.h"

#include <algorithm>
#include <queue>
#include <unordered_set>

#include "engine/run_pairing.h"
#include "engine/sp_list.h"
#include "engine/voices.h"
#include "platform/messages.h"

namespace kestrel {

// ============================================================================
// TSPBAse: ports and connections
// ============================================================================

TSPBAse::TSPBAse() {
  SharesTiming = true;
  Buffered = true;
}

TSPBAse::~TSPBAse() {
  Readers.clear();
  Consumers.clear();
  FreePorts();
}

void TSPBAse::AssignNames(const TSPBAse& Source) {
  Name = Source.Name;
  Caption = Source.Caption;
  Description = Source.Description;
}

// Negative counts become zero; the old ports go together with their connection lists, and fresh,
// unconnected ports replace them.
void TSPBAse::SetPortCounts(int InputsN, int OutputsN) {
  FreePorts();
  InputCount = static_cast<int16_t>(std::max(0, InputsN));
  OutputCount = static_cast<int16_t>(std::max(0, OutputsN));
  CreatePorts();
}

void TSPBAse::CreatePorts() {
  Inputs.clear();
  Outputs.clear();
  for (int i = 0; i < InputCount; ++i) {
    auto p = std::make_unique<TSPIOPort>();
    p->IsInput = true;
    p->Caption = "I";
    Inputs.push_back(std::move(p));
  }
  for (int i = 0; i < OutputCount; ++i) {
    auto p = std::make_unique<TSPIOPort>();
    p->IsInput = false;
    p->Caption = "O";
    Outputs.push_back(std::move(p));
  }
}

void TSPBAse::FreePorts() {
  Inputs.clear();
  Outputs.clear();
  InputCount = 0;
  OutputCount = 0;
}

// An input holds at most one link after this, because the old one is removed first. The mirror
// record goes onto the source's output before the input's own record, so a bad SrcPort leaves the
// input with no link at all. Both records start with their resolved fields equal to the stored
// peer and port; ResolveConnections rewrites them later.
bool TSPBAse::ConnectInput(int InputIndex, int SrcPort, TSPBAse* Src) {
  TSPIOPort* in = Input(InputIndex);
  if (!in || !Src) return false;
  DisconnectInput(InputIndex);
  if (!Src->AddOutputConnection(SrcPort, InputIndex, this)) return false;
  TSPConnection c;
  c.Peer = Src;
  c.PeerPort = static_cast<int16_t>(SrcPort);
  c.ResolvedPeer = Src;
  c.ResolvedPeerPort = c.PeerPort;
  c.ResolvedPort = c.PeerPort;
  in->Connections.push_back(c);
  return true;
}

// The record on the source side: Peer is the destination and PeerPort is the destination's input
// index.
bool TSPBAse::AddOutputConnection(int SrcPort, int InputIndex, TSPBAse* Dst) {
  TSPIOPort* out = Output(SrcPort);
  if (!out) return false;
  TSPConnection c;
  c.Peer = Dst;
  c.PeerPort = static_cast<int16_t>(InputIndex);
  c.ResolvedPeer = Dst;
  c.ResolvedPeerPort = c.PeerPort;
  c.ResolvedPort = c.PeerPort;
  out->Connections.push_back(c);
  return true;
}

namespace {
// Matches on peer and peer port and erases only the first match, so a link made twice needs two
// removals. Gives false for a null port or when nothing matches.
bool RemoveFirst(TSPIOPort* Port, TSPBAse* Peer, int PeerPort) {
  if (!Port) return false;
  auto& v = Port->Connections;
  auto it = std::find_if(v.begin(), v.end(), [&](const TSPConnection& c) { return c.Peer == Peer && c.PeerPort == PeerPort; });
  if (it == v.end()) return false;
  v.erase(it);
  return true;
}
}  // namespace

bool TSPBAse::RemoveInputConnection(int InputIndex, int SrcPort, TSPBAse* Src) {
  return RemoveFirst(Input(InputIndex), Src, SrcPort);
}

bool TSPBAse::RemoveOutputConnection(int DstPort, int OutputIndex, TSPBAse* Dst) {
  return RemoveFirst(Output(OutputIndex), Dst, DstPort);
}

// Arguments line up with RemoveOutputConnection(DstPort, OutputIndex, Dst): the source drops, from
// its output c.PeerPort, the record pointing at this input.
void TSPBAse::DisconnectInput(int InputIndex) {
  TSPIOPort* in = Input(InputIndex);
  if (!in) return;
  for (const auto& c : in->Connections)
    if (c.Peer) c.Peer->RemoveOutputConnection(InputIndex, c.PeerPort, this);
  in->Connections.clear();
}

void TSPBAse::DisconnectAll() {
  DisconnectAllInputs();
  DisconnectAllOutputs();
}

void TSPBAse::DisconnectAllInputs() {
  for (int i = 0; i < InputCount; ++i) DisconnectInput(i);
}

// Each peer drops, from its input c.PeerPort, the record whose source is this processor's output
// o.
void TSPBAse::DisconnectAllOutputs() {
  for (int o = 0; o < OutputCount; ++o) {
    TSPIOPort* out = Outputs[static_cast<size_t>(o)].get();
    for (const auto& c : out->Connections)
      if (c.Peer) c.Peer->RemoveInputConnection(c.PeerPort, o, this);
    out->Connections.clear();
  }
}

// True only when the port vectors match the counts, hold no null slot, and the counts reach
// RequiredInputs and RequiredOutputs.
bool TSPBAse::PortsComplete() const {
  const auto filled = [](const auto& Ports) {
    return std::all_of(Ports.begin(), Ports.end(), [](const auto& p) { return p != nullptr; });
  };
  return InputCount >= 0 && OutputCount >= 0 && Inputs.size() == static_cast<size_t>(InputCount) &&
         Outputs.size() == static_cast<size_t>(OutputCount) && filled(Inputs) && filled(Outputs) &&
         InputCount >= RequiredInputs() && OutputCount >= RequiredOutputs();
}

int TSPBAse::VisibleInputCount() const {
  return static_cast<int>(std::count_if(Inputs.begin(), Inputs.end(), [](const auto& p) { return p->Visible; }));
}

int TSPBAse::VisibleOutputCount() const {
  return static_cast<int>(std::count_if(Outputs.begin(), Outputs.end(), [](const auto& p) { return p->Visible; }));
}

// Expects the port at Index to be erased and InputCount already lowered, so the port now at i was
// i + 1 when its source's record was written.
void TSPBAse::InputRemoved(int Index) {
  // Our inputs above Index moved down by one: fix the sources' entries.
  for (int i = Index; i < InputCount; ++i)
    for (const auto& c : Inputs[static_cast<size_t>(i)]->Connections) {
      TSPIOPort* out = c.Peer ? c.Peer->Output(c.PeerPort) : nullptr;
      if (!out) continue;
      // Example: after input 1 of three is removed, the port now at 1 was input 2, so its source's
      // record changes PeerPort 2 to 1, and ResolvedPeerPort with it.
      for (auto& e : out->Connections)
        if (e.Peer == this && e.PeerPort == i + 1) e.PeerPort = static_cast<int16_t>(i), e.ResolvedPeerPort = static_cast<int16_t>(i);
    }
}

// Same renumbering as InputRemoved, applied to the destinations' input records of outputs above
// Index.
void TSPBAse::OutputRemoved(int Index) {
  for (int o = Index; o < OutputCount; ++o)
    for (const auto& c : Outputs[static_cast<size_t>(o)]->Connections) {
      TSPIOPort* in = c.Peer ? c.Peer->Input(c.PeerPort) : nullptr;
      if (!in) continue;
      for (auto& e : in->Connections)
        if (e.Peer == this && e.PeerPort == o + 1) e.PeerPort = static_cast<int16_t>(o), e.ResolvedPeerPort = static_cast<int16_t>(o);
    }
}

// ============================================================================
// TSPBAse: per-voice defaults (processors without elements)
// ============================================================================

void TSPBAse::AllocateOwnBlocks() {
  // Processors with elements keep their blocks in the elements. Otherwise output 0 always gets a
  // block and output 1 only when there are two or more outputs; the size comes from Timing, which
  // must already be set.
  if (UsesElements) return;
  OwnBlock1.Allocate(Timing->PaddedBlockBytes2);
  if (OutputCount >= 2) OwnBlock2.Allocate(Timing->PaddedBlockBytes2);
  else OwnBlock2.Free();
}

void TSPBAse::SetVoiceCount(int N) {
  // Clamped to 0..kMaxVoices so the value fits the int8 field.
  VoiceCount = static_cast<int8_t>(std::clamp(N, 0, kMaxVoices));
  AllocateOwnBlocks();
}

// With no per-voice call to give, BuildRunList adds no entry for a plain base processor.
bool TSPBAse::GetBufferProc(TProcEntry&, int) { return false; }
bool TSPBAse::GetSampleProc(TProcEntry&, int) { return false; }

// Voice is ignored: every voice reads the same block. Only ports 0 and 1 can have one; the comma
// expression stores the pointer and answers true.
bool TSPBAse::GetOutputPointer(float*& Buf, int Port, int) {
  if (UsesElements) return false;
  if (Port == 0 && OwnBlock1) return Buf = OwnBlock1.Data(), true;
  if (Port == 1 && OwnBlock2) return Buf = OwnBlock2.Data(), true;
  return false;
}

void TSPBAse::SetInputPointer(float*, int, int) {}
void TSPBAse::PeekOutputValue(TSPValueRequest& Req) { Req.Value = 0.0f; }
void TSPBAse::GetOutputValue(TSPValueRequest& Req) { Req.Value = 0.0f; }
void TSPBAse::GetOutputBuffer(TSPValueRequest&) {}

void TSPBAse::PullInputValues(TSPValueRequest&) {}

// ============================================================================
// TSPBAse: change propagation
// ============================================================================

void TSPBAse::PropagateChange(TSPChangeInfo& Info, int OutPort) {
  // Consumers of other output ports are skipped. Info.Port is overwritten with each consumer's
  // input index, so Info leaves holding the last one's.
  for (const auto& c : Consumers) {
    if (c.OutputIndex != OutPort) continue;
    Info.Port = c.InputIndex;
    c.Processor->InputChanged(Info);
  }
}

// Info.Voice is left at the last voice.
void TSPBAse::PropagateChangeAllVoices(TSPChangeInfo& Info, int OutPort) {
  for (int v = 0; v < VoiceCount; ++v) {
    Info.Voice = static_cast<int8_t>(v);
    PropagateChange(Info, OutPort);
  }
}

void TSPBAse::InputChanged(TSPChangeInfo&) {}

// Links into inputs that InputIsCritical reports as fed at audio rate are left out, as are
// switched-off ports and inactive peers, so change propagation reaches only control-rate readers.
void TSPBAse::BuildConsumerList() {
  Consumers.clear();
  for (int o = 0; o < OutputCount; ++o) {
    const TSPIOPort* out = Outputs[static_cast<size_t>(o)].get();
    if (out->Off) continue;
    for (const auto& c : out->Connections) {
      if (!c.Peer || !c.Peer->Active) continue;
      const TSPIOPort* in = c.Peer->Input(c.PeerPort);
      if (!in || in->Off || c.Peer->InputIsCritical(c.PeerPort)) continue;
      Consumers.push_back({c.Peer, static_cast<int16_t>(o), c.PeerPort});
    }
  }
}

// Only the first connection of an input counts. An input whose source is missing, inactive or
// switched off gets its stored value zeroed through InputReleased.
void TSPBAse::ReleaseDeadInputs() {
  for (int i = 0; i < InputCount; ++i) {
    const TSPIOPort* in = Inputs[static_cast<size_t>(i)].get();
    bool dead = in->Connections.empty() || in->Off;
    if (!dead) {
      const auto& c = in->Connections.front();
      const TSPIOPort* out = c.Peer ? c.Peer->Output(c.PeerPort) : nullptr;
      dead = !c.Peer || !c.Peer->Active || !out || out->Off;
    }
    if (dead) InputReleased(i);
  }
}

void TSPBAse::InputReleased(int Index) {
  if (TSPIOPort* in = Input(Index)) in->StoredValue = 0;
}

bool TSPBAse::InputIsCritical(int Index) const {
  const TSPIOPort* in = Input(Index);
  return in && in->FedAtAudioRate;
}

// Like the other walks, looks only at the input's first connection.
bool TSPBAse::InputActive(int Index) const {
  const TSPIOPort* in = Input(Index);
  if (!in || in->Off || in->Connections.empty()) return false;
  const auto& c = in->Connections.front();
  return c.Peer && c.Peer->Active;
}

bool TSPBAse::OutputUsed(int Index) const {
  const TSPIOPort* out = Output(Index);
  return out && !out->Off && !out->Connections.empty();
}

// ============================================================================
// TSPBAse: compile walks
// ============================================================================

int TSPBAse::Notify(TSPList&, int Code, intptr_t A, intptr_t) {
  // Every code answers 1, unknown ones included.
  switch (Code) {
    case msg::DisconnectAll: DisconnectAll(); break;
    case msg::SetVoiceCount: SetVoiceCount(static_cast<int>(A)); break;
    case msg::ClearVisiting: Visiting = false; break;
    case msg::BuildConsumers: BuildConsumerList(); break;
    case msg::DetermineCritical: DetermineCritical(); break;
    case msg::NonCriticalUpdate: NonCriticalUpdate(); break;
    case msg::ResetValues: ResetValues(0); break;
    case msg::ReleaseDeadInputs: ReleaseDeadInputs(); break;
    case msg::ResetCompile: ResetAllCompileState(); break;
    case msg::ReaderTables: ResetElementCounters(); break;
    // FeedbackVisited is reset so that a later feedback walk starts fresh; processors that the
    // resolve walk reached inside a cycle then mark their loop inputs.
    case msg::Link:
      LinkElementInputs();
      AfterLink();
      FeedbackVisited = false;
      if (ReachedInCycle) MarkLoopInputs(this);
      break;
    default: break;
  }
  return 1;
}

// RunVisits gets one slot per output port (at least one) per voice, which RunVisit indexes. Active
// is cleared here and set again only by the critical and resolve walks.
void TSPBAse::ResetAllCompileState() {
  OrderIndex = -1;
  LoopIndex = -1;
  ResetCompile();
  ClearPortMarks();
  OwnRunList.clear();
  RunCalls.clear();
  CriticalEvaluated = CriticalResult = false;
  ResolveEvaluated = ResolveResult = false;
  FeedbackVisited = false;
  ReachedPerVoice = ReachedInCycle = false;
  RunVisits.assign(static_cast<size_t>(std::max<int>(OutputCount, 1)) * kMaxVoices, TVisit{});
  Active = false;
  InRunList = false;
  Consumers.clear();
  Readers.clear();
}

// Slot index is Port * kMaxVoices + Voice; for example, port 1, voice 2 is slot kMaxVoices + 2.
// Out-of-range requests give null, which BuildRunList treats as contributing nothing. The vector
// grows if it is shorter than needed.
TSPBAse::TVisit* TSPBAse::RunVisit(int Port, int Voice) {
  const int ports = std::max<int>(OutputCount, 1);
  if (Port < 0 || Port >= ports || Voice < 0 || Voice >= kMaxVoices) return nullptr;
  const size_t i = static_cast<size_t>(Port) * kMaxVoices + static_cast<size_t>(Voice);
  if (i >= RunVisits.size()) RunVisits.resize(static_cast<size_t>(ports) * kMaxVoices);
  return &RunVisits[i];
}

void TSPBAse::ClearPortMarks() {
  for (auto& p : Inputs) p->ClearMarks();
  for (auto& p : Outputs) p->ClearMarks();
}

// Reaching a processor whose Visiting flag is set means the walk came back around a cycle, and
// that counts as critical. A disabled processor answers false without memoizing; otherwise Active
// is set before the memo check, so repeated visits still mark it active.
bool TSPBAse::DetermineCritical() {
  if (Visiting) return true;
  if (Disabled) {
    Active = false;
    return false;
  }
  Active = true;
  if (CriticalEvaluated) return CriticalResult;
  Readers.clear();
  CriticalEvaluated = true;
  bool result = false;
  for (int i = 0; i < InputCount; ++i) {
    TSPIOPort* in = Inputs[static_cast<size_t>(i)].get();
    if (in->Off || in->Connections.empty()) continue;
    // Only the first connection of each input is followed, and never from a switched-off port or a
    // switched-off source output.
    auto& c = in->Connections.front();
    TSPIOPort* out = c.Peer ? c.Peer->Output(c.PeerPort) : nullptr;
    if (!out || out->Off) continue;
    TSPBAse* src = c.Peer;
    int port = c.PeerPort;
    // ResolveSource may redirect to the processor whose value is really read; the base answer is
    // the peer itself.
    if (!c.Peer->ResolveSource(src, port, VoiceCount)) continue;
    Visiting = true;
    if (src->DetermineCritical()) {
      // Each critical input is recorded once, with the source port that was actually reached; the
      // pull model reads these Readers.
      Readers.push_back({src, static_cast<int16_t>(port), static_cast<int16_t>(i)});
      c.ResolvedPort = static_cast<int16_t>(port);
      in->FedAtAudioRate = true;
      result = true;
    }
    Visiting = false;
  }
  CriticalResult = result;
  return result;
}

// A plain processor is its own source, with the port left unchanged.
bool TSPBAse::ResolveSource(TSPBAse*& Src, int&, int) {
  Src = this;
  return true;
}

bool TSPBAse::ResolveCriticalSource(TSPBAse*& Src, int& Port, int Voices) { return ResolveSource(Src, Port, Voices); }

void TSPBAse::MarkDependants(TSPBAse*) {
  // Pass-throughs mark the inputs along their chain; plain processors are
  // never pass-throughs.
}

// On a cycle back to a processor still on the path, the processor is flagged as reached in a cycle
// (and per voice, when asked) and answers true without walking again.
bool TSPBAse::ResolveConnections(TSPBAse*, bool PerVoice) {
  if (Visiting) {
    if (PerVoice) ReachedPerVoice = true;
    ReachedInCycle = true;
    return true;
  }
  if (Disabled) {
    Active = false;
    return false;
  }
  Active = true;
  if (ResolveEvaluated) {
    // Reached again, now from a voice combiner: everything upstream must
    // serve per-voice blocks too.
    if (PerVoice && !ReachedPerVoice) MarkPerVoiceUpstream();
    return ResolveResult;
  }
  ResolveEvaluated = true;
  InRunList = false;
  ReachedPerVoice = ReachedPerVoice || PerVoice;
  for (auto& in : Inputs) {
    in->ClearMarks();
    // The resolved fields are reset to the stored link first, so that a source that now resolves
    // differently leaves no stale redirection behind.
    if (!in->Connections.empty()) {
      auto& c = in->Connections.front();
      c.ResolvedPeer = c.Peer;
      c.ResolvedPeerPort = c.PeerPort;
    }
  }
  bool result = false;
  for (int i = 0; i < InputCount; ++i) {
    TSPIOPort* in = Inputs[static_cast<size_t>(i)].get();
    if (in->Off || in->Connections.empty()) continue;
    auto& c = in->Connections.front();
    TSPBAse* stored = c.Peer;
    const TSPIOPort* storedOut = stored ? stored->Output(c.PeerPort) : nullptr;
    if (!storedOut || storedOut->Off) continue;
    TSPBAse* src = stored;
    int port = c.PeerPort;
    if (!stored->ResolveCriticalSource(src, port, VoiceCount) || !src) continue;
    TSPIOPort* out = src->Output(port);
    // The resolved peer and port are kept, and both ports marked Resolved, even if the source then
    // answers false.
    c.ResolvedPeer = src;
    c.ResolvedPeerPort = static_cast<int16_t>(port);
    in->Resolved = in->Resolved2 = true;
    if (out) out->Resolved = out->Resolved2 = true;
    Visiting = true;
    if (src->ResolveConnections(this, PerVoice)) {
      if (out) {
        out->FedAtAudioRate = out->Used = true;
        // AudioUseCount counts the audio-rate readers of this output; AfterLink uses it for
        // SingleOutputUse.
        ++out->AudioUseCount;
      }
      // A redirected link tells the stored peer, which starts a pass-through chain, where it ends.
      if (stored != src) stored->MarkDependants(src);
      in->FedAtAudioRate = in->Used = true;
      InRunList = true;
      result = true;
      c.ResolvedPort = static_cast<int16_t>(port);
    }
    Visiting = false;
  }
  ResolveResult = result;
  return result;
}

// Re-enters ResolveConnections on each resolved source with PerVoice set. A source that is already
// evaluated but not yet per voice spreads the mark further up through this same method. Visiting
// stops a cycle back here.
void TSPBAse::MarkPerVoiceUpstream() {
  ReachedPerVoice = true;
  Visiting = true;
  for (const auto& in : Inputs) {
    if (!in->Resolved || in->Connections.empty()) continue;
    if (TSPBAse* src = in->Connections.front().ResolvedPeer) src->ResolveConnections(this, true);
  }
  Visiting = false;
}

void TSPBAse::LinkElementInputs() {
  for (int i = 0; i < InputCount; ++i) {
    const TSPIOPort* in = Inputs[static_cast<size_t>(i)].get();
    if (!in->Resolved || in->Connections.empty()) continue;
    const auto& c = in->Connections.front();
    // A disabled source takes no part: the input keeps reading zeros.
    if (!c.ResolvedPeer || !c.ResolvedPeer->Active) continue;
    // At least one voice is linked. Element sources that were not reached per voice hand out voice
    // 0's block for every voice.
    const int voices = std::max<int>(VoiceCount, 1);
    for (int v = 0; v < voices; ++v) {
      float* buf = nullptr;
      if (c.ResolvedPeer->GetOutputPointer(buf, c.ResolvedPeerPort, v) && buf) SetInputPointer(buf, i, v);
    }
  }
}

void TSPBAse::MarkFeedbackPaths() { MarkFeedbackFrom(); }

// Depth first over resolved inputs. An input whose source is still on the current path closes a
// cycle and is marked Feedback. FeedbackVisited limits each processor to one walk until the Link
// message clears it.
void TSPBAse::MarkFeedbackFrom() {
  if (FeedbackVisited) return;
  FeedbackVisited = true;
  Visiting = true;
  for (int i = 0; i < InputCount; ++i) {
    const TSPIOPort* in = Inputs[static_cast<size_t>(i)].get();
    if (!in->Resolved || in->Connections.empty()) continue;
    TSPBAse* src = in->Connections.front().ResolvedPeer;
    if (!src) continue;
    if (src->Visiting) MarkFeedback(i);
    else src->MarkFeedbackFrom();
  }
  Visiting = false;
}

// An invalid port index shows an error that names the processor's caption and description.
void TSPBAse::MarkFeedback(int Port) {
  if (TSPIOPort* in = Input(Port)) {
    in->Feedback = true;
    return;
  }
  std::string text = "Error marking feedback connection \r\nCaption : ";
  text.append(Caption).append("\r\n").append("Description : ").append(Description);
  ShowErrorMessage(text);
}

// Voice 0 only. The steps run in this order: build depth first, drop duplicates keeping the first,
// break one-sample loops, then pair and fuse with Final set so loop entries are finalized.
// RunCalls keeps just the calls for RunList.
void TSPBAse::CompileRunList() {
  OwnRunList.clear();
  int order = 0;
  BuildRunList(nullptr, 0, order, OwnRunList, 0);
  RemoveDuplicateEntries(OwnRunList);
  if (List) List->BreakOneSampleLoops(OwnRunList, 0);
  FuseRunList(OwnRunList, 0, true);
  RunCalls.clear();
  for (const auto& e : OwnRunList) RunCalls.push_back(e.Proc);
}

// Post-order: sources push their entries before this processor pushes its own, so each block is
// computed before it is read. OrderIndex is assigned once, on the first visit. Visits are memoized
// per (port, voice), so a processor reached through two output ports is pushed twice;
// RemoveDuplicateEntries later keeps the first. The answer reflects only the sources' answers.
bool TSPBAse::BuildRunList(TSPBAse*, int Port, int& Order, TRunList& RL, int Voice) {
  if (!Active) return false;
  if (InRunList && OrderIndex < 0) OrderIndex = Order++;
  if (Voice >= std::max<int>(VoiceCount, 1)) return false;
  TVisit* visit = RunVisit(Port, Voice);
  if (!visit) return false;
  // A visit still open means a cycle: it answers true and adds nothing.
  if (visit->Visiting) return true;
  if (visit->Visited) return visit->Result;
  visit->Visited = true;
  bool result = false;
  for (int i = 0; i < InputCount; ++i) {
    const TSPIOPort* in = Inputs[static_cast<size_t>(i)].get();
    if (!in->Resolved || !in->FedAtAudioRate || in->Connections.empty()) continue;
    const auto& c = in->Connections.front();
    if (!c.ResolvedPeer) continue;
    visit->Visiting = true;
    result = c.ResolvedPeer->BuildRunList(this, c.ResolvedPeerPort, Order, RL, Voice) || result;
    visit->Visiting = false;
  }
  if (InRunList) {
    TProcEntry p;
    if (GetBufferProc(p, Voice)) RL.push_back({p, this, false});
  }
  visit->Result = result;
  return result;
}

void TSPBAse::FuseRunList(TRunList& RL, int Voice, bool Final) {
  // Greedy: the start whose element covers the most entries goes first
  // (the earliest on equal counts), then the next, until none fuses.
  // Each start's answer is asked once and kept in a queue; it changes only
  // when its run (the entries after it up to the first that cannot join)
  // gets shorter, which happens only to starts just before a fused entry.
  // Fused-away entries are only marked here and removed at the end: they
  // follow a handled entry, so no run ever spans them.
  // Twins pair first; a pair's call fuses with nothing else.
  const std::vector<uint8_t> paired = PairTwinElements(RL, Voice);
  const size_t n = RL.size();
  std::vector<TDSPControl*> element(n);
  std::vector<uint8_t> removed(n, 0);
  std::vector<uint32_t> version(n, 0);
  for (size_t i = 0; i < n; ++i) {
    // Paired entries start out handled, so they are never offered for fusing.
    RL[i].Handled = paired[i] != 0;
    element[i] = RL[i].Processor ? RL[i].Processor->RunElement(Voice) : nullptr;
  }
  auto fusable = [&](size_t i) { return i < n && !removed[i] && !RL[i].Handled ? element[i] : nullptr; };

  struct TOffer {
    int Count;
    size_t Start;
    uint32_t Version;
    // priority_queue puts the largest on top: a higher count wins, and on equal counts the smaller
    // Start ranks higher. For example, (3, start 5) < (3, start 2), so start 2 comes out first.
    bool operator<(const TOffer& O) const { return Count != O.Count ? Count < O.Count : Start > O.Start; }
  };
  std::priority_queue<TOffer> offers;
  // The run is the stretch of fusable entries from Start onward. FuseChain is asked in test mode
  // with a count that covers Start. Its answer is used as the number of following entries to
  // absorb, so it is capped at run - 1. Example: entries 4..7 are fusable and 8 is not, so run is
  // 4; an answer of 5 becomes 3, covering entries 5 to 7.
  auto probe = [&](size_t Start) {
    TDSPControl* first = fusable(Start);
    if (!first || Start + 1 >= n) return;
    size_t end = Start;
    while (fusable(end)) ++end;
    const int run = static_cast<int>(end - Start);
    if (run < 2) return;
    int count = run;
    TProcEntry p;
    first->FuseChain(&RL[Start], count, true, Voice, p);
    count = std::min(count, run - 1);
    // The version stamp lets a later re-probe of the same start make this offer stale.
    if (count >= 1) offers.push({count, Start, version[Start]});
  };
  // The starts before a newly handled entry at At, back to their run's
  // beginning, lost entries from their runs: ask them again.
  auto reprobeBefore = [&](size_t At) {
    // Walks back from At - 1 and stops at the first entry that cannot fuse; the test s-- > 0 stops
    // at index 0 without unsigned wrap-around.
    for (size_t s = At; s-- > 0 && fusable(s);) {
      ++version[s];
      probe(s);
    }
  };

  for (size_t i = 0; i < n; ++i) probe(i);
  while (!offers.empty()) {
    const TOffer best = offers.top();
    offers.pop();
    // Drops stale offers and starts that were handled or removed since they were queued.
    if (best.Version != version[best.Start] || !fusable(best.Start)) continue;
    TProcEntry p;
    int count = best.Count + 1;
    element[best.Start]->FuseChain(&RL[best.Start], count, false, Voice, p);
    // Capped at the offered count, so the call never removes more entries than were probed as
    // free.
    count = std::min(count, best.Count);
    RL[best.Start].Handled = true;
    if (count >= 1 && p) {
      RL[best.Start].Proc = p;
      for (int k = 1; k <= count; ++k) removed[best.Start + static_cast<size_t>(k)] = 1;
    }
    // (Declined after all: the entry stays handled and is not offered again.)
    reprobeBefore(best.Start);
  }
  // Entries that were fused away are compacted out only now, which keeps indices stable during the
  // loop above.
  size_t w = 0;
  for (size_t r = 0; r < n; ++r)
    if (!removed[r]) RL[w++] = RL[r];
  RL.resize(w);
  if (Final && List) List->FinalizeLoopEntries(RL, Voice);
}

// Replays the compiled calls in list order; always answers true.
bool TSPBAse::RunList() {
  for (const TProcEntry& call : RunCalls) call();
  return true;
}

// Follows only inputs marked OnLoop. The answer is true when Proc is this processor or lies
// upstream along loop inputs; Visiting cuts cycles.
bool TSPBAse::DependsOn(const TSPBAse* Proc) {
  if (Proc == this) return true;
  if (Visiting) return false;
  Visiting = true;
  bool found = false;
  for (const auto& in : Inputs) {
    if (!in->OnLoop || in->Connections.empty()) continue;
    TSPBAse* src = in->Connections.front().ResolvedPeer;
    if (src && src->DependsOn(Proc)) {
      found = true;
      break;
    }
  }
  Visiting = false;
  return found;
}

// Entries with a null Processor share one key too, so only the first of them is kept.
void RemoveDuplicateEntries(TRunList& RL) {
  // The first occurrence of a processor stays; later ones go. Long chains
  // make long lists: a set keeps this linear.
  std::unordered_set<const TSPBAse*> seen;
  seen.reserve(RL.size());
  size_t w = 0;
  for (size_t r = 0; r < RL.size(); ++r)
    if (seen.insert(RL[r].Processor).second) RL[w++] = RL[r];
  RL.resize(w);
}

// ============================================================================
// TSignalProcessor
// ============================================================================

TSignalProcessor::TSignalProcessor() = default;

TSignalProcessor::~TSignalProcessor() { FreeVoiceElements(); }

// Resets the element pointers but keeps the vector's size.
void TSignalProcessor::FreeVoiceElements() {
  if (!UsesElements) return;
  for (auto& e : Elements) e.reset();
}

// Elements are rebuilt from scratch on every call, so their state is lost. Each one gets Buffered
// and Timing before the VoiceElementCreated hook runs. ElementsCreated is called even when the
// count is zero.
void TSignalProcessor::SetVoiceCount(int N) {
  FreeVoiceElements();
  VoiceCount = static_cast<int8_t>(std::clamp(N, 0, kMaxVoices));
  if (UsesElements) {
    for (int v = 0; v < VoiceCount; ++v) {
      CreateVoiceElement(v);
      if (TDSPControl* e = Element(v)) {
        e->SetBuffered(Buffered);
        e->SetTiming(Timing);
      }
      VoiceElementCreated(v);
    }
    ElementsCreated();
  } else {
    AllocateOwnBlocks();
  }
}

void TSignalProcessor::SetElementsTiming() {
  for (auto& e : Elements)
    if (e) e->SetTiming(Timing);
}

void TSignalProcessor::TimingChanged() {
  SetElementsTiming();
  AfterTimingChanged();
}

// The base stores the info, own blocks are resized to the new block size (nothing happens for
// element processors), and then the elements get the new timing.
void TSignalProcessor::SetTiming(TDSPTimingInfo* Info) {
  TSPBAse::SetTiming(Info);
  AllocateOwnBlocks();
  TimingChanged();
}

// A voice beyond the count, or a missing element, gives no entry, so BuildRunList adds nothing for
// that voice.
bool TSignalProcessor::GetBufferProc(TProcEntry& Proc, int Voice) {
  if (Voice >= VoiceCount) return false;
  TDSPControl* e = Element(Voice);
  if (!e) return false;
  Proc = e->BufferProc;
  return true;
}

bool TSignalProcessor::GetSampleProc(TProcEntry& Proc, int Voice) {
  if (Voice >= VoiceCount) return false;
  TDSPControl* e = Element(Voice);
  if (!e) return false;
  Proc = e->SampleProc;
  return true;
}

// Unless the processor was reached per voice, every voice reads voice 0's block; for example,
// voice 3 then gets element 0's OutBuffer.
bool TSignalProcessor::GetOutputPointer(float*& Buf, int Port, int Voice) {
  if (!UsesElements) return TSPBAse::GetOutputPointer(Buf, Port, Voice);
  const int v = ReachedPerVoice ? Voice : 0;
  if (v < 0 || v >= VoiceCount) return false;
  TDSPControl* e = Element(v);
  if (!e || !e->OutBuffer) return false;
  Buf = e->OutBuffer;
  return true;
}

// Ports outside 0..kMaxElementInputs-1 are ignored.
void TSignalProcessor::SetInputPointer(float* Buf, int Port, int Voice) {
  if (Port < 0 || Port >= kMaxElementInputs) return;
  if (TDSPControl* e = Element(Voice)) e->InputPtr[Port] = Buf;
}

// Reads the last output without processing or advancing the rate counter, unlike GetOutputValue.
void TSignalProcessor::PeekOutputValue(TSPValueRequest& Req) {
  if (TDSPControl* e = Element(ElementIndexFor(Req.Voice))) Req.Value = e->Output;
}

void TSignalProcessor::PullInputValues(TSPValueRequest& Req) {
  // The pull model feeds the element's Input from the reader on input 0;
  // other inputs keep what change propagation left there.
  TDSPControl* e = Element(ElementIndexFor(Req.Voice));
  if (!e) return;
  // DetermineCritical records at most one reader per input, so Input is written at most once here.
  for (const auto& r : Readers) {
    if (r.InputIndex != 0) continue;
    TSPValueRequest sub;
    sub.Voice = Req.Voice;
    sub.Port = r.SourcePort;
    r.Source->GetOutputValue(sub);
    e->Input = sub.Value;
  }
}

// The element processes only when RateCounter is 0 and otherwise repeats its last Output. The
// counter advances on every call, and ResetElementCounters zeroes it, so the first request after a
// reset always processes.
void TSignalProcessor::GetOutputValue(TSPValueRequest& Req) {
  TDSPControl* e = Element(ElementIndexFor(Req.Voice));
  if (!e) return;
  if (e->RateCounter == 0) {
    PullInputValues(Req);
    e->Process();
  }
  Req.Value = e->Output;
  e->AdvanceRateCounter();
}

// The source writes straight into the element's InBuffer. OutBuffer is copied out on every call,
// processed or not, as BlockSize floats, so Timing must be set.
void TSignalProcessor::GetOutputBuffer(TSPValueRequest& Req) {
  TDSPControl* e = Element(ElementIndexFor(Req.Voice));
  if (!e || !e->OutBuffer) return;
  if (e->RateCounter == 0) {
    for (const auto& r : Readers) {
      TSPValueRequest sub;
      sub.Voice = Req.Voice;
      sub.Port = r.SourcePort;
      sub.Block = e->InBuffer;
      if (r.InputIndex == 0 && sub.Block) r.Source->GetOutputBuffer(sub);
    }
    if (e->InBuffer) e->ProcessInputBuffer();
  }
  e->AdvanceRateCounter();
  if (Req.Block) std::copy(e->OutBuffer, e->OutBuffer + Timing->BlockSize, Req.Block);
}

void TSignalProcessor::ResetElementCounters() {
  for (auto& e : Elements)
    if (e) e->RateCounter = e->RateDivider = e->SecondLimit = 0;
}

// Runs each voice's block call directly, outside any run list, and then pushes the resulting
// Output to every output's consumers.
void TSignalProcessor::NonCriticalUpdate() {
  // Processors the compile did not reach (or that are disabled) stay idle.
  if (InRunList || !UsesElements || !Active) return;
  for (int v = 0; v < VoiceCount; ++v) {
    TDSPControl* e = Element(v);
    if (!e) continue;
    e->BufferProc();
    ChangeInfo.Voice = static_cast<int8_t>(v);
    ChangeInfo.Value = e->Output;
    // Every output reads the element's one block, so every output's
    // consumers hear of the change.
    for (int o = 0; o < OutputCount; ++o) PropagateChange(ChangeInfo, o);
  }
}

// Info.Voice is used directly as the element index. The shared ChangeInfo member carries the new
// value on to the consumers.
void TSignalProcessor::InputChanged(TSPChangeInfo& Info) {
  if (InRunList || !Active) return;
  TDSPControl* e = Element(Info.Voice);
  if (!e) return;
  e->Recalculate();
  e->BufferProc();
  ChangeInfo.Voice = Info.Voice;
  ChangeInfo.Value = e->Output;
  for (int o = 0; o < OutputCount; ++o) PropagateChange(ChangeInfo, o);
}

// The flags are the same for every voice. An input counts as control-rate when it is resolved but
// not fed at audio rate. SingleOutputUse holds when output 0 has exactly one audio-rate reader.
void TSignalProcessor::AfterLink() {
  const TSPIOPort* in0 = Input(0);
  const TSPIOPort* in1 = Input(1);
  const TSPIOPort* out0 = Output(0);
  for (auto& e : Elements) {
    if (!e) continue;
    e->ControlInput0 = in0 && in0->Resolved && !in0->FedAtAudioRate;
    e->ControlInput1 = in1 && in1->Resolved && !in1->FedAtAudioRate;
    e->SingleOutputUse = out0 && out0->Resolved && out0->AudioUseCount == 1;
  }
}

// A null timing pointer is ignored; all other codes fall through to the base dispatch.
int TSignalProcessor::Notify(TSPList& L, int Code, intptr_t A, intptr_t B) {
  switch (Code) {
    case msg::SetTiming:
      if (A) SetTiming(reinterpret_cast<TDSPTimingInfo*>(A));
      return 1;
    case msg::TakeVoicePool: VoicePool = L.VoicePoolInUse; return 1;
    case msg::DesignLoaded: DesignLoaded(); return 1;
    default: return TSPBAse::Notify(L, Code, A, B);
  }
}

// Disconnects while the index is still valid, then erases the port, updates the count and
// renumbers the sources' records for the ports above.
bool TSignalProcessor::RemoveInputPort(int Index) {
  if (!Input(Index)) return false;
  DisconnectInput(Index);
  Inputs.erase(Inputs.begin() + Index);
  InputCount = static_cast<int16_t>(Inputs.size());
  InputRemoved(Index);
  return true;
}

// Peer records are removed first, then the port is erased and the destinations' records for the
// outputs above are renumbered.
bool TSignalProcessor::RemoveOutputPort(int Index) {
  if (!Output(Index)) {
    ShowErrorMessage("bad");
    return false;
  }
  TSPIOPort* out = Output(Index);
  for (const auto& c : out->Connections)
    if (c.Peer) c.Peer->RemoveInputConnection(c.PeerPort, Index, this);
  out->Connections.clear();
  Outputs.erase(Outputs.begin() + Index);
  OutputCount = static_cast<int16_t>(Outputs.size());
  OutputRemoved(Index);
  return true;
}

// True when voice 0's element, if present, has a positive RateDivider and every other present
// element has zero; empty slots are skipped. Example: dividers {1, 0, 0} give true, {1, 2, 0} give
// false.
bool TSignalProcessor::OnlyFirstVoiceActive() const {
  for (int v = 0; v < kMaxVoices; ++v) {
    const TDSPControl* e = Element(v);
    if (e && (e->RateDivider > 0) != (v == 0)) return false;
  }
  return true;
}

// A divider of 0 or 1 counts as full rate; empty slots are skipped.
bool TSignalProcessor::AllVoicesFullRate() const {
  for (const auto& e : Elements)
    if (e && e->RateDivider > 1) return false;
  return true;
}

bool TSignalProcessor::AnyVoiceReducedRate() const { return !AllVoicesFullRate(); }

// ============================================================================
// Kind classes
// ============================================================================

bool TSPAlwaysCritical::DetermineCritical() {
  // The base walk still runs so that Readers and the audio-rate input marks are set, but an
  // enabled processor answers true even with no critical input.
  const bool base = TSPBAse::DetermineCritical();
  return base || !Disabled;
}

// After the base walk has resolved the inputs, an enabled processor always enters the run list,
// and the stored true answer makes later visits agree.
bool TSPAlwaysCritical::ResolveConnections(TSPBAse* Caller, bool PerVoice) {
  TSPBAse::ResolveConnections(Caller, PerVoice);
  if (Disabled) return false;
  InRunList = true;
  ResolveResult = true;
  return true;
}

// No input is walked here, so no Readers are recorded and no input is marked as fed at audio rate;
// Active simply follows Disabled.
bool TSPNeverCritical::DetermineCritical() {
  Readers.clear();
  Active = !Disabled;
  return false;
}

}  // namespace kestrel
