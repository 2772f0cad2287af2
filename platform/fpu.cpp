/*
 * Reads, writes and derives the thread's floating-point control state: the MXCSR through the SSE
 * intrinsics, and the x87 control word through fnstcw and fldcw on 32-bit x86 builds. Each part
 * compiles only where its macro is defined, so elsewhere its field stays zero and writing it does
 * nothing.
 */
#include "platform/fpu.h"

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#define KESTREL_HAS_SSE 1
#include <xmmintrin.h>
#endif

#if defined(__i386__) || defined(_M_IX86)
#define KESTREL_HAS_X87_CONTROL 1
#endif

namespace kestrel {

namespace {

#if KESTREL_HAS_X87_CONTROL
uint16_t ReadX87() {
  uint16_t cw = 0;
#if defined(_MSC_VER) && !defined(__clang__)
  __asm fnstcw cw;
#else
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
#endif
  return cw;
}

void WriteX87(uint16_t Cw) {
#if defined(_MSC_VER) && !defined(__clang__)
  __asm fldcw Cw;
#else
  __asm__ __volatile__("fldcw %0" : : "m"(Cw));
#endif
}
#endif

}  // namespace

TFpuState ReadFpuState() {
  TFpuState s;
#if KESTREL_HAS_SSE
  s.Mxcsr = _mm_getcsr();
#endif
#if KESTREL_HAS_X87_CONTROL
  s.X87Control = ReadX87();
#endif
  return s;
}

void WriteFpuState(const TFpuState& State) {
#if KESTREL_HAS_SSE
  _mm_setcsr(State.Mxcsr);
#endif
#if KESTREL_HAS_X87_CONTROL
  WriteX87(State.X87Control);
#endif
  (void)State;
}

TFpuState EngineFpuState(const TFpuState& Current) {
  TFpuState s = Current;
#if KESTREL_HAS_SSE
  // Clearing the rounding bits selects round-to-nearest; for example 0x1F80 becomes 0x9FC0 once
  // flush-to-zero and denormals-are-zero are OR-ed in.
  s.Mxcsr = (Current.Mxcsr & ~kMxcsrRoundingMask) | kMxcsrExceptionMasks | kMxcsrFlushToZero |
            kMxcsrDenormalsAreZero;
#endif
#if KESTREL_HAS_X87_CONTROL
  s.X87Control = static_cast<uint16_t>((Current.X87Control & ~(kX87PrecisionMask | kX87RoundingMask)) |
                                       kX87ExceptionMasks);
#endif
  return s;
}

}  // namespace kestrel
