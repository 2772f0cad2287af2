#pragma once
// Plucked-string waveguides. The loop is a ring of L = whole length + 1
// cells; the writer turns once every L samples and replaces each cell by
// the average of it and the cell written before it, times the feedback,
// plus the input (a two-point lowpass in the loop, so the tone darkens as
// it decays). The output reads the ring at ReadStep cells per sample:
// L / length after a length change, or the step that makes the heard pitch
// follow the pitch input after a pitch change, whichever came last.
//
// Two kinds filter a cell only with a chance of Probability (the rest keep
// their content and take no input); two add Modulation, an offset in ring
// cells to the read position.
#include <memory>

#include "engine/numeric.h"
#include "processors/delays/delay_elements.h"
#include "processors/delays/delay_processors.h"
#include "processors/oscillators/random.h"

namespace kestrel {

class TDSPWaveguideBase : public TDSPDelay {
 public:
  void SetDelayTime(float T) override;

  // Brings X into 0 <= X < Cells, whatever X (a huge step or NaN gives 0).
  static float WrapIntoRing(float X, float Cells);

 protected:
  template <bool Random, bool Modulated>
  void Step();
};

template <bool Random, bool Modulated>
inline void TDSPWaveguideBase::Step() {
  float* const buf = Buffer.get();
  const int32_t cells = DelayWhole;
  const float ring = static_cast<float>(cells);
  int32_t w = WritePos;
  if (!Random || RandomUniform() < Probability) {
    const int32_t p = w == 0 ? cells - 1 : w - 1;
    const float avg = (buf[w] + buf[p]) * 0.5f;
    buf[w] = avg * Feedback + Input;
  }
  if (++w >= cells) w = 0;
  WritePos = w;
  const float pos = Modulated ? WrapIntoRing(ReadPos + Modulation, ring) : ReadPos;
  int32_t i = TruncInt(pos);
  if (i >= cells) i = cells - 1;
  Output = Interp(i, pos - static_cast<float>(i), cells);
  float next = ReadPos + ReadStep;
  if (!(next >= 0.0f && next < ring)) next = WrapIntoRing(next, ring);  // NaN too
  ReadPos = next;
}

class TDSPWaveguideDelay final : public TDSPDelayElement<TDSPWaveguideDelay, TDSPWaveguideBase> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  void Process() { Step<false, false>(); }
};

class TDSPWaveGuideDelay2 final : public TDSPDelayElement<TDSPWaveGuideDelay2, TDSPWaveguideBase> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  void Process() { Step<true, false>(); }
};

class TDSPWaveGuideDelayFM1 final : public TDSPDelayElement<TDSPWaveGuideDelayFM1, TDSPWaveguideBase> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  void Process() { Step<false, true>(); }
};

class TDSPWaveGuideDelayFM2 final : public TDSPDelayElement<TDSPWaveGuideDelayFM2, TDSPWaveguideBase> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  void Process() { Step<true, true>(); }
};

// ---- processors: delay processors with the waveguide ports

class TSPWaveGuideDelay : public TSPDelay {
 public:
  TSPWaveGuideDelay();

 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

class TSPWaveGuideDelay2 : public TSPDelay {
 public:
  TSPWaveGuideDelay2();

 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

class TSPWaveGuideDelayFM1 : public TSPDelay {
 public:
  TSPWaveGuideDelayFM1();

 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

class TSPWaveGuideDelayFM2 : public TSPDelay {
 public:
  TSPWaveGuideDelayFM2();

 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

void RegisterWaveguides(TProcessorFactory& Factory);

}  // namespace kestrel
