#pragma once
// Processing elements. TDSPBaseControl is the root of every processing
// object; TDSPControl is the per-voice unit of computation.
//
// Run lists never call an element through its virtual table. Each element
// carries two cached entries, BufferProc and SampleProc: a plain function
// pointer plus the object. Concrete elements derive from TDSPElement<Self>,
// which binds those entries to the most-derived ProcessBuffer/ProcessSample
// and gives a block loop that calls the element's own Process without
// virtual dispatch, so it inlines and the per-sample work is a plain loop.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/blocks.h"
#include "engine/numeric.h"
#include "engine/timing.h"

namespace kestrel {

// One indirect call with its object.
struct TProcEntry {
  void (*Code)(void*) = nullptr;
  void* Object = nullptr;
  void operator()() const { Code(Object); }
  explicit operator bool() const { return Code != nullptr; }
  bool operator==(const TProcEntry&) const = default;
};

inline constexpr int kMaxElementInputs = 16;

// Position within the block during one-sample runs.
extern int16_t CurrentSampleIndex;

class TDSPBaseControl {
 public:
  TDSPBaseControl();
  virtual ~TDSPBaseControl();
  TDSPBaseControl(const TDSPBaseControl&) = delete;
  TDSPBaseControl& operator=(const TDSPBaseControl&) = delete;

  virtual void SetBuffered(bool Value) { Buffered = Value; }
  virtual void AllocateBuffers();
  virtual void FreeBuffers();
  virtual void SetTiming(TDSPTimingInfo* Info);
  virtual void Allocate() {}
  virtual void Deallocate() {}
  virtual void ClearBufferPointers();
  void SetSampleRate(int32_t Rate, int32_t BlockSize);

  void MakeOwnTiming();
  void SetSharesTiming() { SharesTiming = true; }
  float FrequencyToIncrement(float Hz) const { return Hz * Timing->SamplePeriod; }

  std::unique_ptr<TDSPTimingInfo> OwnTiming;
  TAlignedBlock InBufferMem;
  TAlignedBlock OutBufferMem;
  bool Buffered = false;
  bool SharesTiming = false;
  float* InBuffer = nullptr;
  float* OutBuffer = nullptr;
  TDSPTimingInfo* Timing;
};

struct TIndexedCounter {
  int32_t Counter = 0;
  int32_t Limit = 0;
};

struct TRunEntry;

class TDSPControl : public TDSPBaseControl {
 public:
  TDSPControl();
  ~TDSPControl() override;

  void Allocate() override;
  void Deallocate() override;

  virtual void BeforeProcess() {}
  virtual void SetOutput(float& V) { Output = V; }
  virtual void ProcessInputBuffer();
  virtual int32_t ProcessInputSample(int32_t& Index);
  virtual void Process() { Output = 0.0f; }
  virtual void ProcessValue(float& V);
  virtual void Reset();
  virtual void Recalculate() {}
  virtual void AdvanceRateCounter();
  virtual void AdvanceSecondCounter();
  virtual void AdvanceIndexedCounter(int Index);
  virtual void SetInput(float V) { Input = V; }
  virtual void LoadInputBuffer(const float* Src);
  virtual void FillInput(float V);
  virtual void SetInputSample(float V, int32_t Index);
  virtual void AfterProcess() {}
  virtual void FillBuffer(float* Buf, float V);
  virtual void ProcessBuffer();
  virtual void ProcessSample();
  virtual void ProcessControlBlock(float* Values);
  virtual void AfterControlBlock() {}

  // ---- recovery from NaN, infinity and denormals
  // One NaN or infinite sample would otherwise stay in a recursive state
  // (a filter's history, a delay line, a loop) for good. Elements check
  // once per block, from their block entry (and from their one-sample
  // entry at the block's last sample), and clear it; the plug-in checks
  // every element again on resume. Filters also clear a state that has
  // decayed into denormals, which would otherwise linger in silence.
  //
  // Whether the state is free of NaN and infinity. The base judges by the
  // last sample written: a poisoned history shows in every output.
  virtual bool StateFinite() const;
  // Clears the state after NaN or infinity got in; the base resets.
  virtual void ClearStuckState() { Reset(); }
  // The once-per-block check, cheap when all is well.
  template <bool Denormals = false>
  void RecoverAfterBlock() {
    if (!OutBuffer) return;
    const float last = OutBuffer[Timing->BlockLast];
    if (!IsFiniteSample(last) || (Denormals && IsDenormalSample(last))) ClearStuckState();
  }
  // The same from a one-sample entry: only the block's last sample checks.
  template <bool Denormals = false>
  void RecoverAfterSample(int32_t Index) {
    if (Index == Timing->BlockLast) RecoverAfterBlock<Denormals>();
  }
  // Offered a run of Count consecutive run-list entries that starts with
  // this element's own, an element may run itself and the next Count'
  // entries as one call: it answers Count' (at least 1 to fuse) and, when
  // Probe is off, the call in Proc. Count -1 (the base) means no fusion.
  virtual void FuseChain(TRunEntry* Chain, int& Count, bool Probe, int Voice, TProcEntry& Proc);
  // Offered an element that neither feeds nor reads this one within a
  // block, an element may run both in one call: it answers the call (and,
  // when Probe is off, binds Twin to it), or none. See run_pairing.h.
  virtual TProcEntry PairWith(TDSPControl& Twin, bool Probe);
  // Whether PairWith can answer anything now: lets a compile skip the
  // search for a twin.
  virtual bool CanPair() const { return false; }

  float Input = 0.0f;
  float Output = 0.0f;
  float* InputPtr[kMaxElementInputs];
  bool ControlInput0 = false;
  bool ControlInput1 = false;
  bool SingleOutputUse = false;
  // Free slots for descendants, with their historic initial values.
  float Spare05 = 0.5f;
  float Spare1 = 1.0f;
  int32_t SpareInt = 0;
  float SpareFloat = 0.0f;
  std::vector<TIndexedCounter> IndexedCounters;
  int16_t SecondCounter = 0;
  int16_t SecondLimit = 0;
  int16_t RateCounter = 0;
  int16_t RateDivider = 0;
  TProcEntry BufferProc;
  TProcEntry SampleProc;

 protected:
  // Rebinds the two cached entries; TDSPElement calls it.
  void BindEntries(TProcEntry Buffer, TProcEntry Sample) {
    BufferProc = Buffer;
    SampleProc = Sample;
  }
};

// The per-sample loops behind the block entries. The element and the
// blocks arrive as restrict parameters of a call that is never inlined:
// only then does the compiler keep the element's state in registers for
// the whole block and store it back once, instead of after every sample
// because the output store might have changed it. The promise holds: no
// element points a block into itself. Step(Self, In[i], Out[i]) computes
// one sample.
template <class D, class Step>
[[gnu::noinline]] void RunBlockLoop(D* __restrict Self, const float* __restrict In, float* __restrict Out, int32_t N,
                                    Step S) {
  for (int32_t i = 0; i < N; ++i) S(*Self, In[i], Out[i]);
}

// Two elements of one class in one loop, sample by sample: each computes
// what it would alone, while the other's work fills the wait on its own
// feedback. The elements and all four blocks are distinct (inputs may be
// the same block, which is only read).
template <class D, class Step>
[[gnu::noinline]] void RunPairLoop(D* __restrict A, D* __restrict B, const float* InA, const float* InB,
                                   float* __restrict OutA, float* __restrict OutB, int32_t N, Step S) {
  for (int32_t i = 0; i < N; ++i) {
    S(*A, InA[i], OutA[i]);
    S(*B, InB[i], OutB[i]);
  }
}

// The same for generators, which read no block: Step(Self, Out[i]).
template <class D, class Step>
[[gnu::noinline]] void RunBlockLoop(D* __restrict Self, float* __restrict Out, int32_t N, Step S) {
  for (int32_t i = 0; i < N; ++i) S(*Self, Out[i]);
}

// The plain element loop: Input from In, Process, Output to Out.
template <class D, class Process>
void RunElementLoop(D* Self, const float* In, float* Out, int32_t N, Process P) {
  RunBlockLoop(Self, In, Out, N, [P](D& E, float X, float& Y) {
    E.Input = X;
    P(E);
    Y = E.Output;
  });
}

// Base for concrete elements: binds the cached entries to Derived's own
// loops and gives the block loops that call Derived::Process inline.
// Derived may override ProcessBuffer/ProcessSample with its own loops; the
// entries then call those (qualified, not virtual).
template <class Derived, class Base = TDSPControl>
class TDSPElement : public Base {
 public:
  template <class... A>
  explicit TDSPElement(A&&... Args) : Base(std::forward<A>(Args)...) {
    this->BindEntries({&CallBuffer, static_cast<TDSPControl*>(this)},
                      {&CallSample, static_cast<TDSPControl*>(this)});
  }

  void ProcessBuffer() override {
    RunElementLoop(static_cast<Derived*>(this), this->InputPtr[0], this->OutBuffer, this->Timing->BlockSize,
                   [](Derived& D) { D.Derived::Process(); });
  }

  void ProcessSample() override {
    Derived& self = *static_cast<Derived*>(this);
    const int32_t i = CurrentSampleIndex;
    self.Input = this->InputPtr[0][i];
    self.Derived::Process();
    this->OutBuffer[i] = self.Output;
  }

 private:
  // Elements whose state must not linger in denormals say so with
  // kClearsDenormalState (the filters).
  static constexpr bool ClearsDenormals() {
    if constexpr (requires { Derived::kClearsDenormalState; }) return Derived::kClearsDenormalState;
    else return false;
  }
  // Elements that keep nothing from one block to the next (array maths)
  // say so with kStateless: a NaN passes through them and leaves nothing
  // to clear, so they skip the check.
  static constexpr bool Stateless() {
    if constexpr (requires { Derived::kStateless; }) return Derived::kStateless;
    else return false;
  }
  static void CallBuffer(void* O) {
    auto* self = static_cast<Derived*>(static_cast<TDSPControl*>(O));
    self->Derived::ProcessBuffer();
    if constexpr (!Stateless()) self->template RecoverAfterBlock<ClearsDenormals()>();
  }
  static void CallSample(void* O) {
    auto* self = static_cast<Derived*>(static_cast<TDSPControl*>(O));
    self->Derived::ProcessSample();
    if constexpr (!Stateless()) self->template RecoverAfterSample<ClearsDenormals()>(CurrentSampleIndex);
  }
};

}  // namespace kestrel
