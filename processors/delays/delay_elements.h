#pragma once
// Delay-line elements: plain, looped and interpolated lines, combs and
// allpasses. TDSPDelay holds the common state (one zero-filled buffer of
// BufferSize + 22 floats, sized from the capacity in milliseconds); the
// ring types use only the first DelayWhole cells, the fractional rings
// DelayWhole = whole length + 1 cells and walk them at DelayWhole /
// DelaySamples cells per sample, so one turn lasts DelaySamples samples.
//
// Every index a step uses stays inside the buffer: lengths are cut to
// BufferSize - 2, write positions wrap at the ring length, fractional
// positions are brought back into the ring whatever the step size.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/dsp_control.h"

namespace kestrel {

// Which control inputs are fed at audio rate (read per sample).
enum class TDelayRun : uint8_t { Plain, Time, TimeFeedback, Feedback, TimeFeedbackPitch, TimeFeedbackDamp, All };

class TDSPDelay : public TDSPControl {
 public:
  TDSPDelay();

  virtual void SetDelayTime(float T);
  virtual void SetFeedback(float G);
  virtual void SetPitch(float P);
  // Picks the block and one-sample runs for the live inputs.
  virtual void SelectRun(TDelayRun Run) = 0;

  void SetMaxLength(int32_t Ms);
  void SetTimeUnit(int32_t Mode);
  void SetDamp(float D);
  void SetModulation(float M) { Modulation = M; }
  void SetProbability(float P);
  void ClearBuffer();
  void SetTiming(TDSPTimingInfo* Info) override;
  // A NaN or infinity may sit anywhere in the line, not yet at the output.
  bool StateFinite() const override;
  void ClearStuckState() override;

  // Largest capacity a design may ask for (one minute).
  static constexpr int32_t kMaxLengthLimitMs = 60000;

  float DampCoef = 0.0f;
  float DampRest = 0.0f;
  float Damp = 0.0f;
  int32_t TimeUnit = 0;
  float Pitch = -1000.0f;
  float Probability = 1.0f;
  float Modulation = 0.0f;
  float ReadStep = 0.001f;
  float ReadPos = 0.0f;
  float UnitScale = 1.0f;
  int32_t MaxLength = 2048;
  int32_t BufferSize = 0;
  int32_t ReadIndex = 0, NextIndex = 0;
  float Fraction = 0.0f;
  int32_t WritePos = 0;
  float LoopPos = 0.0f;
  std::unique_ptr<float[]> Buffer;
  float TimeValue = -1.0f;
  float DelaySamples = 100.0f;
  int32_t DelayWhole = 0;
  float Feedback = 0.0f;

 protected:
  // The ring-length steps shared by the fractional rings.
  void FitFractionalRing();
  void AdvanceLoopPos();
  // (1 - f) * Buffer[i] + f * Buffer[i + 1], the cell after Cells - 1 being 0.
  float Interp(int32_t I, float F, int32_t Cells) const {
    const int32_t next = I + 1 >= Cells ? 0 : I + 1;
    return (1.0f - F) * Buffer[I] + F * Buffer[next];
  }
  // The ring cell under LoopPos and the weight of the next one.
  int32_t LoopCell(float& F) const;
};

// Binds the runs of each input combination to Derived's own Process.
template <class Derived, class Base>
class TDSPDelayElement : public TDSPElement<Derived, Base> {
 public:
  void SelectRun(TDelayRun Run) override {
    switch (Run) {
      case TDelayRun::Plain: Bind<TDelayRun::Plain>(); break;
      case TDelayRun::Time: Bind<TDelayRun::Time>(); break;
      case TDelayRun::TimeFeedback: Bind<TDelayRun::TimeFeedback>(); break;
      case TDelayRun::Feedback: Bind<TDelayRun::Feedback>(); break;
      case TDelayRun::TimeFeedbackPitch: Bind<TDelayRun::TimeFeedbackPitch>(); break;
      case TDelayRun::TimeFeedbackDamp: Bind<TDelayRun::TimeFeedbackDamp>(); break;
      case TDelayRun::All: Bind<TDelayRun::All>(); break;
    }
  }

  template <TDelayRun R>
  void ApplyInputs(int32_t I) {
    Derived& d = *static_cast<Derived*>(this);
    constexpr bool time = R != TDelayRun::Plain && R != TDelayRun::Feedback;
    constexpr bool feedback = R != TDelayRun::Plain && R != TDelayRun::Time;
    if constexpr (time) {
      const float t = d.InputPtr[1][I];
      if (t != d.TimeValue) d.SetDelayTime(t);
    }
    if constexpr (feedback) d.SetFeedback(d.InputPtr[2][I]);
    if constexpr (R == TDelayRun::TimeFeedbackPitch || R == TDelayRun::All) {
      const float p = d.InputPtr[3][I];
      if (p != d.Pitch) d.SetPitch(p);
    }
    if constexpr (R == TDelayRun::TimeFeedbackDamp) {
      const float m = d.InputPtr[3][I];
      if (m != d.Damp) d.SetDamp(m);
    }
    if constexpr (R == TDelayRun::All) {
      d.Modulation = d.InputPtr[4][I];
      d.Probability = d.InputPtr[5][I];
    }
  }

 public:
  void ClearStuckState() override {
    Base::ClearStuckState();
    if constexpr (requires(Derived& d) { d.State = 0.0f; }) static_cast<Derived*>(this)->State = 0.0f;
  }

 private:
  // A non-finite input sample went into the line somewhere in the block, or
  // the output shows one: the line is cleared before the next block.
  static void RecoverDelay(Derived& D) { RecoverDelay(D, AnyNonFinite(D.InputPtr[0], D.Timing->BlockSize)); }
  static void RecoverDelay(Derived& D, bool InputNonFinite) {
    if (InputNonFinite || !IsFiniteSample(D.OutBuffer[D.Timing->BlockLast])) D.ClearStuckState();
  }
  // Classes whose plain block loop already looks at every input sample
  // say so with kPlainBlockScansInput and keep the answer in
  // InputNonFinite, which spares the block a second pass.
  static constexpr bool PlainBlockScansInput() {
    if constexpr (requires { Derived::kPlainBlockScansInput; }) return Derived::kPlainBlockScansInput;
    else return false;
  }
  template <TDelayRun R>
  static void RunBlock(void* Self) {
    Derived& d = *static_cast<Derived*>(static_cast<TDSPControl*>(Self));
    RunBlockOf<R>(d);
    if constexpr (R == TDelayRun::Plain && PlainBlockScansInput()) RecoverDelay(d, d.InputNonFinite);
    else RecoverDelay(d);
  }
  template <TDelayRun R>
  static void RunBlockOf(Derived& d) {
    if constexpr (R == TDelayRun::Plain) {
      d.Derived::ProcessBuffer();
    } else {
      const int32_t n = d.Timing->BlockSize;
      for (int32_t i = 0; i < n; ++i) {
        d.template ApplyInputs<R>(i);
        d.Input = d.InputPtr[0][i];
        d.Derived::Process();
        d.OutBuffer[i] = d.Output;
      }
    }
  }
  template <TDelayRun R>
  static void RunSample(void* Self) {
    Derived& d = *static_cast<Derived*>(static_cast<TDSPControl*>(Self));
    const int32_t i = CurrentSampleIndex;
    if constexpr (R == TDelayRun::Time && Derived::kShiftedTimedSample) {
      d.Derived::TimedSample(i);
    } else {
      d.template ApplyInputs<R>(i);
      d.Input = d.InputPtr[0][i];
      d.Derived::Process();
      d.OutBuffer[i] = d.Output;
    }
    if (i == d.Timing->BlockLast) RecoverDelay(d);
  }
  template <TDelayRun R>
  void Bind() {
    this->BufferProc = {&RunBlock<R>, static_cast<TDSPControl*>(this)};
    this->SampleProc = {&RunSample<R>, static_cast<TDSPControl*>(this)};
  }
};

// ---- intermediate classes
class TDSPDelaySetLength : public TDSPDelay {
 public:
  void SetDelayTime(float T) override;
};
class TDSPFbkDelaySetLength : public TDSPDelaySetLength {};
class TDSPFbkDelayBase : public TDSPDelaySetLength {
 public:
  void SetDelayTime(float T) override;
};

// ---- whole-sample lines
class TDSPIntegerDelay : public TDSPDelayElement<TDSPIntegerDelay, TDSPDelay> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  void Process() {
    Buffer[WritePos] = Input;
    ReadIndex = WritePos - DelayWhole;
    if (ReadIndex < 0) ReadIndex += BufferSize;
    Output = Buffer[ReadIndex];
    if (++WritePos >= BufferSize) WritePos = 0;
  }
};

class TDSPLoopDelay : public TDSPDelayElement<TDSPLoopDelay, TDSPDelaySetLength> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  void Process() {
    Output = Buffer[WritePos];
    Buffer[WritePos] = Input;
    if (++WritePos >= DelayWhole) WritePos = 0;
  }
};

// N samples of the comb at consecutive cells: each reads its cell and
// rewrites it, so a run without a wrap vectorises. Answers whether an
// input sample was NaN or infinite.
bool CombRun(float* __restrict Cells, const float* __restrict In, float* __restrict Out, int32_t N, float Feedback);

class TDSPCombFilter : public TDSPDelayElement<TDSPCombFilter, TDSPFbkDelaySetLength> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  static constexpr bool kPlainBlockScansInput = true;
  void Process() {
    const float y = Buffer[WritePos];
    Buffer[WritePos] = y * Feedback + Input;
    Output = y;
    if (++WritePos >= DelayWhole) WritePos = 0;
  }
  // Process over the block, in runs up to the wrap.
  void ProcessBuffer() override {
    const float* in = InputPtr[0];
    const int32_t n = Timing->BlockSize;
    InputNonFinite = false;
    for (int32_t done = 0; done < n;) {
      const int32_t run = std::clamp(DelayWhole - WritePos, 1, n - done);
      InputNonFinite |= CombRun(Buffer.get() + WritePos, in + done, OutBuffer + done, run, Feedback);
      done += run;
      WritePos += run;
      if (WritePos >= DelayWhole) WritePos = 0;
    }
    if (n > 0) Input = in[n - 1], Output = OutBuffer[n - 1];
  }
  bool InputNonFinite = false;
};

// Flush: magnitudes below 1e-7 become 0 (keeps the damping state and the
// recirculating tail out of denormals).
inline float FlushTiny(float X) { return X < 1e-7f && X > -1e-7f ? 0.0f : X; }

class TDSPCombFilter2 : public TDSPDelayElement<TDSPCombFilter2, TDSPFbkDelaySetLength> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  void Process() {
    const float y = FlushTiny(Buffer[WritePos]);
    State = FlushTiny(y * DampCoef + State * DampRest);
    Buffer[WritePos] = State * Feedback + Input;
    Output = y;
    if (++WritePos >= DelayWhole) WritePos = 0;
  }
  float State = 0.0f;
};

class TDSPAllPassFilter : public TDSPDelayElement<TDSPAllPassFilter, TDSPDelaySetLength> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  void Process() {
    const float v = Buffer[WritePos];
    Buffer[WritePos] = Feedback * v + Input;
    Output = v - Feedback * Buffer[WritePos];
    if (++WritePos >= DelayWhole) WritePos = 0;
  }
  float State = 0.0f;
};

class TDSPAllPassFilter2 : public TDSPDelayElement<TDSPAllPassFilter2, TDSPDelaySetLength> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  void Process() {
    const float v = Buffer[WritePos];
    Output = v - Input;
    Buffer[WritePos] = Input + v * Feedback;
    if (++WritePos >= DelayWhole) WritePos = 0;
  }
};

// ---- fractional rings
class TDSPCombFilterFrac : public TDSPDelayElement<TDSPCombFilterFrac, TDSPFbkDelayBase> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  void Process() {
    float f;
    const int32_t i = LoopCell(f);
    Output = FlushTiny(Interp(i, f, DelayWhole));
    Buffer[i] = FlushTiny(Buffer[i] * Feedback + Input);
    AdvanceLoopPos();
  }
};

class TDSPCombFilter2Frac : public TDSPDelayElement<TDSPCombFilter2Frac, TDSPFbkDelayBase> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  void Process() {
    float f;
    const int32_t i = LoopCell(f);
    const float y = FlushTiny(Interp(i, f, DelayWhole));
    State = FlushTiny(y * DampCoef + State * DampRest);
    Buffer[i] = State * Feedback + Input;
    Output = y;
    AdvanceLoopPos();
  }
  float State = 0.0f;
};

class TDSPAllPassFilterFrac : public TDSPDelayElement<TDSPAllPassFilterFrac, TDSPFbkDelayBase> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  void Process() {
    float f;
    const int32_t i = LoopCell(f);
    const float v = Buffer[i];
    Buffer[i] = Feedback * v + Input;
    Output = v - Interp(i, f, DelayWhole) * Feedback;
    AdvanceLoopPos();
  }
  float State = 0.0f;
};

class TDSPAllPassFilter2Frac : public TDSPDelayElement<TDSPAllPassFilter2Frac, TDSPFbkDelayBase> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  void Process() {
    float f;
    const int32_t i = LoopCell(f);
    const float a = FlushTiny(Interp(i, f, DelayWhole));
    Output = a - Input;
    Buffer[i] = Input + Feedback * a;
    AdvanceLoopPos();
  }
};

// ---- interpolated lines
class TDSPFractionalDelay : public TDSPDelayElement<TDSPFractionalDelay, TDSPDelay> {
 public:
  // With a live time input its one-sample run delays by DelaySamples, one
  // sample more than Process.
  static constexpr bool kShiftedTimedSample = true;
  void Process();
  void TimedSample(int32_t I);
};

class TDSPFractionalLoopDelay : public TDSPDelayElement<TDSPFractionalLoopDelay, TDSPFractionalDelay> {
 public:
  static constexpr bool kShiftedTimedSample = false;
  void SetDelayTime(float T) override;
  void Process() {
    float f;
    const int32_t i = LoopCell(f);
    Output = Interp(i, f, DelayWhole);
    Buffer[i] = Input;
    AdvanceLoopPos();
  }
  void TimedSample(int32_t) {}
};

}  // namespace kestrel
