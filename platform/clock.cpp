/*
 * Returns a 32-bit millisecond count, from timeGetTime on Windows and from steady_clock elsewhere,
 * truncated so it wraps at 2^32.
 */
#include "platform/clock.h"

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#else
#include <chrono>
#endif

namespace kestrel {

uint32_t MillisecondClock() {
#ifdef _WIN32
  return static_cast<uint32_t>(timeGetTime());
#else
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
#endif
}

}  // namespace kestrel
