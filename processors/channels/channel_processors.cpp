/*
 * Implements the stereo output and input channel processors that connect a design to the host's
 * buffers. The output channel records which source buffers feed its left and right inputs, and its
 * run-list entry copies one block from them into its own blocks. The input channel has no run
 * entry: the core writes into its blocks, and the design reads them directly through its output
 * pointers, or by block or sample requests. Both processors are registered with the factory at the
 * end of the file.
 */
#include "processors/channels/channel_processors.h"

#include <algorithm>

#include "engine/factory.h"
#include "engine/port_setup.h"

namespace kestrel {

// ---- TIOChannelSum ---------------------------------------------------------

void TIOChannelSum::Allocate() {
  Left.Allocate(Timing->PaddedBlockBytes2);
  Right.Allocate(Timing->PaddedBlockBytes2);
}

void TIOChannelSum::Deallocate() {
  Left.Free();
  Right.Free();
}

// ---- TOutPutChannelSum -----------------------------------------------------

TOutPutChannelSum::TOutPutChannelSum() : LeftBlock(ZeroBlockPtr()), RightBlock(ZeroBlockPtr()) {
  SetTexts(*this, "Stereo Output Channel", "Out", "Plugin Stereo Output Channel");
  SetPortCounts(2, 1);
  SetPortTexts(Input(0), "Left In", "L",
               "Left Channel Input which will become the left channel output of the plugin output channel");
  SetPortTexts(Input(1), "Right In", "R",
               "Right Channel Input which will become the right channel output of the plugin output channel");
  SetPortTexts(Output(0), "Audio Out", "O", "Plugin Stereo Output");
  Outputs[0]->Visible = false;
}

void TOutPutChannelSum::SetInputPointer(float* Buf, int Port, int Voice) {
  // Only voice 0 is bound, so the pair holds one stereo signal whatever the voice count; ports
  // other than 0 and 1 are ignored.
  if (Voice != 0) return;
  if (Port == 0) LeftBlock = Buf;
  else if (Port == 1) RightBlock = Buf;
}

int TOutPutChannelSum::Notify(TSPList& L, int Code, intptr_t A, intptr_t B) {
  // A recompile that leaves an input unconnected must play silence, not
  // the last block of a source that may be gone.
  if (Code == msg::ResetCompile) LeftBlock = RightBlock = ZeroBlockPtr();
  // A zero A leaves the current timing in place.
  if (Code == msg::SetTiming && A) SetTiming(reinterpret_cast<TDSPTimingInfo*>(A));
  return TSPBAse::Notify(L, Code, A, B);
}

bool TOutPutChannelSum::ResolveConnections(TSPBAse* Caller, bool PerVoice) {
  // The base pass runs first, and its run-list decision is then overridden.
  const bool result = TSPBAse::ResolveConnections(Caller, PerVoice);
  // The output always ends its own run list, even when fed by constants.
  InRunList = !Disabled;
  return result;
}

bool TOutPutChannelSum::GetBufferProc(TProcEntry& Proc, int Voice) {
  // Returning a procedure only for voice 0 makes CopyOut run once per block.
  if (Voice != 0) return false;
  Proc = {&CopyOut, static_cast<TSPBAse*>(this)};
  return true;
}

void TOutPutChannelSum::CopyOut(void* Self) {
  // Self was stored as a TSPBAse pointer, so it must be cast back through TSPBAse before going
  // down to the derived class.
  auto* s = static_cast<TOutPutChannelSum*>(static_cast<TSPBAse*>(Self));
  const size_t n = static_cast<size_t>(s->Timing->BlockSize);
  // An unconnected input still points at the zero block, so it copies silence.
  std::copy_n(s->LeftBlock, n, s->Left.Data());
  std::copy_n(s->RightBlock, n, s->Right.Data());
}

// ---- TInputChannelSum ------------------------------------------------------

TInputChannelSum::TInputChannelSum() {
  SetTexts(*this, "Stereo Input Channel", "In", "Plugin Stereo Input channel");
  SetPortCounts(1, 2);
  SetPortTexts(Input(0), "Audio In", "In", "Plugin Stereo Input");
  Inputs[0]->Visible = false;
  SetPortTexts(Output(0), "Audio Out Left", "L", "Left Channel Out - The left channel of the plugin input channel");
  SetPortTexts(Output(1), "Audio Out Right", "R", "Right Channel Out - The right channel of the plugin input channel");
}

bool TInputChannelSum::GetOutputPointer(float*& Buf, int Port, int) {
  if (Port == 0) return Buf = Left.Data(), true;
  if (Port == 1) return Buf = Right.Data(), true;
  return false;
}

bool TInputChannelSum::GetBufferProc(TProcEntry&, int) {
  // The core fills the output blocks before the block runs: nothing to run.
  return false;
}

bool TInputChannelSum::DetermineCritical() {
  // Counts as active whenever it is enabled, whether or not anything reads it.
  Active = !Disabled;
  return !Disabled;
}

bool TInputChannelSum::ResolveConnections(TSPBAse*, bool) {
  Active = !Disabled;
  InRunList = !Disabled;
  return !Disabled;
}

void TInputChannelSum::GetOutputBuffer(TSPValueRequest& Req) {
  // Requests without a target block, or for a port outside 0 and 1, leave the request untouched.
  if (!Req.Block || Req.Port < 0 || Req.Port > 1) return;
  const float* in = Side(Req.Port);
  std::copy_n(in, static_cast<size_t>(Timing->BlockSize), Req.Block);
}

void TInputChannelSum::GetOutputValue(TSPValueRequest& Req) {
  if (Req.Port < 0 || Req.Port > 1 || Req.Voice < 0 || Req.Voice >= kMaxVoices) return;
  TReaderPos& r = Readers[Req.Port][Req.Voice];
  // Wraps here rather than after the step, which also covers a rate change
  // that shortened the block under a kept position.
  if (r.Position >= Timing->SamplesPerMs) r.Position = 0;
  Req.Value = Side(Req.Port)[r.Position];
  // The position advances only after Limit reads. With Limit 2 each sample is returned twice, and
  // at 48 samples per ms, 96 reads cover positions 0 to 47 before the wrap. A Limit of 0 or 1
  // advances on every read.
  if (++r.Counter >= r.Limit) {
    r.Counter = 0;
    ++r.Position;
  }
}

void TInputChannelSum::SetVoiceCount(int N) {
  // No elements and no own blocks: only the reader positions restart.
  VoiceCount = static_cast<int8_t>(std::clamp(N, 0, kMaxVoices));
  ResetReaders();
}

void TInputChannelSum::ResetReaders() {
  for (auto& port : Readers)
    for (auto& r : port) r = TReaderPos{};
}

// ---- registration ----------------------------------------------------------

void RegisterChannelProcessors(TProcessorFactory& Factory) {
  Factory.Register<TOutPutChannelSum>(1);
  Factory.Register<TInputChannelSum>(2);
}

}  // namespace kestrel
