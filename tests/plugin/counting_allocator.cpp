// Replaces the global allocation functions of the test program so tests can
// prove that a stretch of code allocates nothing.
#include "tests/plugin/counting_allocator.h"

#include <cstdlib>
#include <new>

namespace kestrel::test {
std::atomic<long> gAllocations{0};
std::atomic<bool> gCounting{false};
}  // namespace kestrel::test

void* operator new(std::size_t Size) {
  if (kestrel::test::gCounting) ++kestrel::test::gAllocations;
  if (void* p = std::malloc(Size ? Size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t Size) { return operator new(Size); }
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
