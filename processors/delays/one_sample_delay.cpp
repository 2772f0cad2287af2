/*
 * Implements the one-sample delay and two signal-chain breaks. Outside a loop, the delay element's
 * block step outputs each input sample one position late and carries the last sample across blocks
 * in Output. When compiling finds a feedback loop through the delay, CollectLoop gathers the loop
 * members in run order. ExtractLoop then removes them from the block run list and gives their
 * per-sample entries to the delay's element, and FinalizeLoopEntry turns the delay's entry into
 * RunLoop. BufferSignal serves a pulled block one sample per request, and SampleSignal builds a
 * block from single-sample pulls.
 */
#include "processors/delays/one_sample_delay.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>

#include "engine/factory.h"
#include "engine/sp_list.h"
#include "engine/voices.h"

namespace kestrel {

// ============================================================================
// TDSPOneSampleDelay
// ============================================================================

TDSPOneSampleDelay::TDSPOneSampleDelay()
    : Previous(&Output), PlainStep(SampleProc), TinyNoise(ConstantBlock(TConstantBlock::TinyNoise)) {}

// Example with Output 0.5 and input 1, 2, 3: the output block is 0.5, 1, 2, and Output ends as 3,
// which becomes the first value of the next block.
void TDSPOneSampleDelay::ProcessBuffer() {
  const float* in = InputPtr[0];
  float* out = OutBuffer;
  const int32_t n = Timing->BlockSize;
  // In and out may be the same block (a delay fed by itself), so each
  // input sample is read before its cell is written.
  float held = Output;
  for (int32_t i = 0; i < n; ++i) {
    const float next = in[i];
    out[i] = held;
    held = next;
  }
  // A NaN or infinity held over would come back every block in a loop.
  Output = IsFiniteSample(held) ? held : 0.0f;
  Previous = &Output;
  BlockCounter = n;
}

// Writes the value Previous points at, then points Previous at this sample's input cell, which is
// read at the next sample index. At index 0 Previous points at Output, so the value from the
// previous block comes out.
void TDSPOneSampleDelay::ProcessSample() {
  const int32_t i = CurrentSampleIndex;
  OutBuffer[i] = *Previous;
  Previous = &InputPtr[0][i];
}

void TDSPOneSampleDelay::ProcessNoisySample() {
  const int32_t i = CurrentSampleIndex;
  OutBuffer[i] = *Previous + TinyNoise[i];
  Previous = &InputPtr[0][i];
}

// Self was made from this object cast to TDSPControl*, so it is cast back through TDSPControl to
// recover the same address.
void TDSPOneSampleDelay::NoisySampleEntry(void* Self) {
  static_cast<TDSPOneSampleDelay*>(static_cast<TDSPControl*>(Self))->ProcessNoisySample();
}

void TDSPOneSampleDelay::SetTiming(TDSPTimingInfo* Info) {
  TDSPControl::SetTiming(Info);
  // The blocks were reallocated: no pointer into them may survive.
  Previous = &Output;
  BlockCounter = -1;
}

void TDSPOneSampleDelay::Restart(float InitialValue) {
  Output = InitialValue;
  Previous = &Output;
  BlockCounter = -1;
  if (OutBuffer) std::fill(OutBuffer, OutBuffer + Timing->BlockSize, 0.0f);
}

// The default StepMode of 2 selects the noisy step. PlainStep restores the exact step after
// SampleProc has been replaced.
void TDSPOneSampleDelay::SelectStep(int16_t StepMode) {
  const bool noisy = StepMode >= 1 && StepMode <= 4;
  if (noisy) SampleProc = {&NoisySampleEntry, static_cast<TDSPControl*>(this)};
  else SampleProc = PlainStep;
}

void TDSPOneSampleDelay::SetLoop(std::vector<TProcEntry> Entries) {
  LoopList = std::move(Entries);
  LoopLength = static_cast<int16_t>(LoopList.size());
}

void TDSPOneSampleDelay::RunLoopEntry(void* Self) {
  static_cast<TDSPOneSampleDelay*>(static_cast<TDSPControl*>(Self))->RunLoop();
}

// Stride must divide LoopLength, or entries[k + 1] and beyond would run past the end; RunLoop
// picks a stride that does. CurrentSampleIndex is set before each sample's entries run, and the
// delay's own entry comes first.
template <int Stride>
void TDSPOneSampleDelay::RunLoopStrided() {
  const TProcEntry* entries = LoopList.data();
  const int32_t length = LoopLength;
  const int32_t n = Timing->BlockSize;
  for (int32_t i = 0; i < n; ++i) {
    CurrentSampleIndex = static_cast<int16_t>(i);
    for (int32_t k = 0; k < length; k += Stride) {
      entries[k]();
      if constexpr (Stride > 1) entries[k + 1]();
      if constexpr (Stride > 2) entries[k + 2]();
      if constexpr (Stride > 3) entries[k + 3]();
    }
  }
}

void TDSPOneSampleDelay::RunLoop() {
  // Uses the largest of 4, 3 or 2 that divides the length, else 1. Six entries run as two groups
  // of three, and zero entries take stride 4 and run nothing.
  if (LoopLength % 4 == 0) RunLoopStrided<4>();
  else if (LoopLength % 3 == 0) RunLoopStrided<3>();
  else if (LoopLength % 2 == 0) RunLoopStrided<2>();
  else RunLoopStrided<1>();
  // After the last sample, Previous points at the final input cell, so the value for the next
  // block's first sample is taken from that cell.
  CurrentSampleIndex = 0;
  // Keep the last input sample here rather than a pointer into a block the
  // next compile may reallocate.
  Output = IsFiniteSample(*Previous) ? *Previous : 0.0f;
  Previous = &Output;
  BlockCounter = Timing->BlockSize;
}

// ============================================================================
// TSPOneSampleDelay
// ============================================================================

TSPOneSampleDelay::TSPOneSampleDelay() {
  Polyphonic = true;
  SetPortCounts(1, 1);
  Name = "One Sample Delay";
  SetCaption("Z^-1");
  Description =
      "Delays a signal by one sample . Place in feedback loops between the feedback input and corresponding output "
      "for one sample feedback .";
  TSPIOPort* in = Input(0);
  in->SetName("In");
  in->SetCaption("I");
  in->MinValue = -255.0f;
  in->MaxValue = 255.0f;
  in->DefaultValue = 0.0f;
  in->Step = 0.1f;
  TSPIOPort* out = Output(0);
  out->SetName("Out");
  out->SetCaption("O");
  out->Hint = "input(t-1)";
}

TDSPOneSampleDelay* TSPOneSampleDelay::Delay(int Voice) const {
  return static_cast<TDSPOneSampleDelay*>(Element(Voice));
}

void TSPOneSampleDelay::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = std::make_unique<TDSPOneSampleDelay>();
}

void TSPOneSampleDelay::ElementsCreated() {
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPOneSampleDelay* e = Delay(v)) e->Restart(InitialValue);
}

void TSPOneSampleDelay::AfterLink() {
  TSignalProcessor::AfterLink();
  for (int v = 0; v < VoiceCount; ++v) {
    TDSPOneSampleDelay* e = Delay(v);
    if (!e) continue;
    e->SelectStep(StepMode);
    e->DetachPrevious();
  }
}

// Acts only with ResetOnNoteOn set and a voice pool present. A voice counts as new when it is held
// and its Age is 0; only those restart from InitialValue, and the others keep their delayed value.
void TSPOneSampleDelay::RestartNewVoices() {
  if (!ResetOnNoteOn || !VoicePool) return;
  for (int v = 0; v < VoiceCount; ++v) {
    const TSPVoice& voice = (*VoicePool)[v];
    if (voice.State != kVoiceHeld || voice.Age != 0) continue;
    if (TDSPOneSampleDelay* e = Delay(v)) e->Restart(InitialValue);
  }
}

void TSPOneSampleDelay::NonCriticalUpdate() {
  RestartNewVoices();
  TSignalProcessor::NonCriticalUpdate();
}

void TSPOneSampleDelay::SetTiming(TDSPTimingInfo* Info) {
  TSignalProcessor::SetTiming(Info);
  RestartNewVoices();
}

// Every voice drops its loop, so until ExtractLoop runs again the delay uses its block step and
// FinalizeLoopEntry leaves entries unchanged.
void TSPOneSampleDelay::ResetCompile() {
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPOneSampleDelay* e = Delay(v)) e->SetLoop({});
}

void TSPOneSampleDelay::DeclareStoredFields(TStoredFields& F) {
  F.Add("InitialValue", InitialValue, "1.63").Add("ResetOnNoteOn", ResetOnNoteOn, "1.63").Add("StepMode", StepMode, "1.63");
}

namespace {

// The audio-rate sources of P's inputs, as the run-list walk follows them.
template <class Visit>
void ForEachAudioSource(const TSPBAse& P, Visit&& F) {
  // Only resolved inputs fed at audio rate count, and of each only the first connection; a missing
  // peer is skipped.
  for (const auto& in : P.Inputs) {
    if (!in->Resolved || !in->FedAtAudioRate || in->Connections.empty()) continue;
    if (TSPBAse* src = in->Connections.front().ResolvedPeer) F(src);
  }
}

}  // namespace

// Example: D feeds A, A feeds B, B feeds D, and C also feeds A. Upstream of D is {B, A, D, C}; D
// is in it, so a loop exists. Members grow from D: A reads D, then B reads A, while C reads no
// member, giving {D, A, B}. The walk from B descends to A, whose inputs are already seen or
// outside, so the order is D, A, B.
std::vector<TSPBAse*> TSPOneSampleDelay::CollectLoop() {
  // Everything upstream of the delay.
  std::unordered_set<TSPBAse*> upstream;
  std::vector<TSPBAse*> stack;
  ForEachAudioSource(*this, [&](TSPBAse* s) { stack.push_back(s); });
  while (!stack.empty()) {
    TSPBAse* p = stack.back();
    stack.pop_back();
    // Inactive processors stop the walk. The set insert keeps any processor from being expanded
    // twice, which ends the search on cycles.
    if (!p->Active || !upstream.insert(p).second) continue;
    ForEachAudioSource(*p, [&](TSPBAse* s) { stack.push_back(s); });
  }
  if (!upstream.count(this)) return {};

  // Of those, the ones the delay's output reaches: grow from the delay
  // until nothing more feeds on a member.
  std::unordered_set<TSPBAse*> members{this};
  // Passes repeat until one adds nothing, since the set's order is arbitrary and a member found
  // late can feed processors an earlier pass skipped.
  for (bool grew = true; grew;) {
    grew = false;
    for (TSPBAse* p : upstream) {
      if (members.count(p)) continue;
      bool fed = false;
      ForEachAudioSource(*p, [&](TSPBAse* s) { fed = fed || members.count(s) > 0; });
      if (fed) grew = members.insert(p).second || grew;
    }
  }

  // Run order: each member after the members whose current sample it
  // reads. A delay reads only last sample's value, so it depends on nothing
  // within the sample: this delay goes first, and other delays on the loop
  // are placed without descending into their inputs, which are ordered once
  // everything else is.
  std::vector<TSPBAse*> order{this};
  std::unordered_set<TSPBAse*> seen{this};
  std::vector<TSPBAse*> breakers;
  std::function<void(TSPBAse*)> visit = [&](TSPBAse* p) {
    if (!members.count(p) || !seen.insert(p).second) return;
    if (p->IsLoopBreaker()) breakers.push_back(p);
    else ForEachAudioSource(*p, visit);
    order.push_back(p);
  };
  ForEachAudioSource(*this, visit);
  // Uses an index rather than a range loop, because visit appends to breakers while this loop
  // runs.
  for (size_t k = 0; k < breakers.size(); ++k) ForEachAudioSource(*breakers[k], visit);
  return order;
}

void TSPOneSampleDelay::ExtractLoop(TRunList& RL, int Voice) {
  TDSPOneSampleDelay* e = Delay(Voice);
  if (!e) return;
  e->SetLoop({});
  const std::vector<TSPBAse*> loop = CollectLoop();
  if (loop.empty()) return;  // no loop: the block step stays

  std::vector<TProcEntry> entries;
  // LoopIndex records each member's run position, and each input whose first connection comes from
  // a member is marked OnLoop. A member whose GetSampleProc fails, or gives an empty entry, adds
  // no entry.
  for (size_t k = 0; k < loop.size(); ++k) {
    TSPBAse* p = loop[k];
    p->LoopIndex = static_cast<int32_t>(k);
    for (auto& in : p->Inputs) {
      if (in->Connections.empty() || !in->FedAtAudioRate) continue;
      TSPBAse* src = in->Connections.front().ResolvedPeer;
      if (std::find(loop.begin(), loop.end(), src) != loop.end()) in->OnLoop = true;
    }
    TProcEntry proc;
    if (p->GetSampleProc(proc, Voice) && proc) entries.push_back(proc);
  }
  if (entries.empty()) return;  // nothing of the loop runs for this voice

  // The runner takes the place of the last member in the outer list: by
  // then every input the loop reads from outside has its block.
  auto isMember = [&](const TRunEntry& r) { return std::find(loop.begin(), loop.end(), r.Processor) != loop.end(); };
  // Example: RL is X, D, A, Y, B, Z with the loop D, A, B. The last member, B, is at 4 and D is at
  // 1, so the rebuilt list is X, Y, D, Z, with D's copied entry where B was and A and B removed.
  size_t last = RL.size();
  size_t own = RL.size();
  for (size_t k = 0; k < RL.size(); ++k) {
    if (isMember(RL[k])) last = k;
    if (RL[k].Processor == this) own = k;
  }
  if (own == RL.size()) return;  // not in this list: nothing to run
  const TRunEntry runner = RL[own];
  TRunList kept;
  kept.reserve(RL.size());
  for (size_t k = 0; k < RL.size(); ++k) {
    if (k == last) kept.push_back(runner);
    else if (!isMember(RL[k])) kept.push_back(RL[k]);
  }
  RL = std::move(kept);
  e->SetLoop(std::move(entries));
}

// Without a loop for this voice, the entry keeps its block step.
void TSPOneSampleDelay::FinalizeLoopEntry(TRunEntry& Entry, int Voice) {
  TDSPOneSampleDelay* e = Delay(Voice);
  if (e && e->HasLoop()) Entry.Proc = e->LoopRunner();
}

// ============================================================================
// Signal-chain breaks
// ============================================================================

TDSPBufSig::TDSPBufSig() = default;

TSPSignalBreak::TSPSignalBreak() {
  SetPortCounts(1, 1);
  TSPIOPort* in = Input(0);
  in->SetName("In");
  in->SetCaption("I");
  in->Hint = "Input signal";
  in->MinValue = -1024.0f;
  in->MaxValue = 1024.0f;
  in->Step = 1.0f;
  TSPIOPort* out = Output(0);
  out->SetName("Out");
  out->SetCaption("O");
  out->Hint = "Output";
}

void TSPSignalBreak::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = std::make_unique<TDSPBufSig>();
}

TSPBufferSignal::TSPBufferSignal() {
  Name = "BufferSignal";
  SetCaption("BufSig");
  Description = "Creates a buffered signal for all processors in the signal chain connected to the input";
}

// With a 64-sample block, the first request finds ServeIndex 0, pulls a block and serves sample 0.
// The next 63 requests serve 1..63, and the 65th finds 64 and pulls again. Each reader on input 0
// writes into the same block, so the last reader's data remains; with no reader the block is
// zeros.
void TSPBufferSignal::GetOutputValue(TSPValueRequest& Req) {
  auto* e = static_cast<TDSPBufSig*>(Element(ElementIndexFor(Req.Voice)));
  if (!e || !e->OutBuffer) return;
  const int32_t n = Timing->BlockSize;
  if (e->ServeIndex <= 0 || e->ServeIndex >= n) {
    // A fresh block from the block reader, then one sample per call.
    TSPValueRequest block;
    block.Voice = Req.Voice;
    block.Block = e->OutBuffer;
    bool pulled = false;
    for (const auto& r : Readers) {
      if (r.InputIndex != 0) continue;
      block.Port = r.SourcePort;
      r.Source->GetOutputBuffer(block);
      pulled = true;
    }
    if (!pulled) std::fill(e->OutBuffer, e->OutBuffer + n, 0.0f);
    e->ServeIndex = 0;
  }
  Req.Value = e->OutBuffer[e->ServeIndex++];
  e->Output = Req.Value;
}

TSPSampleSignal::TSPSampleSignal() {
  Name = "SampleSignal";
  SetCaption("SmpSig");
  Description =
      "Creates a single sample signal for all processors in the signal chain connected to the input . The single "
      "sample signal is broken by a BufSig";
}

// For each sample, every reader on input 0 is asked for one value and the last answer is kept;
// with no reader the sample is 0. Output takes the block's last sample, and the block is copied
// out only when the request carries a destination.
void TSPSampleSignal::GetOutputBuffer(TSPValueRequest& Req) {
  auto* e = static_cast<TDSPBufSig*>(Element(ElementIndexFor(Req.Voice)));
  if (!e || !e->OutBuffer) return;
  const int32_t n = Timing->BlockSize;
  for (int32_t i = 0; i < n; ++i) {
    float v = 0.0f;
    for (const auto& r : Readers) {
      if (r.InputIndex != 0) continue;
      TSPValueRequest one;
      one.Voice = Req.Voice;
      one.Port = r.SourcePort;
      r.Source->GetOutputValue(one);
      v = one.Value;
    }
    e->OutBuffer[i] = v;
  }
  e->Output = n > 0 ? e->OutBuffer[n - 1] : e->Output;
  if (Req.Block) std::copy(e->OutBuffer, e->OutBuffer + n, Req.Block);
}

void RegisterOneSampleDelay(TProcessorFactory& Factory) {
  Factory.Register<TSPSampleSignal>(167);
  Factory.Register<TSPBufferSignal>(168);
  Factory.Register<TSPOneSampleDelay>(type_id::OneSampleDelay);
}

}  // namespace kestrel
