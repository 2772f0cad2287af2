// The panels of the designs in tests/editor/designs, painted by the
// plug-in's own editor, equal the golden pictures pixel for pixel; designs
// that are empty, huge, off-screen or full of broken pictures open, draw
// and close without harm.
//
// The goldens are the snapshots of the same designs; after a deliberate
// change of the drawing, make them again with (from the build folder):
//   for d in controls pictures meters; do
//     tools/kestrel-pack/kestrel-pack ../tests/editor/designs/$d.json -o /tmp/$d.so &&
//     tools/kestrel-host/kestrel-host snapshot /tmp/$d.so -o ../tests/editor/golden/$d.png
//       --fonts <the folder of the Liberation fonts>
//   done
// and look at every picture before committing it.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/fonts.h"
#include "editor/panel_controls.h"
#include "editor/panel_view.h"
#include "editor/vu_meter.h"
#include "tests/editor/editor_support.h"
#include "tools/common/png_file.h"

namespace kestrel {
namespace {

class GoldenPanel : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenPanel, SnapshotEqualsTheGolden) {
  const std::string name = GetParam();
  TFonts::Global().SetDirectory(KESTREL_TEST_FONTS);
  ASSERT_FALSE(TFonts::Global().ResolveFile("Arial", false, false).empty())
      << "the Liberation fonts are missing from " << KESTREL_TEST_FONTS << " (install fonts-liberation2)";
  auto core = test::CoreOf(test::StreamOfJson(test::DesignPath(name + ".json")));
  ASSERT_TRUE(core->getAeffect()->flags & vst2::effFlagsHasEditor);
  // As kestrel-host does before its snapshot: meters then show their level.
  test::RunAudio(*core);
  const test::TSnapshot shot = test::Snapshot(*core);
  ASSERT_GT(shot.Width, 0);
  const std::vector<uint8_t> golden = test::ReadFileBytes(test::GoldenPath(name + ".png"));
  ASSERT_FALSE(golden.empty()) << "no golden picture " << test::GoldenPath(name + ".png");
  const TPicture want = DecodePng(golden);
  const int64_t differing = test::DifferingPixels(shot, want);
  if (differing != 0) {
    std::string error;
    const std::string actual = name + "-actual.png";
    tools::WritePng(actual, shot.Pixels.data(), shot.Width, shot.Height, error);
    ADD_FAILURE() << name << ": " << shot.Width << " x " << shot.Height << " against " << want.Width << " x "
                  << want.Height << ", " << differing << " pixels differ; the snapshot is in " << actual;
  }
}

INSTANTIATE_TEST_SUITE_P(Designs, GoldenPanel, ::testing::Values("controls", "pictures", "meters"));

// Meters of every kind, refreshed again and again at a steady level, redraw
// their bar alone (the caption stays outside what they drew) and leave the
// panel exactly as a fresh paint would.
TEST(MeterPanel, RefreshedMetersRedrawAloneAndMatchAFreshPaint) {
  TFonts::Global().SetDirectory(KESTREL_TEST_FONTS);
  auto core = test::CoreOf(test::StreamOfJson(test::DesignPath("meters.json")));
  TPanelView view(*core->Master->TopList);
  (void)view.Image();
  test::RunAudio(*core);
  const std::vector<TSPBAse*>& meters = core->Master->Meters;
  ASSERT_EQ(meters.size(), 4u);
  TRect bars;
  for (TSPBAse* p : meters) {
    const auto* m = static_cast<TSPGuiControl*>(p);
    bars = bars.Union(RectXYWH(m->PanelX, m->PanelY, m->Width, m->Height));
  }
  for (int i = 0; i < 5; ++i) {
    core->Master->RefreshMeters();
    const TRect changed = view.TakeRedraws();
    EXPECT_FALSE(changed.Empty());
    EXPECT_EQ(changed.Union(bars), bars) << "a refresh redrew more than the bars";
  }
  const struct {
    const char* Caption;
    float Level;
  } levels[] = {{"L", 0.25f}, {"R", 1.0f}, {"Mid", 0.5f}, {"Clip", 0.75f}};
  for (const auto& l : levels) {
    auto it = std::find_if(meters.begin(), meters.end(), [&](TSPBAse* p) { return p->Caption == l.Caption; });
    ASSERT_NE(it, meters.end()) << l.Caption;
    const auto* m = static_cast<TSPVUMeter*>(*it);
    EXPECT_FLOAT_EQ(m->DisplayLevel, l.Level) << l.Caption;
    const TControlRect& d = m->DrawnRect;
    EXPECT_EQ((TRect{d.Left, d.Top, d.Right, d.Bottom}), RectXYWH(m->PanelX, m->PanelY, m->Width, m->Height))
        << l.Caption << ": the caption is not part of the drawn rectangle";
  }
  TPanelView fresh(*core->Master->TopList);
  const TCanvas &a = view.Image(), &b = fresh.Image();
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  int64_t differing = 0;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) differing += a.PixelAt(x, y) != b.PixelAt(x, y);
  EXPECT_EQ(differing, 0) << "pixels drawn over and over by the refreshes";
}

TEST(EditorRequests, RectOpenCloseAndTheEditorFlag) {
  auto core = test::CoreOf(test::StreamOfJson(test::DesignPath("controls.json")));
  vst2::AEffect* e = core->getAeffect();
  vst2::ERect* rect = nullptr;
  // The panel's size is answered before the window opens, so a host can
  // size its own window.
  EXPECT_EQ(e->dispatcher(e, vst2::effEditGetRect, 0, 0, &rect, 0), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, 420);
  EXPECT_EQ(rect->bottom - rect->top, 230);
  EXPECT_EQ(e->dispatcher(e, vst2::effEditClose, 0, 0, nullptr, 0), 0) << "closing without a window";
  e->dispatcher(e, vst2::effEditIdle, 0, 0, nullptr, 0);
  // Vendor calls that are not the snapshot request are not answered.
  test::TSnapshot none;
  TPanelSnapshot r;
  EXPECT_EQ(e->dispatcher(e, vst2::effVendorSpecific, 0, kPanelSnapshotValue, &r, 0), 0);
  EXPECT_EQ(e->dispatcher(e, vst2::effVendorSpecific, kPanelSnapshotIndex, 0, &r, 0), 0);
  EXPECT_EQ(e->dispatcher(e, vst2::effVendorSpecific, kPanelSnapshotIndex, kPanelSnapshotValue, nullptr, 0), 0);
  r.StructSize = 8;
  EXPECT_EQ(e->dispatcher(e, vst2::effVendorSpecific, kPanelSnapshotIndex, kPanelSnapshotValue, &r, 0), 0);
}

TEST(EditorRequests, ADesignWithoutPanelHasNoEditor) {
  test::TDesignSketch d;
  d.Add(52);  // a shape alone is still a panel
  auto shaped = test::CoreOf(d.Stream());
  EXPECT_TRUE(shaped->getAeffect()->flags & vst2::effFlagsHasEditor);
  test::TDesignSketch empty;
  auto core = test::CoreOf(empty.Stream());
  vst2::AEffect* e = core->getAeffect();
  EXPECT_FALSE(e->flags & vst2::effFlagsHasEditor);
  EXPECT_EQ(e->dispatcher(e, vst2::effEditOpen, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(test::Snapshot(*core).Width, 0);
}

// Designs that push the panel to its limits: each loads, paints and answers.
TEST(EditorBadInput, ExtremeDesignsPaintWithoutHarm) {
  const std::vector<uint8_t> garbage = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7};
  const struct {
    const char* What;
    int32_t X, Y, W, H;
    int32_t PanelW, PanelH;
    bool BrokenPicture;
    int32_t WantW, WantH;
  } cases[] = {
      {"huge panel", 10, 10, 32, 32, 100000, 100000, false, kMaxPanelSide, kMaxPanelSide},
      {"control far off the panel", 2000000000, 2000000000, 2000000000, 2000000000, 100, 100, false, kMaxPanelSide,
       kMaxPanelSide},
      {"control above and left of the panel", -500, -500, 32, 32, 100, 80, false, 100, 80},
      {"empty panel", 0, 0, 0, 0, 0, 0, false, 0, 0},
      {"broken picture", 5, 5, 64, 64, 100, 100, true, 100, 100},
  };
  for (const auto& c : cases) {
    test::TDesignSketch d;
    d.List.PanelWidth = c.PanelW, d.List.PanelHeight = c.PanelH;
    auto* f = d.Fader("F", 0, 1, 0.5f, 0);
    f->PanelX = c.X, f->PanelY = c.Y, f->Width = c.W, f->Height = c.H;
    if (c.BrokenPicture) {
      auto* p = static_cast<TSPPicture*>(d.Add(141));
      p->PanelX = 1, p->PanelY = 1, p->Width = 20, p->Height = 20;
      p->Picture.Present = true;
      p->Picture.FileName = "broken.png";
      p->Picture.FileBytes = garbage;
    }
    auto core = test::CoreOf(d.Stream());
    const test::TSnapshot s = test::Snapshot(*core);
    EXPECT_EQ(s.Width, c.WantW) << c.What;
    EXPECT_EQ(s.Height, c.WantH) << c.What;
    vst2::AEffect* e = core->getAeffect();
    e->dispatcher(e, vst2::effEditClose, 0, 0, nullptr, 0);
    e->dispatcher(e, vst2::effEditClose, 0, 0, nullptr, 0);
  }
}

TEST(EditorBadInput, AThemeWithBrokenPicturesDrawsItsColours) {
  auto core = test::CoreOf(test::StreamOfJson(test::DesignPath("broken-theme.json")));
  const test::TSnapshot s = test::Snapshot(*core);
  ASSERT_EQ(s.Width, 120);
  // The surface's colour, where its (undecodable) picture would have gone.
  EXPECT_EQ(s.Pixels[size_t(60) * 120 + 60], 0x203040u);
}

}  // namespace
}  // namespace kestrel
