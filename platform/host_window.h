#pragma once
// A plain top-level window for a command-line host to hand to a plug-in's
// editor (kestrel-host edit): an X11 window on Linux, a Win32 one on Windows.
#include <cstdint>
#include <memory>
#include <string>

namespace kestrel {

class THostWindow {
 public:
  // Null with a reason in Error when no window can be made (no display).
  static std::unique_ptr<THostWindow> Create(const std::string& Title, int32_t Width, int32_t Height,
                                             std::string& Error);
  virtual ~THostWindow() = default;
  // What the plug-in's editor takes as its parent (X11 window id, HWND).
  virtual void* Handle() const = 0;
  // Handles the window's events; false once the user has closed it.
  virtual bool Pump() = 0;
};

}  // namespace kestrel
