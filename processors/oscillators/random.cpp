/*
 * Seeds the shared generator from the steady clock, folding the tick count's high 32 bits into the
 * low ones; never zero.
 */
#include "processors/oscillators/random.h"

#include <chrono>

namespace kestrel::detail {

uint32_t ClockSeed() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  const uint32_t s = static_cast<uint32_t>(ticks) ^ static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32);
  return s ? s : 0x2545F491u;
}

}  // namespace kestrel::detail
