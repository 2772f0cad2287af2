#include "processors/delays/delay_elements.h"

#include <algorithm>
#include <cmath>

#include "engine/numeric.h"

namespace kestrel {

[[gnu::noinline]] bool CombRun(float* __restrict Cells, const float* __restrict In, float* __restrict Out, int32_t N,
                               float Feedback) {
  uint32_t nonFinite = 0;
  for (int32_t i = 0; i < N; ++i) {
    const float x = In[i];
    const float y = Cells[i];
    Cells[i] = y * Feedback + x;
    Out[i] = y;
    nonFinite |= static_cast<uint32_t>(!IsFiniteSample(x));
  }
  return nonFinite != 0;
}

namespace {
// The float nearest to 0.999.
constexpr float kMaxFeedback = 0.999f;
// A one-sample step needs at least this many cells to keep its indices apart.
constexpr int32_t kMinBufferSize = 4;
}  // namespace

TDSPDelay::TDSPDelay() { SetMaxLength(2048); }

void TDSPDelay::SetTiming(TDSPTimingInfo* Info) {
  TDSPControl::SetTiming(Info);
  // The capacity is in milliseconds: a new rate needs a new buffer.
  SetMaxLength(MaxLength);
}

void TDSPDelay::SetDelayTime(float T) {
  TimeValue = T;
  if (T < 1e-7f) T = 1e-7f;
  float d = T * UnitScale * static_cast<float>(Timing->SamplesPerMs);
  // Written as "not greater" so that NaN is cut too.
  if (!(static_cast<float>(BufferSize - 1) > d)) d = static_cast<float>(BufferSize - 2);
  DelaySamples = d;
  DelayWhole = TruncInt(d);
  if (ReadPos >= d) ReadPos -= d;
}

void TDSPDelay::SetFeedback(float G) {
  // NaN is not a gain: it would poison the line for good.
  Feedback = std::isnan(G) ? 0.0f : std::clamp(G, -kMaxFeedback, kMaxFeedback);
}

void TDSPDelay::SetPitch(float P) {
  Pitch = P;
  ReadStep = PitchToDelayRatio(Timing->SampleRate, P, DelaySamples);
}

void TDSPDelay::SetMaxLength(int32_t Ms) {
  MaxLength = std::clamp(Ms, 1, kMaxLengthLimitMs);
  BufferSize = std::max(MaxLength * std::max(Timing->SamplesPerMs, 1), kMinBufferSize);
  Buffer = std::make_unique<float[]>(static_cast<size_t>(BufferSize) + 22);  // zero-filled
  // A time already given is kept as a time; before any, the start length
  // (100) is taken as one.
  SetDelayTime(TimeValue >= 0.0f ? TimeValue : DelaySamples);
  if (WritePos >= BufferSize - 1) WritePos = 0;
  if (!(static_cast<float>(BufferSize) > ReadPos)) ReadPos = 0.0f;
}

void TDSPDelay::SetTimeUnit(int32_t Mode) {
  TimeUnit = Mode;
  UnitScale = Mode == 1 ? 1000.0f : 1.0f;
}

void TDSPDelay::SetDamp(float D) {
  Damp = std::isnan(D) ? 0.0f : std::clamp(D, 0.0f, 1.0f);
  DampCoef = Damp;
  DampRest = 1.0f - Damp;
}

void TDSPDelay::SetProbability(float P) { Probability = std::isnan(P) ? 0.0f : std::clamp(P, 0.0f, 1.0f); }

void TDSPDelay::ClearBuffer() { std::fill(Buffer.get(), Buffer.get() + BufferSize + 22, 0.0f); }

bool TDSPDelay::StateFinite() const {
  return TDSPControl::StateFinite() && (!Buffer || !AnyNonFinite(Buffer.get(), BufferSize + 22));
}

void TDSPDelay::ClearStuckState() {
  if (Buffer) ClearBuffer();
  Reset();
}

void TDSPDelay::FitFractionalRing() {
  DelayWhole += 1;
  ReadStep = static_cast<float>(DelayWhole) / DelaySamples;
  const float cells = static_cast<float>(DelayWhole);
  if (!(cells > LoopPos)) LoopPos = std::fmod(LoopPos, cells);
  if (!(LoopPos >= 0.0f && cells > LoopPos)) LoopPos = 0.0f;  // NaN, or rounding up to the ring length
}

void TDSPDelay::AdvanceLoopPos() {
  const float cells = static_cast<float>(DelayWhole);
  LoopPos += ReadStep;
  if (LoopPos >= cells) {
    LoopPos -= cells;
    // Steps longer than the ring (very short lengths) take more than one turn.
    if (!(cells > LoopPos)) LoopPos = std::fmod(LoopPos, cells);
    if (!(LoopPos >= 0.0f && cells > LoopPos)) LoopPos = 0.0f;
  }
}

int32_t TDSPDelay::LoopCell(float& F) const {
  int32_t i = FloorInt(LoopPos);
  if (i < 0 || i >= DelayWhole) i = 0;
  F = LoopPos - static_cast<float>(i);
  return i;
}

void TDSPDelaySetLength::SetDelayTime(float T) {
  TDSPDelay::SetDelayTime(T);
  if (WritePos >= DelayWhole) WritePos = 0;
}

void TDSPFbkDelayBase::SetDelayTime(float T) {
  TDSPDelaySetLength::SetDelayTime(T);
  FitFractionalRing();
}

void TDSPFractionalLoopDelay::SetDelayTime(float T) {
  TDSPDelay::SetDelayTime(T);
  FitFractionalRing();
}

void TDSPFractionalDelay::Process() {
  Buffer[WritePos] = Input;
  if (++WritePos >= BufferSize) WritePos = 0;
  float a = static_cast<float>(WritePos) - DelaySamples;
  if (a < 0.0f) a += static_cast<float>(BufferSize);
  int32_t i = FloorInt(a);
  if (i >= BufferSize) i -= BufferSize;  // a rounded up to the buffer size
  if (i < 0) i = 0;
  Fraction = a - static_cast<float>(i);
  ReadIndex = i;
  Output = Interp(i, Fraction, BufferSize);
}

void TDSPFractionalDelay::TimedSample(int32_t I) {
  const float t = InputPtr[1][I];
  if (t != TimeValue) SetDelayTime(t);
  if (++WritePos >= BufferSize) WritePos = 0;
  Buffer[WritePos] = InputPtr[0][I];
  float a = static_cast<float>(WritePos) - DelaySamples;
  if (a < 0.0f) a += static_cast<float>(BufferSize);
  int32_t i = RoundInt(a - 0.5f);
  if (i >= BufferSize) i -= BufferSize;
  if (i < 0) i = 0;
  Fraction = a - static_cast<float>(i);
  Output = Interp(i, Fraction, BufferSize);
  OutBuffer[I] = Output;
}

}  // namespace kestrel
