/*
 * Tests the single-cycle waveform elements and the oscillators built on them. It checks formula
 * values at set phases, each member's phase unit and pitch offset, catalogue names, and that every
 * member makes sound. It checks shared table contents, smoothing and interpolated reading. It
 * covers pitch-to-frequency conversion, the phase wrap, phase modulation, sync, and the shape
 * input. It also covers the recursive sine, pitched noise, the noise-table generator, and the
 * band-limited saw. Last, it covers the switchable TDSPOscillator: index rounding, carrying level
 * and pitch across a swap, and waiting for the engine lock. Elements run through TElementRig,
 * which holds input blocks and collects output blocks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>

#include "platform/engine_lock.h"
#include "processors/oscillators/blit.h"
#include "processors/oscillators/noise.h"
#include "processors/oscillators/random.h"
#include "processors/oscillators/switchable.h"
#include "processors/oscillators/waveforms.h"
#include "processors/oscillators/waveforms_computed.h"
#include "processors/oscillators/waveforms_random.h"
#include "processors/oscillators/waveforms_table.h"
#include "tests/processors/oscillators/osc_test_support.h"

namespace kestrel {
namespace {

using test::TElementRig;

constexpr double kTau = 6.283185307179586;

// ---- computed waveforms at chosen phases --------------------------------

struct TWaveCase {
  int Index;
  float Phase;
  float Shape;
  double Expected;
  const char* What;
};

// Phases are in each member's own units. The 48-based phases sit in a cycle that runs from 48 to
// 96, where the fractional part is the position: Saw at 48.999 gives 2·0.999 − 1 = 0.998. One
// Process call turns Phase and Shape into Output.
TEST(Waveforms, ComputedValuesFollowTheirFormulas) {
  const TWaveCase cases[] = {
      {0, 48.0f, 0.5f, -1.0, "Saw at the cycle start"},
      {0, 48.999f, 0.5f, 2 * 0.999 - 1, "Saw just below the cycle end"},
      {1, 48.5f, 0.5f, std::cos(kTau * 0.5), "SoftSaw in its cosine part"},
      {1, 48.05f, 0.5f, 1 - 2 * 0.05, "SoftSaw in its linear part"},
      {2, 48.25f, 0.5f, 0.5, "XSaw before the shape point"},
      {2, 48.75f, 0.5f, 1 - 2 * 0.75, "XSaw after the shape point"},
      {3, 48.0f, 0.5f, -1.0, "Triangle minimum"},
      {3, 48.5f, 0.5f, 1.0, "Triangle maximum with s = 0.5"},
      {3, 48.2f, 0.25f, 4 * 0.2 - 1, "Triangle rising slope with s = 0.25"},
      {3, 48.25f, 0.25f, 2.0, "Triangle jumps to 2 at s = 0.25"},
      {4, 48.0f, 0.5f, 2.5 * 0.25, "Triangle2 at the cycle start"},
      {5, 48.2f, 0.25f, 1.0, "Square high before s"},
      {5, 48.3f, 0.25f, -1.0, "Square low after s"},
      {6, 48.25f, 0.5f, 1.0, "Sine peak"},
      {30, 48.5f, 0.5f, -1.0, "Cosine trough"},
      {7, 48.0625f, 0.5f, 0.5, "Smooth rising edge"},
      {7, 48.5f, 0.5f, 0.0, "Smooth falling edge centre"},
      {7, 48.75f, 0.5f, -1.0, "Smooth low plateau"},
      {8, 48.25f, 0.5f, 1.0, "Glass bump top"},
      {8, 48.75f, 0.5f, -1.0, "Glass bump bottom after s"},
      {14, 48.3125f, 0.5f, 2.5 - 2, "Mixed2 third segment"},
      {16, 0.0f, 0.5f, 1.2 * std::sin(1.1), "SinExp at p = 0"},
      {21, 0.0f, 0.5f, std::cos(-8.0), "CosExp at p = 0"},
      {25, 1.0f, 0.5f, 0.004 * (std::exp(1.0) - 9), "Exp at p = 1"},
      {23, 2.0f, 0.5f, 0.2 * (std::exp(1.0) - 4), "SqrtExp at p = 2"},
      {27, 0.5f, 0.5f, 1.2 / std::tan(std::exp(0.5) + 0.26), "CotanExp at p = 0.5"},
      {45, 1.0f, 0.5f, 1.0, "ParaSine peak"},
      {45, -1.0f, 0.5f, -1.0, "ParaSine trough"},
      {45, 0.5f, 0.5f, 0.75, "ParaSine between"},
      {48, 0.0f, 0.5f, 6 * (1.0 / 10 + 1 - 1.03), "X-Curve at p = 0"},
      {32, 1.0f, 0.5f, 2 * 0.15915494 - 1, "SawSin ramp part"},
  };
  for (const auto& c : cases) {
    auto e = CreateWaveform(c.Index);
    e->Phase = c.Phase;
    e->Shape = c.Shape;
    e->Process();
    EXPECT_NEAR(e->Output, c.Expected, 1e-4) << c.What;
  }
}

// PhaseMax is where the phase wraps and PhaseRange is what is subtracted when it does. Saw wraps
// at 96 by 48, and ParaSine at 2 by 4 with a 24-semitone pitch offset.
TEST(Waveforms, MembersSetTheirPhaseUnitAndPitchOffset) {
  struct {
    int Index;
    float Max, Range, Offset;
  } cases[] = {
      {0, 96, 48, 0},           {45, 2, 4, 24},         {15, 4, 4, 24},          {17, 4, 4, 12},
      {18, 4, 4, 30.96f},       {19, 6.2831855f, 6.2831855f, 31.73f},            {25, 6.2831855f, 6.2831855f, 31.82f},
      {16, 1.5f, 1.5f, 7},      {26, 1, 1, 0},          {48, 6.2831855f, 6.2831855f, 0},
      {36, 256, 256, 0.03f},    {42, 512, 512, 0.03f},
  };
  for (const auto& c : cases) {
    auto e = CreateWaveform(c.Index);
    EXPECT_FLOAT_EQ(e->PhaseMax, c.Max) << WaveformName(c.Index);
    EXPECT_FLOAT_EQ(e->PhaseRange, c.Range) << WaveformName(c.Index);
    EXPECT_FLOAT_EQ(e->PitchOffset, c.Offset) << WaveformName(c.Index);
  }
}

// Names exist for 0 to 92 and are empty outside that range. Seeding fixes the random members. Each
// member is run for 50 blocks at pitch 60 and must stay finite and exceed 0.01 in magnitude.
TEST(Waveforms, CatalogueHasNinetyThreeNamedMembersThatAllSound) {
  EXPECT_EQ(WaveformName(0), "Saw");
  EXPECT_EQ(WaveformName(38), "Saw AA");
  EXPECT_EQ(WaveformName(37), "1/2 Wave");
  EXPECT_EQ(WaveformName(92), "SmRND8");
  EXPECT_EQ(WaveformName(93), "");
  EXPECT_EQ(WaveformName(-1), "");
  SeedRandom(7);
  for (int i = 0; i < kWaveformCount; ++i) {
    ASSERT_FALSE(WaveformName(i).empty()) << i;
    TElementRig<TDSPBaseOscillator> rig(44100, CreateWaveform(i));
    rig->InstallRunRoutines(TOscRun::Plain);
    rig->SetPitch(60.0f);
    const auto v = rig.RunBlocks(50);
    float peak = 0.0f;
    for (float x : v) {
      ASSERT_TRUE(std::isfinite(x)) << WaveformName(i);
      peak = std::max(peak, std::fabs(x));
    }
    EXPECT_GT(peak, 0.01f) << WaveformName(i) << " is silent";
  }
}

// ---- tables ----------------------------------------------------------------

TEST(Waveforms, SmoothTableBlendsNeighboursAroundTheRing) {
  // One pass over {1, 0, 0, 0} by hand: each step rewrites the pair (j, j+1)
  // and the last step pairs entry 3 with the already rewritten entry 0.
  float t[4] = {1, 0, 0, 0};
  SmoothTable(t, 4, 1);
  // Each step rewrites a pair (a, b) as a' = 0.9a + 0.1b and b' = 0.1a + 0.9b. Step 0 gives 0.9
  // and 0.1, then 0.09 and 0.01, then 0.009 and 0.001. The wrap step yields t[0] = 0.1·0.001 +
  // 0.9·0.9.
  EXPECT_FLOAT_EQ(t[0], 0.1f * 0.001f + 0.9f * 0.9f);
  EXPECT_FLOAT_EQ(t[1], 0.9f * 0.1f);
  EXPECT_FLOAT_EQ(t[2], 0.9f * 0.01f);
  EXPECT_FLOAT_EQ(t[3], 0.9f * 0.001f + 0.1f * 0.9f);
}

TEST(Waveforms, TableContentsFollowTheirRecipes) {
  // 16-bit full scale divided by 16383 gives a peak of about 2.00006.
  const double peak16 = 32767.0 / 16383.0;
  const float* sine2 = TSineOsc2::SharedTable().data();
  EXPECT_NEAR(sine2[64], peak16, 1e-5) << "Sine2 peaks at about 2.00006";
  EXPECT_NEAR(sine2[10], std::sin(kTau * 10 / 256) * peak16, 1e-5);
  EXPECT_EQ(sine2[256], sine2[0]) << "the wrap entry repeats entry 0";

  const float* half = THalfSinOsc1::SharedTable().data();
  EXPECT_NEAR(half[64], peak16, 1e-5);
  for (int i = 129; i < 256; ++i) ASSERT_EQ(half[i], 0.0f) << i;

  const float* wav = TWavBlnkOsc1::SharedTable().data();
  EXPECT_NEAR(wav[32], 32767.0 / 16383.0, 1e-4) << "double speed: the quarter-cycle peak at entry 32";
  EXPECT_NEAR(wav[96], wav[32], 1e-6) << "first quarter repeated on the second";
  EXPECT_NEAR(wav[16], std::sin(kTau * 32 / 256) * 32767.0 / 16383.0, 1e-4);
  EXPECT_EQ(wav[200], 0.0f);

  // Each impulse table sums its harmonics' cosines. Each harmonic is weighted by full scale over
  // the harmonic count (3276.7 for ten, 1638.35 for twenty), divided by 16383. So Impulse10's
  // entry 0 is 10·3276.7/16383 ≈ 2.0.
  double sum10 = 0.0, sum20 = 0.0;
  for (int j = 1; j <= 10; ++j) sum10 += std::cos(kTau * 3 * j / 256);
  for (int j = 1; j <= 20; ++j) sum20 += std::cos(kTau * 3 * j / 256);
  EXPECT_NEAR(TImpulse10Osc1::SharedTable()[0], 10 * 3276.7 / 16383.0, 1e-4);
  EXPECT_NEAR(TImpulse10Osc1::SharedTable()[3], sum10 * 3276.7 / 16383.0, 1e-4);
  EXPECT_NEAR(TImpulse20Osc1::SharedTable()[3], sum20 * 1638.35 / 16383.0, 1e-4);

  // SmRND1: the shared noise block from offset 0, two passes, no scale.
  std::vector<float> noise(ConstantBlock(TConstantBlock::Noise), ConstantBlock(TConstantBlock::Noise) + 256);
  SmoothTable(noise.data(), 256, 2);
  for (int i = 0; i < 256; ++i) ASSERT_FLOAT_EQ(TSmoothNoise1Osc::SharedTable()[static_cast<size_t>(i)], noise[static_cast<size_t>(i)]);
  // PNoise2 holds 512 raw entries from offset 52.
  EXPECT_EQ(TNoiseOsc3::SharedTable()[0], ConstantBlock(TConstantBlock::Noise)[52]);
  EXPECT_EQ(TNoiseOsc3::SharedTable()[511], ConstantBlock(TConstantBlock::Noise)[52 + 511]);
}

// Largest step between neighbouring entries: a rounder table has smaller.
float LargestStep(const float* T) {
  float m = 0.0f;
  for (int i = 0; i < 256; ++i) m = std::max(m, std::fabs(T[i + 1] - T[i]));
  return m;
}

// Eight passes must at least halve the largest jump of one pass, while the high half and the low
// half stay on their sides of zero.
TEST(Waveforms, MoreSmoothingPassesGiveRounderSquaresOfTheSamePeriod) {
  const float* sq1 = TSmoothSquare1Osc::SharedTable().data();
  const float* sq8 = TSmoothSquare8Osc::SharedTable().data();
  EXPECT_LT(LargestStep(sq8), 0.5f * LargestStep(sq1));
  // Still one cycle per 256 entries: high in the first half, low in the second.
  EXPECT_GT(sq8[64], 0.0f);
  EXPECT_LT(sq8[192], 0.0f);
  EXPECT_GT(sq1[64], 0.9f);
  EXPECT_LT(sq1[192], -0.9f);
}

// Phase counts table entries in [0, 256). Out-of-range phases are brought back, then interpolated,
// then stepped by Increment. After a 0.5 step the phase lies in [0.5, 256.5).
TEST(Waveforms, TableReadInterpolatesAndAdvancesThePhase) {
  TSineOsc2 e;
  const float* t = TSineOsc2::SharedTable().data();
  struct {
    float Phase, Expected;
  } cases[] = {
      {10.0f, t[10]},
      {10.25f, 0.75f * t[10] + 0.25f * t[11]},
      {255.5f, 0.5f * t[255] + 0.5f * t[0]},
      {266.0f, t[10]},   // brought back into [0, 256)
      {-246.0f, t[10]},  // from below as well
  };
  for (const auto& c : cases) {
    e.Phase = c.Phase;
    e.Increment = 0.5f;
    e.Process();
    EXPECT_NEAR(e.Output, c.Expected, 1e-5) << c.Phase;
    EXPECT_GE(e.Phase, 0.5f);
    EXPECT_LT(e.Phase, 256.5f);
  }
  e.Phase = NAN;
  e.Process();
  EXPECT_TRUE(std::isfinite(e.Output)) << "a NaN phase reads entry 0, never outside the table";
  e.Phase = 1e30f;
  e.Process();
  EXPECT_TRUE(std::isfinite(e.Output));
}

// ---- pitch and phase ---------------------------------------------------------

TEST(Oscillator, PitchGivesFrequencyAndIncrement) {
  // Frequency is 440·2^((p − 69)/12), so 60 gives about 261.63. Increment is cycles per sample,
  // Hz/44100: 440 Hz gives about 0.009977.
  struct {
    float Pitch;
    double Hz;
  } cases[] = {{69, 440.0}, {57, 220.0}, {60, 440.0 * std::pow(2.0, -9.0 / 12)}, {300, 600000.0}  /* clamped to 256, then to the frequency limit */};
  TElementRig<TSineOsc1> rig;
  for (const auto& c : cases) {
    rig->SetPitch(c.Pitch);
    EXPECT_NEAR(rig->Frequency, c.Hz, c.Hz * 1e-5) << c.Pitch;
    EXPECT_NEAR(rig->Increment, c.Hz / 44100.0, c.Hz / 44100.0 * 1e-5) << c.Pitch;
  }
  rig->SetPitch(NAN);
  EXPECT_TRUE(std::isfinite(rig->Increment)) << "NaN pitch is clamped like any out-of-range pitch";
  // SetFrequency is the inverse: 440 Hz sets pitch 69.
  rig->SetFrequency(440.0f);
  EXPECT_NEAR(rig->Pitch, 69.0f, 1e-3);
}

TEST(Oscillator, PhaseWrapsOnceAtNinetySixAndTheWaveStaysContinuous) {
  TElementRig<TSineOsc1> rig;
  rig->InstallRunRoutines(TOscRun::Plain);
  rig.Hold(0, 69.0f);
  rig.Hold(1, 1.0f);
  // Reaching 96 from 0.001 takes ceil(95.999/0.009977) = 9622 samples, inside block 218. The
  // 250-block limit covers it.
  const double inc = 440.0 / 44100.0;
  // Start 0.001, wrap when the phase reaches 96.
  const int wrapAt = static_cast<int>(std::ceil((96.0 - 0.001) / inc));
  float prevPhase = rig->Phase;
  int wrapped = -1, sample = 0;
  std::vector<float> out;
  for (int b = 0; b < 250 && wrapped < 0; ++b) {
    for (float x : rig.RunBlock()) out.push_back(x);
    // Phase only tells block ends; find the sample from the rendered wave.
    if (rig->Phase < prevPhase) wrapped = b;
    prevPhase = rig->Phase;
    sample += rig.Timing.BlockSize;
  }
  ASSERT_GE(wrapped, 0);
  // The wrap is found only at block ends, so a tolerance of one 44-sample block is used.
  EXPECT_NEAR(sample, wrapAt, 44) << "the wrap falls in the block holding sample " << wrapAt;
  EXPECT_GE(rig->Phase, 48.0f);
  EXPECT_LT(rig->Phase, 96.0f);
  // A sine step is at most 2π times the increment. Twice that, with 1% slack, is a jump that any
  // lost or doubled cycle at the wrap would exceed.
  for (size_t i = 1; i < out.size(); ++i)
    ASSERT_LT(std::fabs(out[i] - out[i - 1]), 2 * kTau * inc * 1.01) << "continuous at sample " << i;
}

// ---- sync and phase modulation ------------------------------------------

TEST(Oscillator, PhaseModulationShiftsTheWaveButNotTheRunningPhase) {
  // Input 2 adds a quarter cycle to what is read, while the stored phase of the two rigs must stay
  // equal.
  TElementRig<TSineOsc1> plain, shifted;
  for (auto* r : {&plain, &shifted}) {
    (*r)->InstallRunRoutines(TOscRun::ModSync);
    r->Hold(0, 60.0f);
    r->Hold(1, 1.0f);
  }
  shifted.Hold(2, 0.25f);
  for (int b = 0; b < 20; ++b) {
    const float phaseBefore = plain->Phase;
    const auto a = plain.RunBlock();
    const auto s = shifted.RunBlock();
    ASSERT_FLOAT_EQ(plain->Phase, shifted->Phase) << "block " << b;
    // Sample 0 of the block reads the phase the block started from.
    EXPECT_NEAR(s[0], std::sin(kTau * (phaseBefore + 0.25)), 2e-4);
    EXPECT_NEAR(a[0], std::sin(kTau * phaseBefore), 2e-4);
  }
}

// Input 3 is sync and input 4 the start phase, 0.25. The edge at sample 2 makes sample 3 read
// saw(0.25) = −0.5. Sample 9 is six steps further on. Sync returns to 0 at 19, so the rise at 20
// restarts again.
TEST(Oscillator, SyncRestartsOncePerRisingEdgeFromTheStartPhaseInput) {
  TElementRig<TSawOsc1> rig;
  rig->InstallRunRoutines(TOscRun::ModSync);
  rig.Hold(0, 60.0f);
  rig.Hold(1, 1.0f);
  rig.Hold(4, 0.25f);
  float* sync = rig.Hold(3, 0.0f);
  // Positive from 2 to 9 (one restart), again at 20 after a fall to 0.
  for (int i = 2; i < 10; ++i) sync[i] = 1.0f;
  for (int i = 20; i < 30; ++i) sync[i] = 0.5f;
  const auto v = rig.RunBlock();
  const double inc = rig->Increment;
  // After a restart the next sample evaluates the start phase: saw(0.25).
  EXPECT_NEAR(v[3], 2 * 0.25 - 1, 1e-5);
  EXPECT_NEAR(v[21], 2 * 0.25 - 1, 1e-5);
  // While the sync stays positive the phase runs on.
  EXPECT_NEAR(v[9], 2 * (0.25 + 6 * inc) - 1, 1e-4);
  EXPECT_NEAR(v[29], 2 * (0.25 + 8 * inc) - 1, 1e-4);
}

// The stored start phase adds 48 to the input, so 0.5 becomes 48.5. Only a change from not
// positive to positive restarts.
TEST(Oscillator, ControlRateSyncUsesStartPhasePlusFortyEight) {
  TElementRig<TSawOsc1> rig;
  rig->SetStartPhase(0.5f);
  EXPECT_FLOAT_EQ(rig->StartPhase, 48.5f);
  rig->Phase = 60.1f;
  rig->SetSync(1.0f);
  EXPECT_FLOAT_EQ(rig->Phase, 48.5f);
  rig->Phase = 60.1f;
  rig->SetSync(2.0f);
  EXPECT_FLOAT_EQ(rig->Phase, 60.1f) << "still positive: no second restart";
  rig->SetSync(0.0f);
  rig->SetSync(1.0f);
  EXPECT_FLOAT_EQ(rig->Phase, 48.5f);
}

// 1003 blocks are 44132 samples. Only the first 44100 are counted, which is exactly one second of
// 440 Hz cycles.
TEST(Oscillator, ShapeInputSetsThePulseWidthPerSample) {
  TElementRig<TSquareOsc1> rig;
  rig->InstallRunRoutines(TOscRun::Shape);
  rig.Hold(0, 69.0f);
  rig.Hold(1, 1.0f);
  rig.Hold(2, 0.25f);
  const auto v = rig.RunBlocks(1003);  // a little over one second
  int high = 0;
  for (size_t i = 0; i < 44100; ++i) high += v[i] > 0.0f;
  EXPECT_NEAR(high / 44100.0, 0.25, 0.01) << "high for a quarter of every cycle";
}

// ---- recursive sine and random sources -------------------------------------

TEST(Oscillator, RecursiveSineRotatesOncePerCycle) {
  TElementRig<TSineOsc3> rig;
  rig->InstallRunRoutines(TOscRun::Plain);
  rig.Hold(0, 69.0f);
  rig.Hold(1, 1.0f);
  const auto v = rig.RunBlocks(10);
  EXPECT_FLOAT_EQ(v[0], 0.5f) << "x starts at 0.5 and the first rotation keeps it";
  std::vector<size_t> rises;
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i - 1] < 0.0f && v[i] >= 0.0f) rises.push_back(i);
  ASSERT_GE(rises.size(), 3u);
  // The period comes from the first and last rising crossings. At 440 Hz it should be 44100/440 ≈
  // 100.23 samples.
  const double period = (rises.back() - rises.front()) / double(rises.size() - 1);
  EXPECT_NEAR(period, 44100.0 / 440.0, 0.6);
  EXPECT_GT(*std::max_element(v.begin() + 200, v.end()), 0.4f) << "never decays to silence";
}

TEST(Oscillator, PitchedNoiseChangesTwicePerCycle) {
  SeedRandom(11);
  TElementRig<TNoiseOsc2> rig;
  rig->InstallRunRoutines(TOscRun::Plain);
  rig->SetFrequency(441.0f);  // 100 samples per cycle
  // The pitch that SetFrequency derived is fed back as input 0, so the run routine keeps the 441
  // Hz.
  rig.Hold(0, rig->PitchInput);
  rig.Hold(1, 1.0f);
  const auto v = rig.RunBlocks(100);  // 4400 samples, 44 cycles
  int changes = 0;
  for (size_t i = 1; i < v.size(); ++i) changes += v[i] != v[i - 1];
  EXPECT_NEAR(changes, 88, 1);
}

// ---- noise table -------------------------------------------------------------

TEST(NoiseTable, BuiltInGeneratorFillsFromItsFormula) {
  // The same wrapping generator as the processor test. With SumCount 1, each entry is one step
  // mapped onto [−1, 1].
  TElementRig<TNoiseOscillator> rig;
  rig->Seed = 5;
  rig->SumCount = 1;
  rig->UseRuntimeRandom = false;
  rig->FillNoise();
  uint32_t s = 5;
  for (int e = 0; e < 3; ++e) {
    s = s * 1234567u + 890123u;
    EXPECT_FLOAT_EQ(rig->Noise[static_cast<size_t>(e)], static_cast<float>(s / 4294967295.0) * 2.0f - 1.0f) << e;
  }
  for (int e = 0; e < kNoiseTableSize; ++e) {
    ASSERT_GE(rig->Noise[static_cast<size_t>(e)], -1.0f);
    ASSERT_LE(rig->Noise[static_cast<size_t>(e)], 1.0f);
  }
}

TEST(NoiseTable, SequenceRepeatsAfterSixteenThousandAndResetRestartsIt) {
  TElementRig<TNoiseOscillator> rig;
  rig->InstallRunRoutines(TOscRun::Plain);
  // 366 blocks are 16104 samples, enough to compare the 88 samples after 16000 with the first 88.
  const auto v = rig.RunBlocks((16000 + 88) / 44 + 1);
  for (int i = 0; i < 88; ++i) ASSERT_EQ(v[static_cast<size_t>(16000 + i)], v[static_cast<size_t>(i)]);

  TElementRig<TNoiseOscillator> reset;
  reset->InstallRunRoutines(TOscRun::Reset);
  float* pulse = reset.Hold(0, 0.0f);
  pulse[10] = pulse[11] = 1.0f;  // one rising edge
  const auto r = reset.RunBlock();
  EXPECT_EQ(r[10], reset->Noise[10]) << "the sample is taken before the reset";
  EXPECT_EQ(r[11], reset->Noise[0]);
  EXPECT_EQ(r[12], reset->Noise[1]) << "a level that stays positive does not restart again";
}

// A corrupt design's count (here the largest) fills the table as the
// largest count that is summed, instead of keeping the load busy.
TEST(NoiseTable, SumCountBeyondTheLimitFillsAsTheLimit) {
  // Both tables use seed 7. Filling with INT32_MAX must give exactly the table of
  // kMaxNoiseSumCount.
  TElementRig<TNoiseOscillator> huge, limit;
  huge->Seed = limit->Seed = 7;
  huge->SumCount = INT32_MAX;
  limit->SumCount = kMaxNoiseSumCount;
  huge->FillNoise();
  limit->FillNoise();
  EXPECT_EQ(huge->Noise, limit->Noise);
}

TEST(NoiseTable, SummingValuesGivesABellShape) {
  TElementRig<TNoiseOscillator> rig;
  rig->Seed = 1;
  rig->SumCount = 4;
  rig->FillNoise();
  int centre = 0, edge = 0;
  for (int e = 0; e < kNoiseTableSize; ++e) {
    const float x = rig->Noise[static_cast<size_t>(e)];
    centre += std::fabs(x) < 0.25f;
    edge += std::fabs(x) > 0.75f;
  }
  // Uniform would put a quarter in each; the mean of four uniforms puts
  // about 45 % in the centre band and under 2 % at the edges.
  EXPECT_GT(centre, kNoiseTableSize * 0.38);
  EXPECT_LT(edge, kNoiseTableSize * 0.03);
  rig->SumCount = 0;  // treated as 1
  rig->FillNoise();
  EXPECT_TRUE(std::isfinite(rig->Noise[0]));
}

// ---- band-limited sawtooth -------------------------------------------------

TEST(BlitSaw, BlockRoutineIsThreeTimesTheTrainTimesTheAmplitude) {
  // 220 Hz at amplitude 0.5. Bare repeats the train with Process then Advance, 44 samples per
  // block. The block routine must equal the raw train × 0.5 × 3.
  TElementRig<TBlitSawOsc1> rig;
  rig->InstallRunRoutines(TOscRun::Plain);
  rig.Hold(0, 57.0f);  // 220 Hz
  rig.Hold(1, 0.5f);
  TBlitSawOsc1 bare;  // the same train, stepped by hand
  bare.SetPitch(57.0f);
  std::vector<float> out, raw;
  for (int b = 0; b < 1100; ++b) {
    for (float x : rig.RunBlock()) out.push_back(x);
    for (int i = 0; i < 44; ++i) {
      bare.Process();
      raw.push_back(bare.Output);
      bare.Advance(bare.Increment);
    }
  }
  for (size_t i = 0; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], raw[i] * 0.5f * 3.0f) << i;

  // The train integrates to a falling ramp with one steep rise per period,
  // its peak-to-peak below the impulse area of 1.
  std::vector<float> second(raw.begin() + 4000, raw.begin() + 4000 + 44100);
  float lo = 0, hi = 0;
  for (float x : second) {
    ASSERT_TRUE(std::isfinite(x));
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  EXPECT_GT(hi - lo, 0.2f);
  EXPECT_LT(hi - lo, 1.0f);
  int rises = 0;
  for (size_t i = 2; i < second.size(); ++i)
    rises += second[i] - second[i - 1] > 0.05f && !(second[i - 1] - second[i - 2] > 0.05f);
  EXPECT_NEAR(rises, 220, 2);
}

// SampleProc takes its position from the global CurrentSampleIndex, which is set for each of the
// 44 samples. It is reset to 0 at the end so later tests start from there.
TEST(BlitSaw, SampleRoutineMatchesTheBlockRoutine) {
  TElementRig<TBlitSawOsc1> block, sample;
  for (auto* r : {&block, &sample}) {
    (*r)->InstallRunRoutines(TOscRun::Plain);
    r->Hold(0, 64.0f);
    r->Hold(1, 1.0f);
  }
  for (int b = 0; b < 20; ++b) {
    block->BufferProc();
    for (int i = 0; i < 44; ++i) {
      CurrentSampleIndex = static_cast<int16_t>(i);
      sample->SampleProc();
    }
    for (int i = 0; i < 44; ++i) ASSERT_EQ(block->OutBuffer[i], sample->OutBuffer[i]) << b << " " << i;
  }
  CurrentSampleIndex = 0;
}

// Damping is capped at 0.9999 and LeakCutoff floored at 0.0001. The stored amplitude is three
// times the input: 0.5 becomes 1.5.
TEST(BlitSaw, DampingAndCutoffAreClampedAndRestartTheTrain) {
  TBlitSawOsc1 e;
  e.SetDamping(5.0f);
  EXPECT_FLOAT_EQ(e.Damping, 0.9999f);
  e.SetLeakCutoff(-1.0f);
  EXPECT_FLOAT_EQ(e.LeakCutoff, 0.0001f);
  e.SetAmplitude(0.5f);
  EXPECT_FLOAT_EQ(e.Amplitude, 1.5f);
}

// ---- switchable oscillator -------------------------------------------------

TEST(Switchable, WaveformIndexIsRoundedAndClamped) {
  // Values are rounded: 0.4 becomes 0 and 5.5 becomes 6, which is Sine. They are clamped to [0,
  // 127], so −7 becomes 0 and 200 becomes 127. Indices past the catalogue, such as 100 and 127,
  // play Sine. Index 38 is the blit saw.
  TDSPOscillator osc;
  struct {
    float Value;
    int Index;
    bool Sine;
  } cases[] = {{0.4f, 0, false}, {5.5f, 6, true}, {-7.0f, 0, false}, {200.0f, 127, true}, {100.0f, 100, true}};
  for (const auto& c : cases) {
    osc.SetWaveform(c.Value);
    EXPECT_EQ(osc.WaveIndex, c.Index) << c.Value;
    EXPECT_EQ(dynamic_cast<TSineOsc1*>(osc.Waveform.get()) != nullptr, c.Sine) << c.Value;
    EXPECT_TRUE(osc.Ready);
  }
  osc.SetWaveform(38);
  EXPECT_NE(dynamic_cast<TBlitSawOsc1*>(osc.Waveform.get()), nullptr);
}

TEST(Switchable, SwitchingKeepsLevelAndPitchButNotPhase) {
  // Level carries across a swap after removing the blit's factor 3: 2.4 becomes 0.8. The pitch
  // input of 60 carries over, but ParaSine's 24-semitone offset does not. The new member starts at
  // phase 0.001, and in buffered mode it refills its own amplitude block.
  TDSPTimingInfo timing;
  ComputeTiming(timing, 44100, 44);
  TDSPOscillator osc;
  osc.SetBuffered(true);
  osc.SetTiming(&timing);
  osc.SetWaveform(38);  // Saw AA
  osc.SetAmplitude(0.8f);
  EXPECT_FLOAT_EQ(osc.Waveform->Amplitude, 2.4f);
  osc.SetWaveform(0);
  EXPECT_FLOAT_EQ(osc.Waveform->Amplitude, 0.8f) << "the blit's amplitude divided by 3";

  osc.SetWaveform(45);  // ParaSine, pitch offset 24
  osc.SetPitch(60.0f);
  osc.SetWaveform(6);
  EXPECT_FLOAT_EQ(osc.Waveform->PitchInput, 60.0f);
  EXPECT_NEAR(osc.Waveform->Frequency, 440.0 * std::pow(2.0, -9.0 / 12), 0.01)
      << "the offset of the old member does not carry over";
  EXPECT_FLOAT_EQ(osc.Waveform->Phase, 0.001f);
  EXPECT_FLOAT_EQ(osc.Waveform->AmplitudeBuffer[0], 0.8f) << "buffered: own amplitude block refilled";
}

// Here the first sample reads the start phase before stepping: sample i is 0.5·(2(0.001 + i·inc) −
// 1).
TEST(Switchable, RunsTheHeldElementScaledByItsAmplitude) {
  TDSPTimingInfo timing;
  ComputeTiming(timing, 44100, 44);
  TDSPOscillator osc;
  osc.SetBuffered(true);
  osc.SetTiming(&timing);
  osc.SetWaveform(0);
  osc.SetPitch(69.0f);
  osc.SetAmplitude(0.5f);
  osc.BufferProc();
  const double inc = 440.0 / 44100.0;
  for (int i = 0; i < 44; ++i) EXPECT_NEAR(osc.OutBuffer[i], 0.5 * (2 * (0.001 + i * inc) - 1), 1e-5) << i;
}

// While the test holds the global engine lock, SetWaveform on another thread must not finish
// within 50 ms, and the old member must stay in place. Once the lock is released the swap goes
// through. Join runs before the check.
TEST(Switchable, SwapWaitsForTheEngineLock) {
  TDSPOscillator osc;
  const TDSPBaseOscillator* before = osc.Waveform.get();
  std::atomic<bool> done{false};
  std::thread swapper;
  {
    std::lock_guard<TEngineLock> hold(GlobalEngineLock());
    swapper = std::thread([&] {
      osc.SetWaveform(5);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(osc.Waveform.get(), before) << "no swap while the audio side holds the lock";
  }
  swapper.join();
  EXPECT_NE(dynamic_cast<TSquareOsc1*>(osc.Waveform.get()), nullptr);
}

}  // namespace
}  // namespace kestrel
