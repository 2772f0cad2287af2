#include "tools/kestrel-host/snapshot.h"

#include "plugin/panel_snapshot.h"

namespace kestrel::tools {

bool TakePanelSnapshot(const TVstHost& Host, const std::string& FontDirectory, std::vector<uint32_t>& Pixels,
                       int32_t& Width, int32_t& Height, std::string& Error) {
  if (!(Host.Effect().flags & vst2::effFlagsHasEditor)) {
    Error = "the plug-in has no editor (its design shows no panel)";
    return false;
  }
  TPanelSnapshot request;
  request.FontDirectory = FontDirectory.empty() ? nullptr : FontDirectory.c_str();
  if (Host.Dispatch(vst2::effVendorSpecific, kPanelSnapshotIndex, kPanelSnapshotValue, &request) != 1 ||
      request.Width <= 0 || request.Height <= 0) {
    Error = "the plug-in does not paint its panel on request (not a Kestrel plug-in?)";
    return false;
  }
  Pixels.assign(static_cast<size_t>(request.Width) * static_cast<size_t>(request.Height), 0u);
  request.Pixels = Pixels.data();
  request.Capacity = static_cast<int32_t>(Pixels.size());
  if (Host.Dispatch(vst2::effVendorSpecific, kPanelSnapshotIndex, kPanelSnapshotValue, &request) != 1 ||
      int64_t(request.Width) * request.Height > request.Capacity) {
    Error = "the plug-in stopped answering the panel request";
    return false;
  }
  Width = request.Width;
  Height = request.Height;
  return true;
}

}  // namespace kestrel::tools
