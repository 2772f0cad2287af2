#pragma once
// A private request that has the plug-in paint its panel into a caller's
// buffer, through its own editor: how kestrel-host writes a design's panel
// as a picture without a screen.
//
// It travels as effVendorSpecific with index kPanelSnapshotIndex, value
// kPanelSnapshotValue and ptr a TPanelSnapshot whose StructSize is
// sizeof(TPanelSnapshot). Any other combination is not ours, so a host's own
// vendor calls never reach it by accident. The answer is 1 when the panel
// size (and, with a buffer large enough, the pixels) was filled in, 0 when
// the design has no panel or the request is not well formed. A request with
// pixels first takes one meter reading, so VU meters show the level their
// sources hold after the blocks the caller ran.
#include <cstdint>

namespace kestrel {

inline constexpr int32_t kPanelSnapshotIndex = ('K' << 24) | ('s' << 16) | ('P' << 8) | 'n';
inline constexpr intptr_t kPanelSnapshotValue = 0x4B50534E;

struct TPanelSnapshot {
  int32_t StructSize = sizeof(TPanelSnapshot);
  int32_t Width = 0, Height = 0;  // answered: the panel's size
  uint32_t* Pixels = nullptr;     // Capacity pixels, 0x00RRGGBB, rows top down; null asks only the size
  int32_t Capacity = 0;
  // A folder whose font files alone serve the panel's texts (null: the
  // system's fonts), so pictures come out the same on every machine.
  const char* FontDirectory = nullptr;
};

}  // namespace kestrel
