/*
 * Paints themed panel controls onto a canvas from a theme entry and a look describing the
 * control's state. Each painter chooses between the style's prepared Bitmap and a bevelled box
 * from DrawBox. Where a picture is present it resizes the caller's rectangle to the picture or
 * frame, which is why R is passed by reference. It answers the union of everything drawn, captions
 * included, so the caller knows the area that changed. Alignment codes 0, 1, 2 (start, centre,
 * end) go through Align, and positions from 0 to 1 become strip frames in StripFrame or thumb and
 * indicator places, all rounded by Nearest.
 */
#include "editor/theme_painter.h"

#include <algorithm>
#include <cmath>

#include "editor/fonts.h"
#include "engine/numeric.h"

namespace kestrel {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Sentinel for "no thumb"; PaintFader compares against it so these coordinates never enter the
// answered bounds.
const TRect kNoThumb{-1, -1, -1, -1};

// Offset of a length inside a room by an alignment: 0 start, 2 end, else
// centred (odd differences put the extra pixel after).
int32_t Align(uint8_t A, int32_t Room, int32_t Length) {
  if (A == 0) return 0;
  if (A == 2) return Room - Length;
  // Example: room 11, length 4 gives 3, leaving 4 after; when the length exceeds the room the
  // offset is negative and the text overlaps both ends.
  return (Room - Length) / 2;
}

// Painting always reads Bitmap, so a VU meter's blended strip and a stripped style's kept copy are
// what get drawn.
const TPicture& PictureOf(const TSPThemeControlStyle& S) { return S.Bitmap; }

// The style's picture at R's top-left (whole), or its box over R.
void PictureOrBox(const TSPThemeControlStyle& S, TCanvas& C, const TRect& R) {
  // The picture keeps its natural size; R only supplies its top-left corner.
  if (!PictureOf(S).Empty()) C.DrawPicture(PictureOf(S), R.Left, R.Top, S.Transparent);
  else DrawBox(S, C, R);
}

void DrawBoxPicture(const TSPThemeControlStyle& S, TCanvas& C, const TRect& R) {
  const TPicture& p = PictureOf(S);
  const int32_t pw = p.Width, ph = p.Height;
  const bool t = S.Transparent != 0;
  // The clip is saved and restored around the pieces so none of them spill outside R.
  const TCanvas::TState saved = C.Save();
  C.ClipTo(R);
  if (S.TileX || S.TileY) {
    // A tiled axis starts at R's edge; an untiled axis is placed by the style's alignment.
    const int32_t x = S.TileX ? R.Left : R.Left + Align(S.HAlign, R.Width(), pw);
    const int32_t y = S.TileY ? R.Top : R.Top + Align(S.VAlign, R.Height(), ph);
    C.TilePicture(p, R, x, y, S.TileX, S.TileY, t);
  } else if (S.SliceMode == 0) {
    C.DrawPicture(p, R.Left + Align(S.HAlign, R.Width(), pw), R.Top + Align(S.VAlign, R.Height(), ph), t);
  } else if (S.SliceMode == 1) {
    // Slice mode 1 pins the four quarters to R's corners. Example: width 9 gives a 4-pixel left
    // part and a 5-pixel right part drawn at R.Right - 5.
    const int32_t qw = pw / 2, qh = ph / 2;
    C.DrawPicture(p, {0, 0, qw, qh}, R.Left, R.Top, t);
    C.DrawPicture(p, {qw, 0, pw, qh}, R.Right - (pw - qw), R.Top, t);
    C.DrawPicture(p, {0, qh, qw, ph}, R.Left, R.Bottom - (ph - qh), t);
    C.DrawPicture(p, {qw, qh, pw, ph}, R.Right - (pw - qw), R.Bottom - (ph - qh), t);
  } else if (S.SliceMode == 2) {
    // Slice mode 2 pins the left and right halves horizontally; any other mode pins the top and
    // bottom halves vertically.
    const int32_t hw = pw / 2, y = R.Top + Align(S.VAlign, R.Height(), ph);
    C.DrawPicture(p, {0, 0, hw, ph}, R.Left, y, t);
    C.DrawPicture(p, {hw, 0, pw, ph}, R.Right - (pw - hw), y, t);
  } else {
    const int32_t hh = ph / 2, x = R.Left + Align(S.HAlign, R.Width(), pw);
    C.DrawPicture(p, {0, 0, pw, hh}, x, R.Top, t);
    C.DrawPicture(p, {0, hh, pw, ph}, x, R.Bottom - (ph - hh), t);
  }
  C.Restore(saved);
}

// One frame of a picture strip at position P (0..1) and the strip's frame
// size; a strip is side by side when wider than high, else stacked.
TRect StripFrame(const TPicture& Pic, int32_t Frames, double P) {
  // Example: 5 frames at P 0.6 gives 4 * 0.6 = 2.4, frame 2; a P outside 0 to 1 lands on the end
  // frames.
  const int32_t k = std::clamp(Nearest((Frames - 1) * P), 0, Frames - 1);
  if (Pic.Width > Pic.Height) {
    // Integer division, so leftover columns (or rows below) beyond Frames whole frames are never
    // shown.
    const int32_t fw = Pic.Width / Frames;
    return {k * fw, 0, k * fw + fw, Pic.Height};
  }
  const int32_t fh = Pic.Height / Frames;
  return {0, k * fh, Pic.Width, k * fh + fh};
}

}  // namespace

int32_t Nearest(double X) {
  if (!std::isfinite(X)) return 0;
  // The clamp keeps the cast within int32 range; NaN and infinities answer 0.
  X = std::clamp(X, -1e9, 1e9);
  return static_cast<int32_t>(std::nearbyint(X));
}

void DrawBox(const TSPThemeControlStyle& S, TCanvas& C, const TRect& R) {
  // NoFill skips both the fill and the picture; the bevel is still drawn.
  if (!S.NoFill) {
    C.Fill(R, PixelOf(S.Color));
    if (!PictureOf(S).Empty()) DrawBoxPicture(S, C, R);
  }
  const uint32_t light = PixelOf(S.LightColor), dark = PixelOf(S.DarkColor);
  // Each ring is R shrunk by i, light on top and left, dark on right and bottom drawn last so the
  // corners are dark; drawing stops early once a ring is empty.
  for (int32_t i = 0; i < S.BevelWidth; ++i) {
    const TRect r = R.Inflated(-i);
    if (r.Empty()) break;
    C.HLine(r.Left, r.Right, r.Top, light);
    C.VLine(r.Left, r.Top, r.Bottom, light);
    C.VLine(r.Right - 1, r.Top, r.Bottom, dark);
    C.HLine(r.Left, r.Right, r.Bottom - 1, dark);
  }
}

TRect PlaceText(TCanvas& C, const TRect& R, bool Inside, uint8_t VAlign, uint8_t HAlign, std::string_view Text,
                const TFontRecord& Font, int32_t Color) {
  if (Text.empty()) return {};
  TFontFace& face = TFonts::Global().Face(Font);
  int32_t w = face.TextWidth(Text);
  const int32_t h = face.TextHeight();
  int32_t x, y;
  if (Inside) {
    // Inside text loses one byte at a time until it fits, but keeps at least one, which can still
    // overflow R.
    while (w > R.Width() && Text.size() > 1) {
      Text.remove_suffix(1);
      w = face.TextWidth(Text);
    }
    x = R.Left + Align(HAlign, R.Width(), w);
    y = R.Top + Align(VAlign, R.Height(), h);
  } else {
    // Outside text goes 2 pixels left of R or 2 past its right edge, or centred; vertically above
    // R, below it, or centred.
    x = HAlign == 0 ? R.Left - 2 - w : HAlign == 2 ? R.Right + 2 : R.Left + (R.Width() - w) / 2;
    y = VAlign == 0 ? R.Top - h : VAlign == 2 ? R.Bottom : R.Top + (R.Height() - h) / 2;
  }
  C.Text(face, x, y, Text, PixelOf(Color));
  // The answered box measures the possibly trimmed text.
  return RectXYWH(x, y, w, h);
}

TRect NoThemeControl(TCanvas& C, const TRect& R) {
  // Fallback for a control with no theme entry: a white box with a black frame and a label clipped
  // to R.
  C.Fill(R, 0xFFFFFF);
  C.HLine(R.Left, R.Right, R.Top, 0);
  C.HLine(R.Left, R.Right, R.Bottom - 1, 0);
  C.VLine(R.Left, R.Top, R.Bottom, 0);
  C.VLine(R.Right - 1, R.Top, R.Bottom, 0);
  const TCanvas::TState saved = C.Save();
  C.ClipTo(R);
  TFontFace& face = TFonts::Global().Face("MS Sans Serif", FontPixelSize(8), 0);
  C.Text(face, R.Left + 2, R.Top + 2, "No Theme Control", 0);
  C.Restore(saved);
  return R;
}

TRect PaintGeneric(const TSPThemeControl& T, TCanvas& C, const TRect& R, std::string_view Text) {
  DrawBox(T.MainStyle, C, R);
  const TSPThemeControlStyle& s = T.TextStyle;
  // The text is placed 3 pixels inside R.
  return R.Union(PlaceText(C, R.Inflated(-3), true, s.VAlign, s.HAlign, Text, s.Font, s.Font.Color));
}

TRect PaintPanelCaption(const TSPThemeControl& Surface, TCanvas& C, const TRect& Panel, std::string_view Text) {
  const TSPThemeControlStyle& s = Surface.TextStyle;
  TFontFace& face = TFonts::Global().Face(s.Font);
  const int32_t tw = face.TextWidth(Text), th = face.TextHeight();
  // Example: text 40 by 13 with bevel 1 gives a 50 by 17 tab.
  const int32_t w = tw + 2 * s.BevelWidth + 8, h = th + 2 * s.BevelWidth + 2;
  // The tab is aligned by the text style inside the panel shrunk by one pixel.
  const TRect room = Panel.Inflated(-1);
  const TRect tab = RectXYWH(room.Left + Align(s.HAlign, room.Width(), w), room.Top + Align(s.VAlign, room.Height(), h),
                             w, h);
  DrawBox(s, C, tab);
  C.Text(face, tab.Left + (w - tw) / 2, tab.Top + (h - th) / 2, Text, PixelOf(s.Font.Color));
  return tab;
}

namespace {

// The default thumb, a text-style box.
TRect DefaultThumb(const TSPThemeFader& T, TCanvas& C, const TRect& R, const TFaderLook& L) {
  TRect thumb;
  if (L.Horizontal) {
    // Kept inside the track, so the thumb's right edge meets the track's at
    // the top of the range.
    const int32_t x = R.Left + Nearest((R.Width() - 10) * L.Position);
    thumb = RectXYWH(x, R.Top + (R.Height() - 10) / 2, 10, 10);
  } else {
    // The vertical thumb is 1/12 of the track (at least 1), 2 pixels wider on each side; position
    // 0 is at the bottom. Example: height 120 gives a 10-pixel thumb, 55 pixels above the lowest
    // place at 0.5.
    const int32_t th = std::max(1, R.Height() / 12);
    const int32_t y = std::clamp(R.Bottom - th - Nearest((R.Height() - th) * L.Position), R.Top, R.Bottom - th);
    thumb = {R.Left - 2, y, R.Right + 2, y + th};
  }
  DrawBox(T.TextStyle, C, thumb);
  return thumb;
}

TRect PictureThumb(const TSPThemeFader& T, TCanvas& C, const TRect& R, const TFaderLook& L) {
  const TPicture& p = PictureOf(T.TextStyle);
  TRect thumb;
  if (L.Horizontal) {
    // The thumb travels the track length minus the picture's size, from left or bottom at position
    // 0.
    const int32_t x = R.Left + Nearest((R.Width() - p.Width) * L.Position);
    thumb = RectXYWH(x, R.Top + (R.Height() - p.Height) / 2, p.Width, p.Height);
  } else {
    const int32_t y = R.Bottom - p.Height - Nearest((R.Height() - p.Height) * L.Position);
    thumb = RectXYWH(R.Left + (R.Width() - p.Width) / 2, y, p.Width, p.Height);
  }
  C.DrawPicture(p, thumb.Left, thumb.Top, T.TextStyle.Transparent);
  return thumb;
}

void Indicator(const TSPThemeFader& T, TCanvas& C, const TRect& R, double P) {
  if (T.IndicatorStyle == 2) return;
  // Position 0 points to -150 degrees, 0.5 straight up and 1 to +150; y uses -cos because canvas y
  // grows downward.
  const double theta = (150.0 - 300.0 * (1.0 - P)) * kPi / 180.0;
  const int32_t cx = R.Left + R.Width() / 2, cy = R.Top + R.Height() / 2;
  // The tip lies at 40 percent of the width and height from the centre.
  const int32_t x = cx + Nearest(0.4 * R.Width() * std::sin(theta));
  const int32_t y = cy + Nearest(-0.4 * R.Height() * std::cos(theta));
  const uint32_t color = PixelOf(T.IndicatorColor);
  if (T.IndicatorStyle == 1) C.Line(cx, cy, x, y, T.IndicatorWidth, color);
  else C.Fill({x - 1, y - 1, x + 2, y + 2}, color);
}

}  // namespace

TRect PaintFader(const TSPThemeFader& T, TCanvas& C, TRect& R, const TFaderLook& L, TRect& Thumb) {
  Thumb = kNoThumb;
  const TSPThemeControlStyle& m = T.MainStyle;
  const TPicture& pic = PictureOf(m);
  if (!pic.Empty()) {
    // A strip frame shows the position itself, so neither thumb nor indicator is drawn over it.
    const bool strip = m.Frames > 1;
    const TRect src = strip ? StripFrame(pic, m.Frames, L.Position) : TRect{0, 0, pic.Width, pic.Height};
    R = RectXYWH(R.Left, R.Top, src.Width(), src.Height());
    C.DrawPicture(pic, src, R.Left, R.Top, m.Transparent);
    if (L.IsSlider) {
      // A text-style picture becomes the thumb; without one the default box thumb is used.
      if (!strip) Thumb = PictureOf(T.TextStyle).Empty() ? DefaultThumb(T, C, R, L) : PictureThumb(T, C, R, L);
    } else if (!strip) {
      Indicator(T, C, R, L.Position);
    }
  } else if (L.IsSlider) {
    DrawBox(m, C, R);
    Thumb = DefaultThumb(T, C, R, L);
  } else {
    // The ellipse one pixel larger in DarkColor is drawn first, so only its rim shows around the
    // LightColor knob.
    C.Ellipse(R.Inflated(1), PixelOf(m.DarkColor), PixelOf(m.Color));
    C.Ellipse(R, PixelOf(m.LightColor), PixelOf(m.Color));
    Indicator(T, C, R, L.Position);
  }
  // A missing thumb is replaced by an empty rectangle so the sentinel's coordinates stay out of
  // the bounds.
  TRect bounds = R.Union(Thumb == kNoThumb ? TRect{} : Thumb);
  // Both captions sit outside R grown by one pixel: the caption by the main style, the value text
  // by the text style.
  const TRect around = R.Inflated(1);
  bounds = bounds.Union(PlaceText(C, around, false, m.VAlign, m.HAlign, L.Caption, m.Font, m.Font.Color));
  const TSPThemeControlStyle& t = T.TextStyle;
  return bounds.Union(PlaceText(C, around, false, t.VAlign, t.HAlign, L.ValueText, t.Font, t.Font.Color));
}

TRect PaintValueBox(const TSPThemeControl& T, TCanvas& C, TRect& R, std::string_view Caption,
                    std::string_view ValueText) {
  const TSPThemeControlStyle &m = T.MainStyle, &t = T.TextStyle;
  // A main-style picture only sets the size; the box or picture drawn comes from the text style.
  if (!PictureOf(m).Empty()) R = RectXYWH(R.Left, R.Top, PictureOf(m).Width, PictureOf(m).Height);
  // Panel controls always draw the box active.
  PictureOrBox(t, C, R);
  TRect bounds = R.Union(PlaceText(C, R, false, m.VAlign, m.HAlign, Caption, m.Font, m.Font.Color));
  return bounds.Union(PlaceText(C, R, true, t.VAlign, t.HAlign, ValueText, t.Font, t.Font.Color));
}

TRect PaintSwitch(const TSPThemeControl& T, TCanvas& C, TRect& R, const TSwitchLook& L, TRect& Thumb) {
  const TSPThemeControlStyle &m = T.MainStyle, &t = T.TextStyle;
  const TPicture& pic = PictureOf(m);
  TRect bounds;
  if (L.Toggle) {
    if (!pic.Empty()) R = RectXYWH(R.Left, R.Top, pic.Width, pic.Height);
    // A toggle uses the main style when Selected is 1 or more, else the text style, and its whole
    // area is the thumb.
    PictureOrBox(L.Selected >= 1 ? m : t, C, R);
    Thumb = R;
    bounds = R;
  } else {
    const int n = std::max(1, L.Positions);
    if (!pic.Empty()) R = RectXYWH(R.Left, R.Top, pic.Width, pic.Height * n);
    // Rounded cell height. Example: height 50 with 3 positions gives 17, so the cells end at 51,
    // one pixel past R.
    const int32_t ch = Nearest(static_cast<double>(R.Height()) / n);
    bounds = R;
    TFontFace& face = TFonts::Global().Face(t.Font);
    for (int k = 0; k < n; ++k) {
      const TRect cell = RectXYWH(R.Left, R.Top + k * ch, R.Width(), ch);
      // The selected cell takes the text style, the others the main style.
      PictureOrBox(k == L.Selected ? t : m, C, cell);
      if (k < static_cast<int>(L.PositionCaptions.size()) && !L.PositionCaptions[size_t(k)].empty()) {
        const std::string& text = L.PositionCaptions[size_t(k)];
        const int32_t y = cell.Top + (ch - face.TextHeight()) / 2;
        // Position captions go 3 pixels right of the cells, one per cell that has a non-empty
        // caption.
        C.Text(face, R.Right + 3, y, text, PixelOf(t.Font.Color));
        bounds = bounds.Union(RectXYWH(R.Right + 3, y, face.TextWidth(text), face.TextHeight()));
      }
    }
    // The thumb is always the top cell, whichever position is selected.
    Thumb = RectXYWH(R.Left, R.Top, R.Width(), ch);
  }
  return bounds.Union(PlaceText(C, R, false, m.VAlign, m.HAlign, L.Caption, m.Font, m.Font.Color));
}

TRect PaintVUMeter(const TSPThemeVUMeter& T, TCanvas& C, TRect& R, double Level, bool Horizontal,
                   std::string_view Caption) {
  const TSPThemeControlStyle &m = T.MainStyle, &t = T.TextStyle;
  const TPicture& pic = PictureOf(m);
  Level = std::clamp(Level, 0.0, 1.0);
  // A built blended strip takes precedence over the stored Frames count.
  const int32_t frames = m.BuiltFrames > 1 ? m.BuiltFrames : m.Frames;
  if (!pic.Empty() && frames > 1) {
    const TRect src = StripFrame(pic, frames, Level);
    R = RectXYWH(R.Left, R.Top, src.Width(), src.Height());
    C.DrawPicture(pic, src, R.Left, R.Top, m.Transparent);
  } else {
    if (!pic.Empty()) {
      R = RectXYWH(R.Left, R.Top, pic.Width, pic.Height);
      C.DrawPicture(pic, R.Left, R.Top, m.Transparent);
    } else {
      DrawBox(m, C, R);
    }
    // The lit part: the same part of the text style's picture, or its box.
    const TRect lit = Horizontal ? RectXYWH(R.Left, R.Top, Nearest(Level * R.Width()), R.Height())
                                 : TRect{R.Left, R.Bottom - Nearest(Level * R.Height()), R.Right, R.Bottom};
    if (!lit.Empty()) {
      if (!PictureOf(t).Empty()) {
        // The source is the lit area in R's coordinates, so the text picture is read over the same
        // region the main picture covers.
        C.DrawPicture(PictureOf(t), lit.Moved(-R.Left, -R.Top), lit.Left, lit.Top, t.Transparent);
      } else {
        DrawBox(t, C, lit);
      }
    }
  }
  // The caption is drawn but its area is not added to the answered rectangle.
  PlaceText(C, R, false, m.VAlign, m.HAlign, Caption, m.Font, m.Font.Color);
  return R;
}

}  // namespace kestrel
