// Theme painters on a small canvas: frames, knob indicators, picture strips
// and switch cells land on the pixels the theme rules give.
#include <gtest/gtest.h>

#include "editor/canvas.h"
#include "editor/fonts.h"
#include "editor/theme_painter.h"

namespace kestrel {
namespace {

// Canvas pixels read back as 0x00RRGGBB values, so these constants serve as expected pixels
// directly and, through Win, as style colours.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// A picture of one colour (RGB 0x00RRGGBB).
TPicture Solid(int32_t W, int32_t H, uint32_t Color) {
  // Each pixel takes four bytes in R, G, B, A order, with red from bits 16 to 23 of Color, green
  // from 8 to 15 and blue from 0 to 7, and alpha fully opaque; kBlue 0x0000FF gives 0, 0, 255,
  // 255.
  TPicture p;
  p.Width = W, p.Height = H;
  p.Rgba.resize(size_t(W) * size_t(H) * 4u);
  for (size_t i = 0; i < p.Rgba.size(); i += 4) {
    p.Rgba[i] = uint8_t(Color >> 16), p.Rgba[i + 1] = uint8_t(Color >> 8), p.Rgba[i + 2] = uint8_t(Color);
    p.Rgba[i + 3] = 255;
  }
  return p;
}

// Windows colour of an RGB pixel value.
int32_t Win(uint32_t Rgb) { return static_cast<int32_t>(PixelOf(static_cast<int32_t>(Rgb))); }

// SetUp points the global font registry at the test font directory before each test so text
// painting can find its faces; C is a fresh 40 x 40 canvas whose untouched pixels read 0, as the
// probe at (15, 9) relies on.
class Painting : public ::testing::Test {
 protected:
  void SetUp() override { TFonts::Global().SetDirectory(KESTREL_TEST_FONTS); }
  TCanvas C{40, 40};
};

TEST_F(Painting, BevelFramesNestOnePixelEachAndNoFillKeepsTheInside) {
  TSPThemeControlStyle s;
  s.BevelWidth = 2;
  s.LightColor = Win(kRed), s.DarkColor = Win(kBlue), s.Color = Win(kGreen);
  // The rectangle spans 10 to 29 on both axes: the two outer columns and rows on the left and top
  // take LightColor, those on the right and bottom take DarkColor, and Color starts at the third
  // pixel in, (15, 12) and (27, 15).
  DrawBox(s, C, {10, 10, 30, 30});
  const struct {
    int32_t X, Y;
    uint32_t Want;
  } filled[] = {{15, 10, kRed}, {15, 11, kRed}, {15, 12, kGreen}, {10, 15, kRed}, {11, 15, kRed},
                {29, 15, kBlue}, {28, 15, kBlue}, {27, 15, kGreen}, {15, 29, kBlue}, {15, 9, 0}};
  // Streaming the coordinates names the pixel that failed.
  for (const auto& c : filled) EXPECT_EQ(C.PixelAt(c.X, c.Y), c.Want) << c.X << "," << c.Y;

  // NoFill: the frame only, even with a picture to draw.
  TCanvas d(40, 40);
  s.NoFill = 1;
  s.Bitmap = Solid(20, 20, kWhite);
  // A white bitmap and a green Color are both set, yet the centre (20, 20) must stay 0, so NoFill
  // keeps the bitmap and the fill out while the red frame at (10, 15) still draws.
  DrawBox(s, d, {10, 10, 30, 30});
  EXPECT_EQ(d.PixelAt(10, 15), kRed);
  EXPECT_EQ(d.PixelAt(20, 20), 0u);
}

TEST_F(Painting, KnobIndicatorFollowsThePosition) {
  TSPThemeFader t;
  // Zeroing the body colours leaves the white indicator dot as the only white pixel the probe can
  // find.
  t.MainStyle.Color = 0, t.MainStyle.LightColor = 0, t.MainStyle.DarkColor = 0;
  t.IndicatorStyle = 0;  // a 3 x 3 dot at the indicator's point
  t.IndicatorColor = Win(kWhite);
  // Centre (20, 20), radius 0.4 x 30 = 12: up at 0.5, 150 degrees left of
  // up at 0 (lower left), 150 right at 1 (lower right).
  const struct {
    double P;
    int32_t X, Y;
  } cases[] = {{0.5, 20, 8}, {0.0, 14, 30}, {1.0, 26, 30}};
  for (const auto& c : cases) {
    // Each position gets a fresh canvas, so a dot drawn for an earlier case cannot satisfy a later
    // check.
    TCanvas k(40, 40);
    TRect r{5, 5, 35, 35}, thumb;
    TFaderLook look;
    look.Position = c.P;
    PaintFader(t, k, r, look, thumb);
    EXPECT_EQ(k.PixelAt(c.X, c.Y), kWhite) << "p = " << c.P;
    EXPECT_EQ(thumb.Left, -1) << "knobs have no thumb";
  }
}

TEST_F(Painting, PictureStripsShowTheFrameOfThePosition) {
  // Five frames side by side, frame k coloured k; position 0.75 shows
  // frame Nearest(4 x 0.75) = 3, and the control takes the frame's size.
  TPicture strip = Solid(50, 8, 0);
  const uint32_t colors[] = {0x000001, 0x000002, 0x000003, 0x000004, 0x000005};
  for (int32_t x = 0; x < 50; ++x)
    for (int32_t y = 0; y < 8; ++y) strip.Rgba[size_t(4 * (y * 50 + x) + 2)] = uint8_t(colors[x / 10]);
  TSPThemeFader t;
  t.MainStyle.Bitmap = strip;
  t.MainStyle.Frames = 5;
  TRect r{2, 2, 40, 40}, thumb;
  TFaderLook look;
  look.Position = 0.75;
  PaintFader(t, C, r, look, thumb);
  // r is rewritten in place to one frame: 50 / 5 = 10 wide and the strip's 8 high, kept at its
  // top-left corner (2, 2).
  EXPECT_EQ(r, (TRect{2, 2, 12, 10}));
  // Frame 3 holds the fourth colour, 0x000004, because the colours start at 1 for frame 0.
  EXPECT_EQ(C.PixelAt(5, 5), 0x000004u);
}

TEST_F(Painting, SwitchWithAPictureHasOneCellPerPosition) {
  TSPThemeSwitch t;
  t.MainStyle.Bitmap = Solid(20, 10, kBlue);
  t.TextStyle.Bitmap = Solid(20, 10, kGreen);
  TCanvas c(60, 60);
  TRect r{0, 0, 32, 32}, thumb;
  TSwitchLook look;
  look.Positions = 3;
  look.Selected = 1;
  PaintSwitch(t, c, r, look, thumb);
  // Three positions stack three 20 x 10 cells downward, so r shrinks from 32 x 32 to 20 x 30.
  EXPECT_EQ(r, (TRect{0, 0, 20, 30}));
  EXPECT_EQ(thumb, (TRect{0, 0, 20, 10}));
  // The probes at y = 5, 15 and 25 fall in cells 0, 1 and 2.
  EXPECT_EQ(c.PixelAt(5, 5), kBlue);
  EXPECT_EQ(c.PixelAt(5, 15), kGreen) << "the selected position is drawn with the text style";
  EXPECT_EQ(c.PixelAt(5, 25), kBlue);
}

TEST_F(Painting, MetersLightThePartOfTheirLevel) {
  TSPThemeVUMeter t;
  // Zero bevels keep a frame off the probe pixels, so each probe sees only Color for the unlit
  // part or TextStyle.Color for the lit part.
  t.MainStyle.BevelWidth = t.TextStyle.BevelWidth = 0;
  t.MainStyle.Color = Win(kBlue), t.TextStyle.Color = Win(kGreen);
  const struct {
    bool Horizontal;
    double Level;
    int32_t LitX, LitY, DarkX, DarkY;
  } cases[] = {{false, 0.5, 5, 35, 5, 15}, {false, 1.0, 5, 1, 5, 1}, {true, 0.25, 5, 5, 13, 5}};
  for (const auto& c : cases) {
    TCanvas k(40, 40);
    TRect r{0, 0, 40, 40};
    const TRect drawn = PaintVUMeter(t, k, r, c.Level, c.Horizontal, "");
    EXPECT_EQ(drawn, r);
    EXPECT_EQ(k.PixelAt(c.LitX, c.LitY), kGreen) << c.Level;
    // At full level no part is unlit, so there is nothing dark to probe.
    if (c.Level < 1.0) {
      EXPECT_EQ(k.PixelAt(c.DarkX, c.DarkY), kBlue) << c.Level;
    }
  }
  // A strip of frames shows the frame of the level instead.
  TCanvas k(40, 40);
  TPicture strip = Solid(30, 5, 0);
  for (int32_t x = 0; x < 30; ++x)
    for (int32_t y = 0; y < 5; ++y) strip.Rgba[size_t(4 * (y * 30 + x) + 2)] = uint8_t(1 + x / 10);
  t.MainStyle.Bitmap = strip;
  t.MainStyle.Frames = 3;
  TRect r{0, 0, 40, 40};
  PaintVUMeter(t, k, r, 1.0, false, "");
  EXPECT_EQ(r, (TRect{0, 0, 10, 5}));
  // Three 10 x 5 frames carry blue bytes 1, 2 and 3; level 1.0 picks the last frame, 0x000003, and
  // r shrinks to that frame's 10 x 5.
  EXPECT_EQ(k.PixelAt(2, 2), 0x000003u);
}

TEST_F(Painting, TransparentPicturesLeaveOutTheirKeyColour) {
  TPicture p = Solid(4, 4, kRed);
  // The bottom-left pixel is the key.
  for (int32_t y = 2; y < 4; ++y)
    for (int32_t x = 0; x < 2; ++x) {
      uint8_t* px = p.Rgba.data() + 4 * (y * 4 + x);
      // Bytes 0 to 2 are R, G, B, so the 2 x 2 block at the lower left turns pure blue, the same
      // colour as the corner pixel (0, 3).
      px[0] = 0, px[1] = 0, px[2] = 255;
    }
  C.Fill({0, 0, 40, 40}, kGreen);
  // With the last argument true, the blue block is left out and the green background shows at (0,
  // 3); drawn again at x = 10 with false, the block paints blue at (10, 3).
  C.DrawPicture(p, 0, 0, true);
  EXPECT_EQ(C.PixelAt(3, 0), kRed);
  EXPECT_EQ(C.PixelAt(0, 3), kGreen);
  C.DrawPicture(p, 10, 0, false);
  EXPECT_EQ(C.PixelAt(10, 3), kBlue);
}

TEST_F(Painting, TilingAHugeRectangleDrawsOnlyWhatIsVisible) {
  // A one-pixel picture over a rectangle far larger than the canvas must
  // finish at once and cover the canvas.
  C.TilePicture(Solid(1, 1, kRed), {-1000000000, -1000000000, 1000000000, 1000000000}, -1000000000, -1000000000,
                true, true, false);
  // Both corners of the canvas are red, so the visible part of the tiled area is fully covered.
  EXPECT_EQ(C.PixelAt(0, 0), kRed);
  EXPECT_EQ(C.PixelAt(39, 39), kRed);
}

TEST_F(Painting, InsideTextDropsCharactersUntilItFits) {
  TFontRecord f{"Arial", 8, Win(kWhite), 0, 1};
  const TRect wide = PlaceText(C, {0, 0, 40, 20}, true, 0, 0, "W", f, f.Color);
  // Eight W's cannot fit a 20-pixel box, so the returned width stays within 20, yet it is no
  // narrower than a lone W, so at least one character remains.
  const TRect cut = PlaceText(C, {0, 20, 20, 40}, true, 0, 0, "WWWWWWWW", f, f.Color);
  EXPECT_GT(wide.Width(), 0);
  EXPECT_LE(cut.Width(), 20);
  EXPECT_GE(cut.Width(), wide.Width());
}

TEST(Fonts, WindowsFacesResolveToTheirMetricTwins) {
  TFonts::Global().SetDirectory(KESTREL_TEST_FONTS);
  const struct {
    const char* Face;
    bool Bold;
    const char* File;
  } cases[] = {{"Arial", false, "LiberationSans-Regular.ttf"},   {"MS Sans Serif", false, "LiberationSans-Regular.ttf"},
               {"Times New Roman", true, "LiberationSerif-Bold.ttf"}, {"Courier New", false, "LiberationMono-Regular.ttf"},
               {"No Such Face", false, "LiberationSans-Regular.ttf"}, {"liberation mono", false, "LiberationMono-Regular.ttf"}};
  for (const auto& c : cases) {
    // Only the part after the last slash or backslash is compared, so the check holds with either
    // path separator; an unknown face falls back to the sans file and face names match regardless
    // of case.
    const std::string file = TFonts::Global().ResolveFile(c.Face, c.Bold, false);
    ASSERT_FALSE(file.empty()) << "no font files in " << KESTREL_TEST_FONTS << " (install fonts-liberation2)";
    EXPECT_EQ(file.substr(file.find_last_of("/\\") + 1), c.File) << c.Face;
  }
}

}  // namespace
}  // namespace kestrel
