/*
 * Function-local statics give one lock and one counter, made on first use.
 */
#include "platform/engine_lock.h"

namespace kestrel {

TEngineLock& GlobalEngineLock() {
  static TEngineLock lock;
  return lock;
}

std::atomic<int>& LongEngineWork() {
  static std::atomic<int> count{0};
  return count;
}

}  // namespace kestrel
