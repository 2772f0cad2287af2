/*
 * Implements the relay elements and processors. Each voice's multi-relay element copies, sample by
 * sample, the On or the Off source of every pair to that pair's output, choosing by the control
 * against the threshold. The processor keeps its ports in step with the stored pair count and
 * hands the voice elements their blocks. It binds level or edge routines after linking.
 */
#include "processors/utility/relays.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "design/records.h"
#include "engine/master.h"

namespace kestrel {

// ---- elements --------------------------------------------------------------

void TDSPRelay2::Allocate() {
  // Only a buffered element gets an output block of its own, one padded block long; the base's
  // Deallocate runs first in either case.
  TDSPControl::Deallocate();
  if (!Buffered) return;
  OutBufferMem.Allocate(Timing->PaddedBlockBytes);
  OutBuffer = OutBufferMem.Data();
}

namespace {
// The run entries hold this as a TDSPControl pointer turned into void*, so it must go back through
// TDSPControl to reach TDSPMultiRelay.
TDSPMultiRelay* RelayOf(void* O) { return static_cast<TDSPMultiRelay*>(static_cast<TDSPControl*>(O)); }
// The qualified calls skip virtual dispatch, so a subclass override of ProcessBuffer or
// ProcessSample is not reached through these entries.
void CallBuffer(void* O) { RelayOf(O)->TDSPMultiRelay::ProcessBuffer(); }
void CallSample(void* O) { RelayOf(O)->TDSPMultiRelay::ProcessSample(); }
void CallSingle(void* O) { RelayOf(O)->RunSinglePair(); }
void CallSingleSample(void* O) { RelayOf(O)->RunSinglePairSample(); }
void CallEdge(void* O) { RelayOf(O)->RunEdge(); }
void CallEdgeSample(void* O) { RelayOf(O)->RunEdgeSample(); }
}  // namespace

// PairCount is still 0 here, so the general loops are bound; AfterLink binds again once the count
// and mode are known.
TDSPMultiRelay::TDSPMultiRelay() { SelectRoutines(false); }

void TDSPMultiRelay::SetPairCount(int32_t N) {
  // Out-of-range counts are pulled in: 0 becomes 1 and 300 becomes 256. Every source starts at the
  // zero block, so an unlinked On or Off input reads silence.
  N = std::clamp<int32_t>(N, 1, kMaxRelayPairs);
  PairCount = N;
  SourceBlocks.assign(static_cast<size_t>(2 * N), ZeroBlockPtr());
  // Clearing before resizing drops every old block, so Allocate creates all N afresh.
  OutputMem.clear();
  OutputMem.resize(static_cast<size_t>(N));
  Allocate();
}

void TDSPMultiRelay::Allocate() {
  // Resetting the previous control restarts edge detection: with threshold 0.5 a first sample of 1
  // is a rise, but with threshold -1 a first sample of 0 is not.
  PreviousControl = 0.0f;
  OutputBlocks.resize(OutputMem.size());
  for (size_t k = 0; k < OutputMem.size(); ++k) {
    // A block already of the padded size is kept rather than allocated again.
    if (OutputMem[k].Bytes() != Timing->PaddedBlockBytes) OutputMem[k].Allocate(Timing->PaddedBlockBytes);
    OutputBlocks[k] = OutputMem[k].Data();
  }
  FirstOutput = OutputBlocks.size() > 0 ? OutputBlocks[0] : nullptr;
  SecondOutput = OutputBlocks.size() > 1 ? OutputBlocks[1] : nullptr;
  // The control path reads the first output as the element's block.
  OutBuffer = FirstOutput;
}

void TDSPMultiRelay::SelectRoutines(bool Sync) {
  // Edge mode wins over the pair count; a count of exactly 1 takes the loops that skip CopyPairs.
  if (Sync) BindEntries({&CallEdge, static_cast<TDSPControl*>(this)}, {&CallEdgeSample, static_cast<TDSPControl*>(this)});
  else if (PairCount == 1)
    BindEntries({&CallSingle, static_cast<TDSPControl*>(this)}, {&CallSingleSample, static_cast<TDSPControl*>(this)});
  else BindEntries({&CallBuffer, static_cast<TDSPControl*>(this)}, {&CallSample, static_cast<TDSPControl*>(this)});
}

// J 0 passes the "On" inputs, 1 the "Off" inputs.
inline void TDSPMultiRelay::CopyPairs(int32_t I, int J) {
  // Sources are interleaved per pair, On at 2k and Off at 2k+1: with two pairs and J 1, output 0
  // takes source 1 and output 1 takes source 3.
  for (int32_t k = 0; k < PairCount; ++k) OutputBlocks[static_cast<size_t>(k)][I] = SourceBlocks[static_cast<size_t>(2 * k + J)][I];
}

void TDSPMultiRelay::ProcessBuffer() {
  const int32_t n = Timing->BlockSize;
  // The test is strict, so a control equal to the threshold passes the Off inputs.
  for (int32_t i = 0; i < n; ++i) CopyPairs(i, InputPtr[0][i] > InputPtr[1][i] ? 0 : 1);
}

void TDSPMultiRelay::ProcessSample() {
  const int32_t i = CurrentSampleIndex;
  CopyPairs(i, InputPtr[0][i] > InputPtr[1][i] ? 0 : 1);
}

void TDSPMultiRelay::RunSinglePair() {
  if (!FirstOutput) return;
  const float* on = SourceBlocks[0];
  const float* off = SourceBlocks[1];
  const int32_t n = Timing->BlockSize;
  for (int32_t i = 0; i < n; ++i) FirstOutput[i] = InputPtr[0][i] > InputPtr[1][i] ? on[i] : off[i];
}

void TDSPMultiRelay::RunSinglePairSample() {
  if (!FirstOutput) return;
  const int32_t i = CurrentSampleIndex;
  FirstOutput[i] = InputPtr[0][i] > InputPtr[1][i] ? SourceBlocks[0][i] : SourceBlocks[1][i];
}

void TDSPMultiRelay::RunEdge() {
  const int32_t n = Timing->BlockSize;
  for (int32_t i = 0; i < n; ++i) {
    const float c = InputPtr[0][i];
    const float t = InputPtr[1][i];
    // Both the current and the previous control are compared with the current threshold; with
    // threshold 0 the samples -1, 1, 1 give Off, On, Off. PreviousControl carries over between
    // blocks.
    const bool rose = c > t && !(PreviousControl > t);
    PreviousControl = c;
    CopyPairs(i, rose ? 0 : 1);
  }
}

void TDSPMultiRelay::RunEdgeSample() {
  const int32_t i = CurrentSampleIndex;
  const float c = InputPtr[0][i];
  const float t = InputPtr[1][i];
  const bool rose = c > t && !(PreviousControl > t);
  PreviousControl = c;
  CopyPairs(i, rose ? 0 : 1);
}

// ---- processors ------------------------------------------------------------

TSPRelay1::TSPRelay1() {
  SetTexts("Relay1", "Relay1", "Relays the input signal to the output if the gate signal is positive");
  SetPortCounts(2, 1);
  ApplyPortSetup(Input(0), {"Input", "In", "Input signal of the Relay", -1024, 1024, 0, 1, 8});
  ApplyPortSetup(Input(1), {"Relay Gate", "Gate",
                           "Gate signal for the relay , a positive value will relay the input to the output , "
                           "otherwise the output signal will be a constant zero",
                           0.1f, 5, 0.1f, 0.01f, 8});
  ApplyPortSetup(Output(0), {"Relay1 Out", "Out", "Output is the Relayed signal", -32, 32, 0, 0.1f, 8});
}

TSPRelay2::TSPRelay2() {
  SetTexts("Relay2", "Relay2", "Relays either input1 or input2 to the output depending on the sign of the gate signal ");
  SetPortCounts(3, 1);
  ApplyPortSetup(Input(0), {"Input1", "In1", "First Input signal to be Relayed", -1024, 1024, 0, 1, 8});
  ApplyPortSetup(Input(1), {"Input1", "In2", "Second Input signal to be Relayed", -1024, 1024, 0, 1, 8});
  ApplyPortSetup(Input(2), {"Relay Gate", "Gate",
                           "A gate signal greater than zero will relay input1 to the output, otherwise input2 will be "
                           "relayed to the output",
                           0.1f, 5, 0.1f, 0.01f, 8});
  ApplyPortSetup(Output(0), {"Relay2 Out", "Out", "Output is the Relayed signal", -32, 32, 0, 0.1f, 8});
}

namespace {
TPortSetup PairInput(int T) {
  // T is the port index counting the control and threshold ports, so even indices from 2 on are On
  // ports and odd ones Off ports.
  return {"Relay Input", T % 2 == 0 ? "On" : "Off", "Relay Input", -32768, 32767, 0, 0.1f, 8};
}
}  // namespace

TSPMultiRelay::TSPMultiRelay() {
  SetTexts("Relay", "Relay",
           "When the input level is above threshold , the On inputs are passed to the outputs , otherwise the off "
           "inputs are passed to the output");
  SetPortCounts(4, 1);
  ApplyPortSetup(Input(0), {"Relay Input", "I", "Input signal for relay .", -1024, 1024, 0, 0.01f, 8});
  ApplyPortSetup(Input(1), {"Relay Threshold", "T",
                           "When input is greater than threshold , On inputs are passed , otherwise off inputs .", -12,
                           12, 0.001f, 0.01f, 8});
  ApplyPortSetup(Input(2), {"Input", "On1", "", -1024, 1024, 0, 1, 8});
  ApplyPortSetup(Input(3), {"Input", "Off1", "", -1024, 1024, 0, 1, 8});
  ApplyPortSetup(Output(0), {"Out1", "Out1", "", -32768, 32767, 0, 0.1f, 8});
}

void TSPMultiRelay::DeclareStoredFields(TStoredFields& F) {
  F.Add("PairCount", PairCount, "1.63").Add("SyncMode", SyncMode, "1.63");
}

void TSPMultiRelay::AssignOldProperties(const std::vector<TSPStoredProperty>& Props) {
  // Whatever count arrives here is clamped later in DesignLoaded.
  if (Props.size() > 0) std::memcpy(&PairCount, Props[0].IntValue.data(), sizeof PairCount);  // low 16 bits
  if (Props.size() > 1) SyncMode = Props[1].BoolValue;
}

void TSPMultiRelay::ElementsCreated() {
  // Each voice's tables are rebuilt, which points all its sources back at the zero block until the
  // inputs are linked again.
  for (int v = 0; v < kMaxVoices; ++v)
    if (auto* e = VoiceElement(v)) e->SetPairCount(PairCount);
}

void TSPMultiRelay::DesignLoaded() {
  PairCount = static_cast<int16_t>(std::clamp<int32_t>(PairCount, 1, kMaxRelayPairs));
  // Control and threshold plus two per pair: a count of 3 needs 8 inputs and 3 outputs.
  const int inputs = 2 * PairCount + 2;
  while (InputCount > inputs) RemoveInputPort(InputCount - 1);
  while (InputCount < inputs) {
    const int t = InputCount;
    auto p = std::make_unique<TSPIOPort>();
    p->IsInput = true;
    ApplyPortSetup(p.get(), PairInput(t));
    // Captions number pairs from 1: index 4 gives On2 and index 5 gives Off2.
    p->SetCaption(std::string(t % 2 == 0 ? "On" : "Off") + std::to_string(t / 2));
    Inputs.push_back(std::move(p));
    InputCount = static_cast<int16_t>(Inputs.size());
  }
  while (OutputCount > PairCount) RemoveOutputPort(OutputCount - 1);
  while (OutputCount < PairCount) {
    auto p = std::make_unique<TSPIOPort>();
    p->IsInput = false;
    ApplyPortSetup(p.get(), {"Relay Out", "Out", "", -32768, 32767, 0, 0.1f, 8});
    p->SetCaption("Out" + std::to_string(OutputCount + 1));
    Outputs.push_back(std::move(p));
    OutputCount = static_cast<int16_t>(Outputs.size());
  }
  ElementsCreated();
  if (Master) Master->CompileHeld();
}

void TSPMultiRelay::SetInputPointer(float* Buf, int Port, int Voice) {
  auto* e = VoiceElement(Voice);
  if (!e || !Buf || Port < 0) return;
  // Ports 0 and 1 are the control and threshold; port p from 2 on feeds SourceBlocks[p - 2]. A
  // null buffer leaves the old pointer in place.
  if (Port < 2) e->InputPtr[Port] = Buf;
  else if (static_cast<size_t>(Port - 2) < e->SourceBlocks.size()) e->SourceBlocks[static_cast<size_t>(Port - 2)] = Buf;
}

bool TSPMultiRelay::GetOutputPointer(float*& Buf, int Port, int Voice) {
  // Without per-voice reach, every voice is served voice 0's blocks.
  const int v = ReachedPerVoice ? Voice : 0;
  if (v < 0 || v >= VoiceCount) return false;
  auto* e = VoiceElement(v);
  if (!e || Port < 0 || static_cast<size_t>(Port) >= e->OutputBlocks.size()) return false;
  Buf = e->OutputBlocks[static_cast<size_t>(Port)];
  return Buf != nullptr;
}

void TSPMultiRelay::AfterLink() {
  TSignalProcessor::AfterLink();
  // Routines are chosen after linking, when SyncMode is final; a nonzero SyncMode means edge mode.
  for (int v = 0; v < kMaxVoices; ++v)
    if (auto* e = VoiceElement(v)) e->SelectRoutines(SyncMode != 0);
}

// One block run per voice, then every output's consumers hear of it: a
// second run would step the edge detector again.
void TSPMultiRelay::UpdateVoice(int Voice) {
  auto* e = VoiceElement(Voice);
  if (!e) return;
  e->BufferProc();
  ChangeInfo.Voice = static_cast<int8_t>(Voice);
  for (int o = 0; o < OutputCount && static_cast<size_t>(o) < e->OutputBlocks.size(); ++o) {
    ChangeInfo.Value = e->OutputBlocks[static_cast<size_t>(o)][0];
    PropagateChange(ChangeInfo, o);
  }
}

void TSPMultiRelay::InputChanged(TSPChangeInfo& Info) {
  // Only a change outside the run list is computed here, and only for the voice that changed.
  if (InRunList || !Active) return;
  UpdateVoice(Info.Voice);
}

void TSPMultiRelay::NonCriticalUpdate() {
  if (InRunList || !Active) return;
  for (int v = 0; v < VoiceCount; ++v) UpdateVoice(v);
}

// Differs from the multi-relay only in its texts; SyncMode starts at 0 as in the base.
TSPSyncRelay::TSPSyncRelay() { SetTexts("Sync Relay", "SyncRelay", ""); }

}  // namespace kestrel
