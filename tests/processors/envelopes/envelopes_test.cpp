/*
 * Tests the fixed-stage envelope elements (ADSR, A, AD, DR, D, DSR, DBDR) and the processors that
 * wrap them. TEnvRig gives one element its own timing record, with samples per ms cut to a whole
 * number, and Steps calls Process once per sample to collect the outputs. The tests trace stage
 * lengths, gate levels, release starting points, the 2 ms retrigger fade, and the curved output
 * map, as well as live handlers that read each input's first sample per block and defined output
 * on bad inputs. EnvFactory registers the channel, envelope and test processors, and TEnvDesign
 * builds an envelope feeding an output channel for the processor tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "design/records.h"
#include "processors/envelopes/envelopes.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using namespace test;

// An element on its own timing record; Steps runs Process and collects the
// outputs.
template <class T>
struct TEnvRig {
  explicit TEnvRig(int SampleRate = 44100) {
    // Integer division: 44100 gives 44 samples per ms and 48000 gives 48, so times are whole
    // multiples of those.
    ComputeTiming(Timing, SampleRate, SampleRate / 1000);
    E.SetBuffered(true);
    E.SetTiming(&Timing);
  }
  std::vector<float> Steps(int N) {
    std::vector<float> v;
    for (int i = 0; i < N; ++i) {
      E.Process();
      v.push_back(E.Output);
    }
    return v;
  }
  float Spm() const { return static_cast<float>(Timing.SamplesPerMs); }
  TDSPTimingInfo Timing;
  T E;
};

// Two rates with different samples per ms, so lengths are checked against each.
const int kRates[] = {44100, 48000};

TEST(Envelopes, AdsrStagesLastTheirTimeInWholeMillisecondSamples) {
  for (int rate : kRates) {
    TEnvRig<TDSPADSR> rig(rate);
    const int ms = rate / 1000;  // 44 at 44.1 kHz, 48 at 48 kHz
    const int a = 10 * ms, d = 10 * ms;
    rig.E.SetAttack(10);
    rig.E.SetDecay(10);
    rig.E.SetSustain(0.5f);
    rig.E.SetRelease(10);
    rig.E.SetGate(1.0f);
    const auto v = rig.Steps(1 + a + d + 50);
    // The fade starts from 0 towards the attack's start of 0, so it takes no time and the attack
    // begins at sample 1.
    EXPECT_EQ(v[0], 0.0f) << "the fade from silence ends at once";
    // Attack sample n is n / a: at 48 kHz, a = 480 and sample 241 is 0.5.
    for (int n = 0; n < a; ++n) ASSERT_NEAR(v[1 + n], float(n) / float(a), 1e-6) << rate << " attack " << n;
    for (int n = 0; n < d; ++n)
      ASSERT_NEAR(v[1 + a + n], 1.0 - 0.5 * n / double(d), 1e-5) << rate << " decay " << n;
    for (int n = a + d; n < a + d + 50; ++n) ASSERT_EQ(v[1 + n], 0.5f) << rate << " sustain " << n;
  }
}

TEST(Envelopes, OneSecondIsSamplesPerMsTimesThousand) {
  for (int rate : {44100, 48000, 96000}) {
    TEnvRig<TDSPAEnvelope> rig(rate);
    rig.E.SetAttack(1000);
    rig.E.SetGate(1.0f);
    // At 44.1 kHz one second is 44000 samples; the level first reaches 1 one sample later because
    // of the gate-on sample.
    const int samples = 1000 * (rate / 1000);  // 44000 at 44.1 kHz, not 44100
    const auto v = rig.Steps(samples + 3);
    EXPECT_LT(v[static_cast<size_t>(samples)], 1.0f) << rate;
    EXPECT_EQ(v[static_cast<size_t>(samples + 1)], 1.0f) << rate;
  }
}

TEST(Envelopes, GateLevelIsTheAmplitudeAndOnlyCrossingZeroCounts) {
  TEnvRig<TDSPADSR> rig;
  rig.E.SetAttack(1);
  rig.E.SetSustain(1);
  rig.E.SetGate(0.5f);
  rig.Steps(30);
  const int32_t stage = rig.E.StageCount;
  // A higher positive gate keeps the same sign, so it is not a new gate-on.
  rig.E.SetGate(1.0f);
  EXPECT_FLOAT_EQ(rig.E.Level, 0.5f);
  EXPECT_EQ(rig.E.StageCount, stage) << "no retrigger";
  EXPECT_FALSE(rig.E.Fading);
  const auto v = rig.Steps(40);
  // The sustain of 1 is scaled by the gate-on level 0.5, not by the later gate of 1.
  EXPECT_FLOAT_EQ(v.back(), 0.5f) << "full envelope times the gate-on level";
}

TEST(Envelopes, ReleaseRunsFromTheValueReachedOverTheFullTime) {
  TEnvRig<TDSPADSR> rig;
  rig.E.SetAttack(100);  // 4400 samples
  rig.E.SetRelease(50);  // 2200 samples
  rig.E.SetSustain(1);
  rig.E.SetGate(1.0f);
  rig.Steps(1 + 1000);
  // 1001 steps: the gate-on sample, then 1000 attack samples, the last at 999 / 4400.
  const float held = 999.0f / 4400.0f;
  EXPECT_FLOAT_EQ(rig.E.HeldLevel, held);
  rig.E.SetGate(0.0f);
  const auto v = rig.Steps(2300);
  // The release covers the whole 2200 samples whatever level it starts from: at k = 1100 it is
  // held / 2.
  for (int k : {0, 1, 1100, 2199}) EXPECT_NEAR(v[static_cast<size_t>(k)], (1.0 - k / 2200.0) * held, 1e-6) << k;
  EXPECT_EQ(v[2200], 0.0f);
  EXPECT_EQ(v[2299], 0.0f);
}

TEST(Envelopes, RetriggerFadesFromTheCurrentValueForTwoMilliseconds) {
  for (int rate : kRates) {
    // 88 samples at 44.1 kHz, 96 at 48 kHz.
    const int fade = 2 * (rate / 1000);
    // Attack-first: down to 0, then the attack from 0.
    TEnvRig<TDSPADSR> adsr(rate);
    adsr.E.SetAttack(10);
    adsr.E.SetDecay(10);
    adsr.E.SetSustain(0.5f);
    adsr.E.SetRelease(100);
    adsr.E.SetGate(1.0f);
    adsr.Steps(1000);
    adsr.E.SetGate(0.0f);
    adsr.Steps(10);
    // The level reached 10 samples into the release, where the fade starts.
    const float from = adsr.E.Value;
    adsr.E.SetGate(1.0f);
    auto v = adsr.Steps(fade + 3);
    // The ADSR fades down to 0 first, since its next stage is the attack from 0.
    for (int c = 0; c < fade; ++c) ASSERT_NEAR(v[c], (1.0 - double(c) / fade) * from, 1e-6) << rate << " " << c;
    EXPECT_EQ(v[fade], 0.0f);
    // Then the attack's first step: 1 / 440 at 44.1 kHz.
    EXPECT_NEAR(v[fade + 1], 1.0 / (10 * (rate / 1000)), 1e-6);

    // Decay-first: up to 1, then the decay from 1.
    TEnvRig<TDSPDREnvelope> dr(rate);
    dr.E.SetDecay(100);
    dr.E.SetRelease(100);
    dr.E.SetGate(1.0f);
    v = dr.Steps(fade + 2);
    // The DR starts with decay, from 1, so the fade climbs from 0 to 1 over the 2 ms.
    for (int c = 0; c < fade; ++c) ASSERT_NEAR(v[c], double(c) / fade, 1e-6) << rate << " " << c;
    EXPECT_EQ(v[fade], 1.0f);
    // One decay step below 1: 1 - 1 / 4400 at 44.1 kHz.
    EXPECT_NEAR(v[fade + 1], 1.0 - 1.0 / (100 * (rate / 1000)), 1e-6);
  }
}

TEST(Envelopes, AttackAndDecayOnlyMembersHoldAfterGateOff) {
  TEnvRig<TDSPAEnvelope> a;
  a.E.SetAttack(10);
  a.E.SetGate(0.8f);
  a.Steps(101);
  a.E.SetGate(0.0f);
  auto v = a.Steps(1000);
  EXPECT_NEAR(v.front(), 0.8 * 99 / 440.0, 1e-6);
  // These elements have no release, so the level after gate-off stays fixed for all 1000 samples.
  EXPECT_EQ(v.front(), v.back());

  TEnvRig<TDSPDEnvelope> d;
  d.E.SetDecay(100);
  d.E.SetGate(1.0f);
  // 88 fade samples, then 50 decay samples.
  d.Steps(88 + 50);
  d.E.SetGate(-1.0f);
  v = d.Steps(1000);
  EXPECT_NEAR(v.front(), 1.0 - 49 / 4400.0, 1e-6);
  EXPECT_EQ(v.front(), v.back());
}

TEST(Envelopes, AdReleasesOverEightMillisecondsWhateverItsSettings) {
  for (int rate : kRates) {
    TEnvRig<TDSPADEnvelope> rig(rate);
    rig.E.SetAttack(0);
    rig.E.SetDecay(1000);
    // The fixed 8 ms release is 352 samples at 44.1 kHz.
    rig.E.SetRelease(500);  // not one of its inputs; the release stays 8 ms
    rig.E.SetGate(1.0f);
    rig.Steps(101);
    const float held = rig.E.HeldLevel;
    rig.E.SetGate(0.0f);
    const int r = 8 * (rate / 1000);
    const auto v = rig.Steps(r + 2);
    // A linear fall from the held level: the last step before zero is held / r.
    EXPECT_NEAR(v[static_cast<size_t>(r - 1)], held / r, 1e-6) << rate;
    EXPECT_EQ(v[static_cast<size_t>(r)], 0.0f) << rate;
  }
}

TEST(Envelopes, DbdrFallsToTheBreakpointHoldsThenDecaysAgain) {
  TEnvRig<TDSPDBDREnvelope> rig;
  rig.E.SetDecay(100);      // 4400 samples
  rig.E.SetBreakpoint(0.5f);
  rig.E.SetDecay2(200);     // 8800 samples
  rig.E.SetGate(1.0f);
  // 88 fade samples, then the 4400-sample decay and the 8800-sample second decay.
  const auto v = rig.Steps(88 + 4400 + 8800 + 10);
  const size_t s = 88;  // after the fade
  EXPECT_EQ(v[s], 1.0f);
  // The first decay falls at 1 / 4400 a sample, so after 1100 samples it is 0.75; the breakpoint
  // stops it at 0.5 after 2200.
  EXPECT_NEAR(v[s + 1100], 0.75, 1e-6);
  EXPECT_NEAR(v[s + 2200], 0.5, 1e-6) << "reaches the breakpoint after 50 ms";
  EXPECT_EQ(v[s + 4399], 0.5f) << "and holds it until 100 ms";
  // The second decay falls from 0.5 over its full 8800 samples: halfway, 0.25.
  EXPECT_NEAR(v[s + 4400 + 4400], 0.25, 1e-6);
  EXPECT_NEAR(v[s + 4400 + 8799], 0.5 / 8800, 1e-6);
  EXPECT_EQ(v[s + 4400 + 8800], 0.0f);
}

TEST(Envelopes, DsrDecaysToSustain) {
  TEnvRig<TDSPDSREnvelope> rig;
  rig.E.SetDecay(10);
  rig.E.SetSustain(0.25f);
  rig.E.SetGate(1.0f);
  const auto v = rig.Steps(88 + 440 + 5);
  // Halfway through 440 samples from 1 towards 0.25: 1 - 0.375 = 0.625.
  EXPECT_NEAR(v[88 + 220], 1.0 - 0.75 * 0.5, 1e-6);
  EXPECT_EQ(v[88 + 440], 0.25f);
}

TEST(Envelopes, CurvedOutputMapsTheStraightValue) {
  TEnvRig<TDSPAEnvelope> straight, curved;
  for (auto* r : {&straight, &curved}) {
    r->E.SetAttack(1);
    r->E.SetGate(0.9f);
  }
  // The second argument picks the curved output; the first, live inputs as in the next test.
  straight.E.SelectHandlers(false, false);
  curved.E.SelectHandlers(false, true);
  straight.E.BufferProc();
  curved.E.BufferProc();
  for (int i = 0; i < 44; ++i) {
    const double value = straight.E.OutBuffer[i] / 0.9;
    // The straight value v becomes -log10((1 - v) x 0.9 + 0.1), which maps 0 to 0 and 1 to
    // -log10(0.1) = 1; the result is then scaled by the gate level.
    const double a = (1.0 - value) * 0.9 + 0.1;
    ASSERT_NEAR(curved.E.OutBuffer[i], -std::log10(a) * 0.9, 1e-5) << i;
  }
  EXPECT_NEAR(-std::log10((1 - 0.5) * 0.9 + 0.1), 0.26, 0.005) << "0.5 maps to about 0.26";
}

TEST(Envelopes, LiveHandlersApplyTheFirstSampleOfEachInput) {
  TEnvRig<TDSPADSR> rig;
  std::vector<float> gate(rig.Timing.PaddedBlock, 1.0f), time(rig.Timing.PaddedBlock, 1.0f),
      sustain(rig.Timing.PaddedBlock, 2.0f);
  // A gate-off on the second sample goes unseen, because each input is read only at the block's
  // first sample.
  gate[1] = 0.0f;  // only sample 0 of a block is read
  rig.E.InputPtr[0] = gate.data();
  // Inputs 1, 2 and 4 are attack, decay and release; input 3 is the sustain.
  rig.E.InputPtr[1] = rig.E.InputPtr[2] = rig.E.InputPtr[4] = time.data();
  rig.E.InputPtr[3] = sustain.data();
  rig.E.SelectHandlers(true, false);
  rig.E.BufferProc();
  EXPECT_FLOAT_EQ(rig.E.AttackTime, 1.0f);
  EXPECT_FLOAT_EQ(rig.E.SustainLevel, 1.0f) << "clamped into 0..1";
  EXPECT_FLOAT_EQ(rig.E.Gate, 1.0f);
  // A 1 ms attack at 44 samples per ms: sample 43 is the 42nd attack step.
  EXPECT_NEAR(rig.E.OutBuffer[43], 42.0 / 44.0, 1e-6);
}

TEST(Envelopes, BadTimesAndLevelsGiveDefinedOutput) {
  TEnvRig<TDSPADSR> rig;
  rig.E.SetAttack(NAN);
  rig.E.SetDecay(-5);
  rig.E.SetSustain(NAN);
  rig.E.SetRelease(INFINITY);
  rig.E.SetGate(1.0f);
  for (float x : rig.Steps(100)) ASSERT_TRUE(std::isfinite(x));
  // A NaN sustain becomes 0.
  EXPECT_EQ(rig.E.SustainLevel, 0.0f);
  rig.E.SetGate(NAN);  // not positive: a gate-off
  for (float x : rig.Steps(100)) ASSERT_TRUE(std::isfinite(x));
  // A stage count already at its limit must stay there rather than wrap.
  rig.E.StageCount = INT32_MAX;
  rig.Steps(2);
  EXPECT_EQ(rig.E.StageCount, INT32_MAX) << "a silent voice counts on without overflow";
}

TEST(Envelopes, ElementOnItsOwnReadsZeroGateAnd512Elsewhere) {
  TDSPADSR e;
  // With no inputs connected, the gate reads 0 and the other inputs 512, here up to index 29999.
  EXPECT_EQ(e.InputPtr[0][0], 0.0f);
  EXPECT_EQ(e.InputPtr[1][29999], 512.0f);
  EXPECT_EQ(e.InputPtr[4][0], 512.0f);
}

// ---- processors ------------------------------------------------------------

TProcessorFactory& EnvFactory() {
  // Built once by an immediately called lambda: the channel and envelope processors plus the test
  // constant and ramp.
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    RegisterChannelProcessors(t);
    RegisterEnvelopeProcessors(t);
    t.Register<TTestConstant>(kConstantId);
    t.Register<TTestRamp>(kRampId);
    return t;
  }();
  return f;
}

struct TEnvDesign {
  explicit TEnvDesign(int TypeId) : D(44100, &EnvFactory()) {
    Env = D.Add<TSPEnvelope>(TypeId);
    Out = D.AddOutput();
    TTestDesign::Connect(Env, 0, Out, 0);
  }
  // The constant is returned so a test can change it later, as it does with the gate.
  TTestConstant* Feed(int Input, float Value) {
    auto* c = D.Add<TTestConstant>(kConstantId);
    c->Value = Value;
    TTestDesign::Connect(c, 0, Env, Input);
    return c;
  }
  std::vector<float> Block() {
    D.Run();
    return TTestDesign::Channel(Out, 0);
  }
  TTestDesign D;
  TSPEnvelope* Env;
  TOutPutChannelSum* Out;
};

TEST(EnvelopeProcessors, ControlRateGateAndTimesDriveTheEnvelope) {
  for (bool curved : {false, true}) {
    // Id 65 is the ADSR: gate, attack 1 ms, decay 1 ms, sustain 0.5 and release 1 ms.
    TEnvDesign d(65);
    d.Env->Curved = curved;
    auto* gate = d.Feed(0, 1.0f);
    d.Feed(1, 1);
    d.Feed(2, 1);
    d.Feed(3, 0.5f);
    d.Feed(4, 1);
    d.D.Compile();
    auto v = d.Block();
    EXPECT_EQ(v[0], 0.0f);
    // Two samples in: straight 1 / 44, or the curved map of 1 / 44.
    EXPECT_NEAR(v[2], curved ? -std::log10((1 - 1 / 44.0) * 0.9 + 0.1) : 1 / 44.0, 1e-6);
    d.Block();
    v = d.Block();
    // By the third block the 44-sample attack and decay are over, leaving the sustain or its
    // curved value.
    EXPECT_NEAR(v[43], curved ? -std::log10(0.5 * 0.9 + 0.1) : 0.5, 1e-6) << "sustain";
    gate->SetValue(0.0f);
    d.Block();
    v = d.Block();
    // The gate drops between blocks; the 1 ms release ends within the next block, so the one after
    // starts at 0.
    EXPECT_EQ(v[0], 0.0f) << "released within 1 ms";
  }
}

TEST(EnvelopeProcessors, AudioRateInputMakesTheInputsLive) {
  // Id 62 is the attack-only envelope.
  TEnvDesign d(62);
  auto* ramp = d.D.Add(kRampId);  // 1, 2, 3 ... per sample: a gate that is always on
  // An audio-rate gate switches the element to live handlers.
  TTestDesign::Connect(ramp, 0, d.Env, 0);
  d.Feed(1, 1);
  d.D.Compile();
  const auto v = d.Block();
  EXPECT_EQ(v[0], 0.0f);
  // The gate-on level is the ramp's first value, 1, so attack step n is n / 44.
  for (int n = 0; n < 42; ++n) ASSERT_NEAR(v[1 + n], n / 44.0, 1e-6) << "Level is the ramp's first value, 1";
  const auto w = d.Block();
  EXPECT_NEAR(w[1], 1.0f, 1e-6) << "later ramp values stay on the same side: no retrigger";
}

TEST(EnvelopeProcessors, StoredCurvedByte) {
  TSPADSREnvelope p;
  TStoredFields f;
  p.DeclareStoredFields(f);
  ASSERT_EQ(f.Fields().size(), 1u);
  EXPECT_STREQ(f.Fields()[0].Name, "Curved");
  EXPECT_EQ(f.Fields()[0].Type, TFieldType::UInt8);
  // Stored from format 1.63 on.
  EXPECT_EQ(f.Fields()[0].Since, TFormatVersion("1.63")) << "older designs load straight";
  EXPECT_EQ(p.Curved, 0);

  std::vector<TSPStoredProperty> props(1);
  // Only the low byte of the first property's integer becomes Curved.
  props[0].IntValue = {0x01, 0x02, 0, 0};
  p.AssignOldProperties(props);
  EXPECT_EQ(p.Curved, 1) << "the low byte of the first property";
  p.AssignOldProperties({});
  EXPECT_EQ(p.Curved, 1) << "an empty list changes nothing";
}

TEST(EnvelopeProcessors, IdsPortsAndTexts) {
  struct {
    int Id;
    const char* Name;
    const char* Caption;
    std::vector<std::string> Inputs;
  } cases[] = {
      {62, "Attack Envelope", "A", {"Gate", "Attack"}},
      {63, "AD Envelope", "AD", {"Gate", "Attack", "Decay"}},
      {64, "ADR Envelope", "ADR", {"Gate", "Attack", "Decay", "Release"}},
      {65, "ADSR Envelope", "ADSR", {"Gate", "Attack", "Decay", "Sustain", "Release"}},
      {74, "DSR Envelope", "DSR", {"Gate", "Decay", "Sustain", "Release"}},
      {75, "DR Envelope", "DR", {"Gate", "Decay", "Release"}},
      {76, "Decay Envelope", "D", {"Gate", "Decay"}},
      {166, "DBDR Envelope", "DBDR", {"Gate", "Decay", "Breakpoint", "Decay2", "Release"}},
  };
  for (const auto& c : cases) {
    auto p = TProcessorFactory::Global().Create(c.Id);
    ASSERT_TRUE(p) << c.Id;
    EXPECT_EQ(p->Name, c.Name);
    EXPECT_EQ(p->Caption, c.Caption);
    ASSERT_EQ(p->InputCount, static_cast<int>(c.Inputs.size())) << c.Id;
    for (size_t i = 0; i < c.Inputs.size(); ++i) EXPECT_EQ(p->Input(static_cast<int>(i))->Name, c.Inputs[i]) << c.Id;
    EXPECT_EQ(p->Output(0)->Name, "Envelope Level");
    EXPECT_EQ(p->Output(0)->Caption, "A");
  }
  TSPADSREnvelope adsr;
  EXPECT_EQ(adsr.Input(3)->Caption, "Sus");
  EXPECT_FLOAT_EQ(adsr.Input(3)->Step, 0.0001f);
  EXPECT_FLOAT_EQ(adsr.Input(1)->DefaultValue, 127.0f);
  EXPECT_FLOAT_EQ(adsr.Input(1)->MaxValue, 1024.0f);
  TSPADEnvelope ad;
  EXPECT_EQ(ad.Output(0)->Hint, "Level for the envelope . Between 0.0 and 1.0");
  TSPADREnvelope adr;
  // The ADR keeps the default gate minimum of -32 where the test expects it.
  EXPECT_FLOAT_EQ(adr.Input(0)->MinValue, -32.0f) << "the ADR gate keeps the engine's default range";
  EXPECT_FLOAT_EQ(adr.Input(3)->DefaultValue, 255.0f);
  TSPDBDREnvelope dbdr;
  EXPECT_EQ(dbdr.Input(2)->Hint, "Breakpoint level between 0 and 1");
  EXPECT_EQ(dbdr.Input(0)->Caption, "G");
}

}  // namespace
}  // namespace kestrel
