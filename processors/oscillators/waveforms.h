#pragma once
// The waveform catalogue of the switchable oscillator: index 0..92 to
// element class and display name.
#include <memory>
#include <string_view>

#include "processors/oscillators/base_oscillator.h"

namespace kestrel {

inline constexpr int kWaveformCount = 93;
inline constexpr int kMaxWaveIndex = 127;

// The element for a waveform index; indices without an entry (93..127, and
// anything out of range) give the plain sine.
std::unique_ptr<TDSPBaseOscillator> CreateWaveform(int Index);
// "" for indices without an entry.
std::string_view WaveformName(int Index);

}  // namespace kestrel
