/*
 * Tests the multi-section envelope generator, both as a bare element and as processor id 173.
 * TEnvRig wires the element's input pointers to constant blocks it owns. Each section is a start
 * level A, an end level B and a time T in ms, and the gate block is refilled per sample before
 * each BufferProc call. The element tests trace levels sample by sample through attack sections,
 * anti-click ramps, release starts, retrigger, speed and unlinked sections. The processor tests
 * check how the port list follows the section counts, how a connected release start turns natural
 * release off, and that section counts survive save and load.
 */
#include "processors/envelopes/envelope_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "processors/envelopes/envelopes.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using namespace test;

struct TSection {
  // Start level, end level and time in ms of one section.
  float A, B, T;
};

// An element on its own at 44.1 kHz (44 samples per ms): constant section,
// speed and anti-click blocks, and a gate given per sample.
struct TEnvRig {
  TEnvRig(std::vector<TSection> Attack, std::vector<TSection> Release, float AntiClick = 0, float Speed = 1) {
    ComputeTiming(Timing, 44100, 44);
    E.SetBuffered(true);
    E.SetTiming(&Timing);
    // Both counts are set before AllocateSections, which sizes the section tables the link step
    // fills.
    E.AttackCount = static_cast<int32_t>(Attack.size());
    E.ReleaseCount = static_cast<int32_t>(Release.size());
    E.NaturalRelease = true;
    E.AllocateSections();
    // Input 0 is the gate, 1 the speed, 2 the anti-click time; the gate block is overwritten per
    // sample in Run.
    E.InputPtr[0] = Block(0);
    E.InputPtr[1] = Block(Speed);
    E.InputPtr[2] = Block(AntiClick);
    // Each table entry points at three constant blocks, one each for A, B and T.
    auto link = [&](std::vector<TEnvSection>& Table, const std::vector<TSection>& S) {
      for (size_t k = 0; k < S.size(); ++k) Table[k] = {Block(S[k].A), Block(S[k].B), Block(S[k].T)};
    };
    link(E.AttackTable, Attack);
    link(E.ReleaseTable, Release);
  }
  float* Block(float V) {
    // Each block is a padded block filled with V. Moving a std::vector keeps its heap buffer, so
    // growing Blocks leaves earlier pointers valid.
    Blocks.emplace_back(static_cast<size_t>(Timing.PaddedBlock), V);
    return Blocks.back().data();
  }
  // Samples 0 .. N-1 with the gate Gate(n), from sample From on.
  std::vector<float> Run(int N, const std::function<float(int)>& Gate) {
    std::vector<float> y;
    const int b = Timing.BlockSize;
    // Only whole blocks are processed, so up to one block more than N may be produced.
    for (int start = 0; start < N; start += b) {
      // Gate times count from Done, so a second Run continues the gate where the element is, not
      // from zero.
      for (int i = 0; i < b; ++i) E.InputPtr[0][i] = Gate(Done + start + i);
      E.BufferProc();
      y.insert(y.end(), E.OutBuffer, E.OutBuffer + b);
    }
    // Done counts every sample processed, including those cut off next, because the element has
    // already stepped through them.
    Done += static_cast<int>(y.size());
    y.resize(static_cast<size_t>(N));
    return y;
  }
  TDSPTimingInfo Timing;
  TDSPEnvGen E;
  std::vector<std::vector<float>> Blocks;
  int Done = 0;
};

// A gate held on for every sample.
const auto kOn = [](int) { return 1.0f; };

TEST(EnvelopeGenerator, SectionsRunTheirLevelsOverTheirTimesInSamples) {
  // A0 = 0 -> 1 over 10 ms, then 1 -> 0.5 over 10 ms: 440 samples each,
  // after the gate-on sample (anti-click 0 ends the ramp at once).
  TEnvRig rig({{0, 1, 10}, {1, 0.5f, 10}}, {{0, 0, 10}});
  const auto y = rig.Run(1200, kOn);
  struct TCase {
    int Sample;
    float Level;
  };
  const TCase cases[] = {
      {0, 0},                                // gate-on: the zero-length ramp
      {1, 0},                                // section 0 starts at A0
      {221, 0.5f},                           // halfway: 220 samples = 5 ms
      {331, 0.75f},                          //
      {441, 1},                              // section 1 starts at A1
      {661, 0.75f},                          // halfway down to 0.5
      {880, 1 - 0.5f * (439 / 44.0f) / 10},  // last sample of section 1
  };
  for (const TCase& c : cases) EXPECT_NEAR(y[size_t(c.Sample)], c.Level, 1e-4) << c.Sample;
  // The attack part ran out with the gate held: it holds one sample, the
  // gate re-arms (a zero-length ramp), and a new round starts from A0 = 0.
  EXPECT_NEAR(y[881], 0.5f, 2e-3);
  EXPECT_EQ(y[882], y[881]);
  EXPECT_EQ(y[883], 0.0f);
  // Sample 1103 is 220 samples into the second round, the same point as sample 221 in the first.
  EXPECT_NEAR(y[883 + 220], 0.5f, 1e-4) << "the second round is the first again";
}

TEST(EnvelopeGenerator, AntiClickRampsToA0OverItsLength) {
  struct TCase {
    float AntiClick;
    int Samples;  // the ramp's length: AntiClick x 44
  };
  // The ramp is AntiClick x 44 samples: 0.5 ms gives 22.
  for (const TCase& c : {TCase{2, 88}, TCase{0.5f, 22}, TCase{10, 440}}) {
    TEnvRig rig({{0.8f, 0.8f, 100}}, {{0, 0, 10}}, c.AntiClick);
    const auto y = rig.Run(600, kOn);
    for (int n = 0; n <= c.Samples; ++n)
      ASSERT_NEAR(y[size_t(n)], 0.8f * n / c.Samples, 1e-5) << c.AntiClick << " " << n;
    EXPECT_NEAR(y[size_t(c.Samples + 1)], 0.8f, 1e-6) << "then the sections, from A0";
  }
}

TEST(EnvelopeGenerator, ReleaseStartsFromTheLevelReachedInAnySection) {
  // Attack: 0 -> 1 over 440 samples from sample 1, then 1 -> 0.5 over 440.
  auto attack = [](int N) { return N <= 440 ? (N - 1) / 440.0f : 1 - 0.5f * (N - 441) / 440.0f; };
  struct TCase {
    int GateOff;  // first sample with the gate at 0
    bool Natural;
    float Start;  // level the release runs from
  };
  // The release starts from the level of the sample before the gate drops: for gate-off at 221
  // that is attack(220), 219 / 440.
  const TCase cases[] = {
      {221, true, attack(220)},  // in attack section 0
      {661, true, attack(660)},  // in attack section 1
      {661, false, 0.25f},       // AR0 connected: its own level
  };
  for (const TCase& c : cases) {
    TEnvRig rig({{0, 1, 10}, {1, 0.5f, 10}}, {{0.25f, 0, 10}});
    rig.E.NaturalRelease = c.Natural;
    const auto y = rig.Run(c.GateOff + 500, [&](int n) { return n < c.GateOff ? 1.0f : 0.0f; });
    const int r = c.GateOff;
    EXPECT_NEAR(y[size_t(r)], c.Start, 1e-4) << r;
    EXPECT_NEAR(y[size_t(r + 220)], c.Start / 2, 1e-4) << r << ": halfway to BR0 = 0";
    // The last sample inside the section is one step short of BR0.
    EXPECT_NEAR(y[size_t(r + 450)], 0.0f, c.Start / 400) << r << ": holds the last level";
    // After the release section ends, the level is held.
    EXPECT_EQ(y[size_t(r + 499)], y[size_t(r + 450)]) << r;
  }
}

TEST(EnvelopeGenerator, RetriggerRampsFromTheCurrentLevel) {
  // Anti-click 1 ms makes every ramp 44 samples; the release falls from 1 to 0 over 440.
  TEnvRig rig({{1, 1, 100}}, {{1, 0, 10}}, 1);  // sustain at 1; 44-sample ramps
  // The gate goes negative from sample 200 to 419, which counts as off, and comes back on at 420.
  auto gate = [](int n) { return n < 200 || n >= 420 ? 1.0f : -1.0f; };
  const auto y = rig.Run(600, gate);
  EXPECT_NEAR(y[199], 1.0f, 1e-6);
  // 220 samples into the release: 1 - 219 / 440, about 0.502.
  EXPECT_NEAR(y[419], 1.0f - 219 / 440.0f, 1e-4) << "released halfway";
  const float from = y[419];
  // The retrigger ramp runs from the level reached towards A0 = 1 in 44 steps.
  for (int k = 0; k <= 44; ++k) ASSERT_NEAR(y[size_t(420 + k)], from + (1 - from) * k / 44.0f, 1e-4) << k;
}

TEST(EnvelopeGenerator, SpeedScalesTimeAndZeroOrLessFreezes) {
  struct TCase {
    float Speed;
    float At100;  // level at sample 100 of a 0 -> 1 section of 10 ms
  };
  // The rate scales with speed: at speed 2 sample 100 is 198 / 440. Zero or negative speed leaves
  // the level at its start, 0.
  const TCase cases[] = {{1, 99 / 440.0f}, {2, 2 * 99 / 440.0f}, {0.5f, 0.5f * 99 / 440.0f}, {0, 0}, {-1, 0}};
  for (const TCase& c : cases) {
    TEnvRig rig({{0, 1, 10}}, {{0, 0, 10}}, 0, c.Speed);
    const auto y = rig.Run(200, kOn);
    EXPECT_NEAR(y[100], c.At100, 1e-4) << c.Speed;
  }
}

TEST(EnvelopeGenerator, BeforeTheFirstGateTheReleaseRunsOnceFromZero) {
  TEnvRig rig({{0, 1, 10}}, {{0.5f, 1, 10}});
  // The gate is never on.
  const auto y = rig.Run(600, [](int) { return 0.0f; });
  // With natural release the level starts at 0, not at AR0 = 0.5, and climbs towards BR0 = 1:
  // halfway at sample 220.
  EXPECT_NEAR(y[220], 0.5f, 1e-4) << "natural: from 0 towards 1";
  EXPECT_NEAR(y[500], 439 / 440.0f, 1e-4) << "and held at the last step inside";
}

TEST(EnvelopeGenerator, UnlinkedSectionsHoldZeroWhileTheGateIsOn) {
  // Sections with all-zero levels and times.
  TEnvRig rig({{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}}, 2);
  const auto y = rig.Run(500, kOn);
  for (float v : y) ASSERT_EQ(v, 0.0f);
}

// ---- processor ---------------------------------------------------------------

TProcessorFactory& EnvGenFactory() {
  // Built on first use and kept for every later test.
  static TProcessorFactory f = FamilyFactory(RegisterEnvelopeProcessors);
  return f;
}

// Port captions in index order.
std::vector<std::string> Labels(const TSPBAse& P) {
  std::vector<std::string> v;
  for (int k = 0; k < P.InputCount; ++k) v.push_back(P.Input(k)->Caption);
  return v;
}

TEST(EnvelopeGeneratorProcessor, PortsAndTexts) {
  auto made = TProcessorFactory::Global().Create(173);
  auto* p = dynamic_cast<TSPEnvGen*>(made.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Name, "Envelope");
  EXPECT_EQ(p->Description, "Multiple section envelope generator");
  EXPECT_EQ(Labels(*p),
            (std::vector<std::string>{"G", "Spd", "AClk", "A0", "B0", "T0", "A1", "B1", "T1", "AR0", "BR0", "TR0"}));
  EXPECT_EQ(p->Input(0)->Hint, "Gate signal . Positive sign turns envelope on .");
  EXPECT_EQ(p->Input(9)->Hint, "Leave disconnected for natural release start");
  EXPECT_FLOAT_EQ(p->Input(2)->DefaultValue, 2.0f);
  EXPECT_FLOAT_EQ(p->Input(7)->DefaultValue, 1.0f);
  // Port 11 is the release time TR0.
  EXPECT_FLOAT_EQ(p->Input(11)->MinValue, 2.0f);
  EXPECT_FLOAT_EQ(p->Input(11)->Step, 2.0f);
  EXPECT_EQ(p->Output(0)->Caption, "O");
}

TEST(EnvelopeGeneratorProcessor, MoreAttackSectionsShiftTheReleasePortsAndKeepConnections) {
  TTestDesign d{44100, &EnvGenFactory()};
  auto* env = d.Add<TSPEnvGen>(173);
  auto* c = d.Add<TTestConstant>(kConstantId);
  // Port 9 is AR0 while there are two attack sections.
  TTestDesign::Connect(c, 0, env, 9);
  env->AttackSections = 3;
  // DesignLoaded rebuilds the ports from the new counts.
  env->DesignLoaded();
  EXPECT_EQ(Labels(*env), (std::vector<std::string>{"G", "Spd", "AClk", "A0", "B0", "T0", "A1", "B1", "T1", "A2", "B2",
                                                    "T2", "AR0", "BR0", "TR0"}));
  EXPECT_EQ(env->Input(9)->ConnectionCount(), 1) << "the connection stays on its index, now A2";
  EXPECT_EQ(env->Input(9)->Hint, "");
  // The release-start hint moves with AR0 to port 12.
  EXPECT_EQ(env->Input(12)->Hint, "Leave disconnected for natural release start");
  env->AttackSections = 1;
  env->ReleaseSections = 0;
  env->DesignLoaded();
  // A release count of 0 is raised to 1.
  EXPECT_EQ(env->ReleaseSections, 1);
  EXPECT_EQ(Labels(*env), (std::vector<std::string>{"G", "Spd", "AClk", "A0", "B0", "T0", "AR0", "BR0", "TR0"}));
  // With one attack section only 9 ports remain, so port 9 and its connection are gone.
  EXPECT_EQ(c->Output(0)->ConnectionCount(), 0) << "removed ports leave their sources";
  env->AttackSections = 1 << 30;
  // BuildSectionPorts limits the count before building ports.
  env->BuildSectionPorts();
  EXPECT_EQ(env->AttackSections, TSPEnvGen::kMaxSections) << "a corrupt count is limited";
}

TEST(EnvelopeGeneratorProcessor, ConnectedReleaseStartTurnsNaturalReleaseOff) {
  for (bool connected : {false, true}) {
    TTestDesign d{44100, &EnvGenFactory()};
    auto* env = d.Add<TSPEnvGen>(173);
    auto* out = d.AddOutput();
    TTestDesign::Connect(env, 0, out, 0);
    auto feed = [&](int Input, float V) {
      auto* c = d.Add<TTestConstant>(kConstantId);
      c->Value = V;
      TTestDesign::Connect(c, 0, env, Input);
    };
    feed(3, 0.5f);  // A0 .. T0: a flat 0.5 for 100 ms
    feed(4, 0.5f);
    feed(5, 100);
    // Port 9 is AR0.
    if (connected) feed(9, 0.9f);
    feed(10, 0.0f);
    feed(11, 10);
    d.Compile();
    ASSERT_NE(env->EnvGen(0), nullptr);
    // Compile derives NaturalRelease from whether AR0 is connected.
    EXPECT_EQ(env->EnvGen(0)->NaturalRelease, !connected);
    d.Run(2);  // before any gate: the release from 0, or from AR0
    const float v = TTestDesign::Channel(out, 0)[0];
    // With 44-sample blocks, the second block's first sample is 44 samples into the release: 0.9 x
    // (1 - 44 / 440) = 0.81 from AR0, or 0 from a natural start at 0.
    EXPECT_NEAR(v, connected ? 0.9f * (1 - 44 / 440.0f) : 0.0f, 1e-3) << connected;
  }
}

TEST(EnvelopeGeneratorProcessor, SectionCountsAtEveryVersion) {
  for (const char* version : {"1.62", "1.63", "1.67"}) {
    TTestDesign d{44100, &EnvGenFactory()};
    auto* env = d.Add<TSPEnvGen>(173);
    env->AttackSections = 4;
    env->ReleaseSections = 3;
    env->BuildSectionPorts();
    TSPList back(nullptr, nullptr, &EnvGenFactory());
    ASSERT_TRUE(LoadDesign(SaveDesign(d.List(), version), back).Ok) << version;
    auto* a = dynamic_cast<TSPEnvGen*>(back.Processors.at(0).get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->AttackSections, 4) << version;
    EXPECT_EQ(a->ReleaseSections, 3) << version;
    // 3 fixed ports plus 3 for each of the 4 + 3 sections: 24 inputs.
    EXPECT_EQ(a->InputCount, 3 + 3 * 7) << version;
  }
}

}  // namespace
}  // namespace kestrel
