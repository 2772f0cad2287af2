#include "plugin/kestrel_core.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "design/design_reader.h"
#include "design/payload.h"
#include "editor/fonts.h"
#include "editor/kestrel_editor.h"
#include "editor/panel_controls.h"
#include "engine/postback.h"
#include "platform/postback_window.h"
#include "editor/panel_view.h"
#include "plugin/panel_snapshot.h"
#include "platform/engine_lock.h"
#include "platform/module_path.h"

namespace kestrel {

namespace {

// The version text as a decimal number ("1.06" -> 1.06); 0 when not one.
double VersionNumber(const TFormatVersion& V) {
  double d = 0.0;
  const std::string s = V.Str();
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  (void)ptr;
  return ec == std::errc() ? d : 0.0;
}

}  // namespace

TKestrelVSTCore::TKestrelVSTCore() {
  Started = false;
  NeedsRestart = true;
  ParamEchoLock = 0;
  canProcessReplacing(true);
  Master = std::make_unique<TSPMaster>(this);
  Master->SetMeterSink(&MeterSink);
  ModuleFileName = OwnModuleFileName();
  // The host creates us on its user-interface thread: that thread runs the
  // posted redraws and meter refreshes (a no-op where the editor pumps them).
  StartPostBackWindow(&PostBackWindowMessage);
}

TKestrelVSTCore::~TKestrelVSTCore() {
  // The window goes before the design it shows.
  Editor.reset();
  // The design first: its processors hold the channel entries of the base.
  std::lock_guard<TEngineLock> lock(GlobalEngineLock());
  Master.reset();
  OutputChannels.clear();
  InputChannels.clear();
}

void TKestrelVSTCore::SetupPlugin(vst2::HostCallback AudioMasterIn) {
  TPayloadResult payload = ReadPayloadFromFile(ModuleFileName);
  if (!payload.Ok()) LoadError = payload.Error;
  SetupFromStream(AudioMasterIn, payload.Design);
}

void TKestrelVSTCore::SetupFromStream(vst2::HostCallback AudioMasterIn, const std::vector<uint8_t>& Stream) {
  TDSPVSTPlugin::SetupPlugin(AudioMasterIn);
  programsAreChunks(true);
  Master->ResetList();
  // A payload that could not be read leaves the empty design.
  if (LoadError.empty()) LoadDesignStream(Stream);
  FinishSetup(AudioMasterIn);
}

void TKestrelVSTCore::LoadDesignStream(const std::vector<uint8_t>& Stream) {
  // No compile while the design arrives; whatever was read before a fault
  // stays, and the plug-in plays that.
  ++Master->LoadNesting;
  try {
    const TDesignLoad load = LoadDesign(Stream, *Master->TopList);
    LoadedVersion = load.Version;
    if (!load.Ok) LoadError = load.Error.empty() ? "the design could not be read" : load.Error;
  } catch (const std::exception& e) {
    LoadError = e.what();
  } catch (...) {
    LoadError = "the design could not be read";
  }
  // Designs before 1.07 numbered their parameters in list order.
  if (VersionNumber(LoadedVersion) < 1.07) {
    int32_t n = 0;
    Master->TopList->NumberParameterControls(n);
  }
  --Master->LoadNesting;
}

void TKestrelVSTCore::FinishSetup(vst2::HostCallback AudioMasterIn) {
  Master->DesignLoaded();
  BuildParameterTable();
  BuildPrograms();

  const TSPDesignInfo& info = Master->TopList->DesignInfo;
  const std::string caption(TrimBlanks(info.Caption));
  EffectName = caption.empty() ? kDefaultEffectName : caption;
  const std::string author(TrimBlanks(info.Author));
  VendorName = author.empty() ? kDefaultVendorName : author;
  std::string id(TrimBlanks(info.VSTId));
  if (id.size() > 4) id.resize(4);
  if (id.size() < 4) id = kDefaultUniqueId;
  const std::string version(TrimBlanks(info.VersionText));
  if (!version.empty()) {
    int32_t v = 0;
    auto [ptr, ec] = std::from_chars(version.data(), version.data() + version.size(), v);
    VendorVersion = ec == std::errc() && ptr == version.data() + version.size() ? v : 1;
  }

  if (AudioMasterIn) {
    canProcessReplacing(true);
    hasVu(false);
    hasClip(false);
    isSynth(Effect.numInputs == 0);
    setUniqueID(vst2::FourCC(id[0], id[1], id[2], id[3]));
    hasEditor(HasPanel());
    wantEvents(0);
  }
  // The presets live on as the programs.
  Master->TopList->ClearPresets();
}

void TKestrelVSTCore::BuildParameterTable() {
  std::lock_guard<TEngineLock> lock(GlobalEngineLock());
  ClearParameters();
  std::vector<TSPBAse*> controls;
  Master->TopList->CollectParameterControls(controls);
  for (TSPBAse* c : controls)
    if (auto* controller = dynamic_cast<TSPGuiController*>(c)) AddParameter(controller->Parameter());
  BuildMidiMap();
}

void TKestrelVSTCore::BuildPrograms() {
  std::lock_guard<TEngineLock> lock(GlobalEngineLock());
  Effect.numPrograms = 0;
  ResetPrograms();
  Effect.numPrograms = static_cast<int32_t>(Programs.size());
  const auto& presets = Master->TopList->Presets;
  for (size_t i = 0; i < Programs.size() && i < presets.size(); ++i) {
    TDSPPluginProgram& program = Programs[i];
    const TSPPreset& preset = presets[i];
    program.Name = preset.Name;
    const bool undefined = preset.Name.empty();
    if (undefined) program.Name = "Undefined";
    for (size_t j = 0; j < Params.size() && j < program.Values.size(); ++j) {
      const TDSPPluginParamsInfo& p = Params[j];
      if (undefined) {
        program.Values[j] = p.Default;
        continue;
      }
      program.Values[j] = 0.0f;
      for (const TSPPresetValue& v : preset.Values) {
        if (v.ControlId != p.ControlId) continue;
        const float min = p.Control ? p.Control->Min() : 0.0f, max = p.Control ? p.Control->Max() : 1.0f;
        program.Values[j] = max == min ? 0.0f : std::clamp((v.Value - min) / (max - min), 0.0f, 1.0f);
        break;
      }
    }
  }
}

// ---- editor -------------------------------------------------------------------

bool TKestrelVSTCore::HasPanel() const { return Master && Master->TopList && DesignHasPanel(*Master->TopList); }

TKestrelEditor& TKestrelVSTCore::EditorFor() {
  if (!Editor) Editor = std::make_unique<TKestrelEditor>(*Master->TopList);
  return *Editor;
}

intptr_t TKestrelVSTCore::editGetRect(void* Ptr) {
  // The panel's size even before the window opens: hosts size their own
  // window from this answer.
  int32_t w = 400, h = 400;
  if (HasPanel()) EditorFor().PanelSize(w, h);
  EditorRect = {0, 0, static_cast<int16_t>(std::min(h, 32767)), static_cast<int16_t>(std::min(w, 32767))};
  if (Ptr) *static_cast<vst2::ERect**>(Ptr) = &EditorRect;
  return 1;
}

intptr_t TKestrelVSTCore::editOpen(void* Ptr) {
  if (!HasPanel()) return 0;
  return EditorFor().Open(Ptr) ? 1 : 0;
}

void TKestrelVSTCore::editClose() {
  if (Editor) Editor->Close();
}

void TKestrelVSTCore::editIdle() {
  // Where no window delivers the postback by itself, idle calls do.
  if (Editor) Editor->Idle();
  else DeliverPanelPostBacks();
}

intptr_t TKestrelVSTCore::vendorSpecific(int32_t Index, intptr_t Value, void* Ptr, float) {
  if (Index != kPanelSnapshotIndex || Value != kPanelSnapshotValue || !Ptr) return 0;
  auto* request = static_cast<TPanelSnapshot*>(Ptr);
  if (request->StructSize != static_cast<int32_t>(sizeof(TPanelSnapshot)) || !HasPanel()) return 0;
  if (request->FontDirectory) {
    TFonts::Global().SetDirectory(request->FontDirectory);
    EditorFor().Invalidate();
  }
  // Meters show their sources' level as it stands: one meter reading, as
  // the meter tick would take, before the pixels are painted.
  if (request->Pixels)
    for (TSPBAse* m : Master->Meters) MeterSink.UpdateMeter(*m);
  int32_t w = 0, h = 0;
  if (!EditorFor().Snapshot(request->Pixels, request->Capacity, w, h)) return 0;
  request->Width = w;
  request->Height = h;
  return 1;
}

void TKestrelVSTCore::HostTimeChanged() {
  if (TempoValid) {
    Master->SetTempoPercent(TempoPercent);
    Master->SetTempo(Tempo);
    Master->SetTickLength(TickLength);
  }
  if (SignatureValid) {
    Master->SetBeatsPerMeasure(BeatsPerMeasure);
    Master->SetBeatValue(BeatValue);
  }
}

}  // namespace kestrel
