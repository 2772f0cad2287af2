#pragma once
// The one drawing surface of the editor: a 32-bit image (0x00RRGGBB per
// pixel, rows top down: the layout of an X11 ZPixmap and of a Windows DIB,
// so the platform code copies it as it is) with a movable origin and a clip
// rectangle, like a device context. Panel backgrounds, panel images and
// snapshots are all canvases; the window code only copies them.
#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#include "design/picture.h"

namespace kestrel {

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;

  int32_t Width() const { return Sat(int64_t(Right) - Left); }
  int32_t Height() const { return Sat(int64_t(Bottom) - Top); }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(int32_t X, int32_t Y) const { return X >= Left && X < Right && Y >= Top && Y < Bottom; }
  // Both saturate at the int32 range rather than wrap.
  TRect Moved(int32_t Dx, int32_t Dy) const {
    return {Sat(int64_t(Left) + Dx), Sat(int64_t(Top) + Dy), Sat(int64_t(Right) + Dx), Sat(int64_t(Bottom) + Dy)};
  }
  TRect Inflated(int32_t D) const {
    return {Sat(int64_t(Left) - D), Sat(int64_t(Top) - D), Sat(int64_t(Right) + D), Sat(int64_t(Bottom) + D)};
  }
  TRect Intersect(const TRect& O) const;
  // The smallest rectangle holding both; an empty one adds nothing.
  TRect Union(const TRect& O) const;
  bool operator==(const TRect&) const = default;

 private:
  static int32_t Sat(int64_t V) {
    return static_cast<int32_t>(V < INT32_MIN ? INT32_MIN : V > INT32_MAX ? INT32_MAX : V);
  }
};

// Panel coordinates are kept within this distance of the origin when drawn
// or hit, so no sum of them can overflow, whatever a design stores.
inline constexpr int32_t kMaxPanelCoordinate = 1 << 20;
inline int32_t PanelCoordinate(int64_t V) {
  return static_cast<int32_t>(V < -kMaxPanelCoordinate ? -kMaxPanelCoordinate
                              : V > kMaxPanelCoordinate ? kMaxPanelCoordinate
                                                        : V);
}

// X, Y, W, H as stored by a design: each kept within kMaxPanelCoordinate.
inline TRect RectXYWH(int64_t X, int64_t Y, int64_t W, int64_t H) {
  const int32_t x = PanelCoordinate(X), y = PanelCoordinate(Y);
  return {x, y, x + PanelCoordinate(W), y + PanelCoordinate(H)};
}

// Designs store Windows colours (0x00BBGGRR); the canvas works in 0x00RRGGBB.
inline uint32_t PixelOf(int32_t WindowsColor) {
  const auto c = static_cast<uint32_t>(WindowsColor);
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

class TFontFace;

class TCanvas {
 public:
  TCanvas() = default;
  TCanvas(int32_t Width, int32_t Height) { Resize(Width, Height); }

  // A new size clears the image to black and resets origin and clip.
  void Resize(int32_t Width, int32_t Height);
  int32_t Width() const { return W; }
  int32_t Height() const { return H; }
  const uint32_t* Data() const { return Pixels.data(); }
  uint32_t* Data() { return Pixels.data(); }
  uint32_t PixelAt(int32_t X, int32_t Y) const { return Pixels[static_cast<size_t>(Y) * size_t(W) + size_t(X)]; }

  // ---- state: origin and clip, saved and restored as one value
  struct TState {
    int32_t OriginX = 0, OriginY = 0;
    TRect Clip;
  };
  TState Save() const { return State; }
  void Restore(const TState& S) { State = S; }
  void MoveOrigin(int32_t Dx, int32_t Dy) {
    State.OriginX = PanelCoordinate(int64_t(State.OriginX) + Dx);
    State.OriginY = PanelCoordinate(int64_t(State.OriginY) + Dy);
  }
  // Narrows the clip to R (logical coordinates).
  void ClipTo(const TRect& R);

  // ---- drawing, in logical coordinates
  void Fill(const TRect& R, uint32_t Color);
  void HLine(int32_t X0, int32_t X1, int32_t Y, uint32_t Color);  // X0 .. X1 - 1
  void VLine(int32_t X, int32_t Y0, int32_t Y1, uint32_t Color);  // Y0 .. Y1 - 1
  // A line Width pixels wide, both ends included.
  void Line(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, int32_t Width, uint32_t Color);
  // The ellipse inside R, filled, with a one-pixel outline.
  void Ellipse(const TRect& R, uint32_t Pen, uint32_t Fill);
  // Thin horizontal and vertical lines every Spacing pixels over R.
  void CrossHatch(const TRect& R, int32_t Spacing, uint32_t Color);
  // Source rectangle Src of a picture at (X, Y). Transparent pictures leave
  // out the pixels of their key colour (the bottom-left pixel, as bitmaps
  // have always been keyed); pixels with alpha are blended in any case.
  void DrawPicture(const TPicture& P, const TRect& Src, int32_t X, int32_t Y, bool Transparent);
  void DrawPicture(const TPicture& P, int32_t X, int32_t Y, bool Transparent) {
    DrawPicture(P, {0, 0, P.Width, P.Height}, X, Y, Transparent);
  }
  // Repeats the picture over R from (X, Y): along x when TileX (else once at
  // X), along y when TileY (else once at Y). Only the visible copies are
  // drawn, so a tiny picture on a huge rectangle costs what the screen does.
  void TilePicture(const TPicture& P, const TRect& R, int32_t X, int32_t Y, bool TileX, bool TileY, bool Transparent);
  // The whole picture scaled to R (nearest pixel).
  void StretchPicture(const TPicture& P, const TRect& R, bool Transparent);
  // A Windows-encoded text in Color, its top-left corner at (X, Y).
  void Text(TFontFace& Font, int32_t X, int32_t Y, std::string_view S, uint32_t Color);

  // ---- copies between canvases, in device coordinates (no origin, no clip)
  void CopyFrom(const TCanvas& Src, const TRect& R);

  // Blends one pixel at device coordinates (already clipped); Alpha 0-255.
  void BlendDevice(int32_t X, int32_t Y, uint32_t Color, uint32_t Alpha);

 private:
  void PlotDevice(int32_t X, int32_t Y, uint32_t Color) {
    if (State.Clip.Contains(X, Y)) Pixels[static_cast<size_t>(Y) * size_t(W) + size_t(X)] = Color;
  }
  // R moved to device coordinates and clipped.
  TRect ToDevice(const TRect& R) const;

  int32_t W = 0, H = 0;
  std::vector<uint32_t> Pixels;
  TState State;
};

}  // namespace kestrel
