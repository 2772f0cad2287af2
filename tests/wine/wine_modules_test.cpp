// Each Windows module, loaded by the Windows pwm-host under Wine, renders the
// same numbers as its native build.
//
// Tolerance: both builds run the same single-precision code with SSE2
// arithmetic, so sums and products agree to the bit; only the C library's
// exp/log/pow/tanh differ (glibc and msvcrt round their last bit
// differently), which moves a result by a few ulp and a follower's state
// by as much. 1e-5 relative (plus 1e-6 absolute near zero) is far above
// that and far below any real fault, which shows up as whole percent.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/wine/wine_support.h"
#include "tools/pwm-host/wav_file.h"

namespace kestrel::wine {
namespace {

struct ModuleCase {
  const char* Module;
  const char* Arguments;  // after "render MODULE -o OUT"
};

const ModuleCase kCases[] = {
    {"sourvalve", "--sine 220 --sine-volts 8 -n 4000 -b 300 --set Gain=7 --event 2000:Bias=4"},
    {"rms_detector", "--sine 100 --sine-volts 3 -n 4000 -b 256 --set Attack=0.01 --event 1500:Release=0.2"},
    {"db_to_voltage", "-n 2000 -b 128 --set Vref=2 --event 700:\"dB in\"=-6"},
    {"asym_saturator", "--sine 330 --sine-volts 9 -n 3000 -b 512 --event 1000:\"+ limit\"=2"},
    {"flipwave", "--sine 441 --sine-volts 5 -n 3000 -b 100"},
};

std::vector<float> Read(const std::string& Path) {
  std::vector<float> samples;
  int rate = 0;
  std::string error;
  EXPECT_TRUE(pwm_host::ReadWav(Path, &samples, &rate, &error)) << Path << ": " << error;
  return samples;
}

TEST(WineModules, WindowsBuildRendersWhatTheNativeBuildRenders) {
  const std::string exe = Win32Path("tools/pwm-host/pwm-host.exe");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Module);
    const std::string tmp = ::testing::TempDir() + "wine_" + c.Module;
    const std::string native = tmp + "_native.wav", windows = tmp + "_windows.wav";
    const std::string nativeModule = std::string(KESTREL_NATIVE_MODULES) + "/" + c.Module + ".pwm";
    const std::string windowsModule = Win32Path(std::string("modules/") + c.Module + ".pwm");
    ASSERT_EQ(RunNative(KESTREL_PWM_HOST, "render " + Quoted(nativeModule) + " -o " + Quoted(native) + " " + c.Arguments,
                        tmp + "_native.log"),
              0);
    ASSERT_EQ(RunWine(exe, "render " + Quoted(WindowsPath(windowsModule)) + " -o " + Quoted(WindowsPath(windows)) + " " + c.Arguments,
                      tmp + "_windows.log"),
              0)
        << "see " << tmp << "_windows.log";
    const auto a = Read(native), b = Read(windows);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (size_t i = 0; i < a.size(); ++i)
      ASSERT_NEAR(a[i], b[i], 1e-6 + 1e-5 * std::fabs(a[i])) << "sample " << i;
  }
}

}  // namespace
}  // namespace kestrel::wine
