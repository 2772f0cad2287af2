#pragma once
// Sample blocks: 16-byte aligned, zero-filled, with 16 samples of padding
// behind the block so vector loops may run past its end.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kestrel {

// One owned block. The aligned pointer lies inside the allocation:
// (raw address with the low 4 bits cleared) + 16, with 32 spare bytes.
class TAlignedBlock {
 public:
  TAlignedBlock() = default;
  explicit TAlignedBlock(int32_t Bytes) { Allocate(Bytes); }
  void Allocate(int32_t Bytes);
  void Free();
  float* Data() const { return Aligned; }
  int32_t Bytes() const { return Size; }
  explicit operator bool() const { return Aligned != nullptr; }

 private:
  std::unique_ptr<uint8_t[]> Raw;
  float* Aligned = nullptr;
  int32_t Size = 0;
};

// The shared read-only blocks used as default input pointers.
enum class TConstantBlock : int { Zero, One, Half, Three, Two, Hundred, SixtyFour, FortyEight, Noise, TinyNoise, Count };

const float* ConstantBlock(TConstantBlock Which);
inline const float* ZeroBlock() { return ConstantBlock(TConstantBlock::Zero); }

// Element input pointers are typed non-const because the engine hands the
// same pointers to writers of owned blocks; the constant blocks are never
// written through them.
inline float* ZeroBlockPtr() { return const_cast<float*>(ZeroBlock()); }

}  // namespace kestrel
