/*
 * Tests the oscillator processors as parts of a compiled design. TOscDesign wires one oscillator
 * into an output, feeds constants into chosen inputs, compiles, and renders one second of samples.
 * Tests count crossings, peaks or positive samples to check pitch, level and pulse width. Other
 * tests reach the per-voice element through Element(0) after compiling, to check that control-rate
 * changes swap waveforms, keep pitch and pass clamped stored settings on. The rest check declared
 * stored fields, positional old properties, factory identities and port texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "design/records.h"
#include "processors/oscillators/blit.h"
#include "processors/oscillators/noise.h"
#include "processors/oscillators/random.h"
#include "processors/oscillators/switchable.h"
#include "processors/oscillators/waveforms_computed.h"
#include "tests/processors/oscillators/osc_test_support.h"

namespace kestrel {
namespace {

using namespace test;

// One oscillator into the left output, with optional constants on inputs.
struct TOscDesign {
  // The design runs at the given rate with the oscillator factory. Oscillator output 0 is
  // connected to output-channel input 0, so whatever the oscillator makes is what Render returns.
  explicit TOscDesign(int TypeId, int SampleRate = 44100) : D(SampleRate, &OscFactory()) {
    Osc = D.Add(TypeId);
    Out = D.AddOutput();
    TTestDesign::Connect(Osc, 0, Out, 0);
  }
  // Each call adds a new constant processor. The pointer is returned so a test can change the
  // value after compiling with SetValue, which reaches the element without running a block.
  TTestConstant* Feed(int Input, float Value) {
    auto* c = D.Add<TTestConstant>(kConstantId);
    c->Value = Value;
    TTestDesign::Connect(c, 0, Osc, Input);
    return c;
  }
  // Renders SampleRate samples, which is exactly one second. A count of crossings per cycle
  // therefore reads directly as a frequency in Hz.
  std::vector<float> Second() {
    D.Compile();
    return Render(D, Out, D.Core.Timing.SampleRate);
  }
  TTestDesign D;
  TSPBAse* Osc;
  TOutPutChannelSum* Out;
};

// Pitch is note-numbered: 69 gives 440 Hz, 57 gives 220 Hz and 60 gives 261.63 Hz. An unconnected
// pitch plays 48, which is 130.81 Hz. The 1.5 tolerance allows for one crossing gained or lost at
// either end of the second.
TEST(OscillatorProcessors, FrequencyOverOneSecondMatchesThePitch) {
  struct {
    int TypeId;
    float Pitch;  // < 0: input left unconnected
    int Rate;
    double Hz;
    const char* What;
  } cases[] = {
      {92, -1, 44100, 130.81, "unconnected sine plays pitch 48"},
      {92, 69, 44100, 440, "sine"},
      {92, 69, 48000, 440, "sine at 48 kHz"},
      {126, 57, 44100, 220, "sawtooth"},
      {163, 60, 48000, 261.63, "triangle"},
      {125, 57, 44100, 220, "parabola: four units a cycle, two octaves of offset"},
      {106, 69, 44100, 440, "sine FM"},
      {123, 69, 44100, 440, "pulse"},
      {122, 57, 44100, 220, "band-limited saw"},
  };
  for (const auto& c : cases) {
    TOscDesign d(c.TypeId, c.Rate);
    // A negative pitch in the table means the input stays unconnected, so the default pitch is
    // what gets tested.
    if (c.Pitch >= 0) d.Feed(0, c.Pitch);
    const auto v = d.Second();
    // The blit's ramp falls through zero once per period, the others rise.
    int n = RisingCrossings(v);
    // The count is started again from zero, this time counting falls from above zero to zero or
    // below.
    if (c.TypeId == 122) {
      n = 0;
      for (size_t i = 1; i < v.size(); ++i) n += v[i - 1] > 0.0f && v[i] <= 0.0f;
    }
    EXPECT_NEAR(n, c.Hz, 1.5) << c.What;
  }
}

// Amplitude input 1 at 0.5 must bound every sample at 0.5 and reach it. 6.2831855 is 2π in single
// precision.
TEST(OscillatorProcessors, SineIsFullScaleAtAmplitudeOneAndFollowsTheAmpInput) {
  TOscDesign d(92);
  d.Feed(0, 69);
  d.Feed(1, 0.5f);
  const auto v = d.Second();
  float peak = 0.0f;
  for (float x : v) peak = std::max(peak, std::fabs(x));
  EXPECT_NEAR(peak, 0.5f, 1e-3);
  // The first sample is sin(2 pi * 0.001), the start phase.
  EXPECT_NEAR(v[0], 0.5 * std::sin(6.2831855 * 0.001), 1e-5);
}

// Input 2 at 36 selects a table waveform. The expected rate is one octave above 440, raised by a
// 0.03-semitone offset: 880·2^(0.03/12) ≈ 881.5 crossings.
TEST(OscillatorProcessors, TableWaveformThroughTheMultiOscillatorSoundsAnOctaveUp) {
  TOscDesign d(98);
  d.Feed(0, 69);
  d.Feed(2, 36);  // "Sine2"
  const auto v = d.Second();
  EXPECT_NEAR(RisingCrossings(v), 880.0 * std::pow(2.0, 0.03 / 12), 1.5);
}

// Type 53 is left with nothing connected. It must play pitch 48 with waveform 0, the saw.
// Releasing the waveform input must switch to Sine while keeping pitch 48.
TEST(OscillatorProcessors, MultiOscillatorDefaultsAndReleasedWaveform) {
  TOscDesign d(53);
  auto v = d.Second();
  EXPECT_NEAR(RisingCrossings(v), 130.81, 1.5) << "unconnected pitch plays 48";
  // The processor is reached as a TSignalProcessor to get at its first per-voice element.
  auto* multi = static_cast<TSignalProcessor*>(d.Osc);
  auto* e = static_cast<TDSPOscillator*>(multi->Element(0));
  EXPECT_NE(dynamic_cast<TSawOsc1*>(e->Waveform.get()), nullptr) << "an unconnected waveform plays index 0";
  multi->InputReleased(2);
  EXPECT_NE(dynamic_cast<TSineOsc1*>(e->Waveform.get()), nullptr) << "a released waveform selects Sine";
  EXPECT_FLOAT_EQ(e->Waveform->PitchInput, 48.0f);
}

// After compiling, changing the constants must act at once. Waveform 5 is the square and 0 is the
// saw. The replacement element must inherit pitch 72.
TEST(OscillatorProcessors, ControlRateChangesReachTheElement) {
  TOscDesign d(98);
  auto* pitch = d.Feed(0, 60);
  auto* wave = d.Feed(2, 5);
  d.D.Compile();
  auto* e = static_cast<TDSPOscillator*>(static_cast<TSignalProcessor*>(d.Osc)->Element(0));
  EXPECT_NE(dynamic_cast<TSquareOsc1*>(e->Waveform.get()), nullptr);
  EXPECT_FLOAT_EQ(e->Waveform->PitchInput, 60.0f);
  pitch->SetValue(72);
  wave->SetValue(0);
  EXPECT_NE(dynamic_cast<TSawOsc1*>(e->Waveform.get()), nullptr);
  EXPECT_FLOAT_EQ(e->Waveform->PitchInput, 72.0f) << "the new element keeps the pitch";
}

// Type 123 takes pulse width on input 2 and type 165 on input 5. The share of samples above zero
// over one second gives the duty: 0.5 by default, and 0.1 when the width is fed 0.1.
TEST(OscillatorProcessors, PulseWidthDefaultsToHalfAndFollowsItsInput) {
  for (int type : {123, 165}) {
    TOscDesign d(type);
    d.Feed(0, 69);
    auto v = d.Second();
    int high = 0;
    for (float x : v) high += x > 0.0f;
    EXPECT_NEAR(high / double(v.size()), 0.5, 0.01) << type;

    TOscDesign w(type);
    w.Feed(0, 69);
    w.Feed(type == 123 ? 2 : 5, 0.1f);
    v = w.Second();
    high = 0;
    for (float x : v) high += x > 0.0f;
    EXPECT_NEAR(high / double(v.size()), 0.1, 0.01) << type;
  }
}

// The settings are set on the processor before compiling, so the compile must copy them to the
// element. With four summed values, at least 38% of samples should fall within ±0.25.
TEST(OscillatorProcessors, WhiteNoiseUsesItsStoredSettings) {
  TOscDesign d(93);
  auto* noise = static_cast<TSPWhiteNoiseOscillator*>(d.Osc);
  noise->SumCount = 4;
  noise->UseRuntimeRandom = 0;
  noise->Seed = 3;
  const auto v = d.Second();
  int centre = 0;
  for (float x : v) {
    ASSERT_GE(x, -1.0f);
    ASSERT_LE(x, 1.0f);
    centre += std::fabs(x) < 0.25f;
  }
  EXPECT_GT(centre, 0.38 * v.size()) << "bell-shaped";
  // The built-in generator repeats for the same seed.
  uint32_t s = 3;
  float sum = 0.0f;
  for (int k = 0; k < 4; ++k) {
    // Unsigned arithmetic wraps modulo 2^32. Dividing by 2^32−1 maps each step into [0, 1]. The
    // mean of four steps is then mapped onto [−1, 1].
    s = s * 1234567u + 890123u;
    sum += static_cast<float>(s / 4294967295.0);
  }
  EXPECT_FLOAT_EQ(v[0], sum / 4.0f * 2.0f - 1.0f);
}

// Connecting input 0 must install the reset routine. With sync at 0 the table index advances once
// per sample, so it reaches 440. Raising sync makes a rising edge in the next block: sample 0 is
// read first, and sample 1 reads table entry 0.
TEST(OscillatorProcessors, NoiseSyncInputInstallsTheResetRoutine) {
  TOscDesign d(93);
  auto* sync = d.Feed(0, 0.0f);
  static_cast<TSPWhiteNoiseOscillator*>(d.Osc)->UseRuntimeRandom = 0;
  d.D.Compile();
  auto* e = static_cast<TNoiseOscillator*>(static_cast<TSignalProcessor*>(d.Osc)->Element(0));
  Render(d.D, d.Out, 440);
  EXPECT_EQ(e->NoiseIndex, 440);
  sync->SetValue(1.0f);
  const auto v = Render(d.D, d.Out, 44);
  EXPECT_EQ(v[1], e->Noise[0]) << "restarted after the first sample of the block";
}

// DesignLoaded runs after the compile, so the element already exists to receive the limits.
// Damping 0.9 is cut to 0.5 and LeakCutoff 0.00001 is raised to 0.001, on both the processor and
// the element.
TEST(OscillatorProcessors, StoredDampingIsClampedWhenTheDesignLoads) {
  TOscDesign d(122);
  auto* aa = static_cast<TSPSawAAOscillator*>(d.Osc);
  aa->Damping = 0.9f;
  aa->LeakCutoff = 0.00001f;
  d.D.Compile();
  aa->DesignLoaded();
  EXPECT_FLOAT_EQ(aa->Damping, 0.5f);
  EXPECT_FLOAT_EQ(aa->LeakCutoff, 0.001f);
  auto* e = static_cast<TBlitSawOsc1*>(aa->Element(0));
  EXPECT_FLOAT_EQ(e->Damping, 0.5f);
  EXPECT_FLOAT_EQ(e->LeakCutoff, 0.001f);
}

// ---- stored data -------------------------------------------------------------

struct TDeclaredField {
  std::string Name;
  TFieldType Type;
};

// Collects each declared field's name and type. It also checks, without stopping the test, that
// every field is marked as added in format 1.63.
std::vector<TDeclaredField> Declared(TSPBAse& P) {
  TStoredFields f;
  P.DeclareStoredFields(f);
  std::vector<TDeclaredField> v;
  for (const auto& x : f.Fields()) {
    EXPECT_EQ(x.Since, TFormatVersion("1.63")) << x.Name;
    v.push_back({x.Name, x.Type});
  }
  return v;
}

// Field order is stream order. SawAA stores Damping then LeakCutoff, both Float32. WhiteNoise
// stores SumCount and Seed as Int32, then UseRuntimeRandom as UInt8. Every other listed id
// declares nothing.
TEST(OscillatorProcessors, StoredFieldsAreDeclaredInStreamOrder) {
  TSPSawAAOscillator aa;
  auto f = Declared(aa);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].Name, "Damping");
  EXPECT_EQ(f[0].Type, TFieldType::Float32);
  EXPECT_EQ(f[1].Name, "LeakCutoff");
  EXPECT_EQ(f[1].Type, TFieldType::Float32);

  TSPWhiteNoiseOscillator wn;
  f = Declared(wn);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].Name, "SumCount");
  EXPECT_EQ(f[0].Type, TFieldType::Int32);
  EXPECT_EQ(f[1].Name, "Seed");
  EXPECT_EQ(f[1].Type, TFieldType::Int32);
  EXPECT_EQ(f[2].Name, "UseRuntimeRandom");
  EXPECT_EQ(f[2].Type, TFieldType::UInt8);

  for (int id : {53, 92, 98, 106, 107, 108, 123, 124, 125, 126, 163, 164, 165}) {
    auto p = OscFactory().Create(id);
    ASSERT_TRUE(p) << id;
    EXPECT_TRUE(Declared(*p).empty()) << id;
  }
}

// Old properties are matched by position: entry 0 goes to Damping and entry 1 to LeakCutoff. A
// one-entry list leaves LeakCutoff at 0.0001.
TEST(OscillatorProcessors, OldPropertiesConvertByPosition) {
  std::vector<TSPStoredProperty> props(3);
  props[0].DoubleValue = 0.25;
  props[1].DoubleValue = 0.002;
  TSPSawAAOscillator aa;
  aa.AssignOldProperties(props);
  EXPECT_FLOAT_EQ(aa.Damping, 0.25f);
  EXPECT_FLOAT_EQ(aa.LeakCutoff, 0.002f);
  TSPSawAAOscillator one;
  one.AssignOldProperties({props[0]});
  EXPECT_FLOAT_EQ(one.LeakCutoff, 0.0001f) << "a missing property keeps the default";

  // IntValue holds four bytes, lowest first. So {4, 0, 0, 0} is 4, and {0x78, 0x56, 0x34, 0x12} is
  // 0x12345678.
  props[0].IntValue = {4, 0, 0, 0};
  props[1].IntValue = {0x78, 0x56, 0x34, 0x12};
  props[2].BoolValue = 0;
  TSPWhiteNoiseOscillator wn;
  wn.AssignOldProperties(props);
  EXPECT_EQ(wn.SumCount, 4);
  EXPECT_EQ(wn.Seed, 0x12345678);
  EXPECT_EQ(wn.UseRuntimeRandom, 0);
}

// ---- identity --------------------------------------------------------------

TEST(OscillatorProcessors, FactoryIdsCreateTheNamedProcessors) {
  // Ids 53 and 98 both build a MultiOsc but with different input counts, 5 and 3. Every listed id
  // gives one output, a polyphonic processor, and a name equal to its caption.
  struct {
    int Id;
    const char* Name;
    int Inputs;
  } cases[] = {
      {92, "Sine", 2},        {126, "Sawtooth", 2},   {163, "Triangle", 2},   {125, "Parabola", 2},
      {108, "Noise2", 2},     {122, "SawtoothAA", 2}, {106, "SineFM", 5},     {107, "TriangleFM", 5},
      {164, "SawtoothFM", 5}, {165, "PulseFM", 6},    {123, "Pulse", 3},      {124, "TrianglePW", 3},
      {53, "MultiOsc", 5},    {98, "MultiOsc", 3},    {93, "WhiteNoise", 1},
  };
  for (const auto& c : cases) {
    auto p = TProcessorFactory::Global().Create(c.Id);
    ASSERT_TRUE(p) << c.Id;
    EXPECT_EQ(p->Name, c.Name) << c.Id;
    EXPECT_EQ(p->Caption, c.Name) << c.Id;
    EXPECT_EQ(p->InputCount, c.Inputs) << c.Id;
    EXPECT_EQ(p->OutputCount, 1) << c.Id;
    EXPECT_TRUE(p->Polyphonic) << c.Id;
  }
}

// Checks port texts and ranges on single instances made without a design.
TEST(OscillatorProcessors, PortTextsAndRanges) {
  TSPPulseFMOscillator1 fm;
  const TSPIOPort* mod = fm.Input(2);
  EXPECT_EQ(mod->Name, "Modulation");
  EXPECT_EQ(mod->Caption, "Mod");
  EXPECT_EQ(mod->Hint, "The offset will be modulated by the signal at this input");
  EXPECT_FLOAT_EQ(mod->MinValue, -128);
  EXPECT_FLOAT_EQ(mod->DefaultValue, 0.01f);
  EXPECT_EQ(fm.Input(5)->Caption, "PW");
  EXPECT_EQ(fm.Input(1)->Caption, "Amp");

  TSPMultiOscillator multi;
  EXPECT_EQ(multi.Input(2)->Hint, "Oscillator Waveform Type - Valid range is 0..127");
  EXPECT_EQ(multi.Input(2)->Digits, 12) << "waveform-name display";
  EXPECT_EQ(multi.Input(3)->Hint, "Shape the waveform - (0.5 = no shape ");
  EXPECT_FLOAT_EQ(multi.Input(3)->DefaultValue, 0.499995f);
  EXPECT_EQ(multi.Input(4)->Digits, 38);
  EXPECT_EQ(multi.Output(0)->Hint, "Waveform");

  TSPSineOscillator sine;
  EXPECT_EQ(sine.Input(0)->Hint, "Pitch - (-128..127) xC4 = middle C");
  EXPECT_EQ(sine.Input(0)->Digits, 25);
  EXPECT_EQ(sine.Output(0)->Name, "Oscillator Out");
  EXPECT_EQ(sine.Description, "Sinewave Oscillator");
}

}  // namespace
}  // namespace kestrel
