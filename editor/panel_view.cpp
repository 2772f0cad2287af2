/*
 * Builds a tree of panels that mirrors the design's nested lists whose panels show in their
 * parent, paints it into two images and routes the mouse to controls. The constructor creates the
 * panels, records each control with its panel's origin in root coordinates, then paints
 * everything. Background holds surfaces and layer 0 and 1 controls; Panel is a copy of it with
 * each list's foreground controls painted on top, so any region of Panel can be restored from
 * Background. TakeRedraws turns queued per-control requests into partial repaints, or into a full
 * refresh once a panel has grown. Mouse events pick a panel and then a control, keeping captures
 * while buttons are held.
 */
#include "editor/panel_view.h"

#include <algorithm>
#include <mutex>

#include "editor/theme.h"
#include "editor/theme_painter.h"
#include "engine/postback.h"
#include "engine/sp_list.h"

namespace kestrel {

namespace {

// Clamps a 64-bit extent to 0 .. INT32_MAX so summed positions cannot wrap: 2^31 + 5 becomes
// INT32_MAX, and -3 becomes 0.
int32_t Side(int64_t V) { return static_cast<int32_t>(std::clamp<int64_t>(V, 0, INT32_MAX)); }

TSPGuiControl* AsControl(TSPBAse* P) { return P && P->IsPanelControl() ? static_cast<TSPGuiControl*>(P) : nullptr; }

// A nested design whose panel shows inside its parent's, with something on it.
// Runs on the window thread when the postback delivers a control's redraw
// request: the view takes it at its next look.
void MarkRedrawPending(TSPGuiControl& C) { C.RedrawPending = true; }

}  // namespace

// Installs MarkRedrawPending before delivering, so a queued redraw request only sets the control's
// RedrawPending flag; the view collects those flags through TakeRedraw.
void DeliverPanelPostBacks() {
  // Every plug-in instance's editor delivers from its own window thread;
  // one delivery at a time.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  TSPGuiControl::RedrawHook = &MarkRedrawPending;
  DeliverPostBacks();
}

namespace {

// Lists without a shown, populated panel get no panel of their own, so they are neither drawn nor
// hit-tested.
TSPList* ShownInner(TSPBAse* P) {
  if (!P || !P->ShowsPanelInParent() || !P->HasPanelControls()) return nullptr;
  return P->InnerList();
}

// The surface style of a list: its own entry, or its parent's for -1.
const TSPThemeSurface* SurfaceStyle(const TSPTheme* Theme, const TSPList& L) {
  if (!Theme) return nullptr;
  // Walks up the parents until a list has an index of 0 or more; a root still at -1 falls to entry
  // 0 through the max.
  if (L.FileFields.SurfaceIndex < 0 && L.Parent) return SurfaceStyle(Theme, *L.Parent);
  return StyleAt(Theme->Surfaces, std::max(L.FileFields.SurfaceIndex, 0));
}

}  // namespace

// Only the top list's processors are checked; nested lists count through ShowsPanelInParent and
// HasPanelControls, not by descending into them.
bool DesignHasPanel(const TSPList& Top) {
  for (const auto& p : Top.Processors) {
    if (p->IsPanelControl()) return true;
    if (p->ShowsPanelInParent() && p->HasPanelControls()) return true;
  }
  return false;
}

TPanelView::TPanelView(TSPList& TopList) : Top(TopList) {
  CreatePanels(Top, nullptr);
  // A fresh view draws everything: requests made before it are answered.
  DeliverPanelPostBacks();
  // Clears every pending flag, so the first TakeRedraws does not repaint controls that the full
  // refresh below has just drawn.
  for (const TPlaced& p : Placed) p.Control->TakeRedraw();
  Refresh();
}

TPanelView::~TPanelView() = default;

const TSPTheme* TPanelView::Theme() const { return TSPThemes::Global().Current(); }

void TPanelView::CreatePanels(TSPList& L, TPanel* Parent) {
  auto panel = std::make_unique<TPanel>();
  TPanel& p = *panel;
  p.List = &L;
  p.Parent = Parent;
  if (Parent) {
    p.Rect = RectXYWH(L.PanelLeft, L.PanelTop, L.PanelWidth, L.PanelHeight);
    // A nested panel's origin is its parent's origin plus its own offset, so Placed entries hold
    // root coordinates for painting and hit offsets.
    p.OriginX = PanelCoordinate(int64_t(Parent->OriginX) + L.PanelLeft);
    p.OriginY = PanelCoordinate(int64_t(Parent->OriginY) + L.PanelTop);
    Parent->Children.push_back(std::move(panel));
  } else {
    p.Rect = RectXYWH(0, 0, L.PanelWidth, L.PanelHeight);
    Root = std::move(panel);
  }
  // FitPanel walks up through every ancestor, so each nested panel created by the recursion below
  // also widens its parents.
  FitPanel(p);
  for (TSPBAse* n : L.Nested)
    if (TSPList* inner = ShownInner(n)) CreatePanels(*inner, &p);
  for (const auto& proc : L.Processors)
    if (TSPGuiControl* c = AsControl(proc.get())) Placed.push_back({c, p.OriginX, p.OriginY});
  FitPanel(p);
}

// The extent starts at the stored size and takes the far edge of each child panel and each
// control: stored width 200 and a control at x 180 with width 40 give 220, the stored width
// becomes 220 and Dirty is set. Starting from the stored size means it never shrinks.
void TPanelView::FitPanel(TPanel& P) {
  TSPList& L = *P.List;
  int64_t w = L.PanelWidth, h = L.PanelHeight;
  for (const auto& child : P.Children) {
    w = std::max<int64_t>(w, int64_t(child->Rect.Left) + child->Rect.Width());
    h = std::max<int64_t>(h, int64_t(child->Rect.Top) + child->Rect.Height());
  }
  for (const auto& proc : L.Processors)
    if (const TSPGuiControl* c = AsControl(proc.get())) {
      w = std::max<int64_t>(w, int64_t(c->PanelX) + c->Width);
      h = std::max<int64_t>(h, int64_t(c->PanelY) + c->Height);
    }
  if (w != P.Rect.Width() || h != P.Rect.Height()) {
    P.Rect = RectXYWH(P.Rect.Left, P.Rect.Top, Side(w), Side(h));
    // The stored panel grows with what it holds; it never shrinks.
    if (L.PanelWidth != Side(w) || L.PanelHeight != Side(h)) {
      L.PanelWidth = Side(w);
      L.PanelHeight = Side(h);
      Dirty = true;
    }
  }
  // This panel's Rect may have changed, so the parent is fitted again.
  if (P.Parent) FitPanel(*P.Parent);
}

// Runs at most two passes; the second runs only when the first pass's painting left a panel grown
// (Dirty). The image is capped at kMaxPanelSide on each side.
void TPanelView::Refresh() {
  // Painting may give controls the size of their pictures; a panel that
  // grows for them is drawn again at its new size.
  for (int pass = 0; pass < 2; ++pass) {
    Dirty = false;
    ImageWidth = std::min(Top.PanelWidth, kMaxPanelSide);
    ImageHeight = std::min(Top.PanelHeight, kMaxPanelSide);
    Background.Resize(ImageWidth, ImageHeight);
    DrawBackground(Background, Top, 0, 0, true);
    Panel = Background;
    DrawControls(Panel, Top, 0, 0);
    std::vector<TPanel*> panels{Root.get()};
    for (size_t i = 0; i < panels.size(); ++i)
      for (auto& c : panels[i]->Children) panels.push_back(c.get());
    // The list is breadth-first, so walking it in reverse fits every child before its parent.
    for (auto it = panels.rbegin(); it != panels.rend(); ++it) FitPanel(**it);
    if (!Dirty) break;
  }
  Dirty = false;
}

// Repaints lazily when something since the last paint has marked the view dirty.
const TCanvas& TPanelView::Image() {
  if (Dirty) Refresh();
  return Panel;
}

// The root always gets its full surface, and an opaque nested list does too; a transparent one
// gets only a bevel frame with no fill. Layer 0 controls are painted, then layer 1, and nested
// backgrounds are drawn last, over them, at their offsets.
void TPanelView::DrawBackground(TCanvas& C, TSPList& L, int32_t X, int32_t Y, bool IsRoot) {
  const TCanvas::TState saved = C.Save();
  C.MoveOrigin(X, Y);
  const TRect r{0, 0, L.PanelWidth, L.PanelHeight};
  const TSPTheme* theme = Theme();
  if (const TSPThemeSurface* surface = SurfaceStyle(theme, L)) {
    if (IsRoot || !L.FileFields.Transparent) {
      PaintGeneric(*surface, C, r, {});
    } else {
      TSPThemeControlStyle frame;
      frame.NoFill = 1;
      frame.BevelWidth = surface->MainStyle.BevelWidth;
      frame.LightColor = surface->MainStyle.LightColor;
      frame.DarkColor = surface->MainStyle.DarkColor;
      DrawBox(frame, C, r);
    }
    if (!IsRoot && L.DrawCaption && L.Owner) PaintPanelCaption(*surface, C, r, L.Owner->Caption);
  }
  for (int layer = 0; layer <= 1; ++layer)
    for (TSPBAse* p : L.Controls)
      if (TSPGuiControl* c = AsControl(p); c && c->Layer == layer) c->Paint(C, theme);
  for (const auto& proc : L.Processors)
    if (TSPList* inner = ShownInner(proc.get())) DrawBackground(C, *inner, inner->PanelLeft, inner->PanelTop, false);
  C.Restore(saved);
}

// Nested lists are drawn first, each clipped to its own panel, so this list's foreground controls
// paint over them.
void TPanelView::DrawControls(TCanvas& C, TSPList& L, int32_t X, int32_t Y) {
  const TCanvas::TState saved = C.Save();
  C.MoveOrigin(X, Y);
  C.ClipTo({0, 0, L.PanelWidth, L.PanelHeight});
  for (TSPBAse* n : L.Nested)
    if (TSPList* inner = ShownInner(n)) DrawControls(C, *inner, inner->PanelLeft, inner->PanelTop);
  const TSPTheme* theme = Theme();
  for (TSPBAse* p : L.ForegroundControls)
    if (TSPGuiControl* c = AsControl(p)) c->Paint(C, theme);
  C.Restore(saved);
}

namespace {
TRect OnImage(const TControlRect& R, int32_t Dx, int32_t Dy) {
  return TRect{R.Left, R.Top, R.Right, R.Bottom}.Moved(Dx, Dy);
}
}  // namespace

// Answers the image area that changed, or an empty rectangle for a control that was never painted.
// If the new drawn bounds stay within the old ones, only the old area is restored and repainted.
// Otherwise, say old 10..50 and new 10..60 across, the union 10..60 is restored from Background,
// and this control and every layer-2-or-higher control overlapping it are painted again, clipped
// to it.
TRect TPanelView::Redraw(const TPlaced& P) {
  TSPGuiControl& c = *P.Control;
  if (c.DrawnRect.Unset()) return {};
  const TRect image{0, 0, ImageWidth, ImageHeight};
  const TRect before = OnImage(c.DrawnRect, P.OffsetX, P.OffsetY).Intersect(image);
  Panel.CopyFrom(Background, before);
  const TSPTheme* theme = Theme();
  TCanvas::TState saved = Panel.Save();
  // Texts outside the drawn rectangle (a meter's caption) were not restored
  // above: painting them again would darken their anti-aliased edges.
  Panel.ClipTo(before);
  Panel.MoveOrigin(P.OffsetX, P.OffsetY);
  c.Paint(Panel, theme);
  Panel.Restore(saved);
  const TRect after = OnImage(c.DrawnRect, P.OffsetX, P.OffsetY).Intersect(image);
  const TRect area = before.Union(after);
  if (area == before) return area;
  // The control grew (a longer value text): what it drew over is restored
  // and it and every layer-2 control touching the area drawn again in order.
  Panel.CopyFrom(Background, area);
  for (const TPlaced& other : Placed)
    if ((other.Control->Layer >= 2 || other.Control == P.Control) && !OnImage(other.Control->DrawnRect, other.OffsetX, other.OffsetY)
                                         .Intersect(area)
                                         .Empty()) {
      saved = Panel.Save();
      Panel.ClipTo(area);
      Panel.MoveOrigin(other.OffsetX, other.OffsetY);
      other.Control->Paint(Panel, theme);
      Panel.Restore(saved);
    }
  return area;
}

// Postbacks are delivered first so that pending flags are set. TakeRedraw still runs on every
// control when the view is dirty, which clears their flags, and then the whole image is refreshed
// and returned.
TRect TPanelView::TakeRedraws() {
  DeliverPanelPostBacks();
  TRect changed;
  for (const TPlaced& p : Placed)
    if (p.Control->TakeRedraw() && !Dirty) changed = changed.Union(Redraw(p));
  if (Dirty) {
    Refresh();
    return {0, 0, ImageWidth, ImageHeight};
  }
  return changed;
}

// Coordinates are relative to the list's panel. The first control above layer 0 under the point
// wins at once; otherwise the first layer-0 control in list order wins.
TSPGuiControl* TPanelView::HitTest(TSPList& L, int32_t X, int32_t Y) {
  TSPGuiControl* low = nullptr;
  for (const auto& proc : L.Processors) {
    TSPGuiControl* c = AsControl(proc.get());
    if (!c || !RectXYWH(c->PanelX, c->PanelY, c->Width, c->Height).Contains(X, Y)) continue;
    if (c->Layer > 0) return c;
    if (!low) low = c;
  }
  return low;
}

TPanelView::TPanel* TPanelView::PanelAt(TPanel& P, int32_t X, int32_t Y) {
  // Later panels lie above earlier ones.
  for (auto it = P.Children.rbegin(); it != P.Children.rend(); ++it)
    if ((*it)->Rect.Contains(X, Y)) return PanelAt(**it, X - (*it)->Rect.Left, Y - (*it)->Rect.Top);
  return &P;
}

void TPanelView::MouseDown(TMouseButton Button, int32_t X, int32_t Y) {
  // The panel is chosen at the first press and kept while any button is held. ButtonsHeld counts
  // even a press that hits nothing.
  if (ButtonsHeld++ == 0 || !MousePanel) MousePanel = PanelAt(*Root, X, Y);
  TPanel& p = *MousePanel;
  const int32_t x = X - p.OriginX, y = Y - p.OriginY;
  TSPGuiControl* c = HitTest(*p.List, x, y);
  if (!c && !p.Captured) return;
  // CaptureCount counts the presses sent to the captured control, so it keeps every event until
  // the matching number of releases.
  if (p.Captured) ++p.CaptureCount;
  else p.Captured = c, p.CaptureCount = 1;
  p.Captured->MouseDown(Button, x, y);
}

void TPanelView::MouseMove(int32_t X, int32_t Y) {
  TPanel& p = MousePanel ? *MousePanel : *PanelAt(*Root, X, Y);
  const int32_t x = X - p.OriginX, y = Y - p.OriginY;
  // Moves always report the left button, whatever is held.
  if (p.Captured) p.Captured->MouseMove(TMouseButton::Left, x, y);
  else if (TSPGuiControl* c = HitTest(*p.List, x, y)) c->MouseMove(TMouseButton::Left, x, y);
}

void TPanelView::MouseUp(TMouseButton Button, int32_t X, int32_t Y) {
  TPanel& p = MousePanel ? *MousePanel : *PanelAt(*Root, X, Y);
  const int32_t x = X - p.OriginX, y = Y - p.OriginY;
  if (p.Captured) {
    p.Captured->MouseUp(Button, x, y);
    if (--p.CaptureCount <= 0) p.Captured = nullptr, p.CaptureCount = 0;
  } else if (TSPGuiControl* c = HitTest(*p.List, x, y)) {
    c->MouseUp(Button, x, y);
  }
  // The guard keeps a release without a press from driving ButtonsHeld below zero.
  if (ButtonsHeld > 0 && --ButtonsHeld == 0) MousePanel = nullptr;
}

void TPanelView::MouseWheel(int32_t X, int32_t Y, int32_t Notches) {
  // While any button is held, wheel notches are dropped so they cannot change a control during a
  // drag.
  if (ButtonsHeld > 0) return;
  TPanel& p = *PanelAt(*Root, X, Y);
  if (TSPGuiControl* c = HitTest(*p.List, X - p.OriginX, Y - p.OriginY)) c->MouseWheel(Notches);
}

}  // namespace kestrel
