/*
 * Checks the theme stream and the helpers around it. A sample theme written by WriteTheme at a
 * chosen version is read back by ReadTheme and its fields and lists compared. A wrong tag reads as
 * success with an empty theme, while every truncated prefix must fail. The file also covers
 * untagged font blocks, StyleAt indexing and the blended meter strip. The last test relies on
 * TSPThemes::Global, a process-wide list that it clears before and after use, and shows that only
 * the first inline theme loaded is registered.
 */
#include "editor/theme.h"

#include <gtest/gtest.h>

#include <cmath>

#include "design/stream_blocks.h"
#include "tests/design/design_fixture.h"

namespace kestrel::test {
namespace {

// Knob fields are set away from their defaults, so a round trip that drops any of them is caught.
// In the tagged form read by the next tests the style bits sit one place higher than the untagged
// ones, so 2 | 8 is bold and underline.
std::unique_ptr<TSPTheme> SampleTheme() {
  auto t = std::make_unique<TSPTheme>();
  t->Name = "Dark";
  auto knob = std::make_unique<TSPThemeFader>();
  knob->Name = "big knob";
  knob->IsSlider = 0;
  knob->IndicatorStyle = 0;
  knob->IndicatorWidth = 3;
  knob->MainStyle.Color = 0x123456;
  knob->MainStyle.BevelWidth = 2;
  knob->MainStyle.Font = {"Tahoma", 9, 0xFFFFFF, 2 | 8, 0};
  knob->TextStyle.AltTextColor = 0x010203;
  t->Knobs.push_back(std::move(knob));
  t->Surfaces.push_back(std::make_unique<TSPThemeSurface>());
  t->ValueEdits.push_back(std::make_unique<TSPThemeValueEdit>());
  auto meter = std::make_unique<TSPThemeVUMeter>();
  meter->Horizontal = 1;
  // The VU meter goes into the LEDs list; its Horizontal flag is what the round trip checks.
  t->LEDs.push_back(std::move(meter));
  return t;
}

// Reads from the start of Bytes into a new theme. ReadTheme's result goes to Ok when given, and
// the theme is returned even on failure so a test can look at what was read.
std::unique_ptr<TSPTheme> ReadBack(const std::vector<uint8_t>& Bytes, bool* Ok = nullptr) {
  TByteReader r(Bytes);
  auto t = std::make_unique<TSPTheme>();
  const bool ok = t->ReadTheme(r);
  if (Ok) *Ok = ok;
  return t;
}

TEST(Theme, StreamCarriesEveryListAndStyleField) {
  TByteWriter w;
  SampleTheme()->WriteTheme(w, 3);
  bool ok = false;
  auto t = ReadBack(w.Bytes, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(t->Version, 3);
  EXPECT_EQ(t->Name, "Dark");
  ASSERT_EQ(t->Knobs.size(), 1u);
  const auto& k = *t->Knobs[0];
  EXPECT_EQ(k.Name, "big knob");
  EXPECT_EQ(k.IsSlider, 0);
  EXPECT_EQ(k.IndicatorStyle, 0);
  EXPECT_EQ(k.IndicatorWidth, 3);
  EXPECT_EQ(k.MainStyle.Color, 0x123456);
  EXPECT_EQ(k.MainStyle.BevelWidth, 2);
  EXPECT_EQ(k.MainStyle.Font, (TFontRecord{"Tahoma", 9, 0xFFFFFF, 2 | 8, 0}));
  EXPECT_EQ(k.TextStyle.AltTextColor, 0x010203);
  EXPECT_EQ(t->Surfaces.size(), 1u);
  EXPECT_EQ(t->ValueEdits.size(), 1u);
  ASSERT_EQ(t->LEDs.size(), 1u);
  EXPECT_EQ(t->LEDs[0]->Horizontal, 1);
}

TEST(Theme, VersionOneHasNoLateListsAndNoAltTextColour) {
  TByteWriter w;
  SampleTheme()->WriteTheme(w, 1);
  bool ok = false;
  auto t = ReadBack(w.Bytes, &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(t->ValueEdits.empty());
  // Version 1 carries no alternate text colour, so the knob keeps the value of a
  // default-constructed style.
  EXPECT_EQ(t->Knobs[0]->TextStyle.AltTextColor, TSPThemeControlStyle().AltTextColor);
  // A second read from a fresh reader shows that a version-1 stream is consumed to its last byte.
  TByteReader r(w.Bytes);
  TSPTheme again;
  again.ReadTheme(r);
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(Theme, WrongTagLeavesTheThemeEmptyAndTruncationFails) {
  // Not the theme's tag: ReadTheme still reports success but leaves Version at 0.
  const std::vector<uint8_t> other = {'X', 'P', 'T', 'T', 1, 0, 0, 0};
  bool ok = false;
  auto t = ReadBack(other, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(t->Version, 0);
  TByteWriter w;
  SampleTheme()->WriteTheme(w, 3);
  // Every prefix from 4 bytes up to one byte short of the whole stream must fail to read.
  for (size_t n = 4; n < w.Bytes.size(); ++n) {
    ReadBack(std::vector<uint8_t>(w.Bytes.begin(), w.Bytes.begin() + static_cast<ptrdiff_t>(n)), &ok);
    ASSERT_FALSE(ok) << n;
  }
}

TEST(Theme, UntaggedFontsMoveTheirStyleBits) {
  // Without the tag: 1 bold, 2 italic, 4 underline, 8 strike-out.
  TByteWriter w;
  // An untagged font block written by hand: name, size, colour and one style byte, with no charset
  // after it.
  w.WriteShortString("Arial");
  w.WriteInt16(10);
  w.WriteInt32(0xFF);
  w.WriteByte(1 | 8);
  TByteReader r(w.Bytes);
  TFontRecord f;
  ASSERT_TRUE(ReadFontBlock(r, f));
  // Bold plus strike-out (1 | 8) is read as 2 | 16, each bit moved one place up.
  EXPECT_EQ(f.Style, 2 | 16);
  EXPECT_EQ(r.Remaining(), 0u);  // no charset without the tag
}

TEST(Theme, StyleAtWrapsAndRefusesNegativeIndices) {
  TThemeList<TSPThemeLabel> three;
  for (int i = 0; i < 3; ++i) three.push_back(std::make_unique<TSPThemeLabel>());
  const TThemeList<TSPThemeLabel> none;
  struct TCase {
    const TThemeList<TSPThemeLabel>* List;
    int Index;
    int Expected;  // -1: no entry
  } cases[] = {{&three, 0, 0}, {&three, 2, 2}, {&three, 5, 2}, {&three, -1, -1}, {&none, 0, -1}};
  for (const auto& c : cases) {
    const TSPThemeLabel* e = StyleAt(*c.List, c.Index);
    if (c.Expected < 0) EXPECT_EQ(e, nullptr) << c.Index;
    else EXPECT_EQ(e, (*c.List)[static_cast<size_t>(c.Expected)].get()) << c.Index;
  }
}

// Fills W x H pixels row by row with the same four RGBA bytes.
TPicture Solid(int W, int H, std::array<uint8_t, 4> C) {
  TPicture p;
  p.Width = W, p.Height = H;
  for (int i = 0; i < W * H; ++i) p.Rgba.insert(p.Rgba.end(), C.begin(), C.end());
  return p;
}

// Each of the 24 frames is two pixels wide, so the strip is 48 wide and pixel 2f+1 is the second
// pixel of frame f. A channel is x times the main picture plus (1 - x) times the text picture,
// with x = f / 24. For frame 6, x = 0.25: red 50, blue 37.5 rounded to 38, and green stays 100
// because both pictures hold 100.
TEST(Theme, MeterStripBlendsDifferingPixelsOverTwentyFourFrames) {
  TSPThemeVUMeter m;
  m.MainStyle.Picture = Solid(2, 1, {200, 100, 0, 255});
  m.TextStyle.Picture = Solid(2, 1, {0, 100, 50, 255});
  m.BlendFrames = 1;
  m.Changed();
  ASSERT_EQ(m.MainStyle.BuiltFrames, 24);
  ASSERT_EQ(m.MainStyle.Bitmap.Width, 48);
  for (int f : {0, 6, 23}) {
    const float x = f / 24.0f;
    const uint8_t* p = m.MainStyle.Bitmap.Pixel(2 * f + 1, 0);
    EXPECT_EQ(p[0], static_cast<uint8_t>(std::nearbyint(x * 200 + (1 - x) * 0))) << f;
    EXPECT_EQ(p[1], 100) << f;
    EXPECT_EQ(p[2], static_cast<uint8_t>(std::nearbyint(x * 0 + (1 - x) * 50))) << f;
  }
}

TEST(Theme, FirstInlineThemeOfTheProcessWinsAndIsStripped) {
  // The theme list outlives each test, so anything left in it by earlier tests is removed first.
  TSPThemes::Global().Clear();
  // Each design carries its theme inline, with a picture and ThemeIndex 4, and is saved as format
  // 1.67.
  auto design = [](const char* Name) {
    auto list = FreshList();
    list->SetIsTopLevel(true);
    auto theme = SampleTheme();
    theme->Name = Name;
    theme->Knobs[0]->MainStyle.PicturePresent = true;
    theme->Knobs[0]->MainStyle.PictureFile = "knob.bmp";
    theme->Knobs[0]->MainStyle.PictureBytes = {1, 2, 3};
    TByteWriter w;
    theme->WriteTheme(w, 3);
    list->FileFields.InlineTheme = w.Bytes;
    list->ThemeIndex = 4;
    return SaveDesign(*list, "1.67");
  };
  const auto first = design("first"), second = design("second");
  auto a = FreshList(), b = FreshList();
  ASSERT_TRUE(LoadDesign(first, *a).Ok);
  ASSERT_TRUE(LoadDesign(second, *b).Ok);
  // The second design's theme is not added; only the first one is registered.
  EXPECT_EQ(TSPThemes::Global().Count(), 1u);
  TSPTheme* t = TSPThemes::Global().Current();
  ASSERT_NE(t, nullptr);
  // The registered copy loses its name and picture file but keeps its colours.
  EXPECT_EQ(t->Name, "");  // stripped
  EXPECT_EQ(t->Knobs[0]->MainStyle.PictureFile, "");
  EXPECT_EQ(t->Knobs[0]->MainStyle.Color, 0x123456);
  // After loading, both lists point at no theme index.
  EXPECT_EQ(a->ThemeIndex, -1);
  EXPECT_EQ(b->ThemeIndex, -1);
  // The design keeps its theme as stored and writes it back.
  const auto again = SaveDesign(*b);
  auto c = FreshList();
  ASSERT_TRUE(LoadDesign(again, *c).Ok);
  // The inline bytes survive a save and load unchanged, and saving again gives the same stream
  // byte for byte.
  EXPECT_EQ(c->FileFields.InlineTheme, b->FileFields.InlineTheme);
  EXPECT_EQ(SaveDesign(*c), again);
  // Leaves no theme behind for later tests.
  TSPThemes::Global().Clear();
}

}  // namespace
}  // namespace kestrel::test
