/*
 * Tests the filter processors and their elements. Most tests build a TFilterDesign, which puts a
 * filter between an audio source and the left output of a TTestDesign, feed its other inputs with
 * constants, sines or a ramp, compile and run blocks, and then check either the output or the
 * element reached through Element or Multi. The MultiFilter tests also drive a bare
 * TDSPMultiFilter, checking how a type value picks, keeps or replaces the held filter and what
 * moves across a change. Measured peaks are compared with closed-form or Magnitude responses
 * within two percent, and a save/load pass checks that the stream rewrites the same bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "processors/filters/biquad.h"
#include "processors/filters/filter_elements.h"
#include "processors/filters/filter_processors.h"
#include "processors/oscillators/oscillator_processors.h"
#include "tests/processors/filters/filter_test_support.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using namespace test;
using std::numbers::pi;

// kMultiId matches the MultiFilter row of the texts test, and kCountId is registered below for
// TTestRamp; kSineId is used as a source whose input 0 takes a pitch.
constexpr int kSineId = 92, kMultiId = 13, kCountId = 27;

TProcessorFactory& FilterFactory() {
  // The lambda runs once, on the first call, so every TFilterDesign and the list loaded in the
  // round-trip test share one factory.
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    RegisterChannelProcessors(t);
    RegisterOscillatorProcessors(t);
    RegisterFilterProcessors(t);
    t.Register<TTestConstant>(kConstantId);
    t.Register<TTestRamp>(kCountId);  // audio rate: 1, 2, 3, ... per sample
    return t;
  }();
  return f;
}

// A filter of TypeId between an audio source and the left output, with
// control constants or audio sources on its other inputs.
struct TFilterDesign {
  // Only output 0 of the filter is wired, to input 0 of the output (left). Every other filter
  // input stays unconnected until Feed or Sine wires it.
  explicit TFilterDesign(int TypeId, int SampleRate = 44100) : D(SampleRate, &FilterFactory()) {
    Filter = D.Add(TypeId);
    Out = D.AddOutput();
    TTestDesign::Connect(Filter, 0, Out, 0);
  }
  TTestConstant* Feed(TSPBAse* To, int Input, float Value) {
    // The constant is returned so that a test can later call SetValue on it and watch the control
    // reach the filter without a recompile.
    auto* c = D.Add<TTestConstant>(kConstantId);
    c->Value = Value;
    TTestDesign::Connect(c, 0, To, Input);
    return c;
  }
  // A unit sine at Pitch into the filter's Input.
  TSPBAse* Sine(int Input, float Pitch) {
    auto* s = D.Add(kSineId);
    // Input 0 of the sine gets the pitch; the tests use 69 for 440 Hz.
    Feed(s, 0, Pitch);
    TTestDesign::Connect(s, 0, Filter, Input);
    return s;
  }
  // Peak of the left output over one second, after one second: the gain
  // for a unit sine source.
  double Gain() {
    const int rate = D.Core.Timing.SampleRate;
    double peak = 0;
    // The loop advances in whole blocks, so the run lasts two seconds rounded up to a block
    // boundary.
    for (int n = 0; n < 2 * rate; n += D.BlockSize()) {
      D.Run();
      // The first second is skipped, so the filter's start-up transient does not raise the peak.
      if (n < rate) continue;
      for (float v : TTestDesign::Channel(Out, 0)) peak = std::max(peak, std::fabs(double(v)));
    }
    return peak;
  }
  // Both casts assume element 0 has the named class: Element is for the fixed filters, and Multi
  // is only for kMultiId.
  TDSPFilter* Element() const { return static_cast<TDSPFilter*>(static_cast<TSignalProcessor*>(Filter)->Element(0)); }
  TDSPMultiFilter* Multi() const {
    return static_cast<TDSPMultiFilter*>(static_cast<TSignalProcessor*>(Filter)->Element(0));
  }
  TTestDesign D;
  TSPBAse* Filter;
  TOutPutChannelSum* Out;
};

// This test uses the global factory, not FilterFactory. A null ThirdInput marks the two-input
// filters, which have no input 2 to check.
TEST(FilterProcessors, TextsAndPortsFollowTheirLayout) {
  struct {
    int TypeId;
    const char *Name, *Caption, *Description;
    int Inputs;
    const char* ThirdInput;
  } cases[] = {
      {13, "MultiFilter", "MultiFilter", "Different types of filters selectable by changing the filter type input", 5,
       "Cutoff"},
      {109, "24DBLPFilter", "24DBLP1", "24 DB Lowpass resonant filter", 3, "Resonance"},
      {110, "24DBHPFilter", "24DBHP1", "24 DB Highpass filter", 3, "Resonance"},
      {111, "24DB_BPFilter", "24DB_BP1", "24 DB Bandpass filter", 3, "Bandwidth"},
      {142, "ButterWorthFilter1LP", "ButterworthLP1", "Butterworth lowpass resonant filter", 3, "Resonance"},
      {143, "ButterworthFilter1HP", "ButterworthHP1", "Butterworth highpass filter", 3, "Resonance"},
      {144, "ButterWorthFilter2LP", "BWLP2", "Butterworth lowpass filter", 2, nullptr},
      {145, "ButterWorthFilter2HP", "BWHP2", "Butterworth highpass filter", 2, nullptr},
      {146, "ButterWorthFilter2BP", "BWBP2", "Butterworth bandpass filter", 3, "Bandwidth"},
      {147, "ButterWorthFilter2BR", "BWBR2", "Butterworth band release filter", 3, "Bandwidth"},
      {151, "OnePoleFilterLP", "1PoleLP", "One pole lowpass filter", 2, nullptr},
      {152, "OnePoleFilterHP", "1PoleHP", "One pole highpass filter", 2, nullptr},
      {153, "OnePoleFilterLP4", "1PoleLP(4Stage)", "Four stage One pole lowpass filter", 2, nullptr},
      {154, "OnePoleFilterBP", "1PoleBP", "One pole bandpass filter", 3, "Bandwidth"},
      {155, "OnePoleFilterBR", "1PoleBR", "One pole bandreject filter", 3, "Bandwidth"},
  };
  for (const auto& c : cases) {
    auto p = TProcessorFactory::Global().Create(c.TypeId);
    ASSERT_NE(p, nullptr) << c.TypeId;
    EXPECT_EQ(p->Name, c.Name);
    EXPECT_EQ(p->Caption, c.Caption);
    EXPECT_EQ(p->Description, c.Description);
    EXPECT_EQ(p->InputCount, c.Inputs) << c.Name;
    EXPECT_EQ(p->OutputCount, 1) << c.Name;
    EXPECT_TRUE(p->Polyphonic) << c.Name;
    EXPECT_EQ(p->Input(0)->Name, "Audio In");
    if (c.ThirdInput) {
      EXPECT_EQ(p->Input(2)->Name, c.ThirdInput) << c.Name;
    }
  }
  // The type input of the multi filter tops out at 50, which is also the clamp that SetType
  // applies.
  auto multi = TProcessorFactory::Global().Create(13);
  EXPECT_EQ(multi->Input(1)->Hint, "Valid range is 0 thru 50");
  EXPECT_EQ(multi->Input(1)->Digits, 39);
  EXPECT_EQ(multi->Input(1)->MaxValue, 50.0f);
  EXPECT_EQ(multi->Output(0)->Name, "Multi-Filter1 Output");
  auto fixed = TProcessorFactory::Global().Create(146);
  EXPECT_EQ(fixed->Input(2)->Hint, "Bandwidth . 0..1");
  EXPECT_EQ(fixed->Input(2)->Step, 0.001f);
  EXPECT_EQ(fixed->Input(1)->MinValue, 1.0f);
  EXPECT_EQ(fixed->Output(0)->Name, "Filter Output");
}

// SetType rounds ties to even (2.5 gives 2, 3.5 gives 4), clamps to 0..50 (60 gives 50, -4 gives
// 0) and maps NaN to 0. Indices 38 and 50 have an empty name and hold the same Butterworth
// low-pass as index 0.
TEST(MultiFilter, TypeValuesRoundToNearestEvenAndClamp) {
  struct {
    float Value;
    int Index;
    const char* Name;
    bool ButterworthLP;
  } cases[] = {
      {2.5f, 2, "BW LP2", false}, {3.5f, 4, "BW BP2", false}, {60.0f, 50, "", true},
      {-4.0f, 0, "BW LP", true},  {20.4f, 20, "RBJ LP", false}, {37.0f, 37, "RND2", false},
      {38.0f, 38, "", true},      {NAN, 0, "BW LP", true},
  };
  for (const auto& c : cases) {
    TDSPMultiFilter e;
    e.SetType(c.Value);
    EXPECT_EQ(e.TypeIndex, c.Index) << c.Value;
    EXPECT_STREQ(FilterTypeName(e.TypeIndex), c.Name) << c.Value;
    EXPECT_EQ(dynamic_cast<TButterworthFilter1LP*>(e.Filter) != nullptr, c.ButterworthLP) << c.Value;
    // Ready is expected to be set after every SetType, whatever the input value.
    EXPECT_TRUE(e.Ready);
  }
  TDSPMultiFilter e;
  e.SetType(20);
  EXPECT_NE(dynamic_cast<TRBJFilterLP*>(e.Filter), nullptr);
  e.SetType(36);
  EXPECT_NE(dynamic_cast<TPinkNoiseFilter*>(e.Filter), nullptr);
}

// These are the bare element's defaults. A compiled design with unconnected inputs ends up
// elsewhere, as the one-pole test below shows.
TEST(MultiFilter, ANewElementHoldsTheFirstTypeWithItsDefaults) {
  TDSPMultiFilter e;
  EXPECT_EQ(e.TypeIndex, 0);
  EXPECT_EQ(e.TypeValue, 0.0f);
  ASSERT_NE(dynamic_cast<TButterworthFilter1LP*>(e.Filter), nullptr);
  EXPECT_EQ(e.Filter->Cutoff, 8000.0f);
  EXPECT_EQ(e.Filter->Resonance, 0.001f);
}

TEST(MultiFilter, TheSameTypeValueTwiceDoesNothing) {
  TDSPMultiFilter e;
  e.SetType(20);
  TDSPFilter* held = e.Filter;
  held->SetCutoff(500);
  e.Filter->Input = 1.0f;
  e.Filter->Process();
  const float y1 = static_cast<TRBJFilter*>(held)->y1;
  e.SetType(20);
  EXPECT_EQ(e.Filter, held);
  EXPECT_EQ(held->Cutoff, 500.0f);
  EXPECT_EQ(static_cast<TRBJFilter*>(held)->y1, y1);
  // y1 must be nonzero after a unit input, or the equality above could not tell a kept state from
  // a cleared one.
  EXPECT_NE(y1, 0.0f);
}

TEST(MultiFilter, ATypeChangeCarriesTheParametersAndStartsFromSilence) {
  TDSPMultiFilter e;
  e.SetTiming(DefaultTiming());
  e.SetType(20);  // "RBJ LP"
  e.Filter->SetCutoff(3000);
  e.Filter->SetResonance(0.4f);
  e.Filter->SetBandwidth(0.3f);
  // A hundred unit samples leave nonzero delays in the RBJ filter, so clearing them on the switch
  // back can be seen.
  for (int n = 0; n < 100; ++n) {
    e.Input = 1.0f;
    e.Process();
  }
  e.SetType(13);  // "SVF LP"
  auto* svf = dynamic_cast<TStateVariableFilter1LP*>(e.Filter);
  ASSERT_NE(svf, nullptr);
  EXPECT_EQ(svf->Cutoff, 3000.0f);
  EXPECT_EQ(svf->Resonance, 0.4f);
  EXPECT_EQ(svf->Bandwidth, 0.3f);
  EXPECT_EQ(svf->low, 0.0f);
  EXPECT_EQ(svf->band, 0.0f);
  // Back to the first class: its delays were cleared, its parameters set.
  e.SetType(20);
  auto* rbj = static_cast<TRBJFilter*>(e.Filter);
  EXPECT_EQ(rbj->x1, 0.0f);
  EXPECT_EQ(rbj->y1, 0.0f);
  EXPECT_EQ(rbj->Cutoff, 3000.0f);
  e.Input = 0.0f;
  e.Process();
  // With cleared delays and a zero input, even one step must give exactly 0.
  EXPECT_EQ(e.Output, 0.0f);
}

TEST(MultiFilter, UnconnectedInputsStartAsTheOnePoleLowPass) {
  TFilterDesign d(kMultiId);
  d.Sine(0, 69);
  d.D.Compile();
  TDSPMultiFilter* e = d.Multi();
  // The unconnected processor inputs set index 6 and cutoff 1024, not the bare element's 0 and
  // 8000.
  EXPECT_EQ(e->TypeIndex, 6);
  EXPECT_NE(dynamic_cast<TDSPOnePoleFilterLP*>(e->Filter), nullptr);
  EXPECT_EQ(e->Filter->Cutoff, 1024.0f);
  EXPECT_EQ(e->Filter->Resonance, 0.001f);
  EXPECT_EQ(e->Filter->Bandwidth, 0.5f);
}

TEST(MultiFilter, ControlInputsSetTheHeldFilter) {
  for (int rate : {44100, 48000}) {
    TFilterDesign d(kMultiId, rate);
    d.Sine(0, 69);  // 440 Hz
    d.Feed(d.Filter, 1, 20);
    auto* cutoff = d.Feed(d.Filter, 2, 400);
    d.Feed(d.Filter, 3, 0.8f);
    d.D.Compile();
    ASSERT_NE(dynamic_cast<TRBJFilterLP*>(d.Multi()->Filter), nullptr);
    // The cutoff control maps to Hz as 400/22050*0.245*rate: 196 Hz at 44100 and about 213.3 Hz at
    // 48000. Resonance 0.8 gives q = 0.001 + 0.998*0.8 = 0.7994.
    const double f0 = 400.0 / 22050 * 0.245 * rate, q = 0.001 + 0.998 * 0.8;
    const double w = 2 * pi * f0 / rate, al = std::sin(w) / (2 * q), cs = std::cos(w);
    const double a0 = 1 + al;
    // These are RBJ low-pass coefficients normalised by a0, evaluated at 440 Hz.
    const double expected =
        Magnitude({(1 - cs) / 2 / a0, (1 - cs) / a0, (1 - cs) / 2 / a0}, {1, -2 * cs / a0, (1 - al) / a0}, 440, rate);
    EXPECT_NEAR(d.Gain(), expected, 0.02 * expected) << rate;
    cutoff->SetValue(5000);
    // The held filter keeps the control value as given, 5000, with no Hz scaling.
    EXPECT_EQ(d.Multi()->Filter->Cutoff, 5000.0f);
  }
}

TEST(MultiFilter, AnAudioRateCutoffDoesNotMoveTheCutoff) {
  TFilterDesign d(kMultiId);
  d.Sine(0, 69);
  d.Sine(2, 40);
  d.D.Compile();
  d.D.Run();
  // The first run fixes the cutoff; after that the sine on input 2 must never change it.
  const float cutoff = d.Multi()->Filter->Cutoff;
  for (int b = 0; b < 20; ++b) {
    d.D.Run();
    EXPECT_EQ(d.Multi()->Filter->Cutoff, cutoff);
  }
}

// The routine an element of the same class has after InstallRun(Kind).
template <class T>
bool Runs(TDSPFilter* E, TFilterRun Kind) {
  T reference;
  reference.InstallRun(Kind);
  // Both the block routine and the one-sample routine must match those of a fresh element that
  // installed Kind.
  return E->BufferProc.Code == reference.BufferProc.Code && E->SampleProc.Code == reference.SampleProc.Code;
}

// Inputs 1 and 2 are each fed either a sine (audio rate) or a constant. For example, type 109 with
// a constant cutoff and a sine on input 2 must install the Resonance routine.
TEST(FixedFilters, RunRoutineFollowsWhichInputsAreFedAtAudioRate) {
  struct {
    int TypeId;
    bool CutoffAudio, SecondAudio;
    TFilterRun Expected;
  } cases[] = {
      {109, false, true, TFilterRun::Resonance},    {109, true, true, TFilterRun::CutoffResonance},
      {109, false, false, TFilterRun::Plain},       {109, true, false, TFilterRun::Cutoff},
      {111, true, true, TFilterRun::CutoffBandwidth}, {111, false, true, TFilterRun::Bandwidth},
  };
  for (const auto& c : cases) {
    TFilterDesign d(c.TypeId);
    d.Sine(0, 69);
    if (c.CutoffAudio) d.Sine(1, 60);
    else d.Feed(d.Filter, 1, 1000);
    if (c.SecondAudio) d.Sine(2, 30);
    else d.Feed(d.Filter, 2, 0.5f);
    d.D.Compile();
    const bool ok = c.TypeId == 109 ? Runs<T24DBResonantFilter2LP>(d.Element(), c.Expected)
                                    : Runs<T24DBResonantFilter2BP>(d.Element(), c.Expected);
    EXPECT_TRUE(ok) << c.TypeId << " " << c.CutoffAudio << c.SecondAudio;
  }
}

TEST(FixedFilters, BlockRoutineReadsTheCutoffOncePerBlock) {
  TFilterDesign d(144);
  d.Sine(0, 69);
  auto* count = d.D.Add(kCountId);
  TTestDesign::Connect(count, 0, d.Filter, 1);
  d.D.Compile();
  const int n = d.D.BlockSize();
  for (int b = 0; b < 3; ++b) {
    d.D.Run();
    // The ramp gives 1, 2, 3, ... per sample, so with block size n the cutoff after block b is the
    // ramp value at that block's first sample, b*n+1; block 2 reads 2n+1.
    EXPECT_EQ(d.Element()->Cutoff, float(b * n + 1)) << b;
  }
}

TEST(FixedFilters, ControlCutoffSetsTheResponse) {
  for (int rate : {44100, 48000}) {
    TFilterDesign d(144, rate);
    d.Sine(0, 69);
    auto* cutoff = d.Feed(d.Filter, 1, 300);
    d.D.Compile();
    // The cutoff control scales by floor(rate/2)/22050, so 300 gives 300 Hz at 44100 and about
    // 326.5 Hz at 48000.
    const double fc = std::floor(rate / 2.0) * 300 / 22050;
    // This is the second-order bilinear Butterworth magnitude: 1/sqrt(1+(tan(pi f/rate)/tan(pi
    // fc/rate))^4). At 440 Hz it lies below 1/sqrt(2), because 440 Hz is above the cutoff.
    const double expected = 1 / std::sqrt(1 + std::pow(std::tan(pi * 440 / rate) / std::tan(pi * fc / rate), 4));
    EXPECT_NEAR(d.Gain(), expected, 0.02 * expected) << rate;
    cutoff->SetValue(2500);
    EXPECT_EQ(d.Element()->Cutoff, 2500.0f);
  }
}

TEST(FixedFilters, UnconnectedControlsTakeTheirReleaseValues) {
  TFilterDesign d(146);
  d.Sine(0, 69);
  d.D.Compile();
  EXPECT_EQ(d.Element()->Cutoff, 1024.0f);
  EXPECT_EQ(d.Element()->Resonance, 0.001f);
  EXPECT_EQ(d.Element()->Bandwidth, 0.5f);
  // Five runs with only the audio input wired must still give finite samples, so the default
  // controls give a usable filter.
  d.D.Run(5);
  for (float v : TTestDesign::Channel(d.Out, 0)) ASSERT_TRUE(std::isfinite(v));
}

TEST(FilterProcessors, DesignsRoundTripThroughTheStream) {
  for (const char* version : {"1.62", "1.63"}) {
    TFilterDesign d(kMultiId);
    d.Sine(0, 69);
    // A second filter is wired from the multi filter's output, so that the round trip has to
    // restore a connection as well as the processors.
    auto* fixed = d.D.Add(142);
    TTestDesign::Connect(d.Filter, 0, fixed, 0);
    d.Filter->SetCaption("Sweep");
    const auto bytes = SaveDesign(d.D.List(), version);
    TSPList back(nullptr, nullptr, &FilterFactory());
    ASSERT_TRUE(LoadDesign(bytes, back).Ok) << version;
    TSPBAse* multi = FindProcessorDeep(back, d.Filter->Id);
    TSPBAse* bw = FindProcessorDeep(back, fixed->Id);
    ASSERT_NE(dynamic_cast<TSPMultiFilter*>(multi), nullptr) << version;
    ASSERT_NE(dynamic_cast<TSPButterworthFilter1LP*>(bw), nullptr) << version;
    EXPECT_EQ(multi->Caption, "Sweep");
    ASSERT_EQ(bw->Input(0)->ConnectionCount(), 1);
    EXPECT_EQ(bw->Input(0)->Connections[0].Peer, multi);
    // Re-saving the loaded list must give identical bytes, so nothing written is dropped or
    // reordered on load.
    EXPECT_EQ(SaveDesign(back, version), bytes) << version;
  }
}

}  // namespace
}  // namespace kestrel
