#pragma once
// The plug-in whose behaviour is the design appended to its own library
// file. Setup reads that payload, rebuilds the design, and derives from it
// everything the host sees: names, unique ID, version, channels, the
// parameter table (the published faders and switches) and the 128 programs
// (the design's presets).
#include <memory>
#include <string>

#include "editor/vu_meter.h"
#include "engine/master.h"
#include "plugin/vst_plugin.h"

namespace kestrel {

class TSPGuiController;
class TKestrelEditor;

inline constexpr const char* kDefaultEffectName = "Vireo SP FX";
inline constexpr const char* kDefaultVendorName = "Vireo SP";
inline constexpr const char* kDefaultUniqueId = "KsVc";

class TKestrelVSTCore : public TDSPVSTPlugin {
 public:
  TKestrelVSTCore();
  ~TKestrelVSTCore() override;

  void SetupPlugin(vst2::HostCallback AudioMaster) override;
  // Setup from a design stream in memory instead of the library file.
  void SetupFromStream(vst2::HostCallback AudioMaster, const std::vector<uint8_t>& Stream);
  void BuildParameterTable() override;
  void BuildPrograms() override;
  TSPMaster* EngineMaster() override { return Master.get(); }

  // Declared before the master, so it outlives it.
  TVUMeterSink MeterSink;
  // ---- the editor: the design's panel in a window of the host's
  intptr_t editGetRect(void* Ptr) override;
  intptr_t editOpen(void* Ptr) override;
  void editClose() override;
  void editIdle() override;
  // The panel snapshot request (plugin/panel_snapshot.h); other vendor
  // calls answer 0.
  intptr_t vendorSpecific(int32_t Index, intptr_t Value, void* Ptr, float Opt) override;
  void BeginEdit(int32_t Index) override { beginEdit(Index); }
  void EndEdit(int32_t Index) override { endEdit(Index); }
  // Whether the design shows a panel (the has-editor flag).
  bool HasPanel() const;

  std::unique_ptr<TSPMaster> Master;
  // The editor (its panel images outlive the windows); created on demand.
  std::unique_ptr<TKestrelEditor> Editor;
  vst2::ERect EditorRect{};
  // Why the embedded design could not be loaded (empty when it was).
  std::string LoadError;

 protected:
  void HostTimeChanged() override;

 private:
  void LoadDesignStream(const std::vector<uint8_t>& Stream);
  void FinishSetup(vst2::HostCallback AudioMaster);
  TKestrelEditor& EditorFor();
  TFormatVersion LoadedVersion{"1.67"};
};

}  // namespace kestrel
