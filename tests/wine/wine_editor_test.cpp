// The editor of the Windows build under Wine paints the panel pixel for
// pixel as the native build does when both take their fonts from the same
// files (the same FreeType, the same drawing code), and its window opens
// inside a host's window and closes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "design/picture.h"
#include "tests/wine/wine_support.h"

namespace kestrel::wine {
namespace {

TPicture ReadPng(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
  EXPECT_FALSE(bytes.empty()) << "no picture " << Path;
  return DecodePng(bytes);
}

TEST(WineEditor, SnapshotEqualsTheNativeOne) {
  const std::string dir = ::testing::TempDir();
  const std::string design = std::string(KESTREL_SOURCE_DIR) + "/tests/editor/designs/controls.json";
  const std::string fonts = KESTREL_TEST_FONTS;
  for (const auto& [core, out] : {std::pair{std::string(KESTREL_NATIVE_CORE), dir + "wine_panel.so"},
                                  std::pair{Win32Path("plugin/KestrelVSTCore.dll"), dir + "wine_panel.dll"}})
    ASSERT_EQ(RunNative(KESTREL_PACK, Quoted(design) + " -o " + Quoted(out) + " --core " + Quoted(core),
                        out + ".log"),
              0);
  ASSERT_EQ(RunNative(KESTREL_HOST,
                      "snapshot " + Quoted(dir + "wine_panel.so") + " -o " + Quoted(dir + "wine_panel_native.png") +
                          " --fonts " + Quoted(fonts),
                      dir + "wine_panel_native.log"),
            0);
  ASSERT_EQ(RunWine(Win32Path("tools/kestrel-host/kestrel-host.exe"),
                    "snapshot " + Quoted(WindowsPath(dir + "wine_panel.dll")) + " -o " +
                        Quoted(WindowsPath(dir + "wine_panel_windows.png")) + " --fonts " + Quoted(WindowsPath(fonts)),
                    dir + "wine_panel_windows.log"),
            0)
      << "see " << dir << "wine_panel_windows.log";
  const TPicture native = ReadPng(dir + "wine_panel_native.png");
  const TPicture windows = ReadPng(dir + "wine_panel_windows.png");
  ASSERT_GT(native.Width, 0);
  ASSERT_EQ(native.Width, windows.Width);
  ASSERT_EQ(native.Height, windows.Height);
  size_t differing = 0;
  for (size_t i = 0; i < native.Rgba.size(); i += 4)
    differing += native.Rgba[i] != windows.Rgba[i] || native.Rgba[i + 1] != windows.Rgba[i + 1] ||
                 native.Rgba[i + 2] != windows.Rgba[i + 2];
  EXPECT_EQ(differing, 0u) << "compare " << dir << "wine_panel_native.png and wine_panel_windows.png";
}

TEST(WineEditor, TheWindowOpensInsideAHostWindowAndCloses) {
  const std::string dir = ::testing::TempDir();
  const std::string design = std::string(KESTREL_SOURCE_DIR) + "/tests/editor/designs/controls.json";
  const std::string dll = dir + "wine_edit.dll";
  ASSERT_EQ(RunNative(KESTREL_PACK,
                      Quoted(design) + " -o " + Quoted(dll) + " --core " + Quoted(Win32Path("plugin/KestrelVSTCore.dll")),
                      dll + ".log"),
            0);
  const std::string log = dir + "wine_edit.log";
  // Wine's desktop belongs to its server: one started without a display
  // (by the console tests) cannot show windows, so this test has its own.
  const std::string stop = "WINEPREFIX=" + Quoted(Win32Path("wineprefix")) + " " + Quoted(KESTREL_WINESERVER) + " -k";
  (void)std::system(stop.c_str());
  const int code = RunWine(Win32Path("tools/kestrel-host/kestrel-host.exe"),
                           "edit " + Quoted(WindowsPath(dll)) + " --seconds 1", log,
                           Quoted(KESTREL_XVFB_RUN) + " -a");
  (void)std::system(stop.c_str());
  ASSERT_EQ(code, 0) << "see " << log;
  std::ifstream f(log);
  const std::string text{std::istreambuf_iterator<char>(f), {}};
  EXPECT_NE(text.find("editor 420 x 230 opened and closed"), std::string::npos) << text;
}

}  // namespace
}  // namespace kestrel::wine
