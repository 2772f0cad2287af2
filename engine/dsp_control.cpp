/*
 * Implements the buffer, timing and per-sample machinery of processing elements. TDSPBaseControl
 * owns the optional in and out blocks and follows timing in one of three ways: its own copy, a
 * shared pointer, or a kept record whose sample rate alone is updated. Every timing change ends in
 * Allocate, so the blocks match the new size. TDSPControl's default loops read InputPtr or
 * InBuffer, call the virtual Process for each sample and write OutBuffer. Its counters wrap at
 * their limits, and its fusion and pairing hooks answer none.
 */
#include "engine/dsp_control.h"

#include <cstring>

namespace kestrel {

// Shared by every element: one-sample entries read their block slot from here instead of taking an
// index.
int16_t CurrentSampleIndex = 0;

// ---- TDSPBaseControl -------------------------------------------------------

TDSPBaseControl::TDSPBaseControl() : Timing(DefaultTiming()) {}

TDSPBaseControl::~TDSPBaseControl() = default;

// Unbuffered elements get no blocks; sizes come from the current Timing, so timing must be settled
// first.
void TDSPBaseControl::AllocateBuffers() {
  if (!Buffered) return;
  const int32_t bytes = Timing->PaddedBlockBytes;
  InBufferMem.Allocate(bytes);
  OutBufferMem.Allocate(bytes);
  InBuffer = InBufferMem.Data();
  OutBuffer = OutBufferMem.Data();
}

void TDSPBaseControl::FreeBuffers() {
  if (!Buffered) return;
  InBufferMem.Free();
  OutBufferMem.Free();
  InBuffer = nullptr;
  OutBuffer = nullptr;
}

void TDSPBaseControl::ClearBufferPointers() {
  // Drops the references only; the memory stays with its owner.
  InBuffer = nullptr;
  OutBuffer = nullptr;
}

// An own copy takes Info's values, skipping a copy onto itself; a sharing element points at Info;
// any other keeps its record and takes only the sample rate. Allocate then resizes the blocks.
void TDSPBaseControl::SetTiming(TDSPTimingInfo* Info) {
  if (OwnTiming) {
    if (Info != OwnTiming.get()) *OwnTiming = *Info;
  } else if (SharesTiming) {
    Timing = Info;
  } else {
    Timing->SampleRate = Info->SampleRate;
  }
  Allocate();
}

void TDSPBaseControl::SetSampleRate(int32_t Rate, int32_t BlockSize) {
  // A block size of -1 means one millisecond of samples: 44100 Hz gives 44100 / 1000 = 44.
  ComputeTiming(*Timing, Rate, BlockSize == -1 ? Rate / 1000 : BlockSize);
  // Timing is passed to itself, so an own copy is not copied again; this mainly reallocates.
  SetTiming(Timing);
}

void TDSPBaseControl::MakeOwnTiming() {
  OwnTiming = std::make_unique<TDSPTimingInfo>();
  ComputeTiming(*OwnTiming, kDefaultSampleRate, kDefaultBlockSize);
  Timing = OwnTiming.get();
}

// ---- TDSPControl -----------------------------------------------------------

namespace {
void CallVirtualBuffer(void* O) { static_cast<TDSPControl*>(O)->ProcessBuffer(); }
void CallVirtualSample(void* O) { static_cast<TDSPControl*>(O)->ProcessSample(); }
}  // namespace

TDSPControl::TDSPControl() {
  SharesTiming = true;
  // Unconnected inputs read the shared zero block rather than a null pointer.
  for (auto& p : InputPtr) p = ZeroBlockPtr();
  // Plain TDSPControl objects still work from a run list, through the
  // virtual table; TDSPElement rebinds these to direct calls.
  BufferProc = {&CallVirtualBuffer, this};
  SampleProc = {&CallVirtualSample, this};
}

TDSPControl::~TDSPControl() {
  IndexedCounters.clear();
  Deallocate();
}

void TDSPControl::Allocate() {
  // Old blocks go first, so a size change gets fresh memory of the new size.
  Deallocate();
  AllocateBuffers();
}

void TDSPControl::Deallocate() {
  FreeBuffers();
  ClearBufferPointers();
}

void TDSPControl::ProcessInputBuffer() {
  // BlockLast is the last index, so the bound is inclusive.
  for (int32_t i = 0; i <= Timing->BlockLast; ++i) {
    Input = InBuffer[i];
    Process();
    OutBuffer[i] = Output;
  }
}

int32_t TDSPControl::ProcessInputSample(int32_t& Index) {
  Input = InBuffer[Index];
  Process();
  // The slot is zeroed once consumed; the index comes back unchanged.
  InBuffer[Index] = 0.0f;
  return Index;
}

void TDSPControl::ProcessValue(float& V) {
  Input = V;
  Process();
  V = Output;
}

void TDSPControl::Reset() {
  Input = 0.0f;
  Output = 0.0f;
}

bool TDSPControl::StateFinite() const {
  if (!IsFiniteSample(Output)) return false;
  // An element without an out block is judged by Output alone.
  return !OutBuffer || IsFiniteSample(OutBuffer[Timing->BlockLast]);
}

void TDSPControl::AdvanceRateCounter() {
  // With RateDivider 3 the counter runs 0, 1, 2, 0; a divider of 0 or less keeps it at 0.
  if (++RateCounter >= RateDivider) RateCounter = 0;
}

void TDSPControl::AdvanceSecondCounter() {
  if (++SecondCounter >= SecondLimit) SecondCounter = 0;
}

void TDSPControl::AdvanceIndexedCounter(int Index) {
  // Indices outside the counter list are ignored.
  if (Index < 0 || static_cast<size_t>(Index) >= IndexedCounters.size()) return;
  auto& c = IndexedCounters[static_cast<size_t>(Index)];
  if (++c.Counter >= c.Limit) c.Counter = 0;
}

void TDSPControl::LoadInputBuffer(const float* Src) {
  // Copies PaddedBlockBytes2 bytes; does nothing while no input block exists.
  if (InBuffer) std::memcpy(InBuffer, Src, static_cast<size_t>(Timing->PaddedBlockBytes2));
}

void TDSPControl::FillInput(float V) {
  Input = V;
  FillBuffer(InBuffer, V);
}

void TDSPControl::SetInputSample(float V, int32_t Index) {
  Input = V;
  InBuffer[Index] = V;
}

void TDSPControl::FillBuffer(float* Buf, float V) {
  if (!Buf) return;
  for (int32_t i = 0; i < Timing->PaddedBlock; ++i) Buf[i] = V;
}

void TDSPControl::ProcessBuffer() {
  for (int32_t i = 0; i <= Timing->BlockLast; ++i) {
    Input = InputPtr[0][i];
    Process();
    OutBuffer[i] = Output;
  }
}

void TDSPControl::ProcessSample() {
  const int32_t i = CurrentSampleIndex;
  Input = InputPtr[0][i];
  Process();
  OutBuffer[i] = Output;
}

void TDSPControl::ProcessControlBlock(float* Values) {
  // Works in place over MsLast + 1 control values.
  for (int32_t i = 0; i <= Timing->MsLast; ++i) {
    Input = Values[i];
    Process();
    Values[i] = Output;
  }
}

void TDSPControl::FuseChain(TRunEntry*, int& Count, bool, int, TProcEntry& Proc) {
  // Empties Proc and answers -1: the base never fuses, and PairWith below likewise answers an
  // empty entry.
  Proc = {};
  Count = -1;
}

TProcEntry TDSPControl::PairWith(TDSPControl&, bool) { return {}; }

}  // namespace kestrel
