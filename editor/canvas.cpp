/*
 * Canvas drawing: each operation moves logical coordinates by the origin and clips them through
 * ToDevice, then writes pixels inside that device rectangle. Pictures are sampled per device
 * pixel, skipped when they match the key colour, and blended by alpha through BlendDevice.
 * TilePicture limits its work to the visible copies, and Save/Restore bracket temporary clips.
 */
#include "editor/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/fonts.h"

namespace kestrel {

TRect TRect::Intersect(const TRect& O) const {
  // Disjoint rectangles give the all-zero rectangle rather than inverted edges, so Top-to-Bottom
  // loops run zero times.
  TRect r{std::max(Left, O.Left), std::max(Top, O.Top), std::min(Right, O.Right), std::min(Bottom, O.Bottom)};
  if (r.Empty()) return {};
  return r;
}

TRect TRect::Union(const TRect& O) const {
  if (O.Empty()) return *this;
  if (Empty()) return O;
  return {std::min(Left, O.Left), std::min(Top, O.Top), std::max(Right, O.Right), std::max(Bottom, O.Bottom)};
}

void TCanvas::Resize(int32_t Width, int32_t Height) {
  W = std::max(Width, 0);
  H = std::max(Height, 0);
  // Every pixel becomes 0, and the clip becomes the whole image; for example, 100x50 gives the
  // clip {0,0,100,50}.
  Pixels.assign(static_cast<size_t>(W) * static_cast<size_t>(H), 0u);
  State = TState{0, 0, {0, 0, W, H}};
}

void TCanvas::ClipTo(const TRect& R) {
  // R is moved to device coordinates before intersecting, so ClipTo only narrows the clip; only
  // Restore widens it again.
  State.Clip = State.Clip.Intersect(R.Moved(State.OriginX, State.OriginY));
}

TRect TCanvas::ToDevice(const TRect& R) const { return R.Moved(State.OriginX, State.OriginY).Intersect(State.Clip); }

void TCanvas::Fill(const TRect& R, uint32_t Color) {
  const TRect d = ToDevice(R);
  for (int32_t y = d.Top; y < d.Bottom; ++y) {
    uint32_t* row = Pixels.data() + static_cast<size_t>(y) * size_t(W);
    std::fill(row + d.Left, row + d.Right, Color);
  }
}

void TCanvas::HLine(int32_t X0, int32_t X1, int32_t Y, uint32_t Color) { Fill({X0, Y, X1, Y + 1}, Color); }
void TCanvas::VLine(int32_t X, int32_t Y0, int32_t Y1, uint32_t Color) { Fill({X, Y0, X + 1, Y1}, Color); }

void TCanvas::Line(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, int32_t Width, uint32_t Color) {
  // Bresenham, stamping a Width x Width square centred on every point.
  Width = std::clamp(Width, 1, 64);
  // lo centres the square: Width 3 gives lo -1 (covering -1..1), and Width 4 also gives lo -1
  // (covering -1..2).
  const int32_t lo = -(Width - 1) / 2;
  const int32_t dx = std::abs(X1 - X0), dy = -std::abs(Y1 - Y0);
  const int32_t sx = X0 < X1 ? 1 : -1, sy = Y0 < Y1 ? 1 : -1;
  // err carries the error of both axes at once (dy is negative), so one loop handles every octant.
  int32_t err = dx + dy;
  // The walk is capped at 65536 points.
  for (int guard = 0; guard < 1 << 16; ++guard) {
    Fill({X0 + lo, Y0 + lo, X0 + lo + Width, Y0 + lo + Width}, Color);
    if (X0 == X1 && Y0 == Y1) break;
    const int32_t e2 = 2 * err;
    // Both steps may happen in one pass, which moves the point diagonally.
    if (e2 >= dy) err += dy, X0 += sx;
    if (e2 <= dx) err += dx, Y0 += sy;
  }
}

void TCanvas::Ellipse(const TRect& R, uint32_t Pen, uint32_t FillColor) {
  if (R.Empty()) return;
  // Pixel centres inside the ellipse are filled; those with a neighbour
  // outside it form the outline.
  const double cx = (R.Left + R.Right) / 2.0, cy = (R.Top + R.Bottom) / 2.0;
  const double rx = R.Width() / 2.0, ry = R.Height() / 2.0;
  // For the rectangle {0,0,4,2}, pixel (0,0) gives u -0.75 and v -0.5, so 0.8125 is inside; its
  // left neighbour gives u -1.25, which is outside, so (0,0) takes Pen.
  auto inside = [&](int32_t x, int32_t y) {
    const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
    return u * u + v * v <= 1.0;
  };
  const TRect d = ToDevice(R);
  for (int32_t y = d.Top; y < d.Bottom; ++y) {
    // Device pixels are turned back into logical ones so that inside compares them with cx and cy.
    const int32_t ly = y - State.OriginY;
    for (int32_t x = d.Left; x < d.Right; ++x) {
      const int32_t lx = x - State.OriginX;
      if (!inside(lx, ly)) continue;
      // Neighbours are tested whether or not they are clipped, so the clip edge adds no outline.
      const bool edge = !inside(lx - 1, ly) || !inside(lx + 1, ly) || !inside(lx, ly - 1) || !inside(lx, ly + 1);
      Pixels[static_cast<size_t>(y) * size_t(W) + size_t(x)] = edge ? Pen : FillColor;
    }
  }
}

void TCanvas::CrossHatch(const TRect& R, int32_t Spacing, uint32_t Color) {
  // Spacing is at least 2 so the loops always advance; HLine and VLine do the clipping.
  Spacing = std::max(Spacing, 2);
  for (int32_t y = R.Top; y < R.Bottom; y += Spacing) HLine(R.Left, R.Right, y, Color);
  for (int32_t x = R.Left; x < R.Right; x += Spacing) VLine(x, R.Top, R.Bottom, Color);
}

void TCanvas::BlendDevice(int32_t X, int32_t Y, uint32_t Color, uint32_t Alpha) {
  if (Alpha == 0) return;
  uint32_t& d = Pixels[static_cast<size_t>(Y) * size_t(W) + size_t(X)];
  if (Alpha >= 255) {
    d = Color;
    return;
  }
  // Each channel is mixed with rounding; the top byte stays 0. Channel 200 over 100 at Alpha 128
  // gives (25600 + 12700 + 127) / 255 = 150.
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t s = (Color >> shift) & 0xFFu, t = (d >> shift) & 0xFFu;
    const uint32_t v = (s * Alpha + t * (255u - Alpha) + 127u) / 255u;
    out |= v << shift;
  }
  d = out;
}

namespace {

// This repacks the picture's R, G, B bytes as 0x00RRGGBB and hands back alpha separately.
uint32_t PicturePixel(const TPicture& P, int32_t X, int32_t Y, uint32_t& Alpha) {
  const uint8_t* p = P.Pixel(X, Y);
  Alpha = p[3];
  return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
}

uint32_t KeyColor(const TPicture& P) {
  uint32_t a;
  // The key is the colour of the bottom-left pixel without its alpha; callers check for an empty
  // picture first.
  return PicturePixel(P, 0, P.Height - 1, a);
}

}  // namespace

void TCanvas::DrawPicture(const TPicture& P, const TRect& Src, int32_t X, int32_t Y, bool Transparent) {
  if (P.Empty()) return;
  const TRect s = Src.Intersect({0, 0, P.Width, P.Height});
  if (s.Empty()) return;
  // Src is cut to the picture, and the target moves by the amount cut off: a Src starting at x -5
  // draws its first real column at X + 5.
  X += s.Left - Src.Left;
  Y += s.Top - Src.Top;
  const uint32_t key = KeyColor(P);
  const TRect d = ToDevice(RectXYWH(X, Y, s.Width(), s.Height()));
  // ox and oy give the device position of the source's top-left corner, which maps each device
  // pixel back to a picture pixel.
  const int32_t ox = X + State.OriginX, oy = Y + State.OriginY;
  for (int32_t y = d.Top; y < d.Bottom; ++y)
    for (int32_t x = d.Left; x < d.Right; ++x) {
      uint32_t alpha;
      const uint32_t c = PicturePixel(P, s.Left + x - ox, s.Top + y - oy, alpha);
      // Only the colour is compared, so a keyed pixel is skipped whatever its alpha.
      if (Transparent && c == key) continue;
      BlendDevice(x, y, c, alpha);
    }
}

void TCanvas::TilePicture(const TPicture& P, const TRect& R, int32_t X, int32_t Y, bool TileX, bool TileY,
                          bool Transparent) {
  if (P.Empty()) return;
  const TCanvas::TState saved = Save();
  ClipTo(R);
  // visible is the clip expressed in logical coordinates: the only area the copies must cover.
  const TRect visible = State.Clip.Moved(-State.OriginX, -State.OriginY);
  // The first copy that reaches into the visible part.
  auto first = [](int32_t Start, int32_t Lo, int32_t Step) {
    // Whole steps are taken toward Lo, never left of Start: Start 10, Lo 95, Step 32 gives 74,
    // whose copy spans 74..105.
    return Lo <= Start ? Start : Start + static_cast<int32_t>((int64_t(Lo) - Start) / Step * Step);
  };
  const int32_t x0 = TileX ? first(X, visible.Left, P.Width) : X;
  const int32_t y0 = TileY ? first(Y, visible.Top, P.Height) : Y;
  // On an untiled axis the end is start + 1, so the loop runs once.
  const int32_t x1 = TileX ? visible.Right : x0 + 1, y1 = TileY ? visible.Bottom : y0 + 1;
  // The int64 counters keep the step from overflowing near the int32 limit.
  for (int64_t y = y0; y < y1; y += P.Height)
    for (int64_t x = x0; x < x1; x += P.Width)
      DrawPicture(P, static_cast<int32_t>(x), static_cast<int32_t>(y), Transparent);
  Restore(saved);
}

void TCanvas::StretchPicture(const TPicture& P, const TRect& R, bool Transparent) {
  if (P.Empty() || R.Empty()) return;
  const uint32_t key = KeyColor(P);
  const TRect d = ToDevice(R);
  const int32_t ox = R.Left + State.OriginX, oy = R.Top + State.OriginY;
  for (int32_t y = d.Top; y < d.Bottom; ++y) {
    // Nearest sampling is proportional: a 10-pixel picture over 25 pixels maps offset 24 to 24 *
    // 10 / 25 = 9.
    const int32_t sy = static_cast<int32_t>(int64_t(y - oy) * P.Height / R.Height());
    for (int32_t x = d.Left; x < d.Right; ++x) {
      const int32_t sx = static_cast<int32_t>(int64_t(x - ox) * P.Width / R.Width());
      uint32_t alpha;
      const uint32_t c = PicturePixel(P, sx, sy, alpha);
      if (Transparent && c == key) continue;
      BlendDevice(x, y, c, alpha);
    }
  }
}

void TCanvas::Text(TFontFace& Font, int32_t X, int32_t Y, std::string_view S, uint32_t Color) {
  // The font face gets device coordinates and the clip and draws by itself.
  Font.Draw(*this, X + State.OriginX, Y + State.OriginY, State.Clip, S, Color);
}

void TCanvas::CopyFrom(const TCanvas& Src, const TRect& R) {
  // R is cut to both canvases, so canvases of different sizes copy only their shared area.
  const TRect r = R.Intersect({0, 0, W, H}).Intersect({0, 0, Src.W, Src.H});
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    std::copy(Src.Pixels.begin() + y * Src.W + r.Left, Src.Pixels.begin() + y * Src.W + r.Right,
              Pixels.begin() + y * W + r.Left);
}

}  // namespace kestrel
