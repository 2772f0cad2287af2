#pragma once
// The per-voice filter base. Every filter understands a cutoff in hertz, a
// resonance and a bandwidth (both fractions); the setters clamp, compare
// and recompute the class's coefficients only on change. Each class maps
// the three values into its own working ranges with MapCutoff,
// MapResonance and MapBandwidth.
//
// Run routines: a processor whose cutoff, resonance or bandwidth input is
// fed at audio rate installs one of the Run* routines as the element's
// block or one-sample entry. A block routine reads the first sample of the
// control block once, a one-sample routine reads the current sample. Both
// flush denormal outputs; the plain ProcessBuffer does not.
#include <cstdint>

#include "engine/dsp_control.h"
#include "engine/numeric.h"

namespace kestrel {

// Which control inputs a run routine follows.
enum class TFilterRun : uint8_t { Plain, Cutoff, Resonance, CutoffResonance, Bandwidth, CutoffBandwidth };

class TDSPFilter : public TDSPControl {
 public:
  TDSPFilter();

  void SetTiming(TDSPTimingInfo* Info) override;
  void Recalculate() override;

  virtual void SetBandwidth(float V);
  virtual void SetResonance(float V);
  virtual void SetCutoff(float V);

  // Block and one-sample run routines; the concrete class layer gives them
  // with its own Process inlined.
  virtual void RunCutoff() = 0;
  virtual void RunResonance() = 0;
  virtual void RunCutoffResonance() = 0;
  virtual void RunBandwidth() = 0;
  virtual void RunCutoffBandwidth() = 0;
  virtual void RunCutoffSample() = 0;
  virtual void RunResonanceSample() = 0;
  virtual void RunCutoffResonanceSample() = 0;
  virtual void RunBandwidthSample() = 0;
  virtual void RunBandwidthCutoffSample() = 0;

  // Binds BufferProc and SampleProc to the routines for Kind.
  virtual void InstallRun(TFilterRun Kind) = 0;

  // Clears every delay value, also those a class's Reset keeps; used when
  // a held filter is taken anew.
  virtual void ClearState() { Reset(); }
  void ClearStuckState() override { ClearState(); }

  void MapCutoff();
  void MapResonance();
  void MapBandwidth();

  // Fc: the cutoff scaled from the 22050 Hz reference to this rate.
  float ScaledCutoff() const { return static_cast<float>(Timing->Nyquist) * Cutoff / 22050.0f; }
  float SampleRate() const { return static_cast<float>(Timing->SampleRate); }
  float Nyquist() const { return static_cast<float>(Timing->Nyquist); }

  float Rate24 = 0.0f;
  float RateCent = 0.0f;
  float PiRate = 0.0f;
  float PiPeriod = 0.0f;
  float TwoPiPeriod = 0.0f;
  float TwoPeriod = 0.0f;
  int16_t Mode = 0;
  float CoefA = 0.0f, CoefB = 0.0f;
  float BandwidthLo = 0.001f, BandwidthHi = 22050.0f;
  float Cutoff = 8000.0f;
  float Resonance = 0.001f;
  float Bandwidth = 0.5f;
  double ResonanceLo = 0.001;
  float ResonanceHi = 0.999f;
  float CutoffLo = 10.001f, CutoffHi = 16384.0f;
  float WorkCutoff = 0.0f, WorkResonance = 0.0f, WorkBandwidth = 0.0f;

  static constexpr bool kBlockReadsControls = false;
  static constexpr bool kClearsDenormalState = true;

 protected:
  void ComputeRateConstants();
  // For the class layer, which may rebind the cached entries.
  void Bind(TProcEntry Buffer, TProcEntry Sample) { BindEntries(Buffer, Sample); }
};

// The coefficients and state of a filter whose Process is the direct-form
// step y = F0 x + F1 x1 + F2 x2 - B2 y2 - B1 y1, evaluated left to right.
// The last output's term comes last: from one sample to the next the
// recursion then waits on one multiply and one subtraction, not three
// operations, and everything else is ready ahead of it.
struct TDirectForm {
  float &F0, &F1, &F2, &B1, &B2;
  float &X1, &X2, &Y1, &Y2;
};

// Out[i] = F0 x[i] + F1 x[i-1] + F2 x[i-2], the history before the block
// in X1 and X2; moves X1 and X2 on to the block's last two inputs.
[[gnu::always_inline]] inline void DirectFormFeedForward(TDirectForm F, const float* __restrict In,
                                                         float* __restrict Out, int32_t N) {
  const float f0 = F.F0, f1 = F.F1, f2 = F.F2;
  float x1 = F.X1, x2 = F.X2;
  int32_t i = 0;
  for (; i < N && i < 2; ++i) {
    Out[i] = f0 * In[i] + f1 * x1 + f2 * x2;
    x2 = x1;
    x1 = In[i];
  }
  for (; i < N; ++i) Out[i] = f0 * In[i] + f1 * In[i - 1] + f2 * In[i - 2];
  if (N >= 2) x1 = In[N - 1], x2 = In[N - 2];
  F.X1 = x1;
  F.X2 = x2;
}

// The plain block loops of such filters in two passes that compute the
// same values: first the feed-forward sums F0 x + F1 x1 + F2 x2 of the
// whole block into Out, where the loop vectorises, then the recursion
// over Out, the only part that must go sample by sample. Each leaves the
// element's state as its per-sample loop would; In and Out are distinct.
// Templates on the element, so its fields are reached at fixed offsets.
template <class D>
[[gnu::noinline]] void RunDirectForm(D* __restrict E, const float* __restrict In, float* __restrict Out, int32_t N) {
  const TDirectForm F = E->DirectForm();
  DirectFormFeedForward(F, In, Out, N);
  const float b1 = F.B1, b2 = F.B2;
  float y1 = F.Y1, y2 = F.Y2;
  for (int32_t i = 0; i < N; ++i) {
    const float y = Out[i] - b2 * y2 - b1 * y1;
    y2 = y1;
    y1 = y;
    Out[i] = y;
  }
  F.Y1 = y1;
  F.Y2 = y2;
}

// Two such filters at once: their recurrences interleave.
template <class D>
[[gnu::noinline]] void RunDirectFormPair(D* __restrict A, const float* InA, float* __restrict OutA, D* __restrict B,
                                         const float* InB, float* __restrict OutB, int32_t N) {
  const TDirectForm Fa = A->DirectForm(), Fb = B->DirectForm();
  DirectFormFeedForward(Fa, InA, OutA, N);
  DirectFormFeedForward(Fb, InB, OutB, N);
  const float a1 = Fa.B1, a2 = Fa.B2, b1 = Fb.B1, b2 = Fb.B2;
  float ya1 = Fa.Y1, ya2 = Fa.Y2, yb1 = Fb.Y1, yb2 = Fb.Y2;
  for (int32_t i = 0; i < N; ++i) {
    const float ya = OutA[i] - a2 * ya2 - a1 * ya1;
    const float yb = OutB[i] - b2 * yb2 - b1 * yb1;
    ya2 = ya1;
    ya1 = ya;
    yb2 = yb1;
    yb1 = yb;
    OutA[i] = ya;
    OutB[i] = yb;
  }
  Fa.Y1 = ya1;
  Fa.Y2 = ya2;
  Fb.Y1 = yb1;
  Fb.Y2 = yb2;
}

// The concrete class layer: Derived's Process inlined into every loop, and
// the cached entries bound to Derived's routines without virtual dispatch.
// A class with the direct-form step says so with DirectForm().
template <class Derived, class Base>
class TFilterElement : public TDSPElement<Derived, Base> {
  static constexpr bool kDirect = requires(Derived& D) { D.DirectForm(); };

 public:
  // Classes whose plain block loop first takes cutoff and resonance from
  // their control blocks say so with kBlockReadsControls.
  void ProcessBuffer() override {
    ReadBlockControls();
    if constexpr (kDirect) {
      Derived& self = *static_cast<Derived*>(this);
      const int32_t n = this->Timing->BlockSize;
      RunDirectForm(&self, this->InputPtr[0], this->OutBuffer, n);
      LeaveLastSample(n);
    } else {
      TDSPElement<Derived, Base>::ProcessBuffer();
    }
  }

  // Two filters of one class on their plain block loops pair up.
  bool CanPair() const override { return this->BufferProc.Code == &CallPlain; }
  TProcEntry PairWith(TDSPControl& Twin, bool Probe) override {
    if (this->BufferProc.Code != &CallPlain || Twin.BufferProc.Code != &CallPlain || &Twin == this) return {};
    if (!Probe) Partner = From(&Twin);
    return {&CallPlainPair, static_cast<TDSPControl*>(this)};
  }

  void ProcessInputBuffer() override {
    RunElementLoop(static_cast<Derived*>(this), this->InBuffer, this->OutBuffer, this->Timing->BlockSize, &Flushed);
  }

  void RunCutoff() override { RunBlock<TFilterRun::Cutoff>(); }
  void RunResonance() override { RunBlock<TFilterRun::Resonance>(); }
  void RunCutoffResonance() override { RunBlock<TFilterRun::CutoffResonance>(); }
  void RunBandwidth() override { RunBlock<TFilterRun::Bandwidth>(); }
  void RunCutoffBandwidth() override { RunBlock<TFilterRun::CutoffBandwidth>(); }
  void RunCutoffSample() override { RunOne<TFilterRun::Cutoff>(); }
  void RunResonanceSample() override { RunOne<TFilterRun::Resonance>(); }
  void RunCutoffResonanceSample() override { RunOne<TFilterRun::CutoffResonance>(); }
  void RunBandwidthSample() override { RunOne<TFilterRun::Bandwidth>(); }
  void RunBandwidthCutoffSample() override { RunOne<TFilterRun::CutoffBandwidth>(); }

  void InstallRun(TFilterRun Kind) override {
    TDSPControl* me = this;
    switch (Kind) {
      case TFilterRun::Plain: this->Bind({&CallPlain, me}, {&CallPlainSample, me}); break;
      case TFilterRun::Cutoff: this->Bind(Entries<TFilterRun::Cutoff>(me)); break;
      case TFilterRun::Resonance: this->Bind(Entries<TFilterRun::Resonance>(me)); break;
      case TFilterRun::CutoffResonance: this->Bind(Entries<TFilterRun::CutoffResonance>(me)); break;
      case TFilterRun::Bandwidth: this->Bind(Entries<TFilterRun::Bandwidth>(me)); break;
      case TFilterRun::CutoffBandwidth: this->Bind(Entries<TFilterRun::CutoffBandwidth>(me)); break;
    }
  }

 private:
  using TDSPFilter::Bind;
  void Bind(std::pair<TProcEntry, TProcEntry> P) { TDSPFilter::Bind(P.first, P.second); }

  // Input and Output as the per-sample loop leaves them.
  void LeaveLastSample(int32_t N) {
    if (N <= 0) return;
    this->Input = this->InputPtr[0][N - 1];
    this->Output = this->OutBuffer[N - 1];
  }

  void ReadBlockControls() {
    if constexpr (Derived::kBlockReadsControls) {
      Derived& self = *static_cast<Derived*>(this);
      self.SetCutoff(this->InputPtr[1][0]);
      self.SetResonance(this->InputPtr[2][0]);
    }
  }

  // The twin the pair call runs with this filter.
  Derived* Partner = nullptr;

  template <TFilterRun K>
  static std::pair<TProcEntry, TProcEntry> Entries(TDSPControl* Me) {
    return {{&CallBlock<K>, Me}, {&CallOne<K>, Me}};
  }

  // Control values before the samples, in the order each routine states.
  template <TFilterRun K>
  void ReadControls(int32_t I) {
    Derived& self = *static_cast<Derived*>(this);
    float* const* in = this->InputPtr;
    if constexpr (K == TFilterRun::Cutoff) self.SetCutoff(in[1][I]);
    if constexpr (K == TFilterRun::Resonance) self.SetResonance(in[2][I]);
    if constexpr (K == TFilterRun::CutoffResonance) {
      self.SetCutoff(in[1][I]);
      self.SetResonance(in[2][I]);
    }
    if constexpr (K == TFilterRun::Bandwidth) self.SetBandwidth(in[2][I]);
  }

  template <TFilterRun K>
  void RunBlock() {
    Derived& self = *static_cast<Derived*>(this);
    if constexpr (K == TFilterRun::CutoffBandwidth) {
      self.SetCutoff(this->InputPtr[1][0]);
      self.SetBandwidth(this->InputPtr[2][0]);
    } else {
      ReadControls<K>(0);
    }
    RunElementLoop(&self, this->InputPtr[0], this->OutBuffer, this->Timing->BlockSize, &Flushed);
  }

  template <TFilterRun K>
  void RunOne() {
    Derived& self = *static_cast<Derived*>(this);
    const int32_t i = CurrentSampleIndex;
    if constexpr (K == TFilterRun::CutoffBandwidth) {
      // The one-sample form sets the bandwidth first.
      self.SetBandwidth(this->InputPtr[2][i]);
      self.SetCutoff(this->InputPtr[1][i]);
    } else {
      ReadControls<K>(i);
    }
    self.Input = this->InputPtr[0][i];
    self.Derived::Process();
    FlushDenormal(self.Output);
    this->OutBuffer[i] = self.Output;
  }

  // One sample with the output's denormals flushed, as every run routine
  // but the plain block loop does.
  static void Flushed(Derived& D) {
    D.Derived::Process();
    FlushDenormal(D.Output);
  }

  static Derived* From(void* O) { return static_cast<Derived*>(static_cast<TDSPControl*>(O)); }
  // Every entry ends with the once-per-block recovery check; a filter's
  // output is never denormal on purpose, so a denormal one clears it too.
  template <TFilterRun K>
  static void CallBlock(void* O) {
    From(O)->template RunBlock<K>();
    From(O)->template RecoverAfterBlock<true>();
  }
  template <TFilterRun K>
  static void CallOne(void* O) {
    From(O)->template RunOne<K>();
    From(O)->template RecoverAfterSample<true>(CurrentSampleIndex);
  }
  static void CallPlain(void* O) {
    From(O)->Derived::ProcessBuffer();
    From(O)->template RecoverAfterBlock<true>();
  }
  // The plain block loops of this filter and its Partner, interleaved; in
  // order and value what the two plain entries compute one after the other.
  static void CallPlainPair(void* O) {
    Derived* a = From(O);
    Derived* b = a->Partner;
    a->ReadBlockControls();
    b->ReadBlockControls();
    const int32_t n = a->Timing->BlockSize;
    if constexpr (kDirect) {
      RunDirectFormPair(a, a->InputPtr[0], a->OutBuffer, b, b->InputPtr[0], b->OutBuffer, n);
      a->LeaveLastSample(n);
      b->LeaveLastSample(n);
    } else {
      RunPairLoop(a, b, a->InputPtr[0], b->InputPtr[0], a->OutBuffer, b->OutBuffer, n, [](Derived& D, float X, float& Y) {
        D.Input = X;
        D.Derived::Process();
        Y = D.Output;
      });
    }
    a->template RecoverAfterBlock<true>();
    b->template RecoverAfterBlock<true>();
  }
  static void CallPlainSample(void* O) {
    From(O)->Derived::ProcessSample();
    From(O)->template RecoverAfterSample<true>(CurrentSampleIndex);
  }
};

}  // namespace kestrel
