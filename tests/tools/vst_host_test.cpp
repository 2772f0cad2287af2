// The host against plug-ins nobody here wrote: if these fail, the harness is
// broken, not our plug-in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tools/common/audio_file.h"
#include "tools/kestrel-host/midi_file.h"
#include "tools/kestrel-host/vst_host.h"
#include "tests/plugin/counting_allocator.h"

namespace kestrel::tools {
namespace {

// Largest absolute sample over all channels; zero when there are no channels or all are empty, so
// a silent render fails the thresholds below.
double Peak(const std::vector<std::vector<float>>& Channels) {
  double p = 0;
  for (const auto& c : Channels)
    for (float x : c) p = std::max(p, double(std::fabs(x)));
  return p;
}

// The instrument path comes from the build; the test checks it reports as an instrument with no
// audio inputs and at least one output and parameter before rendering.
TEST(VstHost, LoadsAThirdPartyInstrumentAndRendersAPhrase) {
  std::string error;
  auto host = TVstHost::Load(KESTREL_THIRD_PARTY_SYNTH, error);
  ASSERT_NE(host, nullptr) << error << " (install Debian's dpf-plugins-vst)";
  EXPECT_EQ(host->EffectName(), "Kars");
  EXPECT_TRUE(host->IsSynth());
  EXPECT_EQ(host->Effect().numInputs, 0);
  ASSERT_GE(host->Effect().numOutputs, 1);
  ASSERT_GE(host->Effect().numParams, 1);
  EXPECT_FALSE(host->ParamName(0).empty());

  host->Start(48000, 300);
  std::vector<TFrameEvent> events;
  // Seconds become frame offsets at the rate given to Start, rounded to nearest: an event at 0.5 s
  // lands on frame 24000. Only the first three message bytes are passed.
  for (const auto& m : DemoPhrase()) events.push_back({std::llround(m.Seconds * 48000), {m.Bytes[0], m.Bytes[1], m.Bytes[2]}});
  std::vector<std::vector<float>> out;
  // No input channels, since the instrument has none; three seconds are 144000 frames.
  host->Render(events, {}, out, 48000 * 3);
  ASSERT_EQ(out.size(), size_t(host->Effect().numOutputs));
  EXPECT_EQ(out[0].size(), 48000u * 3);
  EXPECT_GT(Peak(out), 0.01);
  // Before the first note (frame 0) nothing has sounded yet.
  std::vector<std::vector<float>> silent;
  // A further 4800 frames (0.1 s) with no events; the bound only asks that what is left of the
  // earlier notes stays below half scale.
  host->Render({}, {}, silent, 4800);
  EXPECT_LT(Peak(silent), 0.5) << "the last notes decay";
}

TEST(VstHost, ProcessesAudioThroughAThirdPartyEffect) {
  std::string error;
  auto host = TVstHost::Load(KESTREL_THIRD_PARTY_EFFECT, error);
  ASSERT_NE(host, nullptr) << error;
  EXPECT_FALSE(host->IsSynth());
  ASSERT_GE(host->Effect().numInputs, 1);
  host->Start(44100, 256);
  std::vector<std::vector<float>> in(size_t(host->Effect().numInputs), std::vector<float>(44100));
  for (auto& c : in)
    for (size_t i = 0; i < c.size(); ++i) c[i] = 0.5f * std::sin(2 * 3.14159265 * 440 * double(i) / 44100);
  std::vector<std::vector<float>> out;
  host->Render({}, in, out, 44100);
  EXPECT_GT(Peak(out), 0.1);
}

// The input is read where it lies: a copy of it per block would make the
// allocations (and the time) grow with the length of the file.
TEST(VstHost, InputIsNotCopiedPerBlock) {
  std::string error;
  auto host = TVstHost::Load(KESTREL_THIRD_PARTY_EFFECT, error);
  ASSERT_NE(host, nullptr) << error;
  host->Start(44100, 256);
  // The input is built before counting starts, so only allocations made inside Render are counted.
  auto allocationsFor = [&](int64_t Frames) {
    std::vector<std::vector<float>> in(size_t(host->Effect().numInputs), std::vector<float>(size_t(Frames), 0.25f));
    std::vector<std::vector<float>> out;
    // Reset before counting is switched on, so each call starts from zero.
    test::gAllocations = 0;
    test::gCounting = true;
    host->Render({}, in, out, Frames);
    test::gCounting = false;
    return test::gAllocations.load();
  };
  const long oneSecond = allocationsFor(44100);
  const long fourSeconds = allocationsFor(4 * 44100);
  // Three more seconds are 132300 more frames, over five hundred more blocks of 256; fewer than 16
  // extra allocations means blocks do not allocate.
  EXPECT_LT(fourSeconds - oneSecond, 16) << "518 more blocks";
}

TEST(VstHost, RefusesFilesThatAreNoPlugins) {
  std::string error;
  // A missing file must fail with some reason; a library that loads but lacks the entry point must
  // name that in its reason.
  EXPECT_EQ(TVstHost::Load("/nonexistent/plugin.so", error), nullptr);
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_EQ(TVstHost::Load(KESTREL_NOT_A_PLUGIN, error), nullptr);  // loads, but has no entry
  EXPECT_NE(error.find("no VST 2 entry"), std::string::npos) << error;
}

TEST(KestrelHostProgram, InfoAndRenderThroughTheCommandLine) {
  const std::string wav = ::testing::TempDir() + "kestrel_host_kars.wav";
  const std::string log = ::testing::TempDir() + "kestrel_host_kars.log";
  // The host program is run through the shell with its output in a log, so a failure shows there
  // and not in the test output.
  const std::string cmd = std::string("\"") + KESTREL_HOST_PROGRAM + "\" render " + KESTREL_THIRD_PARTY_SYNTH +
                          " -o \"" + wav + "\" --rate 22050 --block 100 --seconds 1.5 -p Volume=0.5 > \"" + log + "\" 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TAudio audio;
  std::string error;
  ASSERT_TRUE(ReadAudioFile(wav, audio, error)) << error;
  EXPECT_EQ(audio.SampleRate, 22050);
  // 22050 frames per second for 1.5 s is 33075 frames.
  EXPECT_EQ(audio.Frames(), size_t(22050 * 1.5));
  EXPECT_GT(Peak(audio.Channels), 0.01);
  const std::string bad = std::string("\"") + KESTREL_HOST_PROGRAM + "\" render " + KESTREL_THIRD_PARTY_SYNTH +
                          " -o \"" + wav + "\" -p NoSuchParam=1 > \"" + log + "\" 2>&1";
  // An unknown parameter name must end the program with a nonzero status.
  EXPECT_NE(std::system(bad.c_str()), 0);
}

}  // namespace
}  // namespace kestrel::tools
