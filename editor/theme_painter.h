#pragma once
// How theme styles draw: the style box (fill, picture placed, tiled or
// sliced, bevel frame), text placement, and the painters of each kind of
// panel control. Painters take the control's rectangle R, may resize it to
// the picture they draw, and answer the drawn bounds (R with its texts).
#include <string>
#include <string_view>
#include <vector>

#include "editor/canvas.h"
#include "editor/theme.h"

namespace kestrel {

// Rounds to the nearest whole number, halves to even, as every position in
// the panels does.
int32_t Nearest(double X);

void DrawBox(const TSPThemeControlStyle& S, TCanvas& C, const TRect& R);
// Text in Font (colour Color, a Windows colour) placed inside or outside R by
// the alignments; answers the text's rectangle (empty for an empty text).
TRect PlaceText(TCanvas& C, const TRect& R, bool Inside, uint8_t VAlign, uint8_t HAlign, std::string_view Text,
                const TFontRecord& Font, int32_t Color);
// What a control without a style draws.
TRect NoThemeControl(TCanvas& C, const TRect& R);

// Labels and panel surfaces.
TRect PaintGeneric(const TSPThemeControl& T, TCanvas& C, const TRect& R, std::string_view Text);
// A nested panel's caption tab inside its panel rectangle.
TRect PaintPanelCaption(const TSPThemeControl& Surface, TCanvas& C, const TRect& Panel, std::string_view Text);

struct TFaderLook {
  double Position = 0.0;  // 0..1
  std::string Caption, ValueText;  // empty: not drawn
  bool IsSlider = false, Horizontal = false;
};
TRect PaintFader(const TSPThemeFader& T, TCanvas& C, TRect& R, const TFaderLook& Look, TRect& Thumb);

// Faders and switches drawn as a value box.
TRect PaintValueBox(const TSPThemeControl& T, TCanvas& C, TRect& R, std::string_view Caption,
                    std::string_view ValueText);

struct TSwitchLook {
  int Positions = 2, Selected = 0;
  std::vector<std::string> PositionCaptions;
  std::string Caption;  // empty: not drawn
  bool Toggle = false;
};
TRect PaintSwitch(const TSPThemeControl& T, TCanvas& C, TRect& R, const TSwitchLook& Look, TRect& Thumb);

// A VU meter (bar or LED) at Level (0..1).
TRect PaintVUMeter(const TSPThemeVUMeter& T, TCanvas& C, TRect& R, double Level, bool Horizontal,
                   std::string_view Caption);

}  // namespace kestrel
