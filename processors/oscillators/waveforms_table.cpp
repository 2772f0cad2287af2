/*
 * Fills single-cycle tables from fixed recipes. FillTableRecipe evaluates the chosen formula at x
 * = i / Size for each entry. BuildRecipeTable allocates Size + 10 entries, clamps the noise
 * offset, then fills, smooths and scales the table and writes the wrap guard. Several recipes keep
 * the peak level of tables once built from 16-bit values, about 2.
 */
#include "processors/oscillators/waveforms_table.h"

#include <algorithm>
#include <cmath>

#include "engine/blocks.h"
#include "engine/numeric.h"

namespace kestrel {

namespace {

constexpr double kTau = 6.283185307179586;
// The historic tables were built from 16-bit values: sin * 32767 / 16383
// peaks just above 2.
constexpr double kInt16Peak = 32767.0 / 16383.0;

double Saw(double u) { return 2.0 * FracSigned(static_cast<float>(u)) - 1.0; }
// Gives +1 for the first half of each unit of u and -1 for the second, so SquareStep(2x) switches
// four times per table.
double SquareStep(double u) { return u - std::floor(u) < 0.5 ? 1.0 : -1.0; }
// A tent from -1 at x = 0 up to 1 at x = 0.5 and back to -1 at x = 1.
double Triangle(double x) { return 1.0 - 4.0 * std::fabs(x - 0.5); }

// A sawtooth whose jump sits mid-table, as HarmSaw1 places it.
double ShiftedSawPos(double x) {
  double u = x + 0.502;
  // For x in [0, 1) at most one subtraction is needed: x = 0.6 gives 1.102, then 0.102.
  if (u > 1.0) u -= 1.0;
  return u;
}

// Sawtooth with a ripple of Cycles per table whose depth follows Envelope.
double RippledSaw(double x, double Cycles, double Depth) {
  const double u = ShiftedSawPos(x);
  // w is 0 at both ends of the shifted ramp and 1 at its middle, so the ripple depth grows from
  // 0.25 * Depth at the jump to 1.25 * Depth halfway.
  const double w = 2.0 * std::min(u, 1.0 - u);
  return 2.0 * u - 1.0 + std::sin(kTau * Cycles * u) * Depth * (0.25 + w);
}

double RippledTriangle(double x, double Cycles, double Depth) {
  return Triangle(x) + Depth * std::sin(kTau * Cycles * x);
}

// Exponents above 1 bow the ramp below the straight line, and exponents below 1 bow it above: x =
// 0.5 with exponent 2 gives 0.25, so -0.5.
double CurvedSaw(double x, double Exponent) { return 2.0 * std::pow(x, Exponent) - 1.0; }

}  // namespace

void FillTableRecipe(TTableRecipe Recipe, float* T, int32_t Size, int32_t NoiseOffset) {
  const double n = static_cast<double>(Size);
  for (int32_t i = 0; i < Size; ++i) {
    const double x = i / n;
    double v = 0.0;
    switch (Recipe) {
      case TTableRecipe::Sine2: v = std::sin(kTau * x) * kInt16Peak; break;
      case TTableRecipe::HalfSin: v = i <= Size / 2 ? std::sin(kTau * x) * kInt16Peak : 0.0; break;
      case TTableRecipe::HalfWave: v = 0.0; break;  // built below: it reads other entries
      case TTableRecipe::Impulse10:
        // At entry 0 every cosine is 1, so the ten terms sum to 10, and 10 * 3276.7 / 16383 equals
        // kInt16Peak; Impulse20 reaches the same peak with twenty terms at half the weight.
        for (int j = 1; j <= 10; ++j) v += std::cos(kTau * i * j / n);
        v *= 3276.7 / 16383.0;
        break;
      case TTableRecipe::Impulse20:
        for (int j = 1; j <= 20; ++j) v += std::cos(kTau * i * j / n);
        v *= 1638.35 / 16383.0;
        break;
      case TTableRecipe::Square: v = x < 0.5 ? 1.0 : -1.0; break;
      case TTableRecipe::SawOrgan:
        v = 0.235 * (Saw(x) + 1.1 * Saw(2 * x) + 1.2 * Saw(4 * x) + 1.4 * Saw(8 * x));
        break;
      case TTableRecipe::Mix:
        v = 0.1 * (2.0001 * std::sin(kTau * x) + 9.0 * std::sin(2 * kTau * x) + 6.0 * std::sin(4 * kTau * x) +
                   SquareStep(x) + SquareStep(2 * x) + 2.0 * SquareStep(4 * x) + 2.0 * Saw(x) + Saw(2 * x) +
                   0.75 * Saw(4 * x));
        break;
      case TTableRecipe::Sin3Oct:
        v = (std::sin(kTau * x) + 0.5 * std::sin(2 * kTau * x) + 0.25 * std::sin(4 * kTau * x)) / 1.25;
        break;
      case TTableRecipe::HarmSaw1: {
        const double u = ShiftedSawPos(x);
        const double w = 2.0 * std::min(u, 1.0 - u);
        // The ripple uses 50 radians per table rather than a multiple of kTau, which is about 7.96
        // cycles.
        v = 2.0 * u - 1.0 + std::sin(50.0 * u) * (0.07 + 0.4 * w);
        break;
      }
      case TTableRecipe::HarmSaw2: v = RippledSaw(x, 16, 0.2); break;
      case TTableRecipe::HarmSaw3: v = RippledSaw(x, 9, 0.15); break;
      case TTableRecipe::HarmSaw4: v = RippledSaw(x, 5, 0.1); break;
      case TTableRecipe::HarmTri1: v = RippledTriangle(x, 7, 0.1); break;
      case TTableRecipe::HarmTri2: v = RippledTriangle(x, 11, 0.15); break;
      case TTableRecipe::HarmTri3: v = RippledTriangle(x, 13, 0.2); break;
      case TTableRecipe::HarmTri4: v = RippledTriangle(x, 17, 0.2); break;
      case TTableRecipe::HarmTri5: v = RippledTriangle(x, 19, 0.25); break;
      case TTableRecipe::HarmTri6: v = RippledTriangle(x, 23, 0.3); break;
      case TTableRecipe::Curve1: v = CurvedSaw(x, 2.0); break;
      case TTableRecipe::Curve2: v = CurvedSaw(x, 0.5); break;
      case TTableRecipe::Curve3: v = CurvedSaw(x, 3.0); break;
      case TTableRecipe::Curve4: v = CurvedSaw(x, 1.0 / 3.0); break;
      case TTableRecipe::Curve5: v = CurvedSaw(x, 1.5); break;
      // A ripple whose rate glides from 4 to 12 cycles across the table.
      case TTableRecipe::Wavy: v = Saw(x) + 0.3 * std::sin(kTau * (4.0 + 4.0 * x) * x); break;
      case TTableRecipe::BassA: v = 0.7 * Saw(x) + 0.3 * std::sin(kTau * 3.0 * x); break;
      case TTableRecipe::BassB: v = 0.6 * Saw(x) + 0.25 * std::sin(kTau * 2.0 * x) + 0.15 * std::sin(kTau * 5.0 * x); break;
      // Reads the shared noise block from NoiseOffset onward; NoiseOffset + Size must stay within
      // the block, which BuildRecipeTable ensures by clamping.
      case TTableRecipe::SharedNoise: v = ConstantBlock(TConstantBlock::Noise)[NoiseOffset + i]; break;
    }
    T[i] = static_cast<float>(v);
  }
  if (Recipe == TTableRecipe::HalfWave) {
    // sin at double speed in the first half, silence in the second, the
    // first quarter repeated on the second; from 16-bit values.
    for (int32_t i = 0; i < Size; ++i) T[i] = static_cast<float>(std::sin(kTau * i / n) * 32767.0);
    // Working in ascending i is safe in place, because each source index 2i is at least the
    // destination index i. With Size 8, T0..T3 become the samples at 0, 2, 4 and 6.
    for (int32_t i = 0; i < Size / 2; ++i) T[i] = T[2 * i];
    for (int32_t i = Size / 2; i < Size; ++i) T[i] = 0.0f;
    for (int32_t i = 0; i < Size / 4; ++i) T[Size / 4 + i] = T[i];
    for (int32_t i = 0; i < Size; ++i) T[i] /= 16383.0f;
  }
}

std::vector<float> BuildRecipeTable(TTableRecipe Recipe, int32_t Size, int32_t Passes, float Scale, int32_t NoiseOffset) {
  // Size entries and 10 more, as the table oscillators always kept; the
  // first extra entry repeats entry 0 for the interpolation.
  std::vector<float> t(static_cast<size_t>(Size) + 10, 0.0f);
  if (Recipe == TTableRecipe::SharedNoise) NoiseOffset = std::clamp(NoiseOffset, 0, kConstantBlockLength - Size);
  FillTableRecipe(Recipe, t.data(), Size, NoiseOffset);
  SmoothTable(t.data(), Size, Passes);
  for (int32_t i = 0; i < Size; ++i) t[static_cast<size_t>(i)] *= Scale;
  // The guard is written after smoothing and scaling, so it equals the final entry 0; the entries
  // past it stay zero.
  t[static_cast<size_t>(Size)] = t[0];
  return t;
}

}  // namespace kestrel
