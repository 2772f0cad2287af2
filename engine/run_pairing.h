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

// The run lists of two voices of one design, First's voice and the next,
// interleaved entry by entry into Out, with elements that can pair run as
// pairs: for blocks in which both voices sound. Lists that do not match
// entry for entry, or whose entries are not calls on their own voice's
// elements, give false and an empty Out.
bool ZipVoiceRunLists(const TRunList& First, int FirstVoice, const TRunList& Second, std::vector<TProcEntry>& Out);

}  // namespace kestrel
