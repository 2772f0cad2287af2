/*
 * Tests the ramp oscillator. First the FFT helper is checked against a direct transform. Then the
 * TDSPRampOsc element is driven through TRampRig, whose segment pointers point at constant blocks,
 * and compared sample by sample with Reference. Band tables built by BuildTables are measured by
 * spectrum. Note-map entries and interpolated table playback are checked. Size, rate-factor and
 * segment-count limits are checked. At processor level the tests cover port rebuilding from
 * SegmentCount, the control-rate switch to tables, rebuilds that allocate nothing, save and load
 * at several format versions, and the old property order.
 */
#include "processors/oscillators/ramp_oscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "design/old_properties.h"
#include "processors/oscillators/fft.h"
#include "tests/plugin/counting_allocator.h"
#include "tests/processors/oscillators/osc_test_support.h"

namespace kestrel {
namespace {

using namespace test;

constexpr double kPi = 3.14159265358979323846;

// ---- transform ---------------------------------------------------------------

// X[k] = sum x[n] e^(+i 2 pi k n / N): the transform's forward direction.
std::vector<std::complex<double>> DirectDft(const std::vector<float>& Re, const std::vector<float>& Im) {
  // Costs O(N²). Reducing k·j modulo n keeps the angle under 2π, so the reference loses no
  // precision at n = 2048.
  const size_t n = Re.size();
  std::vector<std::complex<double>> x(n);
  for (size_t k = 0; k < n; ++k)
    for (size_t j = 0; j < n; ++j)
      x[k] += std::complex<double>(Re[j], Im[j]) * std::polar(1.0, 2 * kPi * double(k * j % n) / double(n));
  return x;
}

// Seed 7 makes the random input repeat on every run. The forward tolerance scales with n, for
// example 0.004 at 2048. Forward then inverse must give back the input within 1e-5, so between
// them the two directions apply the 1/N scaling.
TEST(RampFft, MatchesADirectTransformAndInvertsItself) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int n : {2, 4, 8, 64, 512, 2048}) {
    std::vector<float> re(n), im(n), outRe(n), outIm(n), backRe(n), backIm(n);
    for (int i = 0; i < n; ++i) re[i] = u(gen), im[i] = u(gen);
    FFT(n, re.data(), im.data(), outRe.data(), outIm.data(), kForwardAngle);
    const auto want = DirectDft(re, im);
    // Single precision with a rotation recurrence: the error grows with
    // log N and the spectrum's size (about sqrt N here).
    const double tol = 2e-6 * n;
    for (int k = 0; k < n; ++k) {
      ASSERT_NEAR(outRe[k], want[k].real(), tol) << n << " bin " << k;
      ASSERT_NEAR(outIm[k], want[k].imag(), tol) << n << " bin " << k;
    }
    FFT(n, outRe.data(), outIm.data(), backRe.data(), backIm.data(), kInverseAngle);
    for (int i = 0; i < n; ++i) {
      ASSERT_NEAR(backRe[i], re[i], 1e-5) << n << " sample " << i;
      ASSERT_NEAR(backIm[i], im[i], 1e-5) << n << " sample " << i;
    }
  }
}

// Zero, one, odd sizes and negatives are all refused. With size 6 the output buffer must keep its
// fill of 5.
TEST(RampFft, RefusesSizesThatAreNotPowersOfTwo) {
  for (int n : {0, 1, 3, 6, 1000, -2048}) EXPECT_FALSE(IsFftSize(n)) << n;
  std::vector<float> a(8, 1.0f), out(8, 5.0f);
  FFT(6, a.data(), a.data(), out.data(), out.data(), kForwardAngle);
  EXPECT_EQ(out[0], 5.0f) << "nothing is written";
}

// ---- the wave ----------------------------------------------------------------

struct TSeg {
  // A is the start level and B the end level. T is the segment's length as a fraction of one
  // cycle.
  float A, B, T;
};

// The wave at cycle position X, walked as the oscillator describes it.
double Reference(const std::vector<TSeg>& Segs, double X, double Previous) {
  // Walks the segments, adding up their start positions, and interpolates inside the first segment
  // that ends after X. A zero-length segment is never chosen. A position past the sum of lengths
  // returns Previous, the last level. With {0, 1, 0.5}, X = 0.25 gives 0.5 and X = 0.7 repeats the
  // prior value.
  double s = 0;
  for (const TSeg& g : Segs) {
    const double s2 = s + g.T;
    if (X < s2) return g.A + (g.B - g.A) * (s2 - s > 0 ? (X - s) / (s2 - s) : 0.0);
    s = s2;
  }
  return Previous;
}

// Each segment gets three owned blocks, PaddedBlock long, filled with A, B and T. The element's
// segment pointers are aimed at those blocks. Blocks is sized once before any data() pointer is
// taken, so no pointer is moved by a later reallocation.
struct TRampRig : TElementRig<TDSPRampOsc> {
  explicit TRampRig(const std::vector<TSeg>& Segs) {
    Element->SetSegmentCount(static_cast<int32_t>(Segs.size()));
    Element->ResetSegments();
    Blocks.resize(Segs.size() * 3);
    for (size_t k = 0; k < Segs.size(); ++k) {
      const float v[3] = {Segs[k].A, Segs[k].B, Segs[k].T};
      for (int c = 0; c < 3; ++c) {
        Blocks[3 * k + c].assign(static_cast<size_t>(Timing.PaddedBlock), v[c]);
        float*& slot = c == 0 ? Element->Segments[k].A : c == 1 ? Element->Segments[k].B : Element->Segments[k].T;
        slot = Blocks[3 * k + c].data();
      }
    }
  }
  std::vector<std::vector<float>> Blocks;
};

// The reference steps the phase before each sample. At 441 Hz the increment is 0.01, so sample 0
// sits at 0.01. The offset is added after the wrap, and only its fractional part counts.
TEST(RampOscillator, DirectWaveFollowsItsSegmentsAtEveryPhase) {
  struct TCase {
    const char* What;
    std::vector<TSeg> Segs;
    float Hz, Offset;
  };
  const TCase cases[] = {
      {"rising saw", {{0, 1, 1}}, 441, 0},
      {"half-length segment repeats its last value", {{0, 1, 0.5f}}, 441, 0},
      {"triangle", {{0, 1, 0.5f}, {1, 0, 0.5f}}, 441, 0},
      {"quarter-cycle offset", {{0, 1, 0.5f}, {1, 0, 0.5f}}, 441, 0.25f},
      {"frequency 0 holds the offset's position", {{0, 1, 1}}, 0, 0.25f},
      {"four steps, a zero-length one among them",
       {{0.2f, 0.2f, 0.25f}, {0.9f, 0.9f, 0}, {0.5f, 1, 0.25f}, {1, 0, 0.5f}},
       882,
       0.1f},
  };
  for (const TCase& c : cases) {
    TRampRig rig(c.Segs);
    rig.Hold(0, c.Hz);
    rig.Hold(1, c.Offset);
    const auto y = rig.RunBlocks(10);
    double phase = 0, previous = 0;
    // The increment is rounded through float so the reference adds the same step as the element.
    const double inc = double(float(c.Hz * rig.Timing.SamplePeriod));
    for (size_t n = 0; n < y.size(); ++n) {
      phase += inc;
      if (phase >= 1) phase -= 1;
      const double e = phase + c.Offset;
      const double x = e - std::floor(e);
      previous = Reference(c.Segs, x, previous);
      // The oscillator steps its phase in single precision.
      ASSERT_NEAR(y[n], previous, 2e-4) << c.What << " sample " << n;
    }
  }
}

// Input 2 is sync, 3 the threshold 0.5, and 4 the start phase, of which only 0.3 counts. Sample 10
// restarts after its value is computed, so sample 11 reads 0.31. Samples 11–19 stay above the
// threshold, so nothing restarts. Sample 25 is 0.31 + 14·0.01 = 0.45. The 0.4 at sample 30 is
// under the threshold, so sample 31 is 0.51.
TEST(RampOscillator, SyncRestartsAtTheStartPhaseOnlyWhenCrossingTheThreshold) {
  TRampRig rig({{0, 1, 1}});
  rig.Hold(0, 441);  // 0.01 of a cycle per sample
  float* sync = rig.Hold(2, 0);
  rig.Hold(3, 0.5f);
  rig.Hold(4, 1.3f);                          // only the fraction counts
  sync[10] = 1;                               // crosses: restart
  for (int i = 11; i < 20; ++i) sync[i] = 1;  // stays above: nothing
  sync[30] = 0.4f;                            // rises, but stays below
  const auto y = rig.RunBlock();
  EXPECT_NEAR(y[9], 0.10f, 1e-5);
  EXPECT_NEAR(y[10], 0.11f, 1e-5) << "the sample that syncs is computed first";
  EXPECT_NEAR(y[11], 0.31f, 1e-5) << "then the phase runs on from 0.3";
  EXPECT_NEAR(y[25], 0.45f, 1e-5);
  EXPECT_NEAR(y[31], 0.51f, 1e-5);
}

// ---- tables ------------------------------------------------------------------

// Magnitudes of the first N / 2 bins of the first N entries of T, measured
// with the transform (checked against the direct one above).
std::vector<double> Spectrum(const float* T, int N) {
  // The table is treated as real input with zero imaginary parts. Only bins 0 to N/2−1 are kept.
  std::vector<float> im(static_cast<size_t>(N), 0.0f), re(im), outIm(im);
  FFT(N, T, im.data(), re.data(), outIm.data(), kForwardAngle);
  std::vector<double> m(size_t(N / 2));
  for (int k = 0; k < N / 2; ++k) m[size_t(k)] = std::hypot(double(re[size_t(k)]), double(outIm[size_t(k)]));
  return m;
}

// For a −1 to 1 saw, table j keeps harmonics up to 524 >> j at half the source magnitude, capped
// at size/2−1. At size 256 the cap makes j = 0 keep up to 127. Everything above must stay under
// 1e-4·size.
TEST(RampTables, EachTableKeepsItsHarmonicsAtHalfAmplitudeAndNothingAbove) {
  const std::vector<TSeg> saw = {{-1, 1, 1}};
  for (int size : {256, 1024, 2048}) {
    TRampRig rig(saw);
    rig->SetTableSize(size);
    rig->SetTablesOn(true);
    rig->BuildTables();
    ASSERT_EQ(rig->Length, size);
    std::vector<float> raw(size_t(size), 0.0f);
    // Sample positions go through float, as i/size, so the raw wave is sampled at the same points.
    for (int i = 0; i < size; ++i) raw[size_t(i)] = float(Reference(saw, double(float(i) / float(size)), 0));
    const auto source = Spectrum(raw.data(), size);
    for (int j = 0; j < TDSPRampOsc::kBands; ++j) {
      // 524, 262, ... harmonics, within the table's own half.
      const int limit = std::min(524 >> j, size / 2 - 1);
      const auto s = Spectrum(rig->Table(j), size);
      for (int k = 1; k < size / 2; ++k) {
        if (k <= limit)
          ASSERT_NEAR(s[size_t(k)], source[size_t(k)] / 2, 1e-3 * size) << size << " table " << j << " bin " << k;
        else
          ASSERT_LT(s[size_t(k)], 1e-4 * size) << size << " table " << j << " bin " << k << " above " << limit;
      }
    }
  }
}

TEST(RampTables, NoteMapPicksTablesAndWeightsByNote) {
  struct TCase {
    int Entry;  // note + 128
    int A, B, Single;
    float WeightA;
  };
  // Band o = 0 below entry 157, then 1 + (n - 157) div 12 up to 8; the place
  // a = (n - 5) rem 12 in the octave, upper half above 5.
  const TCase cases[] = {
      {161, 0, 1, 1, 0.5f},                     // note 33: a = 0, band 1
      {3, 0, 0, 0, 1.0f},                       // a = -2: band 0, lower half
      {100, 0, 1, 0, (11 - 6) / 12.0f + 0.5f},  // band 0, upper half
      {157, 1, 2, 1, (8 - 6) / 12.0f + 0.5f},   // band 1 starts in an upper half
      {250, 7, 8, 8, 5 / 12.0f + 0.5f},         // band 8, lower half
      {253, 8, 8, 8, 1.0f},                     // band 8, upper half
      {256, 0, 0, 0, 0.0f},                     // entries above 255 are empty
  };
  TDSPRampOsc e;
  for (const TCase& c : cases) {
    // Entry 100 is band 0. Its place is a = 95 rem 12 = 11, in the upper half, so it reads tables
    // 0 and 1 with WeightA = 5/12 + 0.5 ≈ 0.917. Entry 256 has every field zero, including
    // WeightB.
    const auto& m = e.NoteMap[size_t(c.Entry)];
    EXPECT_EQ(m.TableA, c.A) << c.Entry;
    EXPECT_EQ(m.TableB, c.B) << c.Entry;
    EXPECT_EQ(m.TableSingle, c.Single) << c.Entry;
    EXPECT_FLOAT_EQ(m.WeightA, c.WeightA) << c.Entry;
    EXPECT_FLOAT_EQ(m.WeightB, c.Entry == 256 ? 0.0f : 1.0f - c.WeightA) << c.Entry;
  }
}

// Note 33 is 6.875·2^3 = 55 Hz. Crossfade mode reads tables 0 and 1 at half weight each. Table
// mode reads the single table, 1. At 20000 Hz crossfade lands on the empty entry 256 and outputs
// silence, while table mode reads table 0.
TEST(RampTables, PlaybackReadsTheNotesTablesWithLinearInterpolation) {
  struct TCase {
    float Hz;
    TRampRun Run;
    int A, B;  // tables read, B < 0 for one
    float WeightA;
  };
  const float note33 = 6.875f * std::pow(2.0f, (33 + 3) / 12.0f);  // 55 Hz
  const TCase cases[] = {
      {note33, TRampRun::TablesCrossfade, 0, 1, 0.5f},
      {note33, TRampRun::Table, 1, -1, 1},
      {20000, TRampRun::TablesCrossfade, 0, 0, 0},  // note 135: entry 256, silence
      {20000, TRampRun::Table, 0, -1, 1},
  };
  for (const TCase& c : cases) {
    TRampRig rig({{0, 1, 0.5f}, {1, 0, 0.5f}});
    rig->SetTablesOn(true);
    rig->SelectRun(c.Run);
    rig.Hold(0, c.Hz);
    rig->BuildTables();
    const auto y = rig.RunBlock();
    const int len = rig->Length;
    const float inc = c.Hz * rig.Timing.SamplePeriod;
    float phase = 0;
    for (size_t n = 0; n < y.size(); ++n) {
      // Position before the step.
      const float u = float(len) * phase;
      const int j = int(u);
      const float f = u - float(j);
      // Linear interpolation between entries j and j+1. The index wraps modulo len, so the last
      // entry blends with entry 0.
      auto read = [&](int T) { return (1 - f) * rig->Table(T)[j] + f * rig->Table(T)[(j + 1) % len]; };
      const float want = c.B < 0 ? read(c.A) : c.WeightA * read(c.A) + (1 - c.WeightA) * read(c.B);
      // Unlike direct mode, table playback uses the phase before the step, so sample 0 reads
      // position 0.
      ASSERT_NEAR(y[n], c.WeightA == 0 ? 0.0f : want, 1e-5) << c.Hz << " sample " << n;
      phase += inc;
      if (phase >= 1) phase -= 1;
    }
  }
}

// With Length 0 the table routine must leave the 0.25 prefill untouched. BuildTables builds
// nothing unless tables are switched on and the rate factor is non-zero.
TEST(RampTables, WithoutTablesTheOutputIsLeftAlone) {
  TRampRig rig({{0, 1, 1}});
  rig->SelectRun(TRampRun::Table);
  rig.Hold(0, 441);
  std::fill(rig->OutBuffer, rig->OutBuffer + rig.Timing.BlockSize, 0.25f);
  EXPECT_EQ(rig.RunBlock(), std::vector<float>(size_t(rig.Timing.BlockSize), 0.25f)) << "Length 0";
  rig->BuildTables();
  EXPECT_EQ(rig->Length, 0) << "tables not switched on";
  rig->SetRateFactor(0);
  rig->SetTablesOn(true);
  rig->BuildTables();
  EXPECT_EQ(rig->Length, 0) << "a rate factor of 0 builds nothing";
}

// The element takes power-of-two sizes such as 256 and 2048 and refuses 3000, 0, negatives and
// 65536 and above. A refused size leaves the element at 1024. On load the processor replaces a
// refused size with 2048.
TEST(RampTables, SizesAndBadValuesBecomeDefinedOnes) {
  struct TCase {
    int32_t Size;
    bool Accepted;
    int32_t Element, Loaded;  // element's size; processor's after load
  };
  const TCase cases[] = {
      {2048, true, 2048, 2048},   {256, true, 256, 256},      {3000, false, 1024, 2048},
      {0, false, 1024, 2048},     {-2048, false, 1024, 2048}, {65536 + 2048, false, 1024, 2048},
      {65536, false, 1024, 2048},
  };
  for (const TCase& c : cases) {
    TDSPRampOsc e;
    EXPECT_EQ(e.SetTableSize(c.Size), c.Accepted) << c.Size;
    EXPECT_EQ(e.TableSize, c.Element) << c.Size;
    TSPRampOsc p;
    p.TableSize = c.Size;
    p.DesignLoaded();
    EXPECT_EQ(p.TableSize, c.Loaded) << c.Size;
  }
  TSPRampOsc p;
  // The rate factor is limited to [0.1, 1000], and NaN becomes 0.1. The segment count is limited
  // to [1, kMaxSegments], and the input count follows as 5 + 3·count.
  for (auto [in, out] : {std::pair{0.01f, 0.1f}, {5000.0f, 1000.0f}, {std::nanf(""), 0.1f}, {3.0f, 3.0f}}) {
    p.RateFactor = in;
    p.DesignLoaded();
    EXPECT_EQ(p.RateFactor, out) << in;
  }
  for (auto [in, out] : {std::pair{0, 1}, {-5, 1}, {4, 4}, {1 << 30, TSPRampOsc::kMaxSegments}}) {
    p.SegmentCount = in;
    p.DesignLoaded();
    EXPECT_EQ(p.SegmentCount, out) << in;
    EXPECT_EQ(p.InputCount, 5 + 3 * out) << in;
  }
}

// ---- processor ---------------------------------------------------------------

TEST(RampProcessor, PortsFollowTheSegmentCount) {
  // Id 174 starts with one segment: five fixed inputs plus A0, B0 and T0. Each B defaults to 1 and
  // each T goes up to 8192.
  auto made = TProcessorFactory::Global().Create(174);
  auto* p = dynamic_cast<TSPRampOsc*>(made.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Name, "Ramp");
  EXPECT_EQ(p->Caption, "Ramp");
  const std::vector<std::string> fixed = {"F", "FM", "Sync", "SyncT", "Phase", "A0", "B0", "T0"};
  ASSERT_EQ(p->InputCount, 8);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(p->Input(k)->Caption, fixed[size_t(k)]);
  EXPECT_EQ(p->Input(0)->Hint, "Frequency (hz)");
  EXPECT_FLOAT_EQ(p->Input(0)->MinValue, 0.001f);
  EXPECT_FLOAT_EQ(p->Input(6)->DefaultValue, 1.0f);
  EXPECT_FLOAT_EQ(p->Input(7)->MaxValue, 8192.0f);
  EXPECT_EQ(p->Output(0)->Caption, "O");

  // Three segments give 5 + 9 = 14 inputs, with A2 at input 11. Going back to two gives 11 inputs,
  // and the hint written on input 8 must be cleared.
  p->SegmentCount = 3;
  p->DesignLoaded();
  ASSERT_EQ(p->InputCount, 14);
  EXPECT_EQ(p->Input(11)->Caption, "A2");
  EXPECT_EQ(p->Input(13)->Caption, "T2");
  EXPECT_FLOAT_EQ(p->Input(12)->DefaultValue, 1.0f);
  p->Input(8)->Hint = "stale";
  p->SegmentCount = 2;
  p->DesignLoaded();
  ASSERT_EQ(p->InputCount, 11);
  EXPECT_EQ(p->Input(10)->Caption, "T1");
  EXPECT_EQ(p->Input(8)->Hint, "") << "segment descriptions are cleared";
}

struct TRampDesign {
  // At 44100 Hz with 441 fed into frequency input 0, one cycle lasts 100 samples.
  TRampDesign() : D(44100, &OscFactory()) {
    Ramp = D.Add<TSPRampOsc>(174);
    Out = D.AddOutput();
    TTestDesign::Connect(Ramp, 0, Out, 0);
    Feed(0, 441);
  }
  TTestConstant* Feed(int Input, float Value) {
    auto* c = D.Add<TTestConstant>(kConstantId);
    c->Value = Value;
    TTestDesign::Connect(c, 0, Ramp, Input);
    return c;
  }
  TTestDesign D;
  TSPRampOsc* Ramp;
  TOutPutChannelSum* Out;
};

// Constant segment inputs count as control rate, so the compile switches tables on. The first
// segment update builds 2048 entries. Moving T0 to 0.5 must rebuild the contents of table 8.
TEST(RampProcessor, ControlRateSegmentsSwitchToTablesAndRebuildThemOnChange) {
  TRampDesign d;
  d.Feed(5, 0);
  d.Feed(6, 1);
  auto* t = d.Feed(7, 1);
  d.D.Compile();
  auto* e = d.Ramp->Ramp(0);
  ASSERT_TRUE(e->TablesOn);
  ASSERT_EQ(e->Length, 2048) << "built by the first update of the segment inputs";
  const float before = e->Table(8)[512];
  t->SetValue(0.5f);  // the second half now repeats the end level
  EXPECT_NE(e->Table(8)[512], before) << "rebuilt";
  const auto y = Render(d.D, d.Out, 200);
  EXPECT_GT(*std::max_element(y.begin(), y.end()), 0.3f);
}

// A segment change may arrive on the audio thread: the rebuild it causes
// takes no memory (the compile took it when it switched the tables on).
TEST(RampProcessor, RebuildingTablesOnAChangeAllocatesNothing) {
  // Four voices, each owning tables that are rebuilt on every change. Counting covers only the
  // five SetValue and Run rounds, after the compile has taken its memory.
  TRampDesign d;
  d.D.SetVoices(4);
  auto* b = d.Feed(6, 1);
  d.Feed(7, 1);
  d.D.Compile();
  ASSERT_TRUE(d.Ramp->Ramp(0)->TablesOn);
  gAllocations = 0;
  gCounting = true;
  for (int k = 0; k < 5; ++k) {
    b->SetValue(0.2f * float(k));
    d.D.Run();
  }
  gCounting = false;
  EXPECT_EQ(gAllocations, 0);
  // The last wave, a saw from 0 to 0.8: its mean is kept whole.
  const TDSPRampOsc& e = *d.Ramp->Ramp(0);
  double sum = 0;
  for (int i = 0; i < e.Length; ++i) sum += e.Table(0)[i];
  EXPECT_NEAR(sum / e.Length, 0.4, 1e-3);
}

// An audio-rate source on B0, even with anti-aliasing on, keeps the element direct. So does
// anti-aliasing off with constant inputs. In the direct saw, sample 49 is the 50th step of 0.01,
// phase 0.5.
TEST(RampProcessor, StaysDirectWhenASegmentIsFedAtAudioRateOrAntiAliasIsOff) {
  for (bool audio : {true, false}) {
    TRampDesign d;
    d.Ramp->AntiAlias = audio ? 1 : 0;
    if (audio)
      TTestDesign::Connect(d.D.Add(kRampId), 0, d.Ramp, 6);
    else
      d.Feed(6, 1);
    d.Feed(7, 1);
    d.D.Compile();
    EXPECT_FALSE(d.Ramp->Ramp(0)->TablesOn) << audio;
    const auto y = Render(d.D, d.Out, 100);
    if (!audio) {
      EXPECT_NEAR(y[49], 0.5f, 1e-4) << "the direct saw";
    }
  }
}

// Every setting and the rebuilt count of 14 inputs (5 + 3·3) must survive a save and load in each
// format version. BuildSegmentPorts runs before the save so the saved design already has 14
// inputs.
TEST(RampProcessor, StoredDataAtEveryVersion) {
  for (const char* version : {"1.62", "1.63", "1.67"}) {
    TTestDesign d{44100, &OscFactory()};
    auto* r = d.Add<TSPRampOsc>(174);
    r->SegmentCount = 3;
    r->AntiAlias = 0;
    r->Crossfade = 0;
    r->TableSize = 512;
    r->RateFactor = 4.5f;
    r->BuildSegmentPorts();
    const auto bytes = SaveDesign(d.List(), version);
    TSPList back(nullptr, nullptr, &OscFactory());
    ASSERT_TRUE(LoadDesign(bytes, back).Ok) << version;
    auto* a = dynamic_cast<TSPRampOsc*>(back.Processors.at(0).get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->SegmentCount, 3) << version;
    EXPECT_EQ(a->AntiAlias, 0) << version;
    EXPECT_EQ(a->Crossfade, 0) << version;
    EXPECT_EQ(a->TableSize, 512) << version;
    EXPECT_EQ(a->RateFactor, 4.5f) << version;
    EXPECT_EQ(a->InputCount, 14) << version;
  }
}

// Props[1] keeps its default BoolValue, which loads as AntiAlias 0. IntValue bytes come lowest
// first, so {0, 2, 0, 0} is 2·256 = 512.
TEST(RampProcessor, OldPropertyListHasItsOwnOrder) {
  // 0 segment count, 1 anti-alias flag, 2 table size, 3 crossfade flag,
  // 4 rate factor as a double.
  std::vector<TSPStoredProperty> props(5);
  props[0].ValueType = prop_type::Integer;
  props[0].IntValue = {4, 0, 0, 0};
  props[1].ValueType = prop_type::Bool;
  props[2].ValueType = prop_type::Integer;
  props[2].IntValue = {0, 2, 0, 0};  // 512
  props[3].ValueType = prop_type::Bool;
  props[3].BoolValue = 1;
  props[4].ValueType = prop_type::Double;
  props[4].DoubleValue = 3.25;
  TSPRampOsc p;
  p.AssignOldProperties(props);
  EXPECT_EQ(p.SegmentCount, 4);
  EXPECT_EQ(p.AntiAlias, 0);
  EXPECT_EQ(p.TableSize, 512);
  EXPECT_EQ(p.Crossfade, 1);
  EXPECT_EQ(p.RateFactor, 3.25f);
  // With only two entries, table size, crossfade and rate factor stay at their defaults.
  props.resize(2);
  TSPRampOsc q;
  q.AssignOldProperties(props);
  EXPECT_EQ(q.TableSize, 2048) << "a short list leaves the rest";
}

}  // namespace
}  // namespace kestrel
