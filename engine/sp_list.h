#pragma once
// One design level: the processors of the top-level design or of one nested
// design, its presets, voice pool and panel geometry. It creates processors
// through the factory, sends list-wide messages and carries the compile
// steps the master drives (see signal_processor.h for their order).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "design/records.h"
#include "engine/signal_processor.h"

namespace kestrel {

// The control id that marks a preset pair as dropped.
inline constexpr int32_t kDroppedPresetControl = -10000;

class TProcessorFactory;
class TSPVoices;

class TSPList {
 public:
  explicit TSPList(TSPMaster* Master = nullptr, TSPList* Parent = nullptr, TProcessorFactory* Factory = nullptr);
  ~TSPList();
  TSPList(const TSPList&) = delete;
  TSPList& operator=(const TSPList&) = delete;

  // ---- building
  bool AddProcessor(TProcessorInfo& Info);
  bool DeleteProcessor(const TProcessorInfo& Info, bool Notify);
  TSPBAse* FindById(int32_t Id) const;
  // Skipped processors are not collected: nothing may drive them.
  void CollectByType(int32_t TypeId, std::vector<TSPBAse*>& Result) const;
  int32_t NewUniqueId() const;
  void SetIsTopLevel(bool Value);
  TSPList* TopList();
  const TSPList* TopList() const;

  // A processor whose stored record left it without the ports its code
  // reaches (a corrupt or hand-made design) is disconnected and skipped,
  // through nested designs too; it stays in the list. Answers how many
  // processors are skipped.
  int SkipIncompleteProcessors();

  // ---- messages (skipped processors get none)
  int Broadcast(int Code, intptr_t A = 0, intptr_t B = 0);
  void VoiceMessage(int Code, intptr_t A, intptr_t B, TDSPTimingInfo* Value);
  TSPVoices* VoicePoolFor();
  void AddVoicePools(std::vector<TSPVoices*>& Pools);

  // ---- compile steps, in the order the master calls them
  void ResolveFromOutputs();
  void MarkFeedbackFromOutputs();
  void CompileOutputs();
  // Loop breaking: every loop breaker of a fresh run list, in ascending
  // OrderIndex, cuts the loop through itself out of the list; after fusion
  // each gets its loop runner as entry.
  void BreakOneSampleLoops(TRunList& RL, int Voice);
  void FinalizeLoopEntries(TRunList& RL, int Voice);
  // The plug-in output processors of this level, in list order.
  std::vector<TSPBAse*> OutputProcessors() const;

  // ---- parameter controls (faders, switches, multi-switches)
  // The published ones, descending into nested designs that show their
  // panel, sorted by parameter index.
  void CollectParameterControls(std::vector<TSPBAse*>& Result) const;
  // Numbers every one, in list order and depth first, from Counter on.
  void NumberParameterControls(int32_t& Counter);
  void CountPublished(int32_t& Counter) const;
  // The lowest controller number 0..16383 no parameter control of the
  // design tree uses (1 when all are used).
  int32_t FreeControllerNumber() const;

  // ---- presets
  void ClearPresets();
  // Designs before "1.65": in every named preset only the last pair of
  // each control survives (pairs keep their order), and pairs with the id
  // kDroppedPresetControl go.
  void CompactPresets();

  // ---- fields
  std::vector<std::unique_ptr<TSPBAse>> Processors;
  std::vector<std::pair<int32_t, int32_t>> IdRemap;
  bool IsTopLevel = false;
  int32_t PanelHeight = 250, PanelLeft = 0, PanelWidth = 500, PanelTop = 0;
  std::array<int32_t, 8> EditorCoords{355, 155, 544, 129, 355, 129, 544, 155};
  bool UseThemePainter = true;
  bool DrawCaption = true;
  int32_t ThemeIndex = -1;
  std::string BackgroundName;
  bool Option1 = true;
  bool Option2 = false;
  bool PasteMode = false;
  TSPDesignInfo DesignInfo;
  TSPListFileFields FileFields;  // stored-only list fields and the list's own format version
  std::string DesignFileName;
  std::string PresetFileName;
  int32_t NextX = 10, NextY = 10, NextX2 = 20, NextY2 = 20;
  std::vector<TSPBAse*> Controls;
  std::vector<TSPBAse*> ForegroundControls;
  std::vector<TSPBAse*> ParameterControls;
  std::vector<TSPBAse*> Nested;
  TSPMaster* Master = nullptr;
  TSPList* Parent = nullptr;
  TSPBAse* Owner = nullptr;
  std::unique_ptr<TSPVoices> OwnVoicePool;
  TSPVoices* VoicePoolInUse = nullptr;
  bool UseParentVoices = false;
  int32_t VoiceCount = 1;
  std::array<TSPPreset, kPresetCount> Presets;
  std::function<void(int)> OnVoicesChanged;
  TProcessorFactory* Factory = nullptr;

  int32_t ProcessorCount() const { return static_cast<int32_t>(Processors.size()); }
};

// Four letters, each one of A-X or a-x: a fresh design's plug-in code.
std::string RandomPluginCode();

}  // namespace kestrel
