/*
 * Holds the processors of one design level and builds, finds and deletes them. Processors owns
 * every processor; Controls, ForegroundControls, ParameterControls and Nested hold raw pointers
 * into it and are pruned before a processor is freed. Messages, voice messages and lookups recurse
 * into the inner lists of nested designs. Ids and controller numbers are judged against the whole
 * design through TopList. The compile steps start from this level's output-channel processors, and
 * loop breaking works on a run list already built.
 */
#include "engine/sp_list.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "engine/core_interface.h"
#include "engine/factory.h"
#include "engine/master.h"
#include "engine/voices.h"

namespace kestrel {

namespace {
// Each call seeds a fresh generator from the current clock count, so two calls within one clock
// tick draw the same sequence.
std::mt19937 ClockSeededGenerator() {
  return std::mt19937(static_cast<uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

// An empty string also counts as blank, since all_of over no characters is true.
bool Blank(const std::string& S) {
  return std::all_of(S.begin(), S.end(), [](char c) { return c == ' ' || c == '\t'; });
}
}  // namespace

// Each of the four letters is one of the first 24 of the alphabet, its case picked on its own:
// letter 0 with cased 1 gives 'A', so 'y' and 'z' never appear.
std::string RandomPluginCode() {
  auto gen = ClockSeededGenerator();
  std::uniform_int_distribution<int> letter(0, 23), cased(0, 1);
  std::string code;
  for (int i = 0; i < 4; ++i) code += static_cast<char>((cased(gen) ? 'A' : 'a') + letter(gen));
  return code;
}

// A null factory falls back to the global one, and an own voice pool is always made even when the
// parent's is used. Each of the five numbers takes one or two digits, so numbers 3, 41, 7, 99, 0
// give "SCDPresets3417990.pch".
TSPList::TSPList(TSPMaster* MasterIn, TSPList* ParentIn, TProcessorFactory* FactoryIn)
    : Master(MasterIn), Parent(ParentIn), OwnVoicePool(std::make_unique<TSPVoices>()),
      Factory(FactoryIn ? FactoryIn : &TProcessorFactory::Global()) {
  auto gen = ClockSeededGenerator();
  std::uniform_int_distribution<int> n(0, 99);
  PresetFileName = "SCDPresets";
  for (int i = 0; i < 5; ++i) PresetFileName += std::to_string(n(gen));
  PresetFileName += ".pch";
}

TSPList::~TSPList() {
  // Processors hold raw pointers to their peers but never touch them when
  // freed, so list order is a safe order.
  Controls.clear();
  ForegroundControls.clear();
  ParameterControls.clear();
  Nested.clear();
  // The side lists are cleared first so none of them points at a freed processor, even briefly.
  Processors.clear();
}

void TSPList::SetIsTopLevel(bool Value) {
  IsTopLevel = Value;
  // An id that is already set is kept; one is made only on becoming top level.
  if (IsTopLevel && DesignInfo.VSTId.empty()) DesignInfo.VSTId = RandomPluginCode();
}

TSPList* TSPList::TopList() {
  TSPList* l = this;
  while (l->Parent) l = l->Parent;
  return l;
}

const TSPList* TSPList::TopList() const {
  const TSPList* l = this;
  while (l->Parent) l = l->Parent;
  return l;
}

// ---- building --------------------------------------------------------------

bool TSPList::AddProcessor(TProcessorInfo& Info) {
  // An unknown type id adds nothing and leaves Info untouched.
  std::unique_ptr<TSPBAse> owned = Factory->Create(Info.TypeId);
  if (!owned) return false;
  TSPBAse* p = owned.get();
  p->DesignX = Info.DesignX;
  p->DesignY = Info.DesignY;
  p->PanelX = Info.PanelX;
  p->PanelY = Info.PanelY;
  if (Info.IsNew) {
    // The id comes from the top list, so it is unique across nested designs; it is written back
    // into Info.
    p->Id = TopList()->NewUniqueId();
    Info.Id = p->Id;
    // Cascade new controls across the panel.
    if (PanelWidth - 12 < NextX) NextX = 12;
    p->PanelX = NextX;
    if (PanelHeight - 12 < NextY) NextY = 12;
    p->PanelY = NextY;
    NextX += 12;
    if (NextX > PanelWidth - 20) NextX = 12;
    NextY += 12;
    if (NextY > PanelHeight - 20) NextY = 12;
  } else {
    p->Description = Info.Description;
    p->SetCaption(Info.Caption);
    p->Id = Info.Id;
    // A paste lands 6 units down and right, and an id that is already in use is remapped, so later
    // lookups by the pasted id reach the new processor.
    if (PasteMode) {
      p->DesignX += 6;
      p->DesignY += 6;
      if (FindById(Info.Id)) {
        const int32_t fresh = TopList()->NewUniqueId();
        IdRemap.emplace_back(Info.Id, fresh);
        p->Id = fresh;
      }
    }
  }
  p->TypeId = Info.TypeId;
  // Without a master the processor gets no core and no timing.
  if (Master) {
    p->Master = Master;
    p->Core = Master->Core;
    if (Master->Core) p->SetTiming(Master->Core->CoreTiming());
  }
  p->List = this;
  Info.Processor = p->Self();
  p->AfterCreate();
  // The pointer p stays valid after the move, because only the unique_ptr moves, not the
  // processor.
  Processors.push_back(std::move(owned));

  if (p->IsPanelControl()) {
    (p->ControlLayer() >= 2 ? ForegroundControls : Controls).push_back(p);
    if (p->IsParameterControl()) ParameterControls.push_back(p);
  }
  // CountPublished walks the whole design, this processor included because it is already in
  // Processors: with three published controls counted, the new index is 2.
  if (Info.IsNew && p->IsParameterControl()) {
    // A control placed in the editor: a free controller number, and the
    // last place among the published parameters.
    p->SetControllerNumber(TopList()->FreeControllerNumber());
    int32_t published = 0;
    TopList()->CountPublished(published);
    p->SetParameterIndexValue(published - 1);
  }
  if (p->InnerList()) Nested.push_back(p);

  IPluginCore* core = Master ? Master->Core : nullptr;
  switch (p->TypeId) {
    case type_id::OutputChannel:
      if (core) core->AddOutputChannel(p);
      break;
    case type_id::InputChannel:
      if (core) core->AddInputChannel(p);
      break;
    // The index equals the owner's input count before it is notified, so for an owner with two
    // inputs it is 2.
    case type_id::CustomInput:
      if (Owner) {
        p->SetNestedPortIndex(Owner->InputCount);
        Owner->Notify(*this, msg::AddInputPort);
      }
      break;
    case type_id::CustomOutput:
      if (Owner) {
        p->SetNestedPortIndex(Owner->OutputCount);
        Owner->Notify(*this, msg::AddOutputPort);
      }
      break;
    default: break;
  }
  return true;
}

// The owner's port index is read before the processor is erased. Audio is held only when
// NotifyMaster is set, and released after the recompile.
bool TSPList::DeleteProcessor(const TProcessorInfo& Info, bool NotifyMaster) {
  auto it = std::find_if(Processors.begin(), Processors.end(), [&](const auto& p) { return p->Id == Info.Id; });
  if (it == Processors.end()) return false;
  if (NotifyMaster && Master) Master->HoldAudio();
  TSPBAse* p = it->get();
  auto* ownerSp = dynamic_cast<TSignalProcessor*>(Owner);
  const int portIndex = p->NestedPortIndex();
  if (ownerSp && portIndex >= 0) {
    if (p->TypeId == type_id::CustomInput) ownerSp->RemoveInputPort(portIndex);
    if (p->TypeId == type_id::CustomOutput) ownerSp->RemoveOutputPort(portIndex);
  }
  p->Notify(*this, msg::DisconnectAll);
  // The raw-pointer lists are pruned before the owning erase frees the processor.
  for (auto* v : {&Controls, &ForegroundControls, &ParameterControls, &Nested}) std::erase(*v, p);
  Processors.erase(it);
  if (ownerSp && portIndex >= 0) ownerSp->Notify(*this, 6);
  if (Master) Master->Compile();
  VoiceMessage(2000, 0, 0, nullptr);
  if (NotifyMaster && Master) Master->ReleaseAudio();
  return true;
}

// Remapped ids are checked first, so a pasted processor's old id finds its replacement. After that
// comes this level, then each nested design depth-first.
TSPBAse* TSPList::FindById(int32_t Id) const {
  for (const auto& [oldId, newId] : IdRemap)
    if (oldId == Id)
      if (TSPBAse* p = FindById(newId)) return p;
  for (const auto& p : Processors)
    if (p->Id == Id) return p.get();
  for (TSPBAse* n : Nested)
    if (TSPList* inner = n->InnerList())
      if (TSPBAse* p = inner->FindById(Id)) return p;
  return nullptr;
}

void TSPList::CollectByType(int32_t TypeId, std::vector<TSPBAse*>& Result) const {
  for (const auto& p : Processors) {
    // A skipped processor's nested design is not searched either.
    if (p->Skipped) continue;
    if (p->TypeId == TypeId) Result.push_back(p.get());
    if (TSPList* inner = p->InnerList()) inner->CollectByType(TypeId, Result);
  }
}

namespace {
constexpr size_t kMaxPorts = 32767;  // port counts are 16-bit

// Marks the processors short of ports and empties their own connection
// lists; answers how many are skipped, nested designs included.
int MarkIncomplete(TSPList& L) {
  int skipped = 0;
  for (const auto& p : L.Processors) {
    if (!p->Skipped && !p->PortsComplete()) {
      // Counts and slots made to agree, so whoever still looks at its
      // ports (a panel, a tool) finds what the counts promise.
      for (auto* ports : {&p->Inputs, &p->Outputs}) {
        // The lists are cut to the 16-bit limit before the counts are cast, and empty slots are
        // filled.
        if (ports->size() > kMaxPorts) ports->resize(kMaxPorts);
        for (auto& port : *ports) {
          if (!port) port = std::make_unique<TSPIOPort>();
          port->Connections.clear();
        }
      }
      p->InputCount = static_cast<int16_t>(p->Inputs.size());
      p->OutputCount = static_cast<int16_t>(p->Outputs.size());
      p->Skipped = true;
    }
    // Processors skipped by an earlier call count too.
    if (p->Skipped) ++skipped;
    if (TSPList* inner = p->InnerList()) skipped += MarkIncomplete(*inner);
  }
  return skipped;
}

// The other ends: no connection may lead into a skipped processor. Their
// stored port numbers cannot be trusted, so they are found by peer.
void ForgetSkippedPeers(TSPList& L) {
  for (const auto& p : L.Processors) {
    // Unlike the lookups, this walk also enters the inner lists of skipped processors.
    if (!p->Skipped)
      for (auto* ports : {&p->Inputs, &p->Outputs})
        for (auto& port : *ports)
          if (port) std::erase_if(port->Connections, [](const TSPConnection& c) { return c.Peer && c.Peer->Skipped; });
    if (TSPList* inner = p->InnerList()) ForgetSkippedPeers(*inner);
  }
}
}  // namespace

int TSPList::SkipIncompleteProcessors() {
  const int skipped = MarkIncomplete(*this);
  // Peers are cleaned only when something is skipped.
  if (skipped > 0) ForgetSkippedPeers(*this);
  return skipped;
}

int32_t TSPList::NewUniqueId() const {
  auto gen = ClockSeededGenerator();
  // Candidates are drawn again until neither a remapped new id nor any processor anywhere in the
  // design uses them.
  std::uniform_int_distribution<int32_t> id(0, 999999);
  const TSPList* top = TopList();
  for (;;) {
    const int32_t candidate = id(gen);
    bool used = false;
    for (const auto& [oldId, newId] : top->IdRemap) used = used || newId == candidate;
    if (!used && !top->FindById(candidate)) return candidate;
  }
}

// ---- messages --------------------------------------------------------------

int TSPList::Broadcast(int Code, intptr_t A, intptr_t B) {
  for (const auto& p : Processors) {
    if (p->Skipped) continue;
    // Visiting is cleared before and after each notify, so a walk started inside Notify begins
    // fresh and leaves no marks. The inner list hears the message after its owner.
    p->Visiting = false;
    p->Notify(*this, Code, A, B);
    if (TSPList* inner = p->InnerList()) inner->Broadcast(Code, A, B);
    p->Visiting = false;
  }
  return 1;
}

// This follows the parent chain for as long as each level shares its parent's voices.
TSPVoices* TSPList::VoicePoolFor() { return UseParentVoices && Parent ? Parent->VoicePoolFor() : OwnVoicePool.get(); }

void TSPList::VoiceMessage(int Code, intptr_t A, intptr_t B, TDSPTimingInfo* Value) {
  switch (Code) {
    case 1999: {
      VoicePoolInUse = VoicePoolFor();
      // The pool's own maximum drives the count broadcast to every processor and is then written
      // back to the pool.
      VoiceCount = VoicePoolInUse->MaxVoices;
      Broadcast(msg::TakeVoicePool);
      Broadcast(msg::SetVoiceCount, VoiceCount);
      VoicePoolInUse->SetMaxVoices(VoiceCount);
      if (OnVoicesChanged) OnVoicesChanged(1999);
      break;
    }
    // Only the own pool is changed, even when this list uses the parent's.
    case 2001: OwnVoicePool->SetMaxVoices(static_cast<int32_t>(B)); break;
    case 2002:
      if (Value) {
        OwnVoicePool->SetTiming(Value);
        Broadcast(msg::SetTiming, reinterpret_cast<intptr_t>(Value));
      }
      break;
    default: break;
  }
  // Every code reaches the nested lists, including codes this level ignores.
  for (TSPBAse* n : Nested)
    if (TSPList* inner = n->InnerList()) inner->VoiceMessage(Code, A, B, Value);
}

void TSPList::AddVoicePools(std::vector<TSPVoices*>& Pools) {
  for (TSPBAse* n : Nested)
    if (TSPList* inner = n->InnerList()) inner->AddVoicePools(Pools);
  // Nested pools come before this level's own, which is left out when it shares the parent's.
  if (!UseParentVoices) Pools.push_back(OwnVoicePool.get());
}

// ---- compile steps ---------------------------------------------------------

std::vector<TSPBAse*> TSPList::OutputProcessors() const {
  std::vector<TSPBAse*> out;
  for (const auto& p : Processors)
    if (p->TypeId == type_id::OutputChannel && !p->Skipped) out.push_back(p.get());
  return out;
}

void TSPList::ResolveFromOutputs() {
  for (TSPBAse* p : OutputProcessors()) p->ResolveConnections(nullptr, false);
}

void TSPList::MarkFeedbackFromOutputs() {
  for (TSPBAse* p : OutputProcessors()) p->MarkFeedbackPaths();
}

void TSPList::CompileOutputs() {
  for (TSPBAse* p : OutputProcessors()) p->CompileRunList();
}

void TSPList::BreakOneSampleLoops(TRunList& RL, int Voice) {
  std::vector<TSPBAse*> handled;
  // Breakers are taken one at a time in ascending OrderIndex, and RL is rescanned each round
  // because ExtractLoop may change it. With breakers at orders 7 and 3, the one at 3 goes first,
  // and the handled list keeps each breaker to one extraction.
  for (;;) {
    TSPBAse* next = nullptr;
    for (const auto& e : RL) {
      TSPBAse* p = e.Processor;
      if (!p || !p->IsLoopBreaker() || std::find(handled.begin(), handled.end(), p) != handled.end()) continue;
      if (!next || p->OrderIndex < next->OrderIndex) next = p;
    }
    if (!next) return;
    handled.push_back(next);
    next->ExtractLoop(RL, Voice);
  }
}

void TSPList::FinalizeLoopEntries(TRunList& RL, int Voice) {
  for (auto& e : RL)
    if (e.Processor && e.Processor->IsLoopBreaker()) e.Processor->FinalizeLoopEntry(e, Voice);
}

// ---- parameter controls ----------------------------------------------------

namespace {
void CollectPublished(const TSPList& L, std::vector<TSPBAse*>& Out) {
  for (const auto& p : L.Processors) {
    if (p->Skipped) continue;
    if (p->IsParameterControl() && p->IsPublished()) Out.push_back(p.get());
    // A nested design counts only when its panel is drawn in the parent's.
    if (TSPList* inner = p->InnerList(); inner && p->ShowsPanelInParent()) CollectPublished(*inner, Out);
  }
}

// Unlike CollectPublished, this visits skipped processors and every nested list.
template <class F>
void ForEachParameterControl(const TSPList& L, F&& Visit) {
  for (const auto& p : L.Processors) {
    if (p->IsParameterControl()) Visit(*p);
    if (TSPList* inner = p->InnerList()) ForEachParameterControl(*inner, Visit);
  }
}
}  // namespace

void TSPList::CollectParameterControls(std::vector<TSPBAse*>& Result) const {
  const size_t first = Result.size();
  CollectPublished(*this, Result);
  // Equal indices keep list order, so the host sees a stable table.
  std::stable_sort(Result.begin() + static_cast<ptrdiff_t>(first), Result.end(),
                   [](const TSPBAse* A, const TSPBAse* B) { return A->ParameterIndex() < B->ParameterIndex(); });
}

void TSPList::NumberParameterControls(int32_t& Counter) {
  // Every parameter control is numbered, published or not, in walk order; Counter ends one past
  // the last index given.
  ForEachParameterControl(*this, [&](TSPBAse& P) { P.SetParameterIndexValue(Counter++); });
}

void TSPList::CountPublished(int32_t& Counter) const {
  ForEachParameterControl(*this, [&](TSPBAse& P) { Counter += P.IsPublished() ? 1 : 0; });
}

// The lowest number from 0 to 16383 that no control in the whole design holds; when all are taken,
// the answer is 1.
int32_t TSPList::FreeControllerNumber() const {
  std::vector<bool> used(16384, false);
  ForEachParameterControl(*TopList(), [&](TSPBAse& P) {
    const int32_t n = P.ControllerNumber();
    if (n >= 0 && n < 16384) used[static_cast<size_t>(n)] = true;
  });
  for (int32_t n = 0; n < 16384; ++n)
    if (!used[static_cast<size_t>(n)]) return n;
  return 1;
}

// ---- presets ---------------------------------------------------------------

void TSPList::ClearPresets() {
  // The preset slots stay; only their names and values are emptied.
  for (auto& p : Presets) {
    p.Name.clear();
    p.Values.clear();
  }
}

void TSPList::CompactPresets() {
  for (auto& preset : Presets) {
    // Presets with a blank or empty name are left as they are.
    if (Blank(preset.Name)) continue;
    std::vector<TSPPresetValue> kept;
    const auto& v = preset.Values;
    for (size_t i = 0; i < v.size(); ++i) {
      // Designs of these versions were written by tools that marked the
      // pairs they dropped with this id, so a stored pair that carries it
      // goes as well; it names no control.
      if (v[i].ControlId == kDroppedPresetControl) continue;
      // Only the last pair for each control id is kept, so the latest value wins: ids 5, 9, 5 keep
      // 9 and the second 5, in that order.
      const bool later = std::any_of(v.begin() + static_cast<ptrdiff_t>(i) + 1, v.end(),
                                     [&](const TSPPresetValue& x) { return x.ControlId == v[i].ControlId; });
      if (!later) kept.push_back(v[i]);
    }
    preset.Values = std::move(kept);
  }
}

}  // namespace kestrel
