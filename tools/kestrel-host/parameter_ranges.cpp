/*
 * Reads a plug-in library file, extracts the Kestrel design it carries, loads that design into a
 * top-level list and collects the caption, kind and bounds of its parameter controls. Older
 * designs are numbered first, so the entries come in the order the plug-in numbers its parameters.
 * Any stage that fails returns false with a reason naming the file.
 */
#include "tools/kestrel-host/parameter_ranges.h"

#include "design/design_reader.h"
#include "design/payload.h"
#include "editor/panel_controls.h"
#include "engine/sp_list.h"

namespace kestrel::tools {

bool ReadParameterRanges(const std::string& PluginPath, std::vector<TParameterRange>& Ranges, std::string& Error) {
  std::vector<uint8_t> file;
  if (!ReadWholeFile(PluginPath, file, Error)) return false;
  const TPayloadResult payload = ExtractPayload(file);
  if (!payload.Ok()) {
    Error = PluginPath + " carries no Kestrel design (" + payload.Error + ")";
    return false;
  }
  TSPList list;
  list.SetIsTopLevel(true);
  const TDesignLoad load = LoadDesign(payload.Design, list);
  if (!load.Ok) {
    Error = PluginPath + ": its design cannot be read (" + load.Error + ")";
    return false;
  }
  // As the plug-in numbers them (designs before 1.07 in list order).
  if (load.Version < TFormatVersion("1.07")) {
    int32_t n = 0;
    list.NumberParameterControls(n);
  }
  std::vector<TSPBAse*> controls;
  list.CollectParameterControls(controls);
  Ranges.clear();
  for (TSPBAse* c : controls) {
    // Only TSPGuiController controls add an entry; any other control is passed over.
    auto* controller = dynamic_cast<TSPGuiController*>(c);
    if (!controller) continue;
    IParameterControl& p = controller->Parameter();
    Ranges.push_back({p.Caption(), p.Kind(), p.Min(), p.Max()});
  }
  return true;
}

}  // namespace kestrel::tools
