/*
 * Implements the switch elements. TDSPSwitch passes its input value through, while the
 * multi-switch copies the source blocks of its selected group, one per column, into its own output
 * blocks.
 */
#include "processors/utility/switches.h"

#include <algorithm>
#include <cstring>

namespace kestrel {

void TDSPSwitch::Allocate() {
  TDSPControl::Deallocate();
  if (!Buffered) return;
  OutBufferMem.Allocate(Timing->PaddedBlockBytes);
  OutBuffer = OutBufferMem.Data();
}

void TDSPMultiSwitch::SetLayout(int Groups, int WidthIn) {
  // Counts are clamped to 0..1024; the table holds GroupCount times Width pointers, so 3 groups of
  // width 2 give 6, all at the zero block.
  GroupCount = static_cast<int16_t>(std::clamp(Groups, 0, kMaxSwitchGroups));
  Width = static_cast<int16_t>(std::clamp(WidthIn, 0, kMaxSwitchWidth));
  SourceBlocks.assign(static_cast<size_t>(GroupCount) * static_cast<size_t>(Width), ZeroBlockPtr());
  OutputMem.clear();
  OutputMem.resize(static_cast<size_t>(Width));
  Allocate();
}

void TDSPMultiSwitch::Allocate() {
  OutputBlocks.resize(OutputMem.size());
  for (size_t k = 0; k < OutputMem.size(); ++k) {
    if (OutputMem[k].Bytes() != Timing->PaddedBlockBytes) OutputMem[k].Allocate(Timing->PaddedBlockBytes);
    OutputBlocks[k] = OutputMem[k].Data();
  }
  OutBuffer = OutputBlocks.empty() ? nullptr : OutputBlocks[0];
}

void TDSPMultiSwitch::ProcessBuffer() {
  // With no groups Row would give -1, so nothing is copied.
  if (GroupCount <= 0) return;
  const int row = Row();
  // Whole padded blocks are copied, padding included.
  const size_t bytes = static_cast<size_t>(Timing->PaddedBlock) * sizeof(float);
  for (int s = 0; s < Width; ++s) std::memcpy(OutputBlocks[static_cast<size_t>(s)], Source(row, s), bytes);
}

void TDSPMultiSwitch::ProcessSample() {
  if (GroupCount <= 0) return;
  const int row = Row();
  const int32_t i = CurrentSampleIndex;
  for (int s = 0; s < Width; ++s) OutputBlocks[static_cast<size_t>(s)][i] = Source(row, s)[i];
}

}  // namespace kestrel
