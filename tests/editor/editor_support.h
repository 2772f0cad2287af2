#pragma once
// Designs of tests/editor/designs loaded into a plug-in core, the panel
// snapshot taken through the core's own request, and pixel comparison with
// the golden pictures. Fonts are pinned to the Liberation files so the
// pictures are the same on every machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "design/design_json.h"
#include "design/design_writer.h"
#include "design/picture.h"
#include "editor/theme.h"
#include "engine/sp_list.h"
#include "plugin/kestrel_core.h"
#include "plugin/panel_snapshot.h"
#include "tests/plugin/core_support.h"

namespace kestrel::test {

inline std::string DesignPath(const std::string& Name) { return std::string(KESTREL_EDITOR_DESIGNS) + "/" + Name; }
inline std::string GoldenPath(const std::string& Name) { return std::string(KESTREL_EDITOR_GOLDEN) + "/" + Name; }
inline std::string FontDirectory() { return KESTREL_TEST_FONTS; }

inline std::vector<uint8_t> ReadFileBytes(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The design stream of a readable design file (empty with a failure when it
// cannot be read).
inline std::vector<uint8_t> StreamOfJson(const std::string& Path) {
  const std::vector<uint8_t> text = ReadFileBytes(Path);
  EXPECT_FALSE(text.empty()) << "cannot read " << Path;
  TSPList list;
  list.SetIsTopLevel(true);
  TFormatVersion version;
  std::string error;
  if (!DesignFromJson(std::string(text.begin(), text.end()), list, version, error)) {
    ADD_FAILURE() << Path << ": " << error;
    return {};
  }
  return SaveDesign(list, version);
}

// A core with this design alone in the process's theme list, as a freshly
// loaded plug-in has.
inline std::unique_ptr<TKestrelVSTCore> CoreOf(const std::vector<uint8_t>& Stream,
                                                vst2::HostCallback Host = &QuietHost) {
  TSPThemes::Global().Clear();
  auto core = std::make_unique<TKestrelVSTCore>();
  core->SetupFromStream(Host, Stream);
  core->setSampleRate(44100.0f);
  core->resume();
  return core;
}

// Runs Frames frames of silence through the core, so the design's blocks
// hold what its processors compute (the level VU meters read).
inline void RunAudio(TKestrelVSTCore& Core, int32_t Frames = 2048) {
  vst2::AEffect* e = Core.getAeffect();
  std::vector<std::vector<float>> ins(static_cast<size_t>(std::max(e->numInputs, 0)),
                                      std::vector<float>(static_cast<size_t>(Frames), 0.0f));
  std::vector<std::vector<float>> outs(static_cast<size_t>(std::max(e->numOutputs, 0)),
                                       std::vector<float>(static_cast<size_t>(Frames), 0.0f));
  std::vector<float*> in, out;
  for (auto& c : ins) in.push_back(c.data());
  for (auto& c : outs) out.push_back(c.data());
  e->processReplacing(e, in.data(), out.data(), Frames);
}

struct TSnapshot {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
};

// The panel as the core paints it on request; an empty snapshot when it
// does not answer.
inline TSnapshot Snapshot(TKestrelVSTCore& Core, bool PinFonts = true) {
  TSnapshot s;
  TPanelSnapshot r;
  if (PinFonts) r.FontDirectory = KESTREL_TEST_FONTS;
  vst2::AEffect* e = Core.getAeffect();
  if (e->dispatcher(e, vst2::effVendorSpecific, kPanelSnapshotIndex, kPanelSnapshotValue, &r, 0) != 1) return s;
  s.Pixels.assign(static_cast<size_t>(r.Width) * static_cast<size_t>(r.Height), 0);
  r.Pixels = s.Pixels.data();
  r.Capacity = static_cast<int32_t>(s.Pixels.size());
  if (e->dispatcher(e, vst2::effVendorSpecific, kPanelSnapshotIndex, kPanelSnapshotValue, &r, 0) != 1) return {};
  s.Width = r.Width;
  s.Height = r.Height;
  return s;
}

// Pixels that differ from a picture (RGB compared); -1 when the sizes do.
inline int64_t DifferingPixels(const TSnapshot& S, const TPicture& P) {
  if (S.Width != P.Width || S.Height != P.Height) return -1;
  int64_t n = 0;
  for (int32_t y = 0; y < P.Height; ++y)
    for (int32_t x = 0; x < P.Width; ++x) {
      const uint8_t* p = P.Pixel(x, y);
      const uint32_t want = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
      if ((S.Pixels[size_t(y) * size_t(S.Width) + size_t(x)] & 0xFFFFFF) != want) ++n;
    }
  return n;
}

}  // namespace kestrel::test
