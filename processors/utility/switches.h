#pragma once
// The elements behind the panel switches: a plain pass-through, and a
// multi-switch that routes one group of Width source blocks to its Width
// outputs.
#include <cstdint>
#include <vector>

#include "engine/blocks.h"
#include "engine/dsp_control.h"

namespace kestrel {

class TDSPSwitch : public TDSPElement<TDSPSwitch> {
 public:
  void Allocate() override;
  void Process() override { Output = Input; }
  // The table is kept for the panel switch, which fills it; the element
  // itself reads input pointer 0.
  void SetPointerCount(int N) { Pointers.assign(static_cast<size_t>(N < 0 ? 0 : N), ZeroBlockPtr()); }

  std::vector<float*> Pointers;
};

// The most groups (positions) and the widest group (sections) a
// multi-switch element holds.
inline constexpr int kMaxSwitchGroups = 1024;
inline constexpr int kMaxSwitchWidth = 1024;

class TDSPMultiSwitch : public TDSPElement<TDSPMultiSwitch> {
 public:
  void Allocate() override;
  void Deallocate() override {}
  void Process() override {}
  void ProcessBuffer() override;
  void ProcessSample() override;
  // Groups rows of Width source pointers (all at the zero block) and Width
  // owned output blocks.
  void SetLayout(int Groups, int Width);
  float*& Source(int Group, int Column) {
    return SourceBlocks[static_cast<size_t>(Group) * static_cast<size_t>(Width) + static_cast<size_t>(Column)];
  }

  int16_t Selected = 0;
  int16_t GroupCount = 0;
  int16_t Width = 0;
  std::vector<float*> SourceBlocks;
  std::vector<float*> OutputBlocks;

 private:
  // Selected kept inside the table whatever the caller stored.
  int Row() const { return Selected < 0 ? 0 : (Selected >= GroupCount ? GroupCount - 1 : Selected); }
  std::vector<TAlignedBlock> OutputMem;
};

}  // namespace kestrel
