#pragma once
// Pairing of twin elements in a run list. A recursive element (a filter)
// spends its block loop waiting on its own feedback; a second element of
// the same class that does not depend on it can run in the same loop and
// fill that wait. The pass moves such a twin up beside its partner when
// nothing between them feeds it or reads it, and gives the pair one call.
#include <cstdint>
#include <vector>

#include "engine/signal_processor.h"

namespace kestrel {

// Pairs what it can in List (for Voice), removes the twins' own entries
// and answers, per remaining entry, whether it became a pair's call.
std::vector<uint8_t> PairTwinElements(TRunList& List, int Voice);

}  // namespace kestrel
