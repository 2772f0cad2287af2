#pragma once
// The panel of a design as the editor shows it: the top-level design's
// panel with the panels of nested designs placed inside it, and the two
// images everything is drawn into once (the background: surfaces, captions,
// the controls of layers 0 and 1; the panel: the background plus the
// layer-2 controls). A window only copies the panel image; a control that
// changes is redrawn alone into it.
//
// Not thread-safe: the editor calls it under its panel-drawing lock, with
// the engine lock held while it reads or changes the design.
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/canvas.h"
#include "editor/panel_controls.h"

namespace kestrel {

class TSPList;
class TSPTheme;

// Panels larger than this in either direction are drawn only up to it.
inline constexpr int32_t kMaxPanelSide = 4096;

// Whether a design shows anything: a panel control on its panel or on a
// nested panel shown inside it.
bool DesignHasPanel(const TSPList& Top);

// Runs what the postback holds (controls' redraw requests mark them for the
// panel views), one caller at a time: from the editors' window threads and
// from idle calls while no editor exists.
void DeliverPanelPostBacks();

class TPanelView {
 public:
  explicit TPanelView(TSPList& Top);
  ~TPanelView();

  // Size of the panel images (the top-level panel, grown to hold its
  // contents, limited to kMaxPanelSide).
  int32_t Width() const { return ImageWidth; }
  int32_t Height() const { return ImageHeight; }
  // The panel image, redrawn first when marked dirty.
  const TCanvas& Image();
  void MarkDirty() { Dirty = true; }
  // Redraws the controls whose redraw is pending; answers the part of the
  // image that changed (empty: none).
  TRect TakeRedraws();

  // Mouse input in the top-level panel's coordinates.
  void MouseDown(TMouseButton Button, int32_t X, int32_t Y);
  void MouseMove(int32_t X, int32_t Y);
  void MouseUp(TMouseButton Button, int32_t X, int32_t Y);
  void MouseWheel(int32_t X, int32_t Y, int32_t Notches);
  // Whether a control is being dragged (its value follows the mouse).
  bool DragActive() const { return MousePanel && MousePanel->Captured && MousePanel->Captured->Dragged; }
  bool ButtonsDown() const { return ButtonsHeld > 0; }

 private:
  struct TPanel {
    TSPList* List = nullptr;
    TPanel* Parent = nullptr;
    TRect Rect;  // in the parent panel's coordinates
    int32_t OriginX = 0, OriginY = 0;  // in the top-level panel's
    std::vector<std::unique_ptr<TPanel>> Children;
    TSPGuiControl* Captured = nullptr;
    int32_t CaptureCount = 0;
  };
  struct TPlaced {
    TSPGuiControl* Control;
    int32_t OffsetX, OffsetY;
  };

  void CreatePanels(TSPList& L, TPanel* Parent);
  void FitPanel(TPanel& P);
  void Refresh();
  void DrawBackground(TCanvas& C, TSPList& L, int32_t X, int32_t Y, bool Root);
  void DrawControls(TCanvas& C, TSPList& L, int32_t X, int32_t Y);
  TRect Redraw(const TPlaced& P);
  TPanel* PanelAt(TPanel& P, int32_t X, int32_t Y);
  static TSPGuiControl* HitTest(TSPList& L, int32_t X, int32_t Y);
  const TSPTheme* Theme() const;

  TSPList& Top;
  std::unique_ptr<TPanel> Root;
  std::vector<TPlaced> Placed;  // every panel control shown, with its list's offset
  TCanvas Background, Panel;
  int32_t ImageWidth = 0, ImageHeight = 0;
  bool Dirty = true;
  // The panel that owns the mouse while buttons are held.
  TPanel* MousePanel = nullptr;
  int32_t ButtonsHeld = 0;
};

}  // namespace kestrel
