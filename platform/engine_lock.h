#pragma once
// The global engine lock: one re-entrant lock for the whole library, held for
// every host block, MIDI intake, program changes, parameter-table rebuilds,
// editor drawing of the design and element swaps.
#include <mutex>

namespace kestrel {

using TEngineLock = std::recursive_mutex;

TEngineLock& GlobalEngineLock();

}  // namespace kestrel
