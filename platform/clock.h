#pragma once
// Monotonic millisecond clock for the engine's wall-clock ticks (the
// multimedia timer on Windows). Wraps like a 32-bit millisecond counter.
#include <cstdint>

namespace kestrel {

uint32_t MillisecondClock();

}  // namespace kestrel
