/*
 * Connects the panel view of a loaded design with a child window and answers the host's editor
 * calls. The view is built on first use. Where both locks are taken, the editor's recursive lock
 * comes first and the global engine lock second, the latter only around work on the design. The
 * host's idle call and the window's own service callback run the same Service step: pump window
 * events, collect the rectangle the view wants redrawn, and copy that part of the view's image
 * into the window. Mouse events go to the view and their redraws are shown at once.
 */
#include "editor/kestrel_editor.h"

#include <algorithm>
#include <cstring>

#include "engine/sp_list.h"
#include "platform/engine_lock.h"

namespace kestrel {

TKestrelEditor::TKestrelEditor(TSPList& Top) : TopList(Top) {}

TKestrelEditor::~TKestrelEditor() { Close(); }

// Callers hold Lock; the engine lock is taken only while the view is built.
TPanelView& TKestrelEditor::View() {
  if (!PanelView) {
    std::lock_guard<TEngineLock> engine(GlobalEngineLock());
    PanelView = std::make_unique<TPanelView>(TopList);
  }
  return *PanelView;
}

void TKestrelEditor::PanelSize(int32_t& Width, int32_t& Height) {
  std::lock_guard<std::recursive_mutex> lock(Lock);
  TPanelView& v = View();
  Width = v.Width();
  Height = v.Height();
}

bool TKestrelEditor::Open(void* Parent) {
  std::lock_guard<std::recursive_mutex> lock(Lock);
  if (Window) return true;
  TPanelView& v = View();
  std::string error;
  // The window is made at least 1 by 1 pixel even when the panel is empty, and then the whole
  // panel is shown once.
  Window = TChildWindow::Create(Parent, std::max(v.Width(), 1), std::max(v.Height(), 1), *this, error);
  if (!Window) {
    LastError = error;
    return false;
  }
  Show({0, 0, v.Width(), v.Height()});
  return true;
}

bool TKestrelEditor::Close() {
  std::unique_ptr<TChildWindow> closing;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    closing = std::move(Window);
  }
  // Outside the lock: the window's thread may be waiting for it.
  const bool was = closing != nullptr;
  closing.reset();
  return was;
}

bool TKestrelEditor::IsOpen() {
  std::lock_guard<std::recursive_mutex> lock(Lock);
  return Window != nullptr;
}

void TKestrelEditor::Idle() { Service(); }

void TKestrelEditor::WindowService() { Service(); }

// Window is checked again after Pump because a pumped event can close it on this thread, which the
// recursive lock allows.
void TKestrelEditor::Service() {
  std::lock_guard<std::recursive_mutex> lock(Lock);
  if (!Window) return;
  Window->Pump();
  if (!Window) return;
  TRect changed;
  {
    std::lock_guard<TEngineLock> engine(GlobalEngineLock());
    changed = View().TakeRedraws();
  }
  Show(changed);
}

// Callers hold Lock. Only the rectangle R of the full image is copied, so an empty rectangle or a
// missing view or window costs nothing.
void TKestrelEditor::Show(const TRect& R) {
  if (!Window || R.Empty() || !PanelView) return;
  const TCanvas& image = PanelView->Image();
  Window->Present(image.Data(), image.Width(), image.Height(), R.Left, R.Top, R.Right, R.Bottom);
}

void TKestrelEditor::WindowExposed(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  std::lock_guard<std::recursive_mutex> lock(Lock);
  Show({Left, Top, Right, Bottom});
}

void TKestrelEditor::WindowMouse(const TWindowMouse& E) {
  std::lock_guard<std::recursive_mutex> lock(Lock);
  std::lock_guard<TEngineLock> engine(GlobalEngineLock());
  TPanelView& v = View();
  // Button numbers outside 1..3 are clamped into that range.
  const auto button = static_cast<TMouseButton>(std::clamp<int>(E.Button, 1, 3));
  switch (E.Kind) {
    case TWindowMouse::Down:
      // The down position is recorded only for the first pressed button, so the pointer later
      // returns to where the whole drag began.
      if (!v.ButtonsDown()) DownX = E.X, DownY = E.Y;
      v.MouseDown(button, E.X, E.Y);
      break;
    case TWindowMouse::Up: v.MouseUp(button, E.X, E.Y); break;
    case TWindowMouse::Move: v.MouseMove(E.X, E.Y); break;
    case TWindowMouse::Wheel: v.MouseWheel(E.X, E.Y, E.Notches); break;
  }
  // The pointer is hidden once a drag starts, then shown and moved back to the first press when
  // the last button is released.
  if (Window && v.DragActive() && !PointerHidden) {
    Window->ShowPointer(false);
    PointerHidden = true;
  } else if (Window && PointerHidden && !v.ButtonsDown()) {
    Window->ShowPointer(true);
    Window->MovePointer(DownX, DownY);
    PointerHidden = false;
  }
  // What the hand changed shows at once, not at the next idle call.
  Show(v.TakeRedraws());
}

void TKestrelEditor::Invalidate() {
  std::lock_guard<std::recursive_mutex> lock(Lock);
  if (PanelView) PanelView->MarkDirty();
}

bool TKestrelEditor::Snapshot(uint32_t* Pixels, int32_t Capacity, int32_t& Width, int32_t& Height) {
  std::lock_guard<std::recursive_mutex> lock(Lock);
  std::lock_guard<TEngineLock> engine(GlobalEngineLock());
  TPanelView& v = View();
  // Pending redraws are taken first; the returned rectangle is dropped because the whole image is
  // copied.
  v.TakeRedraws();
  const TCanvas& image = v.Image();
  Width = image.Width();
  Height = image.Height();
  const int64_t need = int64_t(Width) * Height;
  // Four bytes per pixel are copied only when Capacity holds Width × Height pixels, e.g. 120000
  // for 400 × 300. The result is true even when nothing was copied, so callers compare the
  // returned size with their buffer.
  if (Pixels && Capacity >= need) std::memcpy(Pixels, image.Data(), static_cast<size_t>(need) * 4u);
  return true;
}

}  // namespace kestrel
