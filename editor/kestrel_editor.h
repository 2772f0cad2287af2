#pragma once
// The plug-in's editor: the panel view of the loaded design and, while the
// host has it open, the window that shows it. The core answers the host's
// editor requests through it.
//
// Threads: everything runs on the host's user-interface thread (its editor
// requests and idle calls), except that when the host stops calling idle
// the window's own timer or thread does the idle work instead. One lock, the
// panel-drawing lock, keeps the two apart; the design itself is read and
// changed under the global engine lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "editor/panel_view.h"
#include "platform/child_window.h"

namespace kestrel {

class TSPList;

class TKestrelEditor final : public IWindowClient {
 public:
  explicit TKestrelEditor(TSPList& Top);
  ~TKestrelEditor() override;

  // The panel size (the view is built on first use).
  void PanelSize(int32_t& Width, int32_t& Height);
  // Opens the window inside Parent (shows it again when open); false with a
  // reason in LastError when no window could be made.
  bool Open(void* Parent);
  // Closes the window; false when none was open.
  bool Close();
  bool IsOpen();
  // The host's idle call: window events, then the redraws asked for.
  void Idle();
  // Paints the panel into Pixels (Capacity pixels) when large enough;
  // answers the size.
  bool Snapshot(uint32_t* Pixels, int32_t Capacity, int32_t& Width, int32_t& Height);
  // Everything is drawn again (the fonts changed).
  void Invalidate();

  void WindowMouse(const TWindowMouse& Event) override;
  void WindowExposed(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) override;
  void WindowService() override;

  std::string LastError;

 private:
  TPanelView& View();
  void Service();
  void Show(const TRect& R);

  std::recursive_mutex Lock;  // the panel-drawing lock
  TSPList& TopList;
  std::unique_ptr<TPanelView> PanelView;
  std::unique_ptr<TChildWindow> Window;
  // The pointer is hidden during a drag and returns where it began.
  bool PointerHidden = false;
  int32_t DownX = 0, DownY = 0;
};

}  // namespace kestrel
