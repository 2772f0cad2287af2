/*
 * Implements the static waveshapers and the multi-shaper that switches between them. TDSPShaper
 * turns the shape factor into derived constants (Depth, Scale, Slope, InvDepth) and then calls the
 * member's Recalculate. Each member's Process then maps Input to Output using only those
 * precomputed values. ShaperSlotOfType and NewShaperOfType map shape-type numbers 0..50 to pool
 * slots and new members. TDSPMultiShaper1 builds one member of every class up front and swaps the
 * held one on a type change. It follows audio-rate controls, then hands blocks and samples to the
 * held member.
 */
#include "processors/shapers/shaper_elements.h"

#include <cmath>
#include <numbers>

#include "engine/numeric.h"
#include "processors/oscillators/random.h"

namespace kestrel {

namespace {

// Used to put the sign back after a curve has been applied to the magnitude.
inline float Sgn(float X) { return static_cast<float>(SignOf(X)); }

// A^X as e^(X ln A), 1 for a zero exponent.
inline float PowerOf(float A, float X) {
  // For example, A = 0.5 and X = 2 give e = 2 × ln 0.5 ≈ -1.386, and exp(e) = 0.25.
  const float e = X * std::log(A);
  return e == 0.0f ? 1.0f : std::exp(e);
}

}  // namespace

// ============================================================================
// TDSPShaper
// ============================================================================

TDSPShaper::TDSPShaper() { SetAmount(0.5f); }

void TDSPShaper::SetAmount(float V) {
  // NaN would survive the clamp; a corrupt value takes the middle.
  if (std::isnan(V)) V = 0.5f;
  // Amount stays in 0.001..0.999 from here on. That is why later divisions by Amount, such as
  // Inverse and Limit, never meet zero.
  ClampSingle(V, 0.001f, 0.999f);
  Amount = V;
  // Depth is twice Amount's distance from the middle. Amount 0.75 gives 0.5, Amount 0.2 gives 1 -
  // 0.4 = 0.6, and Amount 0.5 gives 0, which the next clamp raises to 0.001.
  Depth = Amount >= 0.5f ? (Amount - 0.5f) * 2.0f : 1.0f - 2.0f * Amount;
  ClampSingle(Depth, 0.001f, 0.999f);
  // Depth is at least 0.001 after the clamp, so the zero branch is never taken.
  InvDepth = Depth == 0.0f ? 0.0f : 1.0f / Depth;
  // Scale grows as Depth shrinks. Depth 0.5 gives Scale 200 and Slope 0.00125.
  Scale = 100.0f / Depth;
  Slope = Depth * 0.25f * 0.01f;
  // Recalculate runs last so that members derive their constants from the new Amount and Depth.
  Recalculate();
}

void TDSPShaper::SetShapeType(float V) {
  ShapeTypeValue = V;
  // A NaN type is treated as 0 (Shape Off) before rounding.
  int32_t t = std::isnan(V) ? 0 : RoundInt(V);
  // RoundInt answers INT32_MIN for values beyond its range.
  if (t == INT32_MIN) t = V > 0 ? kMaxShapeType : 0;
  ClampInteger(t, 0, kMaxShapeType);
  ShapeType = static_cast<int16_t>(t);
  Recalculate();
}

// The base timing is stored first because Recalculate may read Timing, as TDSPSquareShaper5 does
// with SamplesPerMs.
void TDSPShaper::SetTiming(TDSPTimingInfo* Info) {
  TDSPControl::SetTiming(Info);
  Recalculate();  // some members derive constants from SamplesPerMs
}

// Clears signal state only; Amount, the type and all derived constants are kept.
void TDSPShaper::Restart() {
  Input = Output = 0.0f;
  Sign = 1;
  Magnitude = 0.0f;
}

// ============================================================================
// Members
// ============================================================================

void TDSPPulseWidthShaper1::Process() {
  const float x = Input, m = std::fabs(x);
  // Magnitudes at or above Depth pass unchanged. Below Depth, with Amount 0.75 (Depth 0.5, Scale
  // 200), x = 0.25 gives 0.25 × √50 × 0.01 ≈ 0.0177. With Amount 0.2 (Scale ≈ 166.7, Slope 0.0015,
  // Knee 0.45), x = 0.3 gives 0.075 + 0.45 = 0.525.
  if (x == 0.0f) Output = 0.0f;
  else if (m >= Depth) Output = x;
  else if (Amount >= 0.5f) Output = m * std::sqrt(m * Scale) * 0.01f * Sgn(x);
  else Output = (m * Scale * Slope + Knee) * Sgn(x);
}

void TDSPEdgeCrushShaper1::Process() {
  const float x = Input, m = std::fabs(x);
  // Unlike the pulse-width member, a zero input returns without writing, so Output holds its last
  // value.
  if (x == 0.0f) return;
  if (m >= Depth) Output = x;
  else if (Amount >= 0.5f) Output = m * (2.0f * m * Scale) * 0.01f * Sgn(x);
  else Output = (2.0f * m * Scale * Slope + Knee) * Sgn(x);
}

void TDSPEdgeCrushShaper2::Recalculate() {
  // The base Recalculate runs first so that Knee is set as well.
  TDSPEdgeCrushShaper::Recalculate();
  K1 = 0.4f * Depth;
  K2 = 0.6f * Depth / 76.0f;
  K3 = 0.75f * Depth / 100.0f;
}

void TDSPEdgeCrushShaper2::Process() {
  const float x = Input, m = std::fabs(x);
  if (x == 0.0f) Output = 0.0f;
  else if (m >= Depth) Output = x;
  else if (Amount >= 0.5f) Output = (m * Scale * K3 + Knee) * Sgn(x);
  else Output = (m * Scale * 4.3f * K2 + K1) * Sgn(x) * 0.2f;
}

void TDSPSquareShaper1::Process() {
  // The phase step is the previous Count × 0.01, and Count restarts on each crossing. The wobble
  // therefore speeds up by 0.01 rad per sample while the input stays on one side: the steps after
  // a crossing are 0.01, 0.02, 0.03 and so on. Phase itself is never reset by a crossing.
  Phase += static_cast<float>(Count) * 0.01f;
  const int8_t high = std::fabs(Input) >= Amount ? 1 : 0;
  // High starts at -1, which matches neither 0 nor 1, so the first sample always counts as a
  // crossing.
  if (high != High) {
    High = high;
    Count = 0;
  }
  // The wobble lies in 0..0.3, so the high level moves within 0.7..1 and the low level within
  // -1..-0.7.
  const float wobble = std::fabs(0.3f * std::sin(Phase));
  Output = high ? 1.0f - wobble : wobble - 1.0f;
  ++Count;
}

void TDSPSquareShaper1::Restart() {
  TDSPShaper::Restart();
  Phase = 0.0f;
  Count = 0;
  High = -1;
}

void TDSPSquareShaper2::Process() {
  // Unlike TDSPSquareShaper1, the phase step here is a fixed 0.03 per sample.
  const float wobble = std::fabs(0.3f * std::sin(Phase));
  Output = std::fabs(Input) > Amount ? 1.0f - wobble : wobble - 1.0f;
  Phase += 0.03f;
}

void TDSPSquareShaper2::Restart() {
  TDSPShaper::Restart();
  Phase = 0.0f;
}

// Level is 0.75 × Amount. Magnitudes above Amount drop to that level with their sign kept, and
// smaller inputs pass.
void TDSPSquareShaper3::Process() { Output = std::fabs(Input) > Amount ? Sgn(Input) * Level : Input; }

// The mirror of the member above: magnitudes below Amount are raised or lowered to ±Level, and
// larger inputs pass.
void TDSPSquareShaper4::Process() { Output = std::fabs(Input) < Amount ? Sgn(Input) * Level : Input; }

void TDSPSquareShaper5::Recalculate() {
  const auto perMs = static_cast<float>(Timing->SamplesPerMs);
  // For example, SamplesPerMs 48 and Amount 0.5 give w = π/48 + 0.01 ≈ 0.0755 and l = log2(24) ≈
  // 4.585. That yields Q ≈ 0.109, C1 ≈ 0.0189 and C2 ≈ 0.917.
  const float w = perMs > 0.0f ? std::numbers::pi_v<float> / perMs + 0.01f : 0.01f;
  float l = std::log2(perMs * Amount);
  if (!std::isfinite(l)) l = 0.0f;  // no timing yet
  // The guard covers l = 0, which occurs when SamplesPerMs × Amount is exactly 1 or the log was
  // replaced above.
  Q = 2.0f * l == 0.0f ? 0.0f : 1.0f / (2.0f * l);
  C1 = w / 4.0f;
  C2 = 0.2f * l;
}

void TDSPSquareShaper5::Process() {
  const float x = Input;
  if (x == 0.0f) {
    Output = 0.0f;
    return;
  }
  // Each sample halves the sum of the old Z and the new term, so a past term's share halves every
  // sample.
  Z = ((x * C1) * Q - Sgn(x) * C2 + Z) * 0.5f;
  Output = Z;
}

void TDSPSquareShaper5::Restart() {
  TDSPShaper::Restart();
  Z = 0.0f;
}

// Computed once so that Process multiplies instead of dividing.
void TDSPQuantizeShaper1::Recalculate() { Inverse = Amount == 0.0f ? 0.0f : 1.0f / Amount; }

// Rounds to the nearest multiple of Amount. With Amount 0.25 and Input 0.6, 0.6 × 4 = 2.4, which
// rounds to 2, giving 0.5.
void TDSPQuantizeShaper1::Process() { Output = static_cast<float>(RoundInt(Input * Inverse)) * Amount; }

void TDSPMinimumShaper1::Process() { Output = std::fabs(Input) > Amount ? Sgn(Input) * Amount : Input; }

void TDSPMaximumShaper1::Process() { Output = std::fabs(Input) < Amount ? Sgn(Input) * Amount : Input; }

void TDSPRandomShaper1::Process() { Output = (2.0f * RandomUniform() - 1.0f) * Amount + Input; }

void TDSPRandomShaper2::Process() {
  Output = std::fabs(Input) > Amount ? Sgn(Input) * Amount + (2.0f * RandomUniform() - 1.0f) * 0.1f : Input;
}

void TDSPPeakInvertShaper1::Recalculate() {
  P0 = -0.2f * Depth;
  P1 = 0.4f * Depth;
  P2 = 0.01f * P1;
}

void TDSPPeakInvertShaper1::Process() {
  const float x = Input, m = std::fabs(x);
  if (x == 0.0f) Output = 0.0f;
  else if (Amount >= 0.5f) Output = m < Depth ? (P0 + m * Scale * -30.0f * P2) * Sgn(x) * 0.1f : x;
  else Output = m > Depth ? (m * Scale * -30.0f * P1 + P0) * Sgn(x) * 0.001f : x;
}

void TDSPPeakInvertShaper2::Recalculate() {
  // Below is 1 + 2A and Above is 1 - 2A. Amount 0.25 gives 1.5 and 0.5, while Amount 0.75 gives
  // 2.5 and -0.5, which flips the sign of peaks.
  const float t = 2.0f * Amount;
  Below = 1.0f + t;
  Above = 1.0f - t;
}

void TDSPPeakInvertShaper2::Process() { Output = Input * (std::fabs(Input) >= Amount ? Above : Below); }

// With Amount 0.25, Root is 0.5, so an input of 0.5 in Process becomes 0.25 + 0.5 = 0.75.
void TDSPSqrtShaper1::Recalculate() { Root = std::sqrt(Amount); }

void TDSPSqrtShaper1::Process() {
  const float x = Input;
  if (x == 0.0f) Output = 0.0f;
  else Output = std::fabs(x) > Amount ? 0.5f * x + Sgn(x) * Root : x;
}

// The root is taken of the magnitude and the sign restored, so negative input stays defined.
void TDSPSqrtShaper2::Process() { Output = Sgn(Input) * std::sqrt(std::fabs(Input)) * Amount; }

void TDSPExpShaper1::Process() { Output = std::exp(Input) * Amount + 0.4f * Input; }

void TDSPExpShaper2::Process() {
  // t equals -sign(x), so t × Input = -|x| and the output magnitude stays below 1. With Amount 0.5
  // and x = 1, exp(-0.7) ≈ 0.497 gives -0.503.
  const float t = Sgn(-Input);
  Output = t * (1.0f - std::exp(t * (0.2f + Amount) * Input));
}

void TDSPLnShaper1::Process() {
  // A zero input holds Output because the log of 0 is -infinity.
  if (Input == 0.0f) return;
  Output = std::log(std::fabs(Input)) * Amount * Sgn(Input);
}

void TDSPLnShaper2::Process() {
  if (Input == 0.0f) return;
  Output = std::log(std::fabs(Input)) * Amount * Sgn(Input) * 0.3f + Input;
}

void TDSPLnShaper3::Process() {
  if (Input == 0.0f) return;
  Output = -(std::log(std::fabs(Input)) * 0.5f * Sgn(Input)) * Amount + Input;
}

void TDSPLnShaper4::Process() {
  if (Input == 0.0f) return;
  const float m = std::fabs(Input);
  Output = std::log(m) * 0.5f * Sgn(Input) * Amount + Input + m * 0.0227273f;
}

void TDSPTanShaper1::Process() {
  // A zero input returns without writing, so Output keeps its last value.
  if (Input == 0.0f) return;
  Output = Input - std::tan(Input) * Amount;
}

void TDSPCoTanShaper1::Process() {
  if (Input == 0.0f) return;
  // Cotangent grows without bound near multiples of π, so the result is held to -3..3.
  float y = Input - Cot(Input) * Amount * 0.1f;
  ClampSingle(y, -3.0f, 3.0f);
  Output = y;
}

void TDSPPowerShaper1::Process() {
  if (Input == 0.0f) return;
  // With Amount 0.5 and Input 1, 0.5 - 1.05 = -0.55, which Gain 1.5 scales to -0.825.
  Output = (PowerOf(Amount, Input) - 1.05f) * Gain;
}

void TDSPSinShaper1::Process() {
  if (Input == 0.0f) return;
  // The curve is scaled by Amount + 1, so the gain runs from just above 1 to just under 2.
  Output = (Input - std::sin(Input) * Amount) * (Amount + 1.0f);
}

void TDSPFuzzShaper1::Process() {
  // The square is of the magnitude, so negative input mirrors the positive
  // curve instead of going undefined.
  const float x = Input, m = std::fabs(x);
  // With Amount 0.5 and x = 0.5, (1 - 0.25) × 0.5 + 0.25 = 0.625.
  Output = Sgn(x) * (2.0f * m - m * m) * Amount + x * (1.0f - Amount);
}

void TDSPFuzzShaper2::Recalculate() {
  // With Amount 0.5, b = 0.0015, K ≈ 0.003 and Gain = 16. Amounts above 0.512 make b negative.
  const float b = 0.064f - 0.125f * Amount;
  K = 2.0f * b / (1.0f - b);
  Gain = 32.0f * Amount;
}

void TDSPFuzzShaper2::Process() {
  const float x = Input;
  Output = (K + 1.0f) * x / (std::fabs(x) * K + 1.0f) * Gain + x * (1.0f - Amount);
}

void TDSPFuzzShaper3::Recalculate() {
  // With Amount 0.5, a = 50 and K = 2, so in Process x = 1 maps to 1 and x = 0.5 maps to 0.75.
  // Amount ≤ 0.999 keeps 100 - a at 0.1 or more.
  const float a = 100.0f * Amount;
  K = 2.0f * a / (100.0f - a);
}

void TDSPFuzzShaper3::Process() { Output = (1.0f + K) * Input / (std::fabs(Input) * K + 1.0f); }

void TDSPFuzzShaper4::Recalculate() {
  // Norm makes x = 1 map to exactly 1, and only inputs above Limit are held at 1. Amount 0.5 gives
  // W = π/2, Norm 1 and Limit 2.
  W = std::numbers::pi_v<float> * Amount;
  Norm = 1.0f / std::sin(W);
  Limit = 1.0f / Amount;
}

void TDSPFuzzShaper4::Process() { Output = Input > Limit ? 1.0f : std::sin(Input * W) * Norm; }

void TDSPFuzzShaper5::Recalculate() {
  A = 10.0f * Amount;
  AMinus1 = A - 1.0f;
}

void TDSPFuzzShaper5::Process() {
  // x(|x| + a) / x² + |x|(a - 1) + 1 with the square of the magnitude (so
  // negative input is defined) and the result kept to -3..3 (the curve has a
  // pole at 0 that would otherwise throw out unbounded spikes).
  const float x = Input;
  // A zero input writes 0 here rather than holding, so the division below never sees m = 0.
  if (x == 0.0f) {
    Output = 0.0f;
    return;
  }
  const float m = std::fabs(x);
  float y = x * (m + A) / (m * m) + m * AMinus1 + 1.0f;
  // A NaN result becomes 0 before the clamp.
  if (std::isnan(y)) y = 0.0f;
  ClampSingle(y, -3.0f, 3.0f);
  Output = y;
}

void TDSPTestShaper1::Process() {
  // A zero input leaves Sign and Magnitude as they were.
  if (Input == 0.0f) return;
  Sign = static_cast<int8_t>(SignOf(Input));
  Magnitude = std::fabs(Input);
}

// ============================================================================
// Shape types
// ============================================================================

int ShaperSlotOfType(int ShapeType) {
  // Worked mapping: type 20 goes to slot 19, 31 to 29, and 50 to 33, so the 34 classes fill slots
  // 0..33.
  if (ShapeType < 0 || ShapeType > kMaxShapeType) return -1;
  if (ShapeType == 13 || ShapeType == 29) return -1;
  if (ShapeType <= 12) return ShapeType;
  if (ShapeType <= 28) return ShapeType - 1;   // 14..28 -> 13..27
  if (ShapeType <= 34) return ShapeType - 2;   // 30..34 -> 28..32
  if (ShapeType == kMaxShapeType) return 33;   // the test shaper
  return -1;
}

std::unique_ptr<TDSPShaper> NewShaperOfType(int ShapeType) {
  // The types without a case, 13, 29 and 35..49, return nullptr, matching the -1 that
  // ShaperSlotOfType gives them.
  switch (ShapeType) {
    case 0: return std::make_unique<TDSPNullShaper>();
    case 1: return std::make_unique<TDSPPulseWidthShaper1>();
    case 2: return std::make_unique<TDSPEdgeCrushShaper1>();
    case 3: return std::make_unique<TDSPSquareShaper1>();
    case 4: return std::make_unique<TDSPSquareShaper2>();
    case 5: return std::make_unique<TDSPSquareShaper3>();
    case 6: return std::make_unique<TDSPSquareShaper4>();
    case 7: return std::make_unique<TDSPQuantizeShaper1>();
    case 8: return std::make_unique<TDSPMinimumShaper1>();
    case 9: return std::make_unique<TDSPMaximumShaper1>();
    case 10: return std::make_unique<TDSPEdgeCrushShaper2>();
    case 11: return std::make_unique<TDSPRandomShaper1>();
    case 12: return std::make_unique<TDSPRandomShaper2>();
    case 14: return std::make_unique<TDSPPeakInvertShaper1>();
    case 15: return std::make_unique<TDSPSqrtShaper1>();
    case 16: return std::make_unique<TDSPSquareShaper5>();
    case 17: return std::make_unique<TDSPExpShaper1>();
    case 18: return std::make_unique<TDSPLnShaper1>();
    case 19: return std::make_unique<TDSPLnShaper2>();
    case 20: return std::make_unique<TDSPLnShaper3>();
    case 21: return std::make_unique<TDSPLnShaper4>();
    case 22: return std::make_unique<TDSPTanShaper1>();
    case 23: return std::make_unique<TDSPCoTanShaper1>();
    case 24: return std::make_unique<TDSPPowerShaper1>();
    case 25: return std::make_unique<TDSPSinShaper1>();
    case 26: return std::make_unique<TDSPPeakInvertShaper2>();
    case 27: return std::make_unique<TDSPExpShaper2>();
    case 28: return std::make_unique<TDSPSqrtShaper2>();
    case 30: return std::make_unique<TDSPFuzzShaper1>();
    case 31: return std::make_unique<TDSPFuzzShaper2>();
    case 32: return std::make_unique<TDSPFuzzShaper3>();
    case 33: return std::make_unique<TDSPFuzzShaper4>();
    case 34: return std::make_unique<TDSPFuzzShaper5>();
    case kMaxShapeType: return std::make_unique<TDSPTestShaper1>();
    default: return nullptr;
  }
}

// ============================================================================
// TDSPMultiShaper1
// ============================================================================

TDSPMultiShaper1::TDSPMultiShaper1() {
  // Types whose slot is negative are skipped before NewShaperOfType, so no null member is
  // dereferenced.
  for (int t = 0; t <= kMaxShapeType; ++t) {
    const int slot = ShaperSlotOfType(t);
    if (slot < 0) continue;
    auto s = NewShaperOfType(t);
    // Held shapers only ever run on the multi-shaper's blocks.
    s->SetBuffered(false);
    Pool[static_cast<size_t>(slot)] = std::move(s);
  }
  // Slot 0 holds type 0, TDSPNullShaper, which passes input through.
  Shaper = Pool[0].get();  // "Shape Off"
  Shaper->SetAmount(Amount);
}

void TDSPMultiShaper1::SetShapeType(float V) {
  // The base call stores ShapeTypeValue and the clamped ShapeType, then calls Recalculate, which
  // passes Amount to the current shaper.
  TDSPShaper::SetShapeType(V);
  const int slot = ShaperSlotOfType(ShapeType);
  if (slot < 0) return;  // a type without a class keeps the current shaper
  TDSPShaper* next = Pool[static_cast<size_t>(slot)].get();
  // Choosing the type already held does not restart it, so its history and phases survive.
  if (next == Shaper) return;
  // A shaper taken anew starts like a newly built one.
  next->Restart();
  // Timing is set before Amount because SetAmount's Recalculate may read Timing.
  next->SetTiming(Timing);
  next->SetAmount(Amount);
  Shaper = next;
}

void TDSPMultiShaper1::Recalculate() {
  // Shaper is null until the constructor has filled the pool, so the check covers any call before
  // that.
  if (Shaper) Shaper->SetAmount(Amount);
}

void TDSPMultiShaper1::SetTiming(TDSPTimingInfo* Info) {
  TDSPElement::SetTiming(Info);
  // Every pooled member receives the timing, not just the held one.
  for (auto& s : Pool)
    if (s) s->SetTiming(Info);
}

void TDSPMultiShaper1::ProcessBuffer() {
  // Audio-rate controls are read once, at sample 0, so changes later in the block wait for the
  // next block.
  FollowControls(0);
  TDSPShaper* s = Shaper;
  // The input and output pointers are copied on every call, because FollowControls may have just
  // swapped in a different shaper.
  s->InputPtr[0] = InputPtr[0];
  s->OutBuffer = OutBuffer;
  s->BufferProc();
  // The held shaper's last Output is copied so that readers of this element's Output see it.
  Output = s->Output;
}

void TDSPMultiShaper1::ProcessSample() {
  // In one-sample runs the controls are read at the current sample instead of sample 0.
  FollowControls(CurrentSampleIndex);
  TDSPShaper* s = Shaper;
  s->InputPtr[0] = InputPtr[0];
  s->OutBuffer = OutBuffer;
  s->SampleProc();
  Output = s->Output;
}

}  // namespace kestrel
