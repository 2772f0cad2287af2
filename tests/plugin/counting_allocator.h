#pragma once
// Counts the program's allocations while gCounting is set.
#include <atomic>

namespace kestrel::test {
extern std::atomic<long> gAllocations;
extern std::atomic<bool> gCounting;
}  // namespace kestrel::test
