// How each panel control draws itself with the theme in force.
#include <algorithm>

#include "editor/canvas.h"
#include "editor/fonts.h"
#include "editor/panel_controls.h"
#include "editor/theme.h"
#include "editor/theme_painter.h"
#include "editor/vu_meter.h"

namespace kestrel {

namespace {

// Paints panel controls: Paint places a control at its stored rectangle, the type's PaintControl
// picks a theme style by StyleIndex and draws it, and Paint then records the area touched.
// PaintControl may resize R to the style's picture, returns the bounds it drew and sets ThumbRect,
// which the mouse code tests to tell a grab of a slider thumb. Without a theme or a matching
// style, a control falls back to NoThemeControl; a picture control uses no theme.
TControlRect Stored(const TRect& R) { return {R.Left, R.Top, R.Right, R.Bottom}; }

// Value texts on the panel drop a trailing ".00".
std::string PanelValueText(std::string Text) {
  // Only an exact trailing ".00" goes: "3.00" becomes "3", but "3.50" stays.
  if (Text.size() >= 3 && Text.compare(Text.size() - 3, 3, ".00") == 0) Text.resize(Text.size() - 3);
  return Text;
}

}  // namespace

void TSPGuiControl::Paint(TCanvas& C, const TSPTheme* Theme) {
  const TRect stored = RectXYWH(PanelX, PanelY, Width, Height);
  TRect r = stored;
  // Cleared first, so a fallback or thumbless style keeps no thumb from an earlier paint.
  ThumbRect = TControlRect{};
  const TRect drawn = PaintControl(C, Theme, r);
  // The control takes the size of the picture it drew.
  if (r.Width() != stored.Width() || r.Height() != stored.Height()) {
    Width = r.Width();
    Height = r.Height();
  }
  // The stored area joins the returned bounds with R, because the two may differ.
  DrawnRect = Stored(drawn.Union(r));
}

// The base control draws nothing and keeps R.
TRect TSPGuiControl::PaintControl(TCanvas&, const TSPTheme*, TRect& R) { return R; }

TRect TSPFader::PaintControl(TCanvas& C, const TSPTheme* Theme, TRect& R) {
  const std::string caption = ShowCaption ? Caption : std::string();
  const std::string value = ShowValue ? PanelValueText(ValueText(TSPGuiControl::Value)) : std::string();
  if (AsValueEdit) {
    const TSPThemeValueEdit* style = Theme ? StyleAt(Theme->ValueEdits, StyleIndex) : nullptr;
    if (!style) return NoThemeControl(C, R);
    const TRect bounds = PaintValueBox(*style, C, R, caption, value);
    // In a value box, the whole control counts as the thumb.
    ThumbRect = Stored(R);
    return bounds;
  }
  // Sliders choose a list by orientation; everything else is a knob.
  const TThemeList<TSPThemeFader>* list =
      !Theme ? nullptr : IsSlider ? (Horizontal ? &Theme->HorizontalSliders : &Theme->VerticalSliders) : &Theme->Knobs;
  const TSPThemeFader* style = list ? StyleAt(*list, StyleIndex) : nullptr;
  if (!style) return NoThemeControl(C, R);
  TFaderLook look;
  const float range = TSPGuiControl::Max - TSPGuiControl::Min;
  // Position is the value's fraction of the range: Min 0, Max 10, Value 2.5 gives 0.25; an empty
  // or inverted range gives 0.
  look.Position = range > 0.0f ? std::clamp((TSPGuiControl::Value - TSPGuiControl::Min) / range, 0.0f, 1.0f) : 0.0;
  look.Caption = caption;
  look.ValueText = value;
  look.IsSlider = IsSlider != 0;
  look.Horizontal = Horizontal != 0;
  TRect thumb;
  const TRect bounds = PaintFader(*style, C, R, look, thumb);
  ThumbRect = Stored(thumb);
  return bounds;
}

TRect TSPSwitchBase::PaintControl(TCanvas& C, const TSPTheme* Theme, TRect& R) {
  const std::string caption = ShowCaption ? Caption : std::string();
  if (AsValueEdit) {
    const TSPThemeValueEdit* style = Theme ? StyleAt(Theme->ValueEdits, StyleIndex) : nullptr;
    if (!style) return NoThemeControl(C, R);
    const TSPIOPort* in = PositionInput(Position());
    // The box shows the caption of the input the switch selects, or "Unknown" when there is none.
    const TRect bounds = PaintValueBox(*style, C, R, caption, in ? in->Caption : "Unknown");
    ThumbRect = Stored(R);
    return bounds;
  }
  const TSPThemeSwitch* style = Theme ? StyleAt(Theme->Switches, StyleIndex) : nullptr;
  if (!style) return NoThemeControl(C, R);
  TSwitchLook look;
  look.Positions = Positions();
  look.Selected = std::clamp(Position(), 0, look.Positions - 1);
  for (int p = 0; p < look.Positions; ++p) {
    const TSPIOPort* in = PositionInput(p);
    // An empty caption stands in for a position without an input, so the captions stay aligned
    // with the positions.
    look.PositionCaptions.push_back(in ? in->Caption : std::string());
  }
  look.Caption = caption;
  // This matches the click handling, where a horizontal switch with Max below 2.5 flips between
  // two states.
  look.Toggle = Horizontal && TSPGuiControl::Max < 2.5f;
  TRect thumb;
  const TRect bounds = PaintSwitch(*style, C, R, look, thumb);
  ThumbRect = Stored(thumb);
  return bounds;
}

TRect TSPLabel::PaintControl(TCanvas& C, const TSPTheme* Theme, TRect& R) {
  const TSPThemeLabel* style = Theme ? StyleAt(Theme->Labels, StyleIndex) : nullptr;
  if (!style) return NoThemeControl(C, R);
  return PaintGeneric(*style, C, R, Caption);
}

TRect TSPVUMeter::PaintControl(TCanvas& C, const TSPTheme* Theme, TRect& R) {
  const TThemeList<TSPThemeVUMeter>* list =
      !Theme ? nullptr : !IsSlider ? &Theme->LEDs : Horizontal ? &Theme->HorizontalMeters : &Theme->VerticalMeters;
  const TSPThemeVUMeter* style = list ? StyleAt(*list, StyleIndex) : nullptr;
  if (!style) return NoThemeControl(C, R);
  return PaintVUMeter(*style, C, R, DisplayLevel, Horizontal != 0, ShowCaption ? Caption : std::string());
}

TRect TSPPicture::PaintControl(TCanvas& C, const TSPTheme*, TRect& R) {
  const TPicture& image = Picture.Image;
  // Without an image, a hatched white box with a black title strip shows the notice, clipped to R.
  if (image.Empty()) {
    C.Fill(R, 0xFFFFFF);
    C.CrossHatch(R, 8, PixelOf(12632256));
    C.Fill({R.Left, R.Top, R.Right, R.Top + 15}, 0);
    const TCanvas::TState saved = C.Save();
    C.ClipTo(R);
    C.Text(TFonts::Global().Face("Arial", FontPixelSize(8), 0), R.Left + 2, R.Top + 2, "NO PICTURE ASSIGNED", 0xFFFFFF);
    C.Restore(saved);
    return R;
  }
  const bool transparent = Transparent != 0;
  // Mode 1 tiles from R's corner and mode 2 stretches; any other mode draws at natural size and
  // resizes R, which Paint stores as the control's Width and Height.
  if (DrawMode == 1) {
    C.TilePicture(image, R, R.Left, R.Top, true, true, transparent);
  } else if (DrawMode == 2) {
    C.StretchPicture(image, R, transparent);
  } else {
    R = RectXYWH(R.Left, R.Top, image.Width, image.Height);
    C.DrawPicture(image, R.Left, R.Top, transparent);
  }
  return R;
}

}  // namespace kestrel
