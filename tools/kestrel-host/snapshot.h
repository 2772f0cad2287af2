#pragma once
// kestrel-host snapshot: the plug-in paints its panel through its own editor
// (the private request of plugin/panel_snapshot.h) and the picture is saved
// as PNG.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kestrel-host/vst_host.h"

namespace kestrel::tools {

// The panel's pixels (0x00RRGGBB); false with a reason when the plug-in
// shows no panel or does not answer the request.
bool TakePanelSnapshot(const TVstHost& Host, const std::string& FontDirectory, std::vector<uint32_t>& Pixels,
                       int32_t& Width, int32_t& Height, std::string& Error);

}  // namespace kestrel::tools
