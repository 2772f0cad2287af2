/*
 * Allocates aligned, owned sample blocks. It also builds, once per process, the shared constant
 * blocks of fixed values and deterministic noise that ConstantBlock hands out by enum.
 */
#include "engine/blocks.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/timing.h"

namespace kestrel {

void TAlignedBlock::Allocate(int32_t Bytes) {
  Free();
  // A size of zero or less leaves the block empty, with Data null and Bytes 0.
  if (Bytes <= 0) return;
  const size_t total = static_cast<size_t>(Bytes) + 32;
  Raw = std::make_unique<uint8_t[]>(total);  // value-initialised: zeroed
  // Clearing the low 4 bits and adding 16 moves forward 1 to 16 bytes. For example, 0x1008 becomes
  // 0x1010 and 0x1010 becomes 0x1020, leaving at least 16 of the 32 spare bytes behind the block.
  const uintptr_t a = (reinterpret_cast<uintptr_t>(Raw.get()) & ~uintptr_t(15)) + 16;
  Aligned = reinterpret_cast<float*>(a);
  Size = Bytes;
}

void TAlignedBlock::Free() {
  Raw.reset();
  Aligned = nullptr;
  Size = 0;
}

namespace {

// Deterministic white noise in [-1, 1]: a fixed-seed xorshift, so renders
// repeat exactly from run to run and across platforms.
void FillNoise(float* Dst, int32_t Count) {
  uint32_t s = 0x9E3779B9u;
  for (int32_t i = 0; i < Count; ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // From a non-zero seed the state never reaches zero. The largest state, 2^32 - 1, maps to
    // exactly 1, and 1 maps to just above -1.
    Dst[i] = static_cast<float>(static_cast<double>(s) / 2147483647.5 - 1.0);
  }
}

struct TConstantBlocks {
  std::array<std::vector<float>, static_cast<size_t>(TConstantBlock::Count)> Blocks;
  TConstantBlocks() {
    // The values follow the enum from Zero to FortyEight, so block i holds values[i].
    const float values[] = {0.0f, 1.0f, 0.5f, 3.0f, 2.0f, 100.0f, 64.0f, 48.0f};
    for (size_t i = 0; i < 8; ++i) Blocks[i].assign(kConstantBlockLength, values[i]);
    auto& noise = Blocks[static_cast<size_t>(TConstantBlock::Noise)];
    noise.resize(kConstantBlockLength);
    FillNoise(noise.data(), kConstantBlockLength);
    auto& tiny = Blocks[static_cast<size_t>(TConstantBlock::TinyNoise)];
    tiny.resize(kConstantBlockLength);
    for (int32_t i = 0; i < kConstantBlockLength; ++i) {
      const float n = noise[i];
      // Magnitudes lie between 0.5e-20 and 1e-20 with the noise sample's sign, e.g. -0.4 gives
      // -7e-21.
      tiny[i] = std::copysign((std::fabs(n) * 0.5f + 0.5f) * 1e-20f, n);
    }
  }
};

}  // namespace

const float* ConstantBlock(TConstantBlock Which) {
  // The blocks are built on the first call and never resized afterwards, so the returned pointers
  // stay valid for the program's life.
  static const TConstantBlocks blocks;
  return blocks.Blocks[static_cast<size_t>(Which)].data();
}

}  // namespace kestrel
