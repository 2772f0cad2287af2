#pragma once
// A small in-memory design for tests: add processors by type id, connect,
// compile, run engine blocks and read the output channels.
#include <memory>
#include <vector>

#include "engine/core_interface.h"
#include "engine/factory.h"
#include "engine/master.h"
#include "engine/sp_list.h"
#include "processors/channels/channel_processors.h"

namespace kestrel::test {

// Stands in for the plug-in core: owns the timing record and counts the
// channel processors the factory registers.
class TFakeCore : public IPluginCore {
 public:
  explicit TFakeCore(int SampleRate = 44100) { ComputeTiming(Timing, SampleRate, SampleRate / 1000); }
  TDSPTimingInfo* CoreTiming() override { return &Timing; }
  void AddOutputChannel(TSPBAse* P) override { OutputsSeen.push_back(P); }
  void AddInputChannel(TSPBAse* P) override { InputsSeen.push_back(P); }
  void SuspendAudio() override { ++Suspends; }
  void ResumeAudio() override { ++Resumes; }
  void ControlChanged(int32_t Index, bool Automate) override { Changes.push_back({Index, Automate}); }
  void BeginEdit(int32_t Index) override { Edits.push_back(Index); }
  void EndEdit(int32_t Index) override { Edits.push_back(-1 - Index); }
  int OutputChannelCount() const { return 2 * static_cast<int>(OutputsSeen.size()); }
  int InputChannelCount() const { return 2 * static_cast<int>(InputsSeen.size()); }

  TDSPTimingInfo Timing;
  std::vector<TSPBAse*> OutputsSeen, InputsSeen;
  int Suspends = 0, Resumes = 0;
  struct TChange {
    int32_t Index;
    bool Automate;
  };
  std::vector<TChange> Changes;
  std::vector<int32_t> Edits;  // BeginEdit(i) as i, EndEdit(i) as -1 - i
};

class TTestDesign {
 public:
  explicit TTestDesign(int SampleRate = 44100, TProcessorFactory* Factory = nullptr)
      : Core(SampleRate), Master(&Core, Factory) {}

  TSPList& List() { return *Master.TopList; }

  // Adds a processor of TypeId (nullptr when the factory has no class).
  TSPBAse* Add(int TypeId) {
    TProcessorInfo info;
    info.TypeId = TypeId;
    info.Id = NextId++;
    return List().AddProcessor(info) ? info.Processor : nullptr;
  }
  template <class T>
  T* Add(int TypeId) {
    return dynamic_cast<T*>(Add(TypeId));
  }
  TOutPutChannelSum* AddOutput() { return Add<TOutPutChannelSum>(1); }
  TInputChannelSum* AddInput() { return Add<TInputChannelSum>(2); }

  static bool Connect(TSPBAse* Src, int OutPort, TSPBAse* Dst, int InPort) {
    return Dst->ConnectInput(InPort, OutPort, Src);
  }
  void SetVoices(int N) { List().VoiceMessage(2001, 0, N, nullptr); }
  void Compile() { Master.Compile(); }
  void Run(int Blocks = 1) {
    for (int b = 0; b < Blocks; ++b) Master.RunBlock();
  }

  // One channel of an output processor's last block.
  static std::vector<float> Channel(const TOutPutChannelSum* Out, int Side) {
    const float* c = Side == 0 ? Out->LeftOut() : Out->RightOut();
    return std::vector<float>(c, c + Out->Timing->BlockSize);
  }
  int BlockSize() const { return Core.Timing.BlockSize; }

  TFakeCore Core;
  TSPMaster Master;

 private:
  int NextId = 1;
};

}  // namespace kestrel::test
