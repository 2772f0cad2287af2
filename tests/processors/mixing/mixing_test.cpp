/*
 * Checks the mixing family's three processors (the channel mixer, the crossfader and the set-delay
 * processor) using bare processor objects and small test designs built from a private factory.
 * Constant sources wired in by Feed and a per-sample ramp stand in for signals. Each design is
 * compiled, run for one or more blocks and read back from the output's channels. The mixer tests
 * cover how the stored channel count is clamped and turned into port pairs, which connections
 * survive adding or removing ports, and that counts survive both the binary design stream and the
 * JSON form. The text tests read the global factory, so they rely on the family being registered
 * there as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design/design_json.h"
#include "design/design_reader.h"
#include "design/design_writer.h"
#include "processors/mixing/mixing.h"
#include "tests/plugin/counting_allocator.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using namespace test;

// Type ids under which the factory creates the set-delay, crossfade and mixer processors; the
// Texts test expects the same ids in the global factory.
constexpr int kSetDelayId = 91, kCrossfadeId = 99, kMixerId = 100;

// The ramp source runs at audio rate: 1, 2, 3, ... per sample.
TProcessorFactory& MixingFactory() {
  // Built once on first use and shared by every test in the file.
  static TProcessorFactory f = FamilyFactory(RegisterMixingProcessors);
  return f;
}

// Adds a constant source holding Value and wires its output 0 to input Input of To. The constant
// is returned so a test can change it between runs with SetValue.
TTestConstant* Feed(TTestDesign& D, TSPBAse* To, int Input, float Value) {
  auto* c = D.Add<TTestConstant>(kConstantId);
  c->Value = Value;
  TTestDesign::Connect(c, 0, To, Input);
  return c;
}

// Collects the captions of all inputs in port order, which for the mixer alternate signal and
// level: In1, Amt1, In2, and so on.
std::vector<std::string> Labels(const TSPBAse& P) {
  std::vector<std::string> v;
  for (int i = 0; i < P.InputCount; ++i) v.push_back(P.Input(i)->Caption);
  return v;
}

TEST(Mixer, StoredChannelCountSetsThePorts) {
  struct {
    int16_t Stored, Channels;
    std::vector<std::string> Labels;
  } cases[] = {
      {4, 4, {"In1", "Amt1", "In2", "Amt2", "In3", "Amt3", "In4", "Amt4"}},
      {2, 2, {"In1", "Amt1", "In2", "Amt2"}},
      {1, 2, {"In1", "Amt1", "In2", "Amt2"}},
      {-7, 2, {"In1", "Amt1", "In2", "Amt2"}},
  };
  // Counts below two, negatives included, are raised to two channels, so the mixer keeps at least
  // four ports. The Channels field itself is rewritten to the clamped value.
  for (const auto& c : cases) {
    TSPMixer m;
    m.Channels = c.Stored;
    m.DesignLoaded();
    EXPECT_EQ(m.Channels, c.Channels) << c.Stored;
    EXPECT_EQ(Labels(m), c.Labels) << c.Stored;
  }
  // Added ports carry their own numbered texts and ranges; the first four
  // keep the constructor's.
  TSPMixer m;
  // Three channels add a third pair at ports 4 and 5, which the checks below read.
  m.Channels = 3;
  m.DesignLoaded();
  EXPECT_EQ(m.Input(2)->Name, "Input");
  EXPECT_EQ(m.Input(3)->Hint, "Resolution to which the input signal will be Mixerd - Value must be greater than zero");
  EXPECT_EQ(m.Input(4)->Name, "Input3");
  EXPECT_EQ(m.Input(4)->Step, 0.1f);
  EXPECT_EQ(m.Input(5)->Name, "Amount3");
  EXPECT_EQ(m.Input(5)->Hint, "Amount of input signal to mix");
  EXPECT_EQ(m.Input(5)->MaxValue, 2.0f);
  EXPECT_EQ(m.Input(5)->DefaultValue, 0.75f);
  EXPECT_EQ(m.Input(5)->Digits, 27);
  // A bogus count is held to a sane number of ports.
  m.Channels = 30000;
  m.DesignLoaded();
  // Each channel owns a signal port and a level port, so the port cap is twice the channel cap.
  EXPECT_EQ(m.InputCount, 2 * kMaxMixerChannels);
}

TEST(Mixer, ElementHasTwoSlotsPerChannelAndAtLeastFour) {
  TDSPMixer e;
  // Slots follow max(4, 2 × channels): 1 and 2 channels both give 4, 3 give 6, and 8 give 16. Each
  // resize also clears Values to zero.
  for (auto [channels, slots] : {std::pair{1, 4}, {2, 4}, {3, 6}, {8, 16}}) {
    e.SetChannels(channels);
    EXPECT_EQ(e.SlotCount, slots) << channels;
    EXPECT_EQ(e.Values, std::vector<float>(size_t(slots), 0.0f)) << channels;
  }
}

TEST(Mixer, ControlValuesMixByTheirLevels) {
  TTestDesign d(44100, &MixingFactory());
  auto* mixer = d.Add(kMixerId);
  auto* out = d.AddOutput();
  Feed(d, mixer, 0, 0.2f);
  Feed(d, mixer, 1, 0.5f);
  Feed(d, mixer, 2, 1.0f);
  auto* amt2 = Feed(d, mixer, 3, 0.25f);
  TTestDesign::Connect(mixer, 0, out, 0);
  d.Compile();
  d.Run();
  // Each signal is multiplied by its level and the products are summed: 0.2 × 0.5 + 1.0 × 0.25 =
  // 0.35.
  EXPECT_FLOAT_EQ(TTestDesign::Channel(out, 0)[0], 0.35f);
  amt2->SetValue(0.5f);
  d.Run();
  // With Amt2 at 0.5 the sum is 0.1 + 0.5 = 0.6, still seen at a later sample of the block.
  EXPECT_FLOAT_EQ(TTestDesign::Channel(out, 0)[7], 0.6f);
}

TEST(Mixer, MixesAudioAndLeavesUnpluggedChannelsSilentAtUnityLevel) {
  TTestDesign d(44100, &MixingFactory());
  auto* ramp = d.Add(kRampId);
  auto* mixer = d.Add<TSPMixer>(kMixerId);
  auto* out = d.AddOutput();
  mixer->Channels = 3;
  mixer->DesignLoaded();
  TTestDesign::Connect(ramp, 0, mixer, 0);  // In1, Amt1 unplugged: unity
  TTestDesign::Connect(ramp, 0, mixer, 4);  // In3 at half level
  // Amt3 is port 5. In2 and Amt2 stay unplugged, so channel 2 adds nothing.
  Feed(d, mixer, 5, 0.5f);
  TTestDesign::Connect(mixer, 0, out, 0);
  d.Compile();
  // Allocations are counted only during the runs, after Compile, so setup done by Compile is
  // excluded.
  gAllocations = 0;
  gCounting = true;
  d.Run(2);
  gCounting = false;
  EXPECT_EQ(gAllocations, 0);
  const auto left = TTestDesign::Channel(out, 0);
  const int n = d.BlockSize();
  // The second block carries ramp values n+i+1. In1 at unity plus In3 at half level gives 1.5 ×
  // (n+i+1).
  for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(left[size_t(i)], 1.5f * float(n + i + 1)) << i;
}

TEST(Mixer, ChangingTheChannelCountKeepsTheConnectionsOfPortsThatStay) {
  TTestDesign d(44100, &MixingFactory());
  auto* ramp = d.Add(kRampId);
  auto* mixer = d.Add<TSPMixer>(kMixerId);
  auto* out = d.AddOutput();
  mixer->Channels = 3;
  mixer->DesignLoaded();
  // Ports 2 and 4 are In2 and In3, both fed by the same ramp output, which therefore holds two
  // connections.
  TTestDesign::Connect(ramp, 0, mixer, 2);
  TTestDesign::Connect(ramp, 0, mixer, 4);
  TTestDesign::Connect(mixer, 0, out, 0);
  // Shrinking to two channels removes ports 4 and 5, and with them the In3 connection; In2 keeps
  // its connection.
  mixer->Channels = 2;
  mixer->DesignLoaded();
  EXPECT_EQ(mixer->InputCount, 4);
  EXPECT_EQ(mixer->Input(2)->ConnectionCount(), 1);
  EXPECT_EQ(ramp->Output(0)->ConnectionCount(), 1);  // the removed port let go
  mixer->Channels = 3;
  mixer->DesignLoaded();
  // Growing back creates a fresh In3 port; the dropped connection is not restored.
  EXPECT_EQ(mixer->Input(4)->ConnectionCount(), 0);
  d.Compile();
  d.Run();
  // Only In2 is fed, at unity since Amt2 is unplugged, and In1 is silent. Sample 3 therefore
  // equals the ramp's fourth value, 4.
  EXPECT_FLOAT_EQ(TTestDesign::Channel(out, 0)[3], 4.0f);
}

TEST(Mixer, ChannelsSurviveTheDesignStreamAndTheReadableForm) {
  // The channel count is written and read back in each of these format versions.
  for (const char* version : {"1.04", "1.62", "1.63", "1.67"}) {
    TTestDesign d{44100, &MixingFactory()};
    auto* mixer = d.Add<TSPMixer>(kMixerId);
    mixer->Channels = 4;
    mixer->DesignLoaded();
    const auto bytes = SaveDesign(d.List(), version);
    TSPList back(nullptr, nullptr, &MixingFactory());
    ASSERT_TRUE(LoadDesign(bytes, back).Ok) << version;
    auto* m = dynamic_cast<TSPMixer*>(back.Processors.at(0).get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Channels, 4) << version;
    // The loaded count rebuilds the ports: eight for four channels.
    EXPECT_EQ(m->InputCount, 8) << version;

    TSPList fromJson(nullptr, nullptr, &MixingFactory());
    TFormatVersion v;
    std::string error;
    // The JSON route must reproduce the exact bytes of the direct save, so nothing is lost or
    // reordered in the readable form.
    ASSERT_TRUE(DesignFromJson(DesignToJson(d.List(), version), fromJson, v, error)) << error;
    EXPECT_EQ(SaveDesign(fromJson, version), bytes) << version;
  }
}

TEST(Crossfade, LawAtTheEndsAndTheMiddleAndBeyond) {
  // The output follows X + amount × (Y − X) with X = 0.2 and Y = 1.0, and amount is not clamped.
  // For example, 2 gives 0.2 + 1.6 = 1.8, and −1 gives 0.2 − 0.8 = −0.6.
  for (auto [amount, expected] : {std::pair{0.0f, 0.2f}, {0.5f, 0.6f}, {1.0f, 1.0f}, {2.0f, 1.8f}, {-1.0f, -0.6f}}) {
    TTestDesign d(44100, &MixingFactory());
    auto* xf = d.Add(kCrossfadeId);
    auto* out = d.AddOutput();
    Feed(d, xf, 0, amount);
    Feed(d, xf, 1, 0.2f);
    Feed(d, xf, 2, 1.0f);
    TTestDesign::Connect(xf, 0, out, 0);
    d.Compile();
    d.Run();
    EXPECT_FLOAT_EQ(TTestDesign::Channel(out, 0)[0], expected) << amount;
  }
  // At audio rate, per sample.
  TTestDesign d(44100, &MixingFactory());
  auto* ramp = d.Add(kRampId);
  auto* xf = d.Add(kCrossfadeId);
  auto* out = d.AddOutput();
  Feed(d, xf, 0, 0.25f);
  TTestDesign::Connect(ramp, 0, xf, 1);
  Feed(d, xf, 2, 4.0f);
  TTestDesign::Connect(xf, 0, out, 0);
  d.Compile();
  d.Run();
  const auto left = TTestDesign::Channel(out, 0);
  // With X the ramp value i+1 and Y = 4, the law gives (i+1) + 0.25 × (4 − (i+1)) = 0.75(i+1) + 1.
  for (int i = 0; i < d.BlockSize(); ++i) EXPECT_FLOAT_EQ(left[size_t(i)], 0.75f * float(i + 1) + 1.0f);
}

TEST(SetDelay, PassesItsInputThroughAtEitherRate) {
  TTestDesign d(44100, &MixingFactory());
  auto* ramp = d.Add(kRampId);
  auto* audio = d.Add(kSetDelayId);
  // There are two instances: one fed at audio rate by the ramp and one fed by a constant. They are
  // routed to output channels 0 and 1.
  auto* control = d.Add(kSetDelayId);
  auto* out = d.AddOutput();
  TTestDesign::Connect(ramp, 0, audio, 0);
  auto* c = Feed(d, control, 0, 0.125f);
  TTestDesign::Connect(audio, 0, out, 0);
  TTestDesign::Connect(control, 0, out, 1);
  d.Compile();
  d.Run(2);
  const int n = d.BlockSize();
  const auto left = TTestDesign::Channel(out, 0);
  // In the second block, channel 0 matches the ramp sample for sample (values n+i+1), with no
  // visible shift.
  for (int i = 0; i < n; ++i) EXPECT_EQ(left[size_t(i)], float(n + i + 1)) << i;
  EXPECT_EQ(TTestDesign::Channel(out, 1)[0], 0.125f);
  c->SetValue(-0.5f);
  d.Run();
  // The changed constant shows up at the last sample of the next block.
  EXPECT_EQ(TTestDesign::Channel(out, 1)[n - 1], -0.5f);
}

TEST(SetDelay, DelayLengthSurvivesTheDesignStreamAndReachesTheElements) {
  for (const char* version : {"1.04", "1.62", "1.63", "1.67"}) {
    TTestDesign d{44100, &MixingFactory()};
    auto* s = d.Add<TSPSetDelayOne>(kSetDelayId);
    s->DelayLength = 17;
    const auto bytes = SaveDesign(d.List(), version);
    TSPList back(nullptr, nullptr, &MixingFactory());
    ASSERT_TRUE(LoadDesign(bytes, back).Ok) << version;
    auto* b = dynamic_cast<TSPSetDelayOne*>(back.Processors.at(0).get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->DelayLength, 17) << version;
    // Creating two voices must copy the loaded length into each voice's element; Element(1) is the
    // second voice.
    b->SetVoiceCount(2);
    EXPECT_EQ(static_cast<TDSPSetDelayOne*>(b->Element(1))->DelayLength, 17) << version;
  }
}

TEST(MixingProcessors, Texts) {
  struct {
    int TypeId;
    const char *Name, *Caption;
    int Inputs;
    const char* Out;
  } cases[] = {
      {kMixerId, "Audio Mixer", "Mixer", 4, "Mixer Out"},
      {kCrossfadeId, "Cross Fader", "XFade", 3, "XFade Out"},
      {kSetDelayId, "Set DelayOne", "Dly1Smp", 1, "Set Delay Out"},
  };
  for (const auto& c : cases) {
    // Uses the global factory rather than MixingFactory, so these processors must be registered
    // there too.
    auto p = TProcessorFactory::Global().Create(c.TypeId);
    ASSERT_NE(p, nullptr) << c.TypeId;
    EXPECT_EQ(p->Name, c.Name);
    EXPECT_EQ(p->Caption, c.Caption);
    EXPECT_EQ(p->InputCount, c.Inputs);
    EXPECT_EQ(p->Output(0)->Name, c.Out);
    EXPECT_FALSE(p->Description.empty());
  }
  auto x = TProcessorFactory::Global().Create(kCrossfadeId);
  EXPECT_EQ(x->Input(0)->Step, 0.001f);
  EXPECT_EQ(x->Input(2)->Caption, "Y");
  auto s = TProcessorFactory::Global().Create(kSetDelayId);
  EXPECT_EQ(s->Input(0)->Hint, "Signal To be delayed");
  EXPECT_EQ(s->Input(0)->MinValue, -1.0f);
}

}  // namespace
}  // namespace kestrel
