#pragma once
// Polyphony inside a design.
//
// Everything upstream of a voice combiner has one element per voice. The
// compile walks that upstream part once per voice into the combiner's
// element of that voice, so each voice owns a flat run list of its chain;
// per block the combiner runs the lists of the voices that sound and adds
// their signals into one block. The combiner itself sits once in the outer
// run list.
//
// A voice reduction processor watches a per-voice signal (usually an
// envelope) and switches a released voice off once that signal has stayed
// at zero, so its chain stops costing time. With several watchers a voice
// goes off only when all of them saw silence in the same check.
#include <cstdint>

#include "engine/signal_processor.h"

namespace kestrel {

class TProcessorFactory;

// One voice's part of a combiner: the run list of that voice's chain.
class TDSPVoiceCombiner : public TDSPElement<TDSPVoiceCombiner> {
 public:
  void Process() { Output = Input; }
  void ProcessBuffer() override {
    for (const auto& e : RunList) e.Proc();
  }
  TRunList RunList;
  // This voice's run list and the next voice's, interleaved: run instead
  // of both when both sound (empty when the lists do not match).
  std::vector<TProcEntry> PairRun;
};

class TSPVoiceCombiner : public TSignalProcessor {
 public:
  enum { InPort = 0, MaxPort = 1 };
  TSPVoiceCombiner();

  void CreateVoiceElement(int Voice) override;
  bool ResolveConnections(TSPBAse* Caller, bool PerVoice) override;
  bool BuildRunList(TSPBAse* Caller, int Port, int& Order, TRunList& RL, int Voice) override;
  bool GetBufferProc(TProcEntry& Proc, int Voice) override;
  bool GetOutputPointer(float*& Buf, int Port, int Voice) override;
  void InputChanged(TSPChangeInfo& Info) override;
  void InputReleased(int Index) override;
  void NonCriticalUpdate() override;
  void PeekOutputValue(TSPValueRequest& Req) override;
  void GetOutputValue(TSPValueRequest& Req) override;
  void GetOutputBuffer(TSPValueRequest& Req) override;
  bool FeedsCritical() const override { return Active; }
  void Allocate() override;
  void Deallocate() override;

  // N limited to 1..VoiceCount; the pool then lets note-ons use that many.
  void SetCombinedVoices(int32_t N);
  // Zeroes the output block, then runs and adds every sounding voice.
  void CombineVoices();
  const float* OutputBlock() const { return OutBlock.Data(); }

  int32_t CombinedVoices = 1;
  float Total = 0.0f;

 private:
  static void CombineVoicesEntry(void* Self);
  int32_t PoolVoices() const;
  bool VoiceSounds(int Voice) const;
  TAlignedBlock OutBlock;
  TAlignedBlock PullBlock;  // scratch of the pull form
};

class TSPVoiceReduction : public TSPAlwaysCritical {
 public:
  TSPVoiceReduction();

  void CreateVoiceElement(int Voice) override;
  void DesignLoaded() override;
  void DeclareStoredFields(TStoredFields& F) override;
  // The threshold's four bytes are read only when the record holds them:
  // designs that keep the data block empty go straight on to the record's
  // trailer.
  bool ReadDataFromStream(TDesignReader& R, const TFormatVersion& Version) override;
  void WriteDataToStream(TDesignWriter& W, const TFormatVersion& Version) override;

  // Called by the master after every compile: finds the watched signal,
  // points every voice element at that voice's block and registers on the
  // pool's voices. False (and nothing registered) when there is no source.
  bool LinkVoiceWatch() override;
  // The 40 ms check over the released, sounding voices of the pool.
  void CheckVoices() override;

  int32_t Threshold = 10;
  TSPBAse* Source = nullptr;
  int SourcePort = 0;

 private:
  // Voices whose watched block could not be found never count as silent.
  bool VoiceLinked[kMaxVoices] = {};
};

void RegisterVoiceProcessors(TProcessorFactory& Factory);

}  // namespace kestrel
