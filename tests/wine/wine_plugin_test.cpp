// The packed demo plug-ins, as Windows DLLs driven by the Windows
// kestrel-host under Wine, render what the native builds render.
//
// Tolerance: both builds run the same single-precision engine with SSE2
// arithmetic, so the signal path agrees to the bit; only the C library's
// transcendental functions (exp for pitch to frequency, atan, pow) may
// round their last bit differently under msvcrt. Such a difference moves a
// sample by a few float ulp and an oscillator's phase by as little, which
// stays far below 1e-4 of full scale over a few seconds; any real fault
// (a missed block, a wrong latency, a lost parameter) shows up as whole
// percents.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/wine/wine_support.h"
#include "tools/common/audio_file.h"

namespace kestrel::wine {
namespace {

std::string Pack(const std::string& Design, const std::string& Core, const std::string& Out) {
  const std::string log = Out + ".log";
  EXPECT_EQ(RunNative(KESTREL_PACK, Quoted(Design) + " -o " + Quoted(Out) + " --core " + Quoted(Core), log), 0)
      << "see " << log;
  return Out;
}

tools::TAudio Read(const std::string& Path) {
  tools::TAudio audio;
  std::string error;
  EXPECT_TRUE(tools::ReadAudioFile(Path, audio, error)) << error;
  return audio;
}

void ExpectSameRender(const tools::TAudio& A, const tools::TAudio& B) {
  ASSERT_EQ(A.Channels.size(), B.Channels.size());
  ASSERT_EQ(A.Frames(), B.Frames());
  double peak = 0;
  for (size_t c = 0; c < A.Channels.size(); ++c)
    for (size_t i = 0; i < A.Frames(); ++i) {
      ASSERT_NEAR(A.Channels[c][i], B.Channels[c][i], 1e-4) << "channel " << c << ", frame " << i;
      peak = std::max(peak, double(std::fabs(A.Channels[c][i])));
    }
  EXPECT_GT(peak, 0.01) << "a silent render proves nothing";
}

TEST(WinePlugins, PackedInstrumentRendersTheSamePhrase) {
  const std::string dir = ::testing::TempDir();
  const std::string design = std::string(KESTREL_SOURCE_DIR) + "/examples/poly-saw.json";
  const std::string so = Pack(design, KESTREL_NATIVE_CORE, dir + "wine_poly.so");
  const std::string dll = Pack(design, Win32Path("plugin/KestrelVSTCore.dll"), dir + "wine_poly.dll");
  const std::string args = " --rate 44100 --block 300 --bits 32 --seconds 3 --program 0";
  ASSERT_EQ(RunNative(KESTREL_HOST, "render " + Quoted(so) + " -o " + Quoted(dir + "wine_poly_native.wav") + args,
                      dir + "wine_poly_native.log"),
            0);
  ASSERT_EQ(RunWine(Win32Path("tools/kestrel-host/kestrel-host.exe"),
                    "render " + Quoted(WindowsPath(dll)) + " -o " + Quoted(WindowsPath(dir + "wine_poly_windows.wav")) + args,
                    dir + "wine_poly_windows.log"),
            0)
      << "see " << dir << "wine_poly_windows.log";
  ExpectSameRender(Read(dir + "wine_poly_native.wav"), Read(dir + "wine_poly_windows.wav"));
}

TEST(WinePlugins, PackedEffectProcessesTheSameInput) {
  const std::string dir = ::testing::TempDir();
  const std::string design = std::string(KESTREL_SOURCE_DIR) + "/examples/warm-drive.json";
  const std::string so = Pack(design, KESTREL_NATIVE_CORE, dir + "wine_drive.so");
  const std::string dll = Pack(design, Win32Path("plugin/KestrelVSTCore.dll"), dir + "wine_drive.dll");
  tools::TAudio in;
  in.SampleRate = 48000;
  in.Channels.assign(2, std::vector<float>(48000));
  for (size_t i = 0; i < 48000; ++i) {
    in.Channels[0][i] = 0.8f * float(std::sin(2 * 3.14159265358979 * 110 * double(i) / 48000));
    in.Channels[1][i] = 0.5f * float(std::sin(2 * 3.14159265358979 * 165 * double(i) / 48000));
  }
  std::string error;
  ASSERT_TRUE(tools::WriteAudioFile(dir + "wine_drive_in.wav", in, 32, error)) << error;
  const std::string args = " --block 512 --bits 32 --program 2";
  ASSERT_EQ(RunNative(KESTREL_HOST, "process " + Quoted(so) + " -i " + Quoted(dir + "wine_drive_in.wav") + " -o " +
                                        Quoted(dir + "wine_drive_native.wav") + args,
                      dir + "wine_drive_native.log"),
            0);
  ASSERT_EQ(RunWine(Win32Path("tools/kestrel-host/kestrel-host.exe"),
                    "process " + Quoted(WindowsPath(dll)) + " -i " + Quoted(WindowsPath(dir + "wine_drive_in.wav")) +
                        " -o " + Quoted(WindowsPath(dir + "wine_drive_windows.wav")) + args,
                    dir + "wine_drive_windows.log"),
            0)
      << "see " << dir << "wine_drive_windows.log";
  ExpectSameRender(Read(dir + "wine_drive_native.wav"), Read(dir + "wine_drive_windows.wav"));
}

}  // namespace
}  // namespace kestrel::wine

namespace kestrel {
namespace {

// The hidden window carries posts to the thread that created it.
TEST(WinePostBack, DeliversOnTheWindowThread) {
  const std::string log = std::string(::testing::TempDir()) + "postback_probe.log";
  const int rc = wine::RunWine(wine::Win32Path("tests/wine/probes/postback_probe.exe"), "", log);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rc, 0) << text;
  EXPECT_NE(text.find("postback probe: ok"), std::string::npos) << text;
}

}  // namespace
}  // namespace kestrel
