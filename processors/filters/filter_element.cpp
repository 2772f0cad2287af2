/*
 * Implements the shared TDSPFilter base. The constructor gives the second and third input slots
 * default control blocks and caches constants derived from the rate, which SetTiming recomputes
 * after installing new timing. The setters all go through SetClamped, and the base Recalculate
 * runs the three maps into each class's working ranges.
 */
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

TDSPFilter::TDSPFilter() {
  // Until a control input is connected, the cutoff slot reads a block of ones and the resonance or
  // bandwidth slot a block of zeros.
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
  // The clamp keeps WorkCutoff within CutoffLo .. CutoffHi even when Cutoff lies above this rate's
  // Nyquist, which the setter allows up to 22050.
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
