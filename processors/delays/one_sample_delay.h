#pragma once
// The one-sample delay and the two signal-chain breaks.
//
// Block processing cannot compute a feedback loop shorter than a block. A
// one-sample delay placed in such a loop takes the loop out of the block-wise
// run list at compile time and runs it itself, sample by sample:
//
//   ExtractLoop    finds the loop members: every audio-rate processor that
//                  lies both upstream and downstream of the delay (the
//                  delay's strongly connected part of the graph, so nested
//                  loops and second delays on it are taken in whole). They
//                  leave the outer run list; their one-sample entries go to
//                  the delay's element in dependency order, the delay first.
//                  The delay's own entry moves to where the last member was,
//                  so every outside input of the loop is computed before it.
//   FinalizeLoopEntry  makes that entry the loop runner: for every sample
//                  index it calls the members' entries in order.
//
// A delay outside any loop keeps the block step (the input one sample late).
#include <cstdint>
#include <vector>

#include "engine/signal_processor.h"

namespace kestrel {

class TProcessorFactory;

class TDSPOneSampleDelay : public TDSPElement<TDSPOneSampleDelay> {
 public:
  TDSPOneSampleDelay();

  void Process() { Output = Input; }
  // Block step: OutBuffer[i] = the previous input sample.
  void ProcessBuffer() override;
  // Plain one-sample step at CurrentSampleIndex.
  void ProcessSample() override;
  void ProcessNoisySample();
  void SetTiming(TDSPTimingInfo* Info) override;

  // Back to the start value: Output, the pointer and a silent block.
  void Restart(float InitialValue);
  // StepMode 1..4 adds the tiny-noise block to the delayed value (keeps
  // denormal-prone loops busy); anything else is exact.
  void SelectStep(int16_t StepMode);
  // The loop the compile found; empty for none.
  void SetLoop(std::vector<TProcEntry> Entries);
  bool HasLoop() const { return !LoopList.empty(); }
  TProcEntry LoopRunner() { return {&RunLoopEntry, static_cast<TDSPControl*>(this)}; }
  void RunLoop();
  // Drops the pointer into another element's block (the compile may
  // reallocate it); the last delayed value is kept in Output.
  void DetachPrevious() { Previous = &Output; }

  // The sample to output next: Output, or a cell of the input block.
  const float* Previous;
  std::vector<TProcEntry> LoopList;
  int16_t LoopLength = 0;
  int32_t BlockCounter = -1;

 private:
  static void NoisySampleEntry(void* Self);
  static void RunLoopEntry(void* Self);
  template <int Stride>
  void RunLoopStrided();
  TProcEntry PlainStep;  // the exact step, as bound at construction
  const float* TinyNoise;
};

class TSPOneSampleDelay : public TSignalProcessor {
 public:
  TSPOneSampleDelay();

  void CreateVoiceElement(int Voice) override;
  void ElementsCreated() override;
  void AfterLink() override;
  void NonCriticalUpdate() override;
  void SetTiming(TDSPTimingInfo* Info) override;
  void ResetCompile() override;
  void DeclareStoredFields(TStoredFields& F) override;

  bool IsLoopBreaker() const override { return true; }
  void ExtractLoop(TRunList& RL, int Voice) override;
  void FinalizeLoopEntry(TRunEntry& Entry, int Voice) override;

  TDSPOneSampleDelay* Delay(int Voice) const;

  float InitialValue = 0.0f;
  bool ResetOnNoteOn = false;
  int16_t StepMode = 2;

 private:
  void RestartNewVoices();
  // The members of the loop through this delay, in run order (this first);
  // empty when the delay is on no loop.
  std::vector<TSPBAse*> CollectLoop();
};

// Chain-break processors: within a compiled run both pass their input block
// through; the pull readers see a block (BufferSignal) or single samples
// (SampleSignal) as their names say. Both use the buffered-signal element.
class TDSPBufSig : public TDSPElement<TDSPBufSig> {
 public:
  TDSPBufSig();
  void Process() { Output = Input; }
  // Position of the next sample served from a pulled block.
  int32_t ServeIndex = 0;
};

class TSPSignalBreak : public TSignalProcessor {
 public:
  TSPSignalBreak();
  void CreateVoiceElement(int Voice) override;
};

class TSPBufferSignal final : public TSPSignalBreak {
 public:
  TSPBufferSignal();
  void GetOutputValue(TSPValueRequest& Req) override;
};

class TSPSampleSignal final : public TSPSignalBreak {
 public:
  TSPSampleSignal();
  void GetOutputBuffer(TSPValueRequest& Req) override;
};

void RegisterOneSampleDelay(TProcessorFactory& Factory);

}  // namespace kestrel
