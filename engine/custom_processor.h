#pragma once
// Nested designs. A custom processor carries a whole design of its own (an
// inner TSPList); inside it, custom input and output processors stand for
// the outer box's ports. None of them computes anything: every compile
// walk passes through them (ResolveSource of a box output asks the inner
// output processor, which asks its inner source; an inner input asks the
// source connected to the box's input), so the inner design compiles as if
// it were part of the outer one and never puts these three in a run list.
// Control changes cross the boundary through InputChanged in both ways.
#include <memory>
#include <vector>

#include "design/picture.h"
#include "engine/signal_processor.h"

namespace kestrel {

class TSPList;
class TProcessorFactory;
class TSPCustomInput;
class TSPCustomOutput;

// Ports of the inner I/O processors are collected from these indices.
inline constexpr int kMaxNestedPortIndex = 1024;

class TCustomSignalProcessor : public TSignalProcessor {
 public:
  TCustomSignalProcessor();
  ~TCustomSignalProcessor() override;

  void AfterCreate() override;
  TSPList* InnerList() override { return Inner.get(); }
  int Notify(TSPList& List, int Code, intptr_t A = 0, intptr_t B = 0) override;
  // Collects the inner I/O processors in port order and grows the box's
  // ports to match; ports are never removed here.
  void RebuildPorts();

  bool ResolveSource(TSPBAse*& Src, int& Port, int Voices) override;
  bool ResolveCriticalSource(TSPBAse*& Src, int& Port, int Voices) override;
  void InputChanged(TSPChangeInfo& Info) override;
  bool HasPanelControls() const override;
  bool ShowsPanelInParent() const override { return ShowPanel; }
  void SetVoiceCount(int N) override { VoiceCount = static_cast<int8_t>(N); }

  void DeclareStoredFields(TStoredFields& F) override;
  TPictureSlot* PictureSlot() override { return &Picture; }

  bool ShowStructure = true;
  bool ShowPanel = true;  // the inner panel is drawn inside the outer one
  std::vector<TSPCustomInput*> InnerInputs;
  std::vector<TSPCustomOutput*> InnerOutputs;
  TPictureSlot Picture;

 private:
  std::unique_ptr<TSPList> Inner;
};

class TSPCustomInput : public TSignalProcessor {
 public:
  TSPCustomInput();
  void CreateVoiceElement(int V) override { Elements[V] = std::make_unique<TDSPControl>(); }
  bool ResolveSource(TSPBAse*& Src, int& Port, int Voices) override;
  bool ResolveCriticalSource(TSPBAse*& Src, int& Port, int Voices) override;
  void InputChanged(TSPChangeInfo& Info) override;
  void DesignLoaded() override;
  void SetNestedPortIndex(int I) override { PortIndex = I; }
  int NestedPortIndex() const override { return PortIndex; }

  int32_t PortIndex = 0;
  TCustomSignalProcessor* OwnerProcessor = nullptr;
  // Set while a resolution passes through; a chain of pass-throughs that
  // loops back on itself resolves nothing instead of recursing forever.
  bool Resolving = false;
};

class TSPCustomOutput : public TSignalProcessor {
 public:
  TSPCustomOutput();
  void CreateVoiceElement(int V) override { Elements[V] = std::make_unique<TDSPControl>(); }
  bool ResolveSource(TSPBAse*& Src, int& Port, int Voices) override;
  bool ResolveCriticalSource(TSPBAse*& Src, int& Port, int Voices) override;
  void InputChanged(TSPChangeInfo& Info) override;
  void DesignLoaded() override;
  void SetNestedPortIndex(int I) override { PortIndex = I; }
  int NestedPortIndex() const override { return PortIndex; }

  int32_t PortIndex = 0;
  TCustomSignalProcessor* OwnerProcessor = nullptr;
  // Set while a resolution passes through; a chain of pass-throughs that
  // loops back on itself resolves nothing instead of recursing forever.
  bool Resolving = false;
};

void RegisterCustomProcessors(TProcessorFactory& Factory);

}  // namespace kestrel
