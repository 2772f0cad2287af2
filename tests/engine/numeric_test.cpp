/*
 * Checks the helpers in engine/numeric.h against exact expected values. It covers rounding with
 * ties to even and the helpers built on it, the integer answered for NaN and overflow, and
 * fractional parts. It also checks pitch and frequency conversion and other math functions with
 * their argument order, the in-place clamps, and denormal flushing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/numeric.h"

namespace kestrel {
namespace {

struct IntCase {
  const char* What;
  int32_t Got;
  int32_t Want;
};

// FloorInt rounds x - 0.5 with ties to even, so an exact even integer stays put (2.0 gives 2) but
// an odd one comes out one low (1.0 gives 0). RoundOutward rounds away from zero, and SignOf
// counts zero as negative.
TEST(Rounding, TiesGoToEvenAndTruncatingHelpersBuildOnIt) {
  const IntCase cases[] = {
      {"RoundInt(2.5)", RoundInt(2.5f), 2},
      {"RoundInt(3.5)", RoundInt(3.5f), 4},
      {"RoundInt(-2.5)", RoundInt(-2.5f), -2},
      {"RoundInt(-0.6)", RoundInt(-0.6f), -1},
      {"FloorInt(1.0)", FloorInt(1.0f), 0},  // round(0.5)
      {"FloorInt(2.0)", FloorInt(2.0f), 2},  // round(1.5)
      {"FloorInt(-0.2)", FloorInt(-0.2f), -1},
      {"TruncInt(-1.7)", TruncInt(-1.7f), -1},
      {"TruncInt(1.7)", TruncInt(1.7f), 1},
      {"TruncDouble(-2.9)", TruncDouble(-2.9), -2},
      {"RoundOutward(1.2)", RoundOutward(1.2f), 2},
      {"RoundOutward(-1.2)", RoundOutward(-1.2f), -2},
      {"SignOf(0)", SignOf(0.0f), -1},
      {"SignOf(3)", SignOf(3.0f), 1},
      {"SignOf(-3)", SignOf(-3.0f), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Got, c.Want) << c.What;
}

// NaN and values beyond the int32 range both come back as INT32_MIN.
TEST(Rounding, NaNAndHugeValuesGiveTheIndefiniteInteger) {
  EXPECT_EQ(RoundInt(std::numeric_limits<float>::quiet_NaN()), INT32_MIN);
  EXPECT_EQ(RoundInt(1e20f), INT32_MIN);
}

// FracSigned keeps the input's sign (-1.25 gives -0.25). FracPositive gives the distance above the
// floor (-1.25 gives 0.75). SplitIntFrac writes the integer part into its first argument,
// overwriting 99, and returns the fraction.
TEST(Fractions, SignedAndPositive) {
  EXPECT_FLOAT_EQ(FracSigned(-1.25f), -0.25f);
  EXPECT_FLOAT_EQ(FracPositive(-1.25f), 0.75f);
  int32_t ip = 99;
  EXPECT_FLOAT_EQ(SplitIntFrac(ip, 0.0f), 0.0f);
  EXPECT_EQ(ip, 0);
  EXPECT_FLOAT_EQ(SplitIntFrac(ip, 3.75f), 0.75f);
  EXPECT_EQ(ip, 3);
}

TEST(Functions, MatchTheirDefinitions) {
  EXPECT_NEAR(PitchToFrequency(69.0f), 440.0f, 1e-3f);
  EXPECT_NEAR(PitchToFrequency(57.0f), 220.0f, 1e-3f);
  EXPECT_NEAR(FrequencyToPitch(440.0f), 69.0f, 1e-4f);
  EXPECT_EQ(SafeFrequencyToPitch(0.0f), 0.0f);
  // Power takes the exponent first: Power(3, 2) is 2^3 = 8, Power(0, 123) is 123^0 = 1, and
  // Power(2, 0) is 0^2 = 0.
  EXPECT_EQ(Power(0.0f, 123.0f), 1.0f);
  EXPECT_EQ(Power(2.0f, 0.0f), 0.0f);
  EXPECT_NEAR(Power(3.0f, 2.0f), 8.0f, 1e-5f);
  // LogN takes the base first, so LogN(10, 1000) is 3.
  EXPECT_NEAR(LogN(10.0f, 1000.0f), 3.0f, 1e-5f);
  EXPECT_NEAR(Log10(1000.0f), 3.0f, 1e-5f);
  EXPECT_NEAR(Hypot(3.0f, -4.0f), 5.0f, 1e-6f);
  EXPECT_EQ(Hypot(-7.0f, 0.0f), 7.0f);
  EXPECT_NEAR(Sinh(1.0f), std::sinh(1.0f), 1e-6f);
  EXPECT_NEAR(ArcSin(0.5f), std::asin(0.5f), 1e-6f);
  EXPECT_NEAR(ArcCos(0.5f), std::acos(0.5f), 1e-6f);
  EXPECT_EQ(MapRange(10.0f, 0.0f, 1.0f, 1.0f, 0.3f), 0.0f);
  EXPECT_FLOAT_EQ(MapRange(10.0f, 0.0f, 1.0f, 0.0f, 0.25f), 2.5f);
  // SafeReciprocal answers 0 for negative zero instead of an infinity.
  EXPECT_EQ(SafeReciprocal(-0.0f), 0.0f);
  EXPECT_EQ(SafeReciprocal(4.0f), 0.25f);
  // Delay ratio is 1 when the pitch matches the period of Length samples.
  EXPECT_NEAR(PitchToDelayRatio(44100, FrequencyToPitch(441.0f), 100.0f), 1.0f, 1e-4f);
}

// Each clamp changes its first argument in place and leaves a value that is already in range as it
// is.
TEST(Clamps, KeepValuesInRange) {
  int16_t s = 500;
  ClampSmallInt(s, -10, 10);
  EXPECT_EQ(s, 10);
  int32_t i = -5;
  ClampInteger(i, 0, 3);
  EXPECT_EQ(i, 0);
  float f = 0.5f;
  ClampSingle(f, 0.0f, 1.0f);
  EXPECT_EQ(f, 0.5f);
}

// FlushDenormal zeros subnormals but keeps 1e-30, which is a normal float. SnapTiny zeros 5e-6 but
// keeps -2e-5, so its threshold lies between those magnitudes.
TEST(Denormals, FlushAndSnap) {
  float d = std::numeric_limits<float>::denorm_min() * 3;
  FlushDenormal(d);
  EXPECT_EQ(d, 0.0f);
  float n = 1e-30f;
  FlushDenormal(n);
  EXPECT_EQ(n, 1e-30f);
  float t = 5e-6f;
  SnapTiny(t);
  EXPECT_EQ(t, 0.0f);
  float u = -2e-5f;
  SnapTiny(u);
  EXPECT_EQ(u, -2e-5f);
}

}  // namespace
}  // namespace kestrel
