#pragma once
// The two ends of the audio path inside a design: a stereo output channel
// hands a left and a right signal to the host as one output pair; a stereo
// input channel hands one host input pair to the design. Stereo blocks are
// interleaved (frame k at floats 2k and 2k + 1).
#include "engine/signal_processor.h"

namespace kestrel {

class TProcessorFactory;

class TIOChannelSum : public TSPBAse {
 public:
  TIOChannelSum() { UsesElements = false; }
};

class TOutPutChannelSum : public TIOChannelSum {
 public:
  TOutPutChannelSum();

  void SetInputPointer(float* Buf, int Port, int Voice) override;
  int Notify(TSPList& List, int Code, intptr_t A = 0, intptr_t B = 0) override;
  bool GetBufferProc(TProcEntry& Proc, int Voice) override;
  bool ResolveConnections(TSPBAse* Caller, bool PerVoice) override;
  bool FeedsCritical() const override { return false; }
  void DisconnectAll() override { DisconnectAllInputs(); }
  void Allocate() override;
  void Deallocate() override;
  void SetVoiceCount(int N) override { VoiceCount = static_cast<int8_t>(N); }

  const float* StereoOut() const { return StereoBlock.Data(); }

  float* LeftBlock;
  float* RightBlock;

 private:
  static void Interleave(void* Self);
  TAlignedBlock StereoBlock;
};

class TInputChannelSum : public TIOChannelSum {
 public:
  TInputChannelSum();

  bool GetOutputPointer(float*& Buf, int Port, int Voice) override;
  bool GetBufferProc(TProcEntry& Proc, int Voice) override;
  bool DetermineCritical() override;
  bool ResolveConnections(TSPBAse* Caller, bool PerVoice) override;
  void GetOutputBuffer(TSPValueRequest& Req) override;
  void GetOutputValue(TSPValueRequest& Req) override;
  void SetVoiceCount(int N) override;
  void DisconnectAll() override { DisconnectAllOutputs(); }
  void Allocate() override;
  void Deallocate() override;

  // The core writes BlockSize interleaved frames of host input here.
  float* StereoIn() { return StereoBlock.Data(); }

 private:
  static void Deinterleave(void* Self);
  struct TReaderPos {
    int32_t Position = 0;
    int32_t Counter = 0;
    int32_t Limit = 0;
  };
  void ResetReaders();
  TAlignedBlock StereoBlock;
  TAlignedBlock LeftOut;
  TAlignedBlock RightOut;
  TReaderPos Readers[2][kMaxVoices];
};

void RegisterChannelProcessors(TProcessorFactory& Factory);

}  // namespace kestrel
