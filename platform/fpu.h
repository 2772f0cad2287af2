#pragma once
// Floating-point state for calls from the host. Every host entry runs the
// engine with all floating-point exceptions masked and round-to-nearest; on
// SSE, flush-to-zero and denormals-are-zero as well (denormal arithmetic is
// slow and the engine never needs it); on x87 builds, 24-bit precision.
// The caller's state is restored when the guard leaves scope, on every path.
#include <cstdint>

namespace kestrel {

struct TFpuState {
  uint32_t Mxcsr = 0;       // SSE control/status (0 where there is no SSE)
  uint16_t X87Control = 0;  // x87 control word (0 where it is not touched)
};

// The state of the calling thread.
TFpuState ReadFpuState();
void WriteFpuState(const TFpuState& State);
// The state every host entry switches to, derived from Current (sticky
// status flags and unrelated bits are kept).
TFpuState EngineFpuState(const TFpuState& Current);

class TFpuGuard {
 public:
  TFpuGuard() : Saved(ReadFpuState()) { WriteFpuState(EngineFpuState(Saved)); }
  ~TFpuGuard() { WriteFpuState(Saved); }
  TFpuGuard(const TFpuGuard&) = delete;
  TFpuGuard& operator=(const TFpuGuard&) = delete;

 private:
  TFpuState Saved;
};

// MXCSR bits.
inline constexpr uint32_t kMxcsrDenormalsAreZero = 0x0040;
inline constexpr uint32_t kMxcsrExceptionMasks = 0x1F80;
inline constexpr uint32_t kMxcsrRoundingMask = 0x6000;  // 00 = nearest
inline constexpr uint32_t kMxcsrFlushToZero = 0x8000;
// x87 control-word bits.
inline constexpr uint16_t kX87ExceptionMasks = 0x003F;
inline constexpr uint16_t kX87PrecisionMask = 0x0300;  // 00 = 24-bit
inline constexpr uint16_t kX87RoundingMask = 0x0C00;   // 00 = nearest

}  // namespace kestrel
