/*
 * Drives a plug-in's editor through TVstHost::Dispatch in two ways. TakePanelSnapshot asks,
 * through a vendor-specific request, for the panel painted into a caller buffer. RunEditor opens
 * the editor in a window of its own and idles it. Both refuse a plug-in without the has-editor
 * flag.
 */
#include "tools/kestrel-host/snapshot.h"

#include <chrono>
#include <thread>

#include "platform/host_window.h"
#include "plugin/panel_snapshot.h"

namespace kestrel::tools {

bool TakePanelSnapshot(const TVstHost& Host, const std::string& FontDirectory, std::vector<uint32_t>& Pixels,
                       int32_t& Width, int32_t& Height, std::string& Error) {
  if (!(Host.Effect().flags & vst2::effFlagsHasEditor)) {
    Error = "the plug-in has no editor (its design shows no panel)";
    return false;
  }
  // Two passes over one request: the first, without a buffer, learns the size; the second fills a
  // Width*Height buffer, e.g. 240000 pixels for 600 x 400.
  TPanelSnapshot request;
  // An empty folder passes nullptr, so the plug-in uses the system's fonts.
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

bool RunEditor(const TVstHost& Host, double Seconds, int32_t& Width, int32_t& Height, std::string& Error) {
  if (!(Host.Effect().flags & vst2::effFlagsHasEditor)) {
    Error = "the plug-in has no editor";
    return false;
  }
  vst2::ERect* rect = nullptr;
  Host.Dispatch(vst2::effEditGetRect, 0, 0, &rect);
  // When the plug-in reports no rectangle, the window falls back to 400 x 400.
  Width = rect ? rect->right - rect->left : 400;
  Height = rect ? rect->bottom - rect->top : 400;
  auto window = THostWindow::Create(Host.EffectName(), Width, Height, Error);
  if (!window) return false;
  // If the editor does not open, no close call is sent.
  if (Host.Dispatch(vst2::effEditOpen, 0, 0, window->Handle()) != 1) {
    Error = "the plug-in could not open its editor";
    return false;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
  // The deadline is always computed, but a Seconds of 0 or less ignores it. Pump returning false
  // (the window closed) also ends the loop.
  while (window->Pump() && (Seconds <= 0.0 || std::chrono::steady_clock::now() < end)) {
    Host.Dispatch(vst2::effEditIdle);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Host.Dispatch(vst2::effEditClose);
  return true;
}

}  // namespace kestrel::tools
