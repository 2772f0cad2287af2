#pragma once
// The editor of a plug-in without a screen (snapshot: the plug-in paints its
// panel through its own editor, on the private request of
// plugin/panel_snapshot.h) and on one (edit).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kestrel-host/vst_host.h"

namespace kestrel::tools {

// The panel's pixels (0x00RRGGBB); false with a reason when the plug-in
// shows no panel or does not answer the request.
bool TakePanelSnapshot(const TVstHost& Host, const std::string& FontDirectory, std::vector<uint32_t>& Pixels,
                       int32_t& Width, int32_t& Height, std::string& Error);

// kestrel-host edit: opens the plug-in's editor in a window of our own and
// serves it (idle calls every 20 ms) until the window is closed or Seconds
// have passed (0: no limit). Answers the editor's size, or false with a
// reason.
bool RunEditor(const TVstHost& Host, double Seconds, int32_t& Width, int32_t& Height, std::string& Error);

}  // namespace kestrel::tools
