#pragma once
// Sums and products of any number of inputs, and the constant source.
#include <cstdint>
#include <vector>

#include "engine/blocks.h"
#include "processors/maths/math_control.h"

namespace kestrel {

// More inputs than this in a stored count is taken as corrupt data.
inline constexpr int16_t kMaxMultiInputs = 256;

class TDSPMultiOp : public TDSPControl {
 public:
  TDSPMultiOp();
  void Allocate() override;
  void Deallocate() override;
  void ClearBufferPointers() override;
  // Rebuilds the inputs: values and own buffers zeroed, pointers at the
  // neutral shared block; three inputs get the dedicated routines.
  virtual void SetInputCount(int16_t N);
  virtual void ProcessBuffer3() {}
  virtual void ProcessSample3() {}
  // Points input Index at Buf and refreshes the cached first three.
  void SetInputPointer(int Index, float* Buf);

  int16_t InputCount = 0;
  std::vector<float> InputValues;
  std::vector<float*> InputBuffers;
  std::vector<float*> InputPointers;
  const float* Pointer0;
  const float* Pointer1;
  const float* Pointer2;

 protected:
  // The block an unconnected input reads: zeros for the sum, ones for the
  // product.
  virtual float* NeutralBlock() const { return ZeroBlockPtr(); }
  void CachePointers();
  // Subclasses bind the three-input routines to direct calls.
  virtual void BindRoutines(bool Three) = 0;

 private:
  std::vector<TAlignedBlock> InputMem;
};

template <class Derived>
class TDSPMultiOpOf : public TDSPElement<Derived, TDSPMultiOp> {
 protected:
  void BindRoutines(bool Three) override {
    if (Three)
      this->BindEntries({&CallBuffer3, static_cast<TDSPControl*>(this)}, {&CallSample3, static_cast<TDSPControl*>(this)});
    else
      this->BindEntries({&CallBuffer, static_cast<TDSPControl*>(this)}, {&CallSample, static_cast<TDSPControl*>(this)});
  }

 private:
  static Derived* Of(void* O) { return static_cast<Derived*>(static_cast<TDSPControl*>(O)); }
  static void CallBuffer(void* O) { Of(O)->Derived::ProcessBuffer(); }
  static void CallSample(void* O) { Of(O)->Derived::ProcessSample(); }
  static void CallBuffer3(void* O) { Of(O)->Derived::ProcessBuffer3(); }
  static void CallSample3(void* O) { Of(O)->Derived::ProcessSample3(); }
};

class TDSPMultiAdd : public TDSPMultiOpOf<TDSPMultiAdd> {
 public:
  void Process() override;
  void ProcessBuffer() override;
  void ProcessSample() override;
  void ProcessInputBuffer() override;
  void ProcessBuffer3() override;
  void ProcessSample3() override;
};

class TDSPMultiMultiply : public TDSPMultiOpOf<TDSPMultiMultiply> {
 public:
  TDSPMultiMultiply();
  void Process() override;
  void ProcessBuffer() override;
  void ProcessSample() override;
  void ProcessInputBuffer() override;
  void ProcessBuffer3() override;
  void ProcessSample3() override;

 protected:
  float* NeutralBlock() const override { return const_cast<float*>(ConstantBlock(TConstantBlock::One)); }
};

class TSPMultiOp : public TSPMathProcessor {
 public:
  TSPMultiOp();
  void DeclareStoredFields(TStoredFields& F) override;
  void AssignOldProperties(const std::vector<TSPStoredProperty>& Props) override;
  void SetInputPointer(float* Buf, int Port, int Voice) override;
  void ElementsCreated() override;
  void DesignLoaded() override;
  // Its inputs follow the stored input count at load.
  int RequiredInputs() const override { return 0; }
  void PullInputValues(TSPValueRequest& Req) override;

  // The stored input count (the port count lives in TSPBAse::InputCount).
  int16_t StoredInputCount = 2;

 protected:
  virtual const char* AddedInputHint() const { return "Input for a signal . Disconnected inputs are counted as zero ."; }
  void ApplyInputCount();
};

class TSPMultiAdd : public TSPMathOf<TDSPMultiAdd, TSPMultiOp> {
 public:
  TSPMultiAdd();
};

class TSPMultiMultiply : public TSPMathOf<TDSPMultiMultiply, TSPMultiOp> {
 public:
  TSPMultiMultiply();

 protected:
  const char* AddedInputHint() const override { return "Input for a signal . Disconnected inputs are counted as one ."; }
};

// A value set in the design, pushed through the control-rate path.
class TSPConstant : public TSignalProcessor {
 public:
  TSPConstant();
  void DeclareStoredFields(TStoredFields& F) override;
  void AssignOldProperties(const std::vector<TSPStoredProperty>& Props) override;
  void GetOutputValue(TSPValueRequest& Req) override { Req.Value = ConstantValue; }
  void PeekOutputValue(TSPValueRequest& Req) override { Req.Value = ConstantValue; }
  void NonCriticalUpdate() override;
  void DesignLoaded() override;

  float ConstantValue = 1.0f;
};

}  // namespace kestrel
