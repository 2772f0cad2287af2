// Renders of the bundled examples and of the benchmark designs, through the
// plug-in's host entries, compared bit for bit with renders made before the
// engine's hot loops and compiler were reworked. A faster path that changes
// one bit of output fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "tests/support/core_driver.h"

namespace kestrel {
namespace {

using test::TCoreDriver;

// FNV-1a over the bit patterns of every output sample.
// The peak too: a reference render of silence would prove nothing.
struct TChecksum {
  uint64_t Hash = 1469598103934665603ull;
  float Peak = 0.0f;
  void Add(const std::vector<std::vector<float>>& Channels) {
    for (const auto& c : Channels)
      for (float x : c) {
        Peak = std::max(Peak, std::fabs(x));
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        for (int b = 0; b < 4; ++b) Hash = (Hash ^ ((bits >> (8 * b)) & 0xFF)) * 1099511628211ull;
      }
  }
};

// Two detuned sines with a gap of silence, the same on every machine.
void FillInput(TCoreDriver& D, int Block) {
  for (size_t c = 0; c < D.In.size(); ++c)
    for (int i = 0; i < D.Block; ++i) {
      const long n = static_cast<long>(Block) * D.Block + i;
      const bool gap = Block % 40 >= 30;
      const double t = static_cast<double>(n) / 48000.0;
      D.In[c][static_cast<size_t>(i)] =
          gap ? 0.0f : static_cast<float>(0.4 * std::sin(2 * M_PI * (220.0 + 3.0 * c) * t) + 0.2 * std::sin(2 * M_PI * 331.0 * t));
    }
}

// A phrase: one note per block at first (held, overlapping), releases, a
// late note that must take a released voice, and a program change.
void PlayPhrase(TCoreDriver& D, int Block) {
  static const int kNotes[] = {48, 55, 60, 64, 67, 72, 76, 79, 84};
  if (Block >= 1 && Block <= 9) D.NoteOn(kNotes[Block - 1], 60 + 6 * Block);
  if (Block == 60) D.Dispatch(vst2::effSetProgram, 1, 0.0f);
  if (Block >= 40 && Block < 49) D.NoteOff(kNotes[Block - 40]);
  if (Block == 70) D.NoteOn(50, 127);
  if (Block == 90) D.NoteOff(50);
}

TChecksum Render(const std::vector<uint8_t>& Stream, int Rate, int HostBlock, int Blocks) {
  TCoreDriver d(Stream, Rate, HostBlock);
  TChecksum sum;
  for (int b = 0; b < Blocks; ++b) {
    FillInput(d, b);
    PlayPhrase(d, b);
    d.Process();
    sum.Add(d.Out);
  }
  return sum;
}

std::string Source(const char* Path) { return std::string(KESTREL_SOURCE_DIR) + "/" + Path; }

TEST(Render, OutputIsBitIdenticalToTheReferenceRenders) {
  const struct {
    const char* Name;
    std::function<std::vector<uint8_t>()> Design;
    int Rate, HostBlock, Blocks;
    uint64_t Expected;
  } cases[] = {
      {"poly-saw example", [] { return test::StreamFromDesignFile(Source("examples/poly-saw.json")); }, 48000, 512, 200,0xb609c8bd4b4ff8efull},
      {"poly-saw at 44.1 kHz, odd host blocks", [] { return test::StreamFromDesignFile(Source("examples/poly-saw.json")); }, 44100, 333, 200,0x4d659d9cf157ed93ull},
      {"warm-drive example", [] { return test::StreamFromDesignFile(Source("examples/warm-drive.json")); }, 48000, 512, 120,0x21dc7404b9a37606ull},
      {"effect chain", [] { return test::StreamFromDesignFile(Source("bench/peers/fx-chain.json")); }, 48000, 512, 120,0xc5f2cf65497dd92eull},
      {"effect chain, small host blocks", [] { return test::StreamFromDesignFile(Source("bench/peers/fx-chain.json")); }, 44100, 64, 400,0x2d819fadc00e4c3ull},
      {"eight voices", [] { return test::StreamFromDesignFile(Source("bench/peers/poly-voices.json")); }, 48000, 512, 120,0x1cd473752fd30d23ull},
      {"16 gains", [] { return test::GainChainStream(16); }, 48000, 512, 60,0x3bb4bb9d683b5295ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TChecksum got = Render(c.Design(), c.Rate, c.HostBlock, c.Blocks);
    EXPECT_GT(got.Peak, 0.01f);
    EXPECT_EQ(got.Hash, c.Expected) << std::hex << "0x" << got.Hash << " peak " << got.Peak;
  }
}

}  // namespace
}  // namespace kestrel
