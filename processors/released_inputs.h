#pragma once
// Blocks for element inputs that have no source. A block run reads every
// input through its pointer, so an input whose source went away must read
// its released value from a block: this keeps one row per input, filled
// with the value, and points the input at it.
#include <array>

#include "engine/dsp_control.h"

namespace kestrel {

template <int First, int Count>
class TReleasedInputs {
 public:
  // After the element's timing changed: new rows for the new block size.
  // Inputs that read a row (or nothing yet) move to the new rows; inputs
  // linked to a source keep it.
  void Allocate(TDSPControl& E) {
    std::array<bool, Count> released{};
    for (int k = 0; k < Count; ++k)
      released[size_t(k)] = E.InputPtr[First + k] == ZeroBlockPtr() || E.InputPtr[First + k] == Rows[size_t(k)];
    Mem.Allocate(E.Timing->PaddedBlockBytes * Count);
    for (int k = 0; k < Count; ++k) {
      Rows[size_t(k)] = Mem.Data() + size_t(k) * size_t(E.Timing->PaddedBlock);
      E.FillBuffer(Rows[size_t(k)], Values[size_t(k)]);
      if (released[size_t(k)]) E.InputPtr[First + k] = Rows[size_t(k)];
    }
  }
  void Release(TDSPControl& E, int Input, float Value) {
    const int k = Input - First;
    if (k < 0 || k >= Count) return;
    Values[size_t(k)] = Value;
    if (!Rows[size_t(k)]) return;
    E.FillBuffer(Rows[size_t(k)], Value);
    E.InputPtr[Input] = Rows[size_t(k)];
  }
  // The value an input reads while released.
  float& Value(int Input) { return Values[size_t(Input - First)]; }

 private:
  TAlignedBlock Mem;
  std::array<float*, Count> Rows{};
  std::array<float, Count> Values{};
};

}  // namespace kestrel
