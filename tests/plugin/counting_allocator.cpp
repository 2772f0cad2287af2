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

// The nothrow and aligned forms, so every allocation and its release go
// through the same pair of functions.
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  if (kestrel::test::gCounting) ++kestrel::test::gAllocations;
  return std::malloc(Size ? Size : 1);
}
void* operator new[](std::size_t Size, const std::nothrow_t& T) noexcept { return operator new(Size, T); }
void operator delete(void* P, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { std::free(P); }

void* operator new(std::size_t Size, std::align_val_t Align) {
  if (kestrel::test::gCounting) ++kestrel::test::gAllocations;
  const std::size_t a = static_cast<std::size_t>(Align);
  if (void* p = std::aligned_alloc(a, (Size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t Size, std::align_val_t Align) { return operator new(Size, Align); }
void operator delete(void* P, std::align_val_t) noexcept { std::free(P); }
void operator delete[](void* P, std::align_val_t) noexcept { std::free(P); }
void operator delete(void* P, std::size_t, std::align_val_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t, std::align_val_t) noexcept { std::free(P); }
