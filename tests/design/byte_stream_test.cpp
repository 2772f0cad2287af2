/*
 * Tests the byte-level layer under design streams: ten-byte extended reals converted to and from
 * singles, size-prefixed short strings, and a reader that keeps its first failure. After that
 * failure every read returns zero, so callers can check Ok once after a run of reads.
 */
#include "design/byte_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrel {
namespace {

TEST(Real10, KnownEncodingsDecode) {
  // Significand with explicit integer bit, exponent biased by 16383.
  struct TCase {
    uint8_t Bytes[10];
    float Value;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, 1.0f},
      {{0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}, -2.5f},    // -1.25 x 2^1
      {{0, 0, 0, 0, 0, 0, 0, 0x80, 0x04, 0x40}, 32.0f},    // 2^5
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(Real10ToFloat(c.Bytes), c.Value);
}

// Each value must come back exactly, the denormal, the largest finite single and infinity
// included, because the ten-byte form has more range and precision than a single. The sign check
// catches -0.0f, which compares equal to 0.0f.
TEST(Real10, FloatsSurviveTheRoundTrip) {
  const float values[] = {0.1f, -32.0f, 1e-40f /* denormal single */, 3.4e38f, -0.0f,
                          std::numeric_limits<float>::infinity()};
  for (float v : values) {
    uint8_t b[10];
    FloatToReal10(v, b);
    const float back = Real10ToFloat(b);
    EXPECT_EQ(back, v);
    EXPECT_EQ(std::signbit(back), std::signbit(v));
  }
  // NaN never equals itself, so only isnan is checked.
  uint8_t b[10];
  FloatToReal10(std::numeric_limits<float>::quiet_NaN(), b);
  EXPECT_TRUE(std::isnan(Real10ToFloat(b)));
}

TEST(Real10, ValuesBeyondSingleRangeBecomeInfinityOrZero) {
  const uint8_t huge[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F};
  const uint8_t tiny[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x00};
  EXPECT_TRUE(std::isinf(Real10ToFloat(huge)));
  EXPECT_EQ(Real10ToFloat(tiny), 0.0f);
}

// Layout is a two-byte size, then a length byte and the text within that size. Text is cut to size
// minus one bytes and reading ends at the size's end, so {3,0,9,'x','y'} gives "xy" at position 5.
// A negative or too large size fails after the two size bytes.
TEST(ShortString, StoredLayoutsRead) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::string Text;
    bool Ok;
    size_t Consumed;
  } cases[] = {
      {"plain", {4, 0, 3, 'a', 'b', 'c'}, "abc", true, 6},
      {"empty", {1, 0, 0}, "", true, 3},
      {"size zero", {0, 0}, "", true, 2},
      {"length byte beyond the size", {3, 0, 9, 'x', 'y'}, "xy", true, 5},
      {"padding after the text", {5, 0, 1, 'q', 0, 0, 0}, "q", true, 7},
      {"negative size", {0xFF, 0xFF}, "", false, 2},
      {"size beyond the stream", {9, 0, 3, 'a'}, "", false, 2},
  };
  for (const auto& c : cases) {
    TByteReader r(c.Bytes);
    EXPECT_EQ(r.ReadShortString(), c.Text) << c.Name;
    EXPECT_EQ(r.Ok(), c.Ok) << c.Name;
    EXPECT_EQ(r.Position(), c.Consumed) << c.Name;
  }
}

// The second ReadInt32 needs four bytes but only one is left, so it returns 0 and keeps position
// 4. Later reads also give 0, although a byte remains.
TEST(ByteReader, ReadingPastTheEndFailsOnceAndThenReadsZeros) {
  const std::vector<uint8_t> bytes = {1, 0, 0, 0, 2};
  TByteReader r(bytes);
  EXPECT_EQ(r.ReadInt32(), 1);
  EXPECT_EQ(r.ReadInt32(), 0);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.ReadByte(), 0);
  EXPECT_EQ(r.Position(), 4u);
  EXPECT_NE(r.Error().find("ends early"), std::string::npos);
}

// CheckCount compares count times record size with what is left: 6 x 16 = 96 fits in 100 bytes, 7
// x 16 = 112 does not.
TEST(ByteReader, CountsLargerThanTheRemainingBytesFailBeforeAnyLoop) {
  const std::vector<uint8_t> bytes(100, 0);
  TByteReader ok(bytes), tooMany(bytes), negative(bytes);
  EXPECT_TRUE(ok.CheckCount(6, 16, "record"));
  EXPECT_FALSE(tooMany.CheckCount(7, 16, "record"));
  EXPECT_FALSE(negative.CheckCount(-1, 16, "record"));
  EXPECT_NE(tooMany.Error().find("record count 7"), std::string::npos);
}

// The 255 characters plus their length byte make 256, after the two-byte size.
TEST(ByteWriter, ShortStringsAreCutTo255Characters) {
  TByteWriter w;
  w.WriteShortString(std::string(300, 'x'));
  TByteReader r(w.Bytes);
  EXPECT_EQ(r.ReadShortString(), std::string(255, 'x'));
  EXPECT_EQ(w.Size(), 2u + 256u);
}

}  // namespace
}  // namespace kestrel
