// The pwm-host program end to end: its command line, the render and the WAV.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/pwm-host/wav_file.h"

namespace kestrel::pwm_host {
namespace {

// Runs the host binary with the given arguments and sends both stdout and stderr into the log
// file, so a failing run leaves its messages there; the tests only compare the result of
// std::system with 0.
int RunHost(const std::string& arguments, const std::string& log) {
  const std::string command = std::string("\"") + KESTREL_PWM_HOST + "\" " + arguments + " > \"" + log + "\" 2>&1";
  return std::system(command.c_str());
}

// Double quotes keep a path with spaces as one shell word; quotes inside the text are not escaped.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

TEST(PwmHostProgram, RendersASineThroughTheRectifierWithAPinChange) {
  const std::string out = ::testing::TempDir() + "pwm_host_flip.wav";
  const std::string log = ::testing::TempDir() + "pwm_host_flip.log";
  ASSERT_EQ(RunHost("render " + Quoted(KESTREL_FLIPWAVE_PWM) +
                        " -o " + Quoted(out) + " --sine 441 --sine-volts 5 -n 1000 -b 128 -r 44100",
                    log), 0);
  std::vector<float> samples;
  int rate = 0;
  std::string error;
  ASSERT_TRUE(ReadWav(out, &samples, &rate, &error)) << error;
  EXPECT_EQ(rate, 44100);
  ASSERT_EQ(samples.size(), 1000u);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The expected sample is the input scaled so 5 V is 0.5, then made negative; at i = 25 the
    // phase is 441 × 25 / 44100, a quarter cycle, so x = 0.5 and the sample must be -0.5.
    const double x = 0.5 * std::sin(2 * 3.14159265358979323846 * 441 * static_cast<double>(i) / 44100);
    ASSERT_NEAR(samples[i], -std::fabs(x), 1e-6) << i;
  }
}

TEST(PwmHostProgram, AppliesSetValuesAndTimedEventsInVolts) {
  const std::string out = ::testing::TempDir() + "pwm_host_db.wav";
  const std::string log = ::testing::TempDir() + "pwm_host_db.log";
  // dB in -6 V from sample 300: Vref 2 V times 10^(-6/20).
  ASSERT_EQ(RunHost("render " + Quoted(KESTREL_DB_TO_VOLTAGE_PWM) + " -o " + Quoted(out) +
                        " -n 600 -b 256 --set Vref=2 --event 300:\"dB in\"=-6",
                    log), 0);
  std::vector<float> samples;
  int rate = 0;
  std::string error;
  ASSERT_TRUE(ReadWav(out, &samples, &rate, &error)) << error;
  ASSERT_EQ(samples.size(), 600u);
  EXPECT_NEAR(samples[0], 0.2f, 1e-6);
  // Samples 299 and 300 both lie in the block 256 to 511, so the step at 300 shows that the event
  // lands on its own sample and not on a block edge.
  EXPECT_NEAR(samples[299], 0.2f, 1e-6);
  EXPECT_NEAR(samples[300], 0.2 * std::pow(10.0, -0.3), 1e-6);
  EXPECT_NEAR(samples[599], 0.2 * std::pow(10.0, -0.3), 1e-6);
}

TEST(PwmHostProgram, RefusesBadArguments) {
  const std::string out = ::testing::TempDir() + "pwm_host_bad.wav";
  const std::string log = ::testing::TempDir() + "pwm_host_bad.log";
  const std::string module = Quoted(KESTREL_FLIPWAVE_PWM);
  // Each case must fail: an unknown name, a value that is not a number, a sample number followed
  // by '=' instead of ':', an event on Input together with --sine, a missing module file, info
  // without a module, and no arguments.
  const std::string cases[] = {
      "render " + module + " -o " + Quoted(out) + " --set Nope=1",
      "render " + module + " -o " + Quoted(out) + " --set Input=abc",
      "render " + module + " -o " + Quoted(out) + " --event 12=Input=1",
      "render " + module + " -o " + Quoted(out) + " --sine 100 --event 5:Input=1",
      "render no-such-module.pwm -o " + Quoted(out),
      "info",
      "",
  };
  for (const std::string& arguments : cases) EXPECT_NE(RunHost(arguments, log), 0) << arguments;
  // The same module loads with info, so the failures above come from the arguments.
  EXPECT_EQ(RunHost("info " + module, log), 0);
}

}  // namespace
}  // namespace kestrel::pwm_host
