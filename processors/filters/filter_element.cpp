#include "processors/filters/filter_element.h"

#include <numbers>

namespace kestrel {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

// Setter rule: store, clamp, recalculate; an equal stored value does
// nothing. The comparison is with the clamped value, so an out-of-range
// value recalculates on every call.
template <class F>
void SetClamped(float& Stored, float V, float Lo, float Hi, F&& Recalculate) {
  if (V == Stored) return;
  Stored = V;
  ClampSingle(Stored, Lo, Hi);
  Recalculate();
}
}  // namespace

namespace {
// Out[i] = F0 x[i] + F1 x[i-1] + F2 x[i-2], the history before the block
// in X1 and X2; moves X1 and X2 on to the block's last two inputs.
void FeedForward(TDirectForm F, const float* __restrict In, float* __restrict Out, int32_t N) {
  const float f0 = F.F0, f1 = F.F1, f2 = F.F2;
  float x1 = F.X1, x2 = F.X2;
  int32_t i = 0;
  for (; i < N && i < 2; ++i) {
    Out[i] = f0 * In[i] + f1 * x1 + f2 * x2;
    x2 = x1;
    x1 = In[i];
  }
  for (; i < N; ++i) Out[i] = f0 * In[i] + f1 * In[i - 1] + f2 * In[i - 2];
  if (N >= 2) {
    F.X1 = In[N - 1];
    F.X2 = In[N - 2];
  } else {
    F.X1 = x1;
    F.X2 = x2;
  }
}
}  // namespace

[[gnu::noinline]] void RunDirectForm(TDirectForm F, const float* __restrict In, float* __restrict Out, int32_t N) {
  FeedForward(F, In, Out, N);
  const float b1 = F.B1, b2 = F.B2;
  float y1 = F.Y1, y2 = F.Y2;
  for (int32_t i = 0; i < N; ++i) {
    const float y = Out[i] - b1 * y1 - b2 * y2;
    y2 = y1;
    y1 = y;
    Out[i] = y;
  }
  F.Y1 = y1;
  F.Y2 = y2;
}

[[gnu::noinline]] void RunDirectFormPair(TDirectForm A, const float* InA, float* __restrict OutA, TDirectForm B,
                                         const float* InB, float* __restrict OutB, int32_t N) {
  FeedForward(A, InA, OutA, N);
  FeedForward(B, InB, OutB, N);
  const float a1 = A.B1, a2 = A.B2, b1 = B.B1, b2 = B.B2;
  float ya1 = A.Y1, ya2 = A.Y2, yb1 = B.Y1, yb2 = B.Y2;
  for (int32_t i = 0; i < N; ++i) {
    const float ya = OutA[i] - a1 * ya1 - a2 * ya2;
    const float yb = OutB[i] - b1 * yb1 - b2 * yb2;
    ya2 = ya1;
    ya1 = ya;
    yb2 = yb1;
    yb1 = yb;
    OutA[i] = ya;
    OutB[i] = yb;
  }
  A.Y1 = ya1;
  A.Y2 = ya2;
  B.Y1 = yb1;
  B.Y2 = yb2;
}

TDSPFilter::TDSPFilter() {
  InputPtr[1] = const_cast<float*>(ConstantBlock(TConstantBlock::One));
  InputPtr[2] = ZeroBlockPtr();
  ComputeRateConstants();
}

void TDSPFilter::ComputeRateConstants() {
  const float rate = static_cast<float>(Timing->SampleRate);
  const float period = Timing->SamplePeriod;
  Rate24 = 0.24f * rate;
  RateCent = 0.01f * rate;
  PiRate = kPi * rate;
  PiPeriod = kPi * period;
  TwoPiPeriod = 2.0f * kPi * period;
  TwoPeriod = 2.0f * period;
}

void TDSPFilter::SetTiming(TDSPTimingInfo* Info) {
  TDSPControl::SetTiming(Info);
  ComputeRateConstants();
}

void TDSPFilter::Recalculate() {
  MapCutoff();
  MapResonance();
  MapBandwidth();
}

void TDSPFilter::SetBandwidth(float V) { SetClamped(Bandwidth, V, 0.001f, 0.999f, [this] { Recalculate(); }); }
void TDSPFilter::SetResonance(float V) { SetClamped(Resonance, V, 0.001f, 0.999f, [this] { Recalculate(); }); }
void TDSPFilter::SetCutoff(float V) { SetClamped(Cutoff, V, 0.001f, 22050.0f, [this] { Recalculate(); }); }

void TDSPFilter::MapCutoff() {
  WorkCutoff = MapRange(CutoffHi, CutoffLo, Nyquist(), 0.0f, Cutoff);
  ClampSingle(WorkCutoff, CutoffLo, CutoffHi);
}

void TDSPFilter::MapResonance() {
  const float lo = static_cast<float>(ResonanceLo);
  WorkResonance = MapRange(ResonanceHi, lo, 1.0f, 0.0f, Resonance);
  ClampSingle(WorkResonance, lo, ResonanceHi);
}

void TDSPFilter::MapBandwidth() {
  WorkBandwidth = MapRange(BandwidthHi, BandwidthLo, 1.0f, 0.0f, Bandwidth);
  ClampSingle(WorkBandwidth, BandwidthLo, BandwidthHi);
}

}  // namespace kestrel
