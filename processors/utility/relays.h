#pragma once
// Relays: a gate (Relay1), a two-way switch (Relay2) and the multi-pair
// relay that passes its "On" inputs while a control is above a threshold
// (level mode) or for one sample at each upward crossing (edge mode).
#include <cstdint>
#include <vector>

#include "engine/blocks.h"
#include "processors/maths/math_control.h"
#include "processors/utility/utility_processor.h"

namespace kestrel {

// OperandA is the signal, OperandB the gate: the signal passes while the
// gate is positive, otherwise 0.
class TDSPRelay1 : public TDSPTwoOperandsOf<TDSPRelay1> {
 public:
  float Eval(float A, float B) const { return B > 0.0f ? A : 0.0f; }
};

// Input 0 while input 2 is positive, else input 1.
class TDSPRelay2 : public TDSPElement<TDSPRelay2> {
 public:
  void Allocate() override;
  void Process() override {}
  void ProcessBuffer() override {
    const int32_t n = Timing->BlockSize;
    for (int32_t i = 0; i < n; ++i) OutBuffer[i] = InputPtr[2][i] > 0.0f ? InputPtr[0][i] : InputPtr[1][i];
    Output = OutBuffer[n - 1];
  }
  void ProcessSample() override {
    const int32_t i = CurrentSampleIndex;
    Output = InputPtr[2][i] > 0.0f ? InputPtr[0][i] : InputPtr[1][i];
    OutBuffer[i] = Output;
  }
  void ProcessInputBuffer() override {}
};

// More pairs than this in a stored count is taken as corrupt data.
inline constexpr int32_t kMaxRelayPairs = 256;

class TDSPMultiRelay : public TDSPControl {
 public:
  TDSPMultiRelay();
  // Rebuilds the tables: 2N sources at the zero block, N zeroed outputs.
  void SetPairCount(int32_t N);
  // Keeps the owned output blocks the size of the current block.
  void Allocate() override;
  void Deallocate() override {}
  void ProcessInputBuffer() override {}

  virtual void RelayHook() {}
  virtual void RunEdge();
  virtual void RunEdgeSample();
  void ProcessBuffer() override;
  void ProcessSample() override;
  void RunSinglePair();
  void RunSinglePairSample();
  // Binds the run entries: edge mode, one pair, or the general loops.
  void SelectRoutines(bool Sync);

  float PreviousControl = 0.0f;
  std::vector<float*> SourceBlocks;
  std::vector<float*> OutputBlocks;
  int32_t PairCount = 0;
  float* FirstOutput = nullptr;
  float* SecondOutput = nullptr;

 private:
  void CopyPairs(int32_t I, int J);
  std::vector<TAlignedBlock> OutputMem;
};

class TDSPMultiRelayLevel : public TDSPMultiRelay {};

class TSPRelay1 : public TSPUtilityOf<TDSPRelay1> {
 public:
  TSPRelay1();
  void InputChanged(TSPChangeInfo&) override { NonCriticalUpdate(); }
};

class TSPRelay2 : public TSPUtilityOf<TDSPRelay2> {
 public:
  TSPRelay2();
  void InputChanged(TSPChangeInfo&) override { NonCriticalUpdate(); }
};

class TSPMultiRelay : public TSPUtilityOf<TDSPMultiRelayLevel> {
 public:
  TSPMultiRelay();
  void DeclareStoredFields(TStoredFields& F) override;
  void AssignOldProperties(const std::vector<TSPStoredProperty>& Props) override;
  void ElementsCreated() override;
  void DesignLoaded() override;
  // Its ports follow the stored pair count at load.
  int RequiredInputs() const override { return 0; }
  int RequiredOutputs() const override { return 0; }
  void SetInputPointer(float* Buf, int Port, int Voice) override;
  bool GetOutputPointer(float*& Buf, int Port, int Voice) override;
  void AfterLink() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void NonCriticalUpdate() override;

  uint8_t SyncMode = 0;
  int16_t PairCount = 1;

 private:
  void UpdateVoice(int Voice);
};

class TSPSyncRelay : public TSPMultiRelay {
 public:
  TSPSyncRelay();
};

}  // namespace kestrel
