#pragma once
// The engine's driver: owns the top-level design list, runs the compile
// sequence, holds audio while the design changes and runs one engine block.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp_control.h"
#include "engine/sp_list.h"

namespace kestrel {

class IPluginCore;
class TSPVoices;

class TSPMaster : public TDSPBaseControl {
 public:
  explicit TSPMaster(IPluginCore* Core = nullptr, TProcessorFactory* Factory = nullptr);
  ~TSPMaster() override;

  // ---- design lifetime
  void NewDesign();
  void ResetList();
  void DesignLoaded();
  void Compile();
  void CompileHeld();
  void SetTiming(TDSPTimingInfo* Info) override;

  // ---- audio hold: while held the core produces no design output
  void HoldAudio();
  void ReleaseAudio();

  // ---- running
  // One engine block: every plug-in output's run list, then voice ageing and
  // the wall-clock ticks.
  void RunBlock();
  void AdvanceVoices(int32_t N);

  IPluginCore* Core = nullptr;
  std::unique_ptr<TSPList> TopList;
  std::vector<TSPVoices*> VoicePools;
  std::vector<TSPBAse*> Outputs;
  int16_t HoldCount = 0;
  bool AudioHeld = false;
  int32_t LoadNesting = 0;
  int32_t CompileCount = 0;
  bool MetersDirty = true;
  std::string DesignFileName = "Untitled.scd";

 private:
  TProcessorFactory* Factory = nullptr;
  std::unique_ptr<TSPList> MakeTopList();
};

}  // namespace kestrel
