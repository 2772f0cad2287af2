#pragma once
// Design-level processors: TSPBAse owns ports and connections and carries the
// graph walks of the compile; TSignalProcessor adds one TDSPControl element
// per voice and hands their entry points to the run lists.
//
// The compile, in the order the list drives it:
//   27  reset every compile mark
//   1999 voice pool and per-voice elements
//   ResolveConnections, walking up from the plug-in outputs: decides which
//       processors run at audio rate (InRunList) and which connections carry
//       audio (FedAtAudioRate)
//   34  link element inputs to their sources' output blocks
//   19  consumer lists for the non-critical (change-propagation) path
//   MarkFeedbackPaths, CompileRunList (depth-first post-order, duplicates
//       removed, one-sample loops broken, chains fused)
//   24  initial values pushed through the non-critical path
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp_control.h"
#include "engine/stored_fields.h"

namespace kestrel {

class TSPBAse;
class TSPList;
class TSPMaster;
class TSPVoices;
class IPluginCore;
class TDesignReader;
class TDesignWriter;
struct TSPStoredProperty;
struct TPictureSlot;

inline constexpr int kMaxVoices = 10;
inline constexpr size_t kPortTextLength = 32;
inline constexpr size_t kShortStringLength = 255;

// One connection, kept on both ends. On an input the peer is the source and
// PeerPort its output; on an output the peer is the consumer and PeerPort
// its input. The resolved pair replaces the stored one when the peer is a
// pass-through (nested-design I/O).
struct TSPConnection {
  TSPBAse* Peer = nullptr;
  int16_t PeerPort = 0;
  int16_t ResolvedPort = 0;
  TSPBAse* ResolvedPeer = nullptr;
  int16_t ResolvedPeerPort = 0;
};

struct TSPIOPort {
  std::string Name;
  std::string Caption;
  std::vector<TSPConnection> Connections;
  bool Off = false;
  int32_t StoredValue = 0;
  std::string Hint;
  bool IsInput = false;
  bool Visible = true;
  float MinValue = -32.0f;
  float MaxValue = 32.0f;
  float DefaultValue = 0.0f;
  int16_t Digits = 8;
  float Step = 0.1f;
  uint8_t Extra[12] = {};
  // Compile marks (ClearPortMarks).
  bool FedAtAudioRate = false;
  bool Feedback = false;
  bool OnLoop = false;
  bool Resolved = false;
  bool Resolved2 = false;
  bool Used = false;
  int16_t AudioUseCount = 0;

  int16_t ConnectionCount() const { return static_cast<int16_t>(Connections.size()); }
  void ClearMarks() {
    FedAtAudioRate = Feedback = OnLoop = Resolved = Resolved2 = Used = false;
    AudioUseCount = 0;
  }
  void SetName(std::string_view S) { Name = std::string(S.substr(0, kPortTextLength)); }
  void SetCaption(std::string_view S) { Caption = std::string(S.substr(0, kPortTextLength)); }
};

// Passed along non-critical connections.
struct TSPChangeInfo {
  int8_t Voice = 0;
  float Value = 0.0f;
  int16_t Port = 0;
};

// Run-list entry: the call, the processor it belongs to and the fusion mark.
struct TRunEntry {
  TProcEntry Proc;
  TSPBAse* Processor = nullptr;
  bool Handled = false;
};
using TRunList = std::vector<TRunEntry>;

// A non-critical consumer of one of our outputs.
struct TSPConsumer {
  TSPBAse* Processor;
  int16_t OutputIndex;
  int16_t InputIndex;
};

// A pull reader registered on an audio-rate input by DetermineCritical.
struct TSPReader {
  TSPBAse* Source;
  int16_t SourcePort;
  int16_t InputIndex;
};

// Request record of the pull evaluations.
struct TSPValueRequest {
  int Voice = 0;
  int Port = 0;
  float Value = 0.0f;
  float* Block = nullptr;
};

// List-wide message codes.
namespace msg {
inline constexpr int AddInputPort = 2, AddOutputPort = 3, DisconnectAll = 4, CompileDone = 10, SetTiming = 11,
                     TakeVoicePool = 13, DesignLoaded = 14, SetVoiceCount = 15, ClearVisiting = 18,
                     BuildConsumers = 19, DetermineCritical = 20, NonCriticalUpdate = 24, ResetValues = 25,
                     ReleaseDeadInputs = 26, ResetCompile = 27, ReaderTables = 30, BuildReaderTables = 31,
                     Option32 = 32, Option33 = 33, Link = 34, ThemeChanged = 35;
}

class TSPBAse : public TDSPBaseControl {
 public:
  TSPBAse();
  ~TSPBAse() override;

  // ---- identity and texts
  virtual TSPBAse* Self() { return this; }
  void AssignNames(const TSPBAse& Source);
  void SetCaption(std::string_view S) { Caption = std::string(S.substr(0, kShortStringLength)); }

  // ---- ports and connections
  void SetPortCounts(int Inputs, int Outputs);
  virtual void CreatePorts();
  void FreePorts();
  TSPIOPort* Input(int I) const { return I >= 0 && I < InputCount ? Inputs[static_cast<size_t>(I)].get() : nullptr; }
  TSPIOPort* Output(int I) const { return I >= 0 && I < OutputCount ? Outputs[static_cast<size_t>(I)].get() : nullptr; }
  // Replaces any connection the input had. False for out-of-range ports.
  bool ConnectInput(int InputIndex, int SrcPort, TSPBAse* Src);
  bool AddOutputConnection(int SrcPort, int InputIndex, TSPBAse* Dst);
  bool RemoveInputConnection(int InputIndex, int SrcPort, TSPBAse* Src);
  bool RemoveOutputConnection(int DstPort, int OutputIndex, TSPBAse* Dst);
  void DisconnectInput(int InputIndex);
  virtual void DisconnectAll();
  void DisconnectAllInputs();
  void DisconnectAllOutputs();
  int VisibleInputCount() const;
  int VisibleOutputCount() const;
  // The ports this class's own code reaches by number: the counts it was
  // built with (BuiltInputCount, BuiltOutputCount). A class that sizes its
  // ports from its stored data at load answers less.
  virtual int RequiredInputs() const { return BuiltInputCount; }
  virtual int RequiredOutputs() const { return BuiltOutputCount; }
  // False when a stored record left fewer ports than required, or a count
  // that disagrees with the ports held: such a processor must not run.
  bool PortsComplete() const;
  // A port at Index went away: peers' stored indices above it move down.
  virtual void InputRemoved(int Index);
  virtual void OutputRemoved(int Index);

  // ---- per-voice side (TSignalProcessor gives the element behaviour)
  virtual void SetVoiceCount(int N);
  virtual bool GetBufferProc(TProcEntry& Proc, int Voice);
  virtual bool GetSampleProc(TProcEntry& Proc, int Voice);
  // The element this processor's run-list entries run for Voice; none for
  // processors without elements. Fusion asks it of every entry.
  virtual TDSPControl* RunElement(int) const { return nullptr; }
  virtual bool GetOutputPointer(float*& Buf, int Port, int Voice);
  virtual void SetInputPointer(float* Buf, int Port, int Voice);
  virtual void PeekOutputValue(TSPValueRequest& Req);
  virtual void GetOutputValue(TSPValueRequest& Req);
  virtual void GetOutputBuffer(TSPValueRequest& Req);
  virtual void PullInputValues(TSPValueRequest& Req);
  virtual void ResetElementCounters() {}
  virtual void TimingChanged() {}

  // ---- change propagation (the non-critical path)
  virtual void NonCriticalUpdate() {}
  void PropagateChange(TSPChangeInfo& Info, int OutPort);
  void PropagateChangeAllVoices(TSPChangeInfo& Info, int OutPort);
  virtual void InputChanged(TSPChangeInfo& Info);
  virtual void BuildConsumerList();
  void ClearConsumerList() { Consumers.clear(); }
  virtual void ReleaseDeadInputs();
  virtual void InputReleased(int Index);
  bool InputIsCritical(int Index) const;
  bool InputActive(int Index) const;
  bool OutputUsed(int Index) const;
  virtual void ResetValues(int) {}

  // ---- compile walks
  virtual int Notify(TSPList& List, int Code, intptr_t A = 0, intptr_t B = 0);
  virtual bool DetermineCritical();
  virtual bool ResolveConnections(TSPBAse* Caller, bool PerVoice);
  // Source resolution through pass-throughs; plain processors are their own
  // source. False when there is no usable source.
  virtual bool ResolveSource(TSPBAse*& Src, int& Port, int Voices);
  virtual bool ResolveCriticalSource(TSPBAse*& Src, int& Port, int Voices);
  virtual void MarkDependants(TSPBAse* Resolved);
  virtual void LinkElementInputs();
  virtual void AfterLink() {}
  // Seam for the one-sample-loop walk; the loop breaker overrides it.
  virtual void MarkLoopInputs(TSPBAse*) {}
  virtual void MarkFeedbackPaths();
  virtual void MarkFeedbackFrom();
  virtual void MarkFeedback(int Port);
  virtual void CompileRunList();
  virtual bool BuildRunList(TSPBAse* Caller, int Port, int& Order, TRunList& List, int Voice);
  virtual void FuseRunList(TRunList& List, int Voice, bool Final);
  // Calls every entry of the own run list in order.
  virtual bool RunList();
  virtual bool FeedsCritical() const { return InRunList; }
  virtual void ClearPortMarks();
  virtual void ResetCompile() {}
  virtual void DesignLoaded() {}
  virtual void AfterCreate() {}
  virtual bool HasPanelControls() const { return false; }
  bool DependsOn(const TSPBAse* Proc);
  // Nested designs answer their inner list, so broadcasts reach it.
  virtual TSPList* InnerList() { return nullptr; }
  // One-sample-delay loop breaking (see TSPList::BreakOneSampleLoops).
  virtual bool IsLoopBreaker() const { return false; }
  virtual void ExtractLoop(TRunList&, int) {}
  virtual void FinalizeLoopEntry(TRunEntry&, int) {}
  // Panel controls: the factory files them by layer; faders, switches and
  // multi-switches can become host parameters.
  virtual bool IsPanelControl() const { return false; }
  virtual int ControlLayer() const { return 0; }
  virtual bool IsParameterControl() const { return false; }
  // The parameter face of those controls: published flag, parameter index
  // and MIDI controller number (-1: none).
  virtual bool IsPublished() const { return false; }
  virtual int32_t ParameterIndex() const { return 0; }
  virtual void SetParameterIndexValue(int32_t) {}
  virtual int32_t ControllerNumber() const { return -1; }
  virtual void SetControllerNumber(int32_t) {}
  // Nested designs whose panel is drawn inside the parent's.
  virtual bool ShowsPanelInParent() const { return false; }
  // Nested-design inputs and outputs: the owner port they stand for.
  virtual void SetNestedPortIndex(int) {}
  virtual int NestedPortIndex() const { return -1; }
  // What the master drives, so it knows no processor family by class.
  // MIDI controller, RPN and NRPN processors answer the number they follow
  // (-1: none).
  virtual int32_t FollowedNumber() const { return -1; }
  // Voice reductions: after every compile, find the watched signal and
  // register on the pool's voices (false: nothing watched, leave it out of
  // the tick); then the wall-clock check over the released voices.
  virtual bool LinkVoiceWatch() { return false; }
  virtual void CheckVoices() {}

  // ---- stored data
  // The class's own data block, declared once; the design stream and the
  // readable form are built from it.
  virtual void DeclareStoredFields(TStoredFields&) {}
  // Extra stream data beyond the declared fields; the base has none.
  virtual bool ReadDataFromStream(TDesignReader&, const TFormatVersion&) { return true; }
  virtual void WriteDataToStream(TDesignWriter&, const TFormatVersion&) {}
  // Old designs' property lists; the default assigns them by position to
  // the declared stored fields.
  virtual void AssignOldProperties(const std::vector<TSPStoredProperty>& Properties);
  // Its inverse, for writing designs older than "1.63".
  virtual void MakeOldProperties(std::vector<TSPStoredProperty>& Properties);
  // Processors whose record carries a picture block (pictures, nested
  // designs) answer where it goes; the others have none.
  virtual TPictureSlot* PictureSlot() { return nullptr; }

  // ---- fields: identity
  int32_t Id = 0;
  int32_t TypeId = 0;
  int32_t DesignX = 0, DesignY = 0;
  int32_t PanelX = 0, PanelY = 0;
  std::string Name;
  std::string Caption;
  std::string Description;
  uint8_t Reserved[16] = {};  // stored with the processor record, not interpreted
  // ---- links
  IPluginCore* Core = nullptr;
  TSPMaster* Master = nullptr;
  TSPList* List = nullptr;
  TSPVoices* VoicePool = nullptr;
  // ---- ports
  int16_t InputCount = 0;
  int16_t OutputCount = 0;
  // The port counts the class's constructor made; the factory notes them.
  int16_t BuiltInputCount = 0;
  int16_t BuiltOutputCount = 0;
  std::vector<std::unique_ptr<TSPIOPort>> Inputs;
  std::vector<std::unique_ptr<TSPIOPort>> Outputs;
  // ---- per voice
  int8_t VoiceCount = 0;
  bool Polyphonic = false;
  bool UsesElements = true;
  // ---- compile state
  bool Active = false;
  bool Disabled = false;
  // Ports missing: disconnected and left out of every compile walk and
  // message, but kept in the design (see TSPList::SkipIncompleteProcessors).
  bool Skipped = false;
  bool InRunList = false;
  int32_t OrderIndex = -1;
  int32_t LoopIndex = -1;
  bool Visiting = false;
  bool ReachedPerVoice = false;
  bool ReachedInCycle = false;
  TRunList OwnRunList;
  // The calls of OwnRunList alone, packed for the audio thread.
  std::vector<TProcEntry> RunCalls;
  std::vector<TSPReader> Readers;
  std::vector<TSPConsumer> Consumers;
  TSPChangeInfo ChangeInfo;
  // Own output blocks when UsesElements is false.
  TAlignedBlock OwnBlock1;
  TAlignedBlock OwnBlock2;

 protected:
  // Per-walk memo of the critical test and the connection resolution.
  bool CriticalEvaluated = false;
  bool CriticalResult = false;
  bool ResolveEvaluated = false;
  bool ResolveResult = false;
  bool FeedbackVisited = false;
  // Per-(output port, voice) visit records of the run-list walk.
  struct TVisit {
    bool Visiting = false;
    bool Visited = false;
    bool Result = false;
  };
  std::vector<TVisit> RunVisits;
  TVisit* RunVisit(int Port, int Voice);
  void ResetAllCompileState();
  void MarkPerVoiceUpstream();
  void AllocateOwnBlocks();
};

class TSignalProcessor : public TSPBAse {
 public:
  TSignalProcessor();
  ~TSignalProcessor() override;

  void SetVoiceCount(int N) override;
  virtual void CreateVoiceElement(int) {}
  virtual void VoiceElementCreated(int) {}
  virtual void ElementsCreated() {}
  void FreeVoiceElements();
  int ElementIndexFor(int Voice) const {
    return Polyphonic && Voice <= VoiceCount - 1 && Voice >= 0 ? Voice : 0;
  }
  TDSPControl* Element(int Voice) const {
    return Voice >= 0 && Voice < kMaxVoices ? Elements[static_cast<size_t>(Voice)].get() : nullptr;
  }
  void SetElementsTiming();
  void TimingChanged() override;
  virtual void AfterTimingChanged() {}

  bool GetBufferProc(TProcEntry& Proc, int Voice) override;
  bool GetSampleProc(TProcEntry& Proc, int Voice) override;
  TDSPControl* RunElement(int Voice) const override { return Element(Voice); }
  bool GetOutputPointer(float*& Buf, int Port, int Voice) override;
  void SetInputPointer(float* Buf, int Port, int Voice) override;
  void PeekOutputValue(TSPValueRequest& Req) override;
  void GetOutputValue(TSPValueRequest& Req) override;
  void GetOutputBuffer(TSPValueRequest& Req) override;
  void PullInputValues(TSPValueRequest& Req) override;
  void ResetElementCounters() override;
  void NonCriticalUpdate() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void AfterLink() override;
  int Notify(TSPList& List, int Code, intptr_t A = 0, intptr_t B = 0) override;
  void SetTiming(TDSPTimingInfo* Info) override;

  bool RemoveInputPort(int Index);
  bool RemoveOutputPort(int Index);

  bool OnlyFirstVoiceActive() const;
  bool AllVoicesFullRate() const;
  bool AnyVoiceReducedRate() const;

  std::unique_ptr<TDSPControl> Elements[kMaxVoices];
};

// Drops every later entry naming a processor already in the list.
void RemoveDuplicateEntries(TRunList& RL);

// Always computed at audio rate (oscillators, filters, envelopes, delays...).
class TSPAlwaysCritical : public TSignalProcessor {
 public:
  bool DetermineCritical() override;
  bool ResolveConnections(TSPBAse* Caller, bool PerVoice) override;
};

// Never computed at audio rate (MIDI value processors).
class TSPNeverCritical : public TSignalProcessor {
 public:
  bool DetermineCritical() override;
};

}  // namespace kestrel
