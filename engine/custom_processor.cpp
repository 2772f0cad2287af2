/*
 * Implements a processor that holds its own design in an inner list, with inner input and output
 * processors standing for the box's ports. RebuildPorts collects the inner I/O processors, numbers
 * them and grows the box's port lists to match. Notify routes port-rebuild and text-copy messages
 * between box ports and inner processors. Source resolution crosses the boundary both ways: a box
 * output resolves through its inner output processor, and an inner input resolves through the
 * box's input to the outer source, each guarded by a Resolving flag. Value changes take the same
 * paths through InputChanged and PropagateChange.
 */
#include "engine/custom_processor.h"

#include "engine/factory.h"
#include "engine/sp_list.h"

namespace kestrel {

namespace {
// Owner messages of the inner I/O processors.
constexpr int kRebuildPorts = 5, kInputTextsOut = 6, kOutputTextsOut = 7, kInputTextsIn = 8, kOutputTextsIn = 9;

// Null when the inner processor has no owner yet.
TSPIOPort* OwnerInput(TCustomSignalProcessor* Owner, int Index) { return Owner ? Owner->Input(Index) : nullptr; }
}  // namespace

// ---- the box ------------------------------------------------------------------

TCustomSignalProcessor::TCustomSignalProcessor() {
  Name = "CustomProcessor";
  Caption = "Custom";
  Description = "A signal processor that has it's own internal design . Can be saved for re-use .";
  UsesElements = false;
  Polyphonic = true;
  Inner = std::make_unique<TSPList>();
  Inner->Owner = this;
}

TCustomSignalProcessor::~TCustomSignalProcessor() {
  // The inner processors point at us through their owner links.
  InnerInputs.clear();
  InnerOutputs.clear();
  Inner.reset();
}

void TCustomSignalProcessor::AfterCreate() {
  // Needs Master and List already set on the box. The inner list then inherits the design's
  // master, parent list and factory.
  Inner->Master = Master;
  Inner->Parent = List;
  if (List) Inner->Factory = List->Factory;
}

void TCustomSignalProcessor::DeclareStoredFields(TStoredFields& F) {
  // Both fields are stored only from format 1.63 on.
  F.Add("ShowStructure", ShowStructure, "1.63").Add("ShowPanel", ShowPanel, "1.63");
}

void TCustomSignalProcessor::RebuildPorts() {
  std::vector<TSPBAse*> ins, outs;
  // The order comes from the nested port index first and list order second. For example, inner
  // inputs with indexes 3 and 1 become ports 1 and 0, and indexes above kMaxNestedPortIndex are
  // skipped.
  for (int idx = 0; idx <= kMaxNestedPortIndex; ++idx)
    for (const auto& p : Inner->Processors) {
      if (p->NestedPortIndex() != idx) continue;
      if (p->TypeId == type_id::CustomInput) ins.push_back(p.get());
      if (p->TypeId == type_id::CustomOutput) outs.push_back(p.get());
    }
  InnerInputs.clear();
  InnerOutputs.clear();
  for (size_t i = 0; i < ins.size(); ++i) {
    auto* in = static_cast<TSPCustomInput*>(ins[i]);
    in->PortIndex = static_cast<int32_t>(i);
    in->OwnerProcessor = this;
    InnerInputs.push_back(in);
  }
  for (size_t i = 0; i < outs.size(); ++i) {
    auto* out = static_cast<TSPCustomOutput*>(outs[i]);
    out->PortIndex = static_cast<int32_t>(i);
    out->OwnerProcessor = this;
    InnerOutputs.push_back(out);
  }
  // Only appends ports. With 3 inner inputs and InputCount 1, two ports are added with the texts
  // of the second and third. Existing ports keep their texts, which the kInputTextsOut message
  // refreshes.
  auto grow = [](std::vector<std::unique_ptr<TSPIOPort>>& Ports, int16_t& Count, const std::vector<TSPBAse*>& From,
                 bool IsInput) {
    while (static_cast<size_t>(Count) < From.size()) {
      const TSPBAse* src = From[static_cast<size_t>(Count)];
      auto port = std::make_unique<TSPIOPort>();
      port->SetName(src->Name);
      port->Hint = src->Description;
      port->SetCaption(src->Caption);
      port->IsInput = IsInput;
      Ports.push_back(std::move(port));
      ++Count;
    }
  };
  grow(Inputs, InputCount, ins, true);
  grow(Outputs, OutputCount, outs, false);
}

int TCustomSignalProcessor::Notify(TSPList& L, int Code, intptr_t A, intptr_t B) {
  auto copyTexts = [](TSPIOPort* Port, TSPBAse* Proc, bool Outward) {
    if (!Port || !Proc) return;
    // Outward copies the inner processor's texts onto the box port, and inward copies the port's
    // texts back into the processor. A missing port or processor does nothing.
    if (Outward) {
      Port->Hint = Proc->Description;
      Port->SetCaption(Proc->Caption);
      Port->SetName(Proc->Name);
    } else {
      Proc->Description = Port->Hint;
      Proc->SetCaption(Port->Caption);
      Proc->Name = Port->Name;
    }
  };
  // An out-of-range index gives null, which copyTexts ignores.
  auto innerIn = [&](intptr_t I) -> TSPBAse* {
    return I >= 0 && static_cast<size_t>(I) < InnerInputs.size() ? InnerInputs[static_cast<size_t>(I)] : nullptr;
  };
  auto innerOut = [&](intptr_t I) -> TSPBAse* {
    return I >= 0 && static_cast<size_t>(I) < InnerOutputs.size() ? InnerOutputs[static_cast<size_t>(I)] : nullptr;
  };
  switch (Code) {
    case msg::AddInputPort:
    case msg::AddOutputPort:
    // Adding a port of either kind rebuilds both lists. Every handled code answers 1, and other
    // codes go to the base class.
    case kRebuildPorts: RebuildPorts(); return 1;
    case kInputTextsOut: copyTexts(Input(static_cast<int>(A)), innerIn(A), true); return 1;
    case kOutputTextsOut: copyTexts(Output(static_cast<int>(A)), innerOut(A), true); return 1;
    case kInputTextsIn: copyTexts(Input(static_cast<int>(A)), innerIn(A), false); return 1;
    case kOutputTextsIn: copyTexts(Output(static_cast<int>(A)), innerOut(A), false); return 1;
    default: return TSignalProcessor::Notify(L, Code, A, B);
  }
}

bool TCustomSignalProcessor::ResolveSource(TSPBAse*& Src, int& Port, int Voices) {
  // The port must exist both on the box and among the inner outputs.
  if (Disabled || Port < 0 || Port >= OutputCount || static_cast<size_t>(Port) >= InnerOutputs.size()) return false;
  TSPBAse* s = InnerOutputs[static_cast<size_t>(Port)];
  // The inner output processor is resolved from its own port 0, and the box becomes active only
  // once a source is found.
  int p = 0;
  if (!s->ResolveSource(s, p, Voices)) return false;
  Src = s;
  Port = p;
  Active = true;
  return true;
}

bool TCustomSignalProcessor::ResolveCriticalSource(TSPBAse*& Src, int& Port, int Voices) {
  if (Disabled || Port < 0 || Port >= OutputCount || static_cast<size_t>(Port) >= InnerOutputs.size()) return false;
  TSPBAse* s = InnerOutputs[static_cast<size_t>(Port)];
  int p = 0;
  if (!s->ResolveCriticalSource(s, p, Voices)) return false;
  Src = s;
  Port = p;
  Active = true;
  return true;
}

void TCustomSignalProcessor::InputChanged(TSPChangeInfo& Info) {
  // Forwarded to the inner input of the same index; other ports are ignored.
  if (Info.Port >= 0 && static_cast<size_t>(Info.Port) < InnerInputs.size())
    InnerInputs[static_cast<size_t>(Info.Port)]->InputChanged(Info);
}

bool TCustomSignalProcessor::HasPanelControls() const {
  for (const auto& p : Inner->Processors) {
    if (p->IsPanelControl()) return true;
    // A nested box counts only while its panel is shown, and its own check recurses the same way.
    if (auto* c = dynamic_cast<const TCustomSignalProcessor*>(p.get()); c && c->ShowPanel && c->HasPanelControls())
      return true;
  }
  return false;
}

// ---- inner input ----------------------------------------------------------------

TSPCustomInput::TSPCustomInput() {
  Name = "In";
  Caption = "I";
  SetPortCounts(1, 1);
  // Its own input is hidden because its source comes through the box's input.
  Inputs[0]->Visible = false;
  Outputs[0]->SetName("In");
  Outputs[0]->SetCaption("I");
}

namespace {
// Resolves an inner input through the box's input to the outer source.
template <class Resolve>
bool ResolveThroughOwner(TSPCustomInput& Self, TSPBAse*& Src, int& Port, Resolve&& Fn) {
  // Resolving is set during the recursive call, so a path that loops back here answers false
  // instead of recursing forever.
  if (Self.Disabled || Self.Resolving) return false;
  TSPIOPort* in = OwnerInput(Self.OwnerProcessor, Self.PortIndex);
  if (!in || in->Off || in->Connections.empty()) {
    Self.Active = false;
    return false;
  }
  // Only the first connection on the box's input is followed.
  const TSPConnection& c = in->Connections.front();
  TSPBAse* s = c.Peer;
  int p = c.PeerPort;
  Self.Resolving = true;
  const bool ok = s && Fn(s, p);
  Self.Resolving = false;
  if (ok) {
    Src = s;
    Port = p;
    // On success the box's input is marked resolved and the box active. After a lookup, this
    // input's Active follows the outcome either way.
    in->Resolved2 = true;
    Self.OwnerProcessor->Active = true;
  }
  Self.Active = ok;
  return ok;
}
}  // namespace

bool TSPCustomInput::ResolveSource(TSPBAse*& Src, int& Port, int Voices) {
  return ResolveThroughOwner(*this, Src, Port, [&](TSPBAse*& S, int& P) { return S->ResolveSource(S, P, Voices); });
}

bool TSPCustomInput::ResolveCriticalSource(TSPBAse*& Src, int& Port, int Voices) {
  return ResolveThroughOwner(*this, Src, Port,
                             [&](TSPBAse*& S, int& P) { return S->ResolveCriticalSource(S, P, Voices); });
}

void TSPCustomInput::InputChanged(TSPChangeInfo& Info) {
  // Voices outside 0..VoiceCount-1 are dropped before any element is touched.
  if (Info.Voice < 0 || Info.Voice >= VoiceCount) return;
  if (TDSPControl* e = Element(Info.Voice)) e->Output = Info.Value;
  // The value set on the element's output is passed on from output 0.
  PropagateChange(Info, 0);
}

void TSPCustomInput::DesignLoaded() {
  // After loading, the inner processor's texts are pushed out onto the box's port.
  if (OwnerProcessor && List) OwnerProcessor->Notify(*List, kInputTextsOut, PortIndex);
}

// ---- inner output ---------------------------------------------------------------

TSPCustomOutput::TSPCustomOutput() {
  Name = "Custom Processor Output";
  Caption = "O";
  SetPortCounts(1, 1);
  Inputs[0]->SetName("Out");
  Inputs[0]->SetCaption("O");
  Outputs[0]->Visible = false;
}

namespace {
template <class Resolve>
bool ResolveInner(TSPCustomOutput& Self, TSPBAse*& Src, int& Port, Resolve&& Fn) {
  if (Self.Disabled || Self.Resolving) return false;
  const TSPIOPort* in = Self.Input(0);
  bool ok = false;
  // Exactly one connection, from an output that is not off.
  if (in && !in->Off && in->Connections.size() == 1) {
    const TSPConnection& c = in->Connections.front();
    const TSPIOPort* out = c.Peer ? c.Peer->Output(c.PeerPort) : nullptr;
    TSPBAse* s = c.Peer;
    int p = c.PeerPort;
    Self.Resolving = true;
    // The peer's output must also be on, and the Resolving guard works as it does for inner
    // inputs.
    const bool resolved = out && !out->Off && Fn(s, p);
    Self.Resolving = false;
    if (resolved) {
      Src = s;
      Port = p;
      ok = true;
    }
  }
  Self.Active = ok;
  return ok;
}
}  // namespace

bool TSPCustomOutput::ResolveSource(TSPBAse*& Src, int& Port, int Voices) {
  return ResolveInner(*this, Src, Port, [&](TSPBAse*& S, int& P) { return S->ResolveSource(S, P, Voices); });
}

bool TSPCustomOutput::ResolveCriticalSource(TSPBAse*& Src, int& Port, int Voices) {
  return ResolveInner(*this, Src, Port, [&](TSPBAse*& S, int& P) { return S->ResolveCriticalSource(S, P, Voices); });
}

void TSPCustomOutput::InputChanged(TSPChangeInfo& Info) {
  // A change reaching this output leaves the box through the box output of the same index.
  if (OwnerProcessor) OwnerProcessor->PropagateChange(Info, PortIndex);
}

void TSPCustomOutput::DesignLoaded() {
  if (OwnerProcessor && List) OwnerProcessor->Notify(*List, kOutputTextsOut, PortIndex);
}

void RegisterCustomProcessors(TProcessorFactory& Factory) {
  Factory.Register<TSPCustomOutput>(type_id::CustomOutput);
  Factory.Register<TSPCustomInput>(type_id::CustomInput);
  Factory.Register<TCustomSignalProcessor>(type_id::Custom);
}

}  // namespace kestrel
