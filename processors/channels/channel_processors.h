#pragma once
// The two ends of the audio path inside a design: a stereo output channel
// hands a left and a right signal to the host as one output pair; a stereo
// input channel hands one host input pair to the design. Both keep a left
// and a right block of their own, which the core fills from and empties
// into the host's buffers.
#include "engine/signal_processor.h"

namespace kestrel {

class TProcessorFactory;

class TIOChannelSum : public TSPBAse {
 public:
  TIOChannelSum() {
    UsesElements = false;
    Allocate();
  }
  void Allocate() override;
  void Deallocate() override;

 protected:
  // The channel's left and right blocks.
  const float* Side(int Port) const { return Port == 0 ? Left.Data() : Right.Data(); }
  TAlignedBlock Left;
  TAlignedBlock Right;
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
  void SetVoiceCount(int N) override { VoiceCount = static_cast<int8_t>(N); }

  // The last block played, as the host gets it.
  const float* LeftOut() const { return Left.Data(); }
  const float* RightOut() const { return Right.Data(); }

  float* LeftBlock;
  float* RightBlock;

 private:
  // Takes the block at its place in the run list: the sources' buffers may
  // be written again before the core reads them.
  static void CopyOut(void* Self);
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

  // The core writes BlockSize frames of the host input pair here, where
  // the design reads them.
  float* LeftIn() { return Left.Data(); }
  float* RightIn() { return Right.Data(); }

 private:
  struct TReaderPos {
    int32_t Position = 0;
    int32_t Counter = 0;
    int32_t Limit = 0;
  };
  void ResetReaders();
  TReaderPos Readers[2][kMaxVoices];
};

void RegisterChannelProcessors(TProcessorFactory& Factory);

}  // namespace kestrel
