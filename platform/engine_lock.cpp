#include "platform/engine_lock.h"

namespace kestrel {

TEngineLock& GlobalEngineLock() {
  static TEngineLock lock;
  return lock;
}

}  // namespace kestrel
