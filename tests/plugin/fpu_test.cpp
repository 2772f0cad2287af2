/*
 * Checks that each entry a host calls (dispatcher, setParameter, getParameter, process and
 * processReplacing) runs the plug-in under the engine's SSE state and gives the caller's control
 * bits back, on return and after a throw alike. TProbe records MXCSR and whether a denormal is
 * flushed inside each entry, and the Fpu fixture puts the test's own MXCSR back after every test.
 * A second test checks how EngineFpuState derives the engine state from the host's. The whole file
 * builds only where SSE or x64 is present.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/fpu.h"
#include "tests/plugin/plugin_test_support.h"

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>

namespace kestrel {
namespace {

using namespace test;
using namespace vst2;

// MXCSR rounding field (bits 13 and 14) set to round up.
constexpr uint32_t kRoundUp = 0x4000;
// What a host might run with: round up, no flush, all exceptions masked.
constexpr uint32_t kHostState = 0x1F80 | kRoundUp;
// The engine state: all six exception masks (0x1F80), flush to zero (0x8000), denormals are zero
// (0x0040), round to nearest.
constexpr uint32_t kEngineBits = 0x1F80 | 0x8000 | 0x0040;  // masks, FTZ, DAZ; rounding bits 0

// Records the state each operation runs under; can be told to throw.
class TProbe : public TTestPlugin {
 public:
  TProbe() : TTestPlugin(1) {}
  void Record() {
    Seen = _mm_getcsr();
    // 1e-38 × 1e-3 = 1e-41 lies below the smallest normal float; volatile keeps the multiply at
    // run time, under the MXCSR being tested.
    volatile float tiny = 1e-38f;
    volatile float product = tiny * 1e-3f;  // denormal unless flushed
    Flushed = product == 0.0f;
    // Thrown after recording, so Seen and Flushed hold even on the error path.
    if (Throw) throw std::runtime_error("probe");
  }
  void open() override { Record(); }
  void setParameter(int32_t, float) override { Record(); }
  float getParameter(int32_t) override {
    Record();
    return 0.0f;
  }
  void process(float**, float**, int32_t) override { Record(); }
  void processReplacing(float**, float**, int32_t) override { Record(); }

  uint32_t Seen = 0;
  bool Flushed = false;
  bool Throw = false;
};

class Fpu : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Saved = _mm_getcsr(); }
  // Puts back the MXCSR saved in SetUp, so a failing test cannot leave its state to the next.
  void TearDown() override { _mm_setcsr(Saved); }
  uint32_t Saved = 0;
};

TEST_P(Fpu, EveryEntrySwitchesAndRestoresTheCallersState) {
  TProbe p;
  p.Throw = GetParam();
  AEffect* e = p.getAeffect();
  const struct {
    const char* Name;
    void (*Call)(AEffect*);
  } entries[] = {
      {"dispatcher", [](AEffect* x) { Dispatch(x, effOpen); }},
      {"setParameter", [](AEffect* x) { x->setParameter(x, 0, 0.5f); }},
      {"getParameter", [](AEffect* x) { x->getParameter(x, 0); }},
      {"process", [](AEffect* x) { x->process(x, nullptr, nullptr, 0); }},
      {"processReplacing", [](AEffect* x) { x->processReplacing(x, nullptr, nullptr, 0); }},
  };
  for (const auto& entry : entries) {
    _mm_setcsr(kHostState);
    p.Seen = 0;
    entry.Call(e);
    const uint32_t after = _mm_getcsr();
    // Restored before the checks, so the test framework runs under its own state.
    _mm_setcsr(Saved);
    // Selects masks, rounding, FTZ and DAZ; the rounding bits must read 0, nearest.
    EXPECT_EQ(p.Seen & (0x1F80 | 0x6000 | 0x8000 | 0x0040), kEngineBits) << entry.Name;
    EXPECT_TRUE(p.Flushed) << entry.Name << ": denormal results are flushed inside";
    // Masking off bits 0 to 5 drops the sticky exception flags, which the plug-in's arithmetic may
    // have raised; only the control bits must match.
    EXPECT_EQ(after & ~0x3Fu, kHostState) << entry.Name << ": the caller's control bits are back";
  }
}

INSTANTIATE_TEST_SUITE_P(NormalAndErrorPaths, Fpu, ::testing::Values(false, true));

TEST(FpuGuard, EngineStateKeepsUnrelatedBitsAndStickyFlags) {
  TFpuState host;
  // 0x6001: no masks, round toward zero, invalid flag set; the engine state must set masks, FTZ
  // and DAZ, clear rounding and keep the flag, 0x9FC1.
  host.Mxcsr = 0x0000 | 0x6000 | 0x0001;  // unmasked, round toward zero, invalid flag raised
  const TFpuState engine = EngineFpuState(host);
  EXPECT_EQ(engine.Mxcsr, 0x1F80u | 0x8000u | 0x0040u | 0x0001u);
#if defined(__i386__)
  host.X87Control = 0x0F40;  // x87: all unmasked, round toward zero, 64-bit precision
  // 0x0F40 loses its precision and rounding bits (0x0F00) and gains the six masks (0x3F), which
  // gives 0x007F with bit 0x40 kept.
  EXPECT_EQ(EngineFpuState(host).X87Control, 0x007F) << "masked, 24-bit, nearest; other bits kept";
#endif
}

}  // namespace
}  // namespace kestrel
#endif
