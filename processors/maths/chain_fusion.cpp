// Run-list fusion of arithmetic elements.
//
// The run-list optimisation offers the first element of every run of two or
// more consecutive element entries the whole run. A multiply (M) or add (A)
// element at its head looks for one of the patterns below, in order, and
// answers one routine that computes the covered stages in a single call.
// Stages are M (product), A (sum), S (TDSPSubtract: first minus second),
// R (round) and Abs. The mode is read off the entries themselves: a run of
// block procedures is the main run list, a run of sample procedures lies
// inside a one-sample loop.
//
//   first  covered                mode    routine
//   M      M + (A|M|S), linked*   block   stage 1 only, from x, k0, k1
//   M      M A, both with k       block   scale, then offset
//   M      M M A M A M A M        block   eight stages
//   M      M A M A M A M A        block   eight stages
//   M      M A S M A M A          sample  seven stages
//   M      M Abs A M Abs          block   five stages
//   M      M M A | M M S | M A M  sample  three stages
//   M      M (M|A|S)              sample  two stages
//   A      A + (A|M|S), linked*   block   stage 1 only, from x, k0, k1
//   A      A M A M A M            block   six stages
//   A      A R A | A R S          sample  three stages
//   A      A (M|A|S)              block   two stages
//   A      A (M|A|S)              sample  two stages
//   A      A R                    sample  two stages
//
// Block routines run stage after stage over the whole block; sample
// routines run every stage at the current index.
//
// * stage 0 feeds stage 1 and nothing else, and both stages have a
//   control-rate input: k0 and k1 (the first samples of those inputs'
//   blocks) are read once per block and stage 0's buffer is not written.
//
// Every stage computes exactly what its element computes, in the same
// order of operations, so a fused run writes the same values as the
// separate entries (apart from the skipped intermediate buffer).
#include <cmath>
#include <initializer_list>

#include "engine/numeric.h"
#include "processors/maths/array_ops.h"
#include "processors/maths/math_control.h"

namespace kestrel {

namespace {

using K = TMathKind;
using TRoutine = void (*)(void*);

TDSPMathControl* Of(void* O) { return static_cast<TDSPMathControl*>(static_cast<TDSPControl*>(O)); }

template <K Kind>
inline float Apply(float A, float B) {
  if constexpr (Kind == K::Multiply) return A * B;
  else if constexpr (Kind == K::Add) return A + B;
  else if constexpr (Kind == K::Subtract) return A - B;
  else if constexpr (Kind == K::Round) return static_cast<float>(RoundInt(A));
  else return std::fabs(A);
}

template <K Kind>
inline float Stage(const TFusedStage& S, int32_t I) {
  if constexpr (Kind == K::Round || Kind == K::Abs) return Apply<Kind>(S.In0[I], 0.0f);
  else return Apply<Kind>(S.In0[I], S.In1[I]);
}

// All stages at one index, in chain order.
template <K... Kinds>
inline void StagesAt(TFusedStage* S, int32_t I) {
  int k = 0;
  ((S[k].Out[I] = Stage<Kinds>(S[k], I), ++k), ...);
}

// One stage over the whole block, from local pointers so the loop
// vectorises.
template <K Kind>
inline void StageBlock(const TFusedStage& S, int32_t N) {
  float* out = S.Out;
  const float* a = S.In0;
  const float* b = S.In1;
  if constexpr (Kind == K::Round || Kind == K::Abs)
    for (int32_t i = 0; i < N; ++i) out[i] = Apply<Kind>(a[i], 0.0f);
  else
    for (int32_t i = 0; i < N; ++i) out[i] = Apply<Kind>(a[i], b[i]);
}

// Stage after stage over the block: exactly the separate entries' work
// without their dispatch. (Interleaving the stages sample by sample gives
// the same values but defeats vectorisation: maths_bench measured it three
// times slower than the separate entries.)
template <K... Kinds>
void RunStages(void* O) {
  TDSPMathControl* e = Of(O);
  const int32_t n = e->Timing->BlockSize;
  int k = 0;
  (StageBlock<Kinds>(e->Stages[k++], n), ...);
}

template <K... Kinds>
void RunSample(void* O) {
  StagesAt<Kinds...>(Of(O)->Stages, CurrentSampleIndex);
}

// Stage 0 over the whole block, then stage 1.
template <K K0, K K1>
void RunPairBlock(void* O) {
  RunStages<K0, K1>(O);
}

// Scale (M) then offset (A), each stage from its constant and variable.
void RunScaleOffset(void* O) {
  TDSPMathControl* e = Of(O);
  const int32_t n = e->Timing->BlockSize;
  const TFusedStage& s0 = e->Stages[0];
  const TFusedStage& s1 = e->Stages[1];
  const float k0[2] = {s0.Constant[0], s0.Constant[0]};
  ArrayScale(s0.Out, s0.Variable, k0, n);
  const float k1[2] = {s1.Constant[0], s1.Constant[0]};
  ArrayOffset(s1.Out, s1.Variable, k1, n);
}

// Stage 0 (K0 with constant k0) feeds stage 1 (K1 with constant k1) alone:
// only stage 1's buffer is written.
template <K K0, K K1>
void RunLinked(void* O) {
  TDSPMathControl* e = Of(O);
  const int32_t n = e->Timing->BlockSize;
  const TFusedStage& s0 = e->Stages[0];
  const TFusedStage& s1 = e->Stages[1];
  const float k0 = s0.Constant[0];
  const float k1 = s1.Constant[0];
  const float* x = s0.Variable;
  float* out = s1.Out;
  if (s1.ConstantFirst)
    for (int32_t i = 0; i < n; ++i) out[i] = Apply<K1>(k1, Apply<K0>(x[i], k0));
  else
    for (int32_t i = 0; i < n; ++i) out[i] = Apply<K1>(Apply<K0>(x[i], k0), k1);
}

template <K K0>
TRoutine LinkedFor(K K1) {
  switch (K1) {
    case K::Multiply: return &RunLinked<K0, K::Multiply>;
    case K::Add: return &RunLinked<K0, K::Add>;
    default: return &RunLinked<K0, K::Subtract>;
  }
}

template <K K0>
TRoutine PairBlockFor(K K1) {
  switch (K1) {
    case K::Multiply: return &RunPairBlock<K0, K::Multiply>;
    case K::Add: return &RunPairBlock<K0, K::Add>;
    default: return &RunPairBlock<K0, K::Subtract>;
  }
}

template <K K0>
TRoutine PairSampleFor(K K1) {
  switch (K1) {
    case K::Multiply: return &RunSample<K0, K::Multiply>;
    case K::Add: return &RunSample<K0, K::Add>;
    case K::Round: return &RunSample<K0, K::Round>;
    default: return &RunSample<K0, K::Subtract>;
  }
}

bool Binary(K Kind) { return Kind == K::Multiply || Kind == K::Add || Kind == K::Subtract; }

bool HasControlInput(const TDSPMathControl* E) { return E->ControlInput0 || E->ControlInput1; }

// The chain as the fusion sees it: the stages' elements and kinds, up to
// the first entry that is not an arithmetic element in the same mode.
struct TChain {
  TDSPMathControl* E[kMaxFusedStages] = {};
  K Kinds[kMaxFusedStages] = {};
  int Length = 0;

  bool Is(std::initializer_list<K> Pattern) const {
    if (static_cast<int>(Pattern.size()) > Length) return false;
    int k = 0;
    for (K p : Pattern)
      if (Kinds[k++] != p) return false;
    return true;
  }
  bool Linked() const {
    const float* out0 = E[0]->OutBuffer;
    return Length >= 2 && Binary(Kinds[1]) && (E[1]->InputPtr[0] == out0 || E[1]->InputPtr[1] == out0) &&
           E[0]->SingleOutputUse && HasControlInput(E[0]) && HasControlInput(E[1]);
  }
};

TDSPMathControl* StageElement(const TRunEntry& R, int Voice) {
  return R.Processor ? dynamic_cast<TDSPMathControl*>(R.Processor->RunElement(Voice)) : nullptr;
}

struct TMatch {
  int Covered = 0;
  TRoutine Code = nullptr;
};

TMatch MatchMultiply(const TChain& C, bool Block) {
  const K M = K::Multiply, A = K::Add, S = K::Subtract, Abs = K::Abs;
  if (Block) {
    if (C.Linked()) return {2, LinkedFor<M>(C.Kinds[1])};
    if (C.Is({M, A}) && HasControlInput(C.E[0]) && HasControlInput(C.E[1])) return {2, &RunScaleOffset};
    if (C.Is({M, M, A, M, A, M, A, M})) return {8, &RunStages<M, M, A, M, A, M, A, M>};
    if (C.Is({M, A, M, A, M, A, M, A})) return {8, &RunStages<M, A, M, A, M, A, M, A>};
    if (C.Is({M, Abs, A, M, Abs})) return {5, &RunStages<M, Abs, A, M, Abs>};
    return {};
  }
  if (C.Is({M, A, S, M, A, M, A})) return {7, &RunSample<M, A, S, M, A, M, A>};
  if (C.Is({M, M, A})) return {3, &RunSample<M, M, A>};
  if (C.Is({M, M, S})) return {3, &RunSample<M, M, S>};
  if (C.Is({M, A, M})) return {3, &RunSample<M, A, M>};
  if (C.Length >= 2 && Binary(C.Kinds[1])) return {2, PairSampleFor<M>(C.Kinds[1])};
  return {};
}

TMatch MatchAdd(const TChain& C, bool Block) {
  const K M = K::Multiply, A = K::Add, S = K::Subtract, R = K::Round;
  if (Block) {
    if (C.Linked()) return {2, LinkedFor<A>(C.Kinds[1])};
    if (C.Is({A, M, A, M, A, M})) return {6, &RunStages<A, M, A, M, A, M>};
    if (C.Length >= 2 && Binary(C.Kinds[1])) return {2, PairBlockFor<A>(C.Kinds[1])};
    return {};
  }
  if (C.Is({A, R, A})) return {3, &RunSample<A, R, A>};
  if (C.Is({A, R, S})) return {3, &RunSample<A, R, S>};
  if (C.Length >= 2 && (Binary(C.Kinds[1]) || C.Kinds[1] == R)) return {2, PairSampleFor<A>(C.Kinds[1])};
  return {};
}

}  // namespace

void TDSPMathControl::FuseChain(TRunEntry* Chain, int& Count, bool Probe, int Voice, TProcEntry& Proc) {
  const int offered = Count;
  Count = -1;
  if (offered < 2 || !Chain) return;
  const K first = Kind();
  if (first != K::Multiply && first != K::Add) return;

  // The head's own entry tells the mode.
  bool block;
  if (Chain[0].Proc == BufferProc) block = true;
  else if (Chain[0].Proc == SampleProc) block = false;
  else return;

  TChain c;
  for (int k = 0; k < offered && k < kMaxFusedStages; ++k) {
    TDSPMathControl* e = k == 0 ? this : StageElement(Chain[k], Voice);
    if (!e || e->Kind() == K::Other || Chain[k].Proc != (block ? e->BufferProc : e->SampleProc)) break;
    c.E[k] = e;
    c.Kinds[k] = e->Kind();
    c.Length = k + 1;
  }

  const TMatch m = first == K::Multiply ? MatchMultiply(c, block) : MatchAdd(c, block);
  if (m.Covered < 2) return;
  Count = m.Covered - 1;
  if (Probe) return;

  for (int k = 0; k < m.Covered; ++k) {
    TDSPMathControl* e = c.E[k];
    TFusedStage& s = Stages[k];
    s.Out = e->OutBuffer;
    s.In0 = e->InputPtr[0];
    s.In1 = e->InputPtr[1];
    // The control-rate input is the constant; input 1 when both are.
    s.ConstantFirst = e->ControlInput0 && !e->ControlInput1;
    s.Constant = s.ConstantFirst ? s.In0 : s.In1;
    s.Variable = s.ConstantFirst ? s.In1 : s.In0;
  }
  Proc = {m.Code, static_cast<TDSPControl*>(this)};
}

}  // namespace kestrel
