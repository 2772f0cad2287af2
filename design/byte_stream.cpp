/*
 * Converts floats to and from the 80-bit extended format, and implements the little-endian reader
 * and writer declared beside it. Every read goes through Need. On a short stream, Need fails the
 * reader with a reason and the byte position. After that it refuses everything, so reads answer
 * zero or empty and Pos stays where it was. The writer only appends to its public byte vector and
 * has no failure state. It lays out each value the way the matching reader decodes it, so a value
 * written with WriteX reads back with ReadX.
 */
#include "design/byte_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kestrel {

// ---- 80-bit extended floats -------------------------------------------------
// Layout: 64-bit significand with an explicit integer bit (bytes 0-7), then
// 15-bit exponent biased by 16383 and the sign in the top bit (bytes 8-9).

float Real10ToFloat(const uint8_t B[10]) {
  // Bytes 0-7 hold the significand lowest byte first, so the loop runs from byte 7 down and shifts
  // each byte in, building the value most significant byte first.
  uint64_t mant = 0;
  for (int i = 7; i >= 0; --i) mant = (mant << 8) | B[i];
  // The exponent's low byte is byte 8 and its high seven bits are the low bits of byte 9, below
  // the sign.
  const int exp = ((B[9] & 0x7F) << 8) | B[8];
  const bool negative = (B[9] & 0x80) != 0;
  double v;
  if (exp == 0x7FFF) {
    // Infinity when the fraction bits (below the integer bit) are clear.
    v = (mant << 1) == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
  } else if (mant == 0) {
    v = 0.0;
  } else {
    // Scale in two steps so neither the significand nor the power overflows
    // on the way; out-of-range values end as 0 or infinity like a cast.
    v = std::ldexp(static_cast<double>(mant), -63);
    // An exponent field of 0 is scaled as if it were 1, so those values keep their explicit
    // integer bit clear and come out smaller than 2^-16382.
    const int e = (exp == 0 ? 1 : exp) - 16383;
    v = std::ldexp(v, e < -2000 ? -2000 : (e > 2000 ? 2000 : e));
  }
  // The sign is applied last, so a zero significand with the sign bit set reads as -0.0f.
  return static_cast<float>(negative ? -v : v);
}

void FloatToReal10(float V, uint8_t B[10]) {
  // Zeroing first makes +0 the default. V == 0 leaves mant and exp at 0, and only the sign bit is
  // added at the end, for -0.
  std::memset(B, 0, 10);
  uint64_t mant = 0;
  int exp = 0;
  if (std::isnan(V)) {
    exp = 0x7FFF;
    // A NaN is stored with the integer bit and the top fraction bit set; the float's payload bits
    // are not carried over.
    mant = 0xC000000000000000ull;
  } else if (std::isinf(V)) {
    exp = 0x7FFF;
    // The integer bit alone under the all-ones exponent, which Real10ToFloat reads back as
    // infinity because the fraction is clear.
    mant = 0x8000000000000000ull;
  } else if (V != 0.0f) {
    int e = 0;
    // frexp splits V as m * 2^e. Shifting m by 64 places its leading bit at bit 63 as the explicit
    // integer bit, so the stored exponent is e - 1. For V = 1.0, m is 0.5 and e is 1, giving mant
    // 0x8000000000000000 and field 16383.
    const double m = std::frexp(std::fabs(static_cast<double>(V)), &e);  // m in [0.5, 1)
    mant = static_cast<uint64_t>(std::ldexp(m, 64));                     // exact: 24 significant bits
    exp = e - 1 + 16383;
  }
  for (int i = 0; i < 8; ++i) B[i] = static_cast<uint8_t>(mant >> (8 * i));
  B[8] = static_cast<uint8_t>(exp & 0xFF);
  // signbit rather than V < 0, so -0.0f and negative NaNs keep their sign bit.
  B[9] = static_cast<uint8_t>(((exp >> 8) & 0x7F) | (std::signbit(V) ? 0x80 : 0));
}

// ---- reader -----------------------------------------------------------------

void TByteReader::Fail(std::string_view Why) {
  // Only the first failure's reason is kept, together with the position where it happened; later
  // calls just keep Failed set.
  if (!Failed) Reason = std::string(Why) + " (at byte " + std::to_string(Pos) + ")";
  Failed = true;
}

void TByteReader::Seek(size_t P) {
  // A failed reader never moves, and a position past the end is ignored rather than clamped.
  if (!Failed && P <= Bytes.size()) Pos = P;
}

bool TByteReader::Need(size_t N) {
  if (Failed) return false;
  // Compared as bytes remaining rather than Pos + N, so a huge N cannot wrap the sum and pass.
  if (Bytes.size() - Pos < N) {
    Fail("stream ends early");
    return false;
  }
  return true;
}

bool TByteReader::ReadBytes(void* Dst, size_t N) {
  if (!Need(N)) return false;
  // The copy is skipped for N == 0, where Dst may be null.
  if (N) std::memcpy(Dst, Bytes.data() + Pos, N);
  Pos += N;
  return true;
}

std::vector<uint8_t> TByteReader::ReadBlock(size_t N) {
  if (!Need(N)) return {};
  std::vector<uint8_t> v(Bytes.begin() + static_cast<ptrdiff_t>(Pos), Bytes.begin() + static_cast<ptrdiff_t>(Pos + N));
  Pos += N;
  return v;
}

bool TByteReader::Skip(size_t N) {
  if (!Need(N)) return false;
  Pos += N;
  return true;
}

uint8_t TByteReader::ReadByte() {
  // Zero-initialised so a failed read answers 0, as the header promises.
  uint8_t b[1] = {};
  ReadBytes(b, 1);
  return b[0];
}

uint32_t TByteReader::ReadUInt32() {
  uint8_t b[4] = {};
  if (!ReadBytes(b, 4)) return 0;
  // Assembled lowest byte first, so the result does not depend on the host's byte order.
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

int16_t TByteReader::ReadInt16() {
  uint8_t b[2] = {};
  if (!ReadBytes(b, 2)) return 0;
  return static_cast<int16_t>(uint16_t(b[0]) | uint16_t(b[1]) << 8);
}

// Reinterprets the unsigned bits, so bytes FF FF FF FF read as -1.
int32_t TByteReader::ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }

float TByteReader::ReadSingle() {
  // A failed read gives all-zero bits, which is +0.0f.
  const uint32_t u = ReadUInt32();
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

double TByteReader::ReadDouble() {
  uint8_t b[8] = {};
  if (!ReadBytes(b, 8)) return 0.0;
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

float TByteReader::ReadReal10() {
  uint8_t b[10] = {};
  if (!ReadBytes(b, 10)) return 0.0f;
  return Real10ToFloat(b);
}

std::string TByteReader::ReadShortString() {
  // The int16 counts the length byte too, so it is the whole stored size. For example, "abc" is
  // stored as 04 00, then 03 and the three characters.
  const int16_t n = ReadInt16();
  if (n < 0) {
    Fail("negative short string size");
    return {};
  }
  // A size of 0 is an empty string with nothing more to consume.
  if (n == 0 || !Need(static_cast<size_t>(n))) return {};
  const size_t start = Pos;
  // Only the length byte and up to 255 characters are meaningful; a length
  // byte larger than the stored bytes is cut to them.
  const size_t len = std::min<size_t>(Bytes[start], static_cast<size_t>(n) - 1);
  std::string s(reinterpret_cast<const char*>(Bytes.data() + start + 1), len);
  // Pos moves by the full stored size even when the length byte names fewer characters, so any
  // bytes after the text are passed over.
  Pos += static_cast<size_t>(n);
  return s;
}

std::string TByteReader::ReadLongString() {
  const int32_t n = ReadInt32();
  if (n < 0) {
    Fail("negative string length");
    return {};
  }
  if (!Need(static_cast<size_t>(n))) return {};
  std::string s(reinterpret_cast<const char*>(Bytes.data() + Pos), static_cast<size_t>(n));
  Pos += static_cast<size_t>(n);
  return s;
}

bool TByteReader::SkipTrailer() {
  const int32_t n = ReadInt32();
  if (n < 0) {
    Fail("negative skip trailer");
    return false;
  }
  return Skip(static_cast<size_t>(n));
}

bool TByteReader::Match(std::string_view Tag) {
  // Match never fails the reader. A short stream is only a mismatch, so the caller can try another
  // tag.
  if (Failed || Bytes.size() - Pos < Tag.size()) return false;
  if (std::memcmp(Bytes.data() + Pos, Tag.data(), Tag.size()) != 0) return false;
  Pos += Tag.size();
  return true;
}

bool TByteReader::CheckCount(int64_t Count, size_t MinBytes, std::string_view What) {
  if (Failed) return false;
  if (Count < 0) {
    Fail(std::string("negative ") + std::string(What) + " count");
    return false;
  }
  // Dividing the remaining bytes instead of multiplying Count cannot overflow. For example, 10
  // bytes left with 4-byte records allow counts up to 2. A MinBytes of 0 checks only the sign.
  if (MinBytes > 0 && static_cast<uint64_t>(Count) > Remaining() / MinBytes) {
    Fail(std::string(What) + " count " + std::to_string(Count) + " exceeds the remaining bytes");
    return false;
  }
  return true;
}

// ---- writer -----------------------------------------------------------------

void TByteWriter::WriteBytes(const void* Src, size_t N) {
  const auto* p = static_cast<const uint8_t*>(Src);
  Bytes.insert(Bytes.end(), p, p + N);
}

void TByteWriter::WriteUInt32(uint32_t V) {
  // Lowest byte first, matching ReadUInt32.
  for (int i = 0; i < 4; ++i) Bytes.push_back(static_cast<uint8_t>(V >> (8 * i)));
}

void TByteWriter::WriteInt16(int16_t V) {
  const auto u = static_cast<uint16_t>(V);
  Bytes.push_back(static_cast<uint8_t>(u));
  Bytes.push_back(static_cast<uint8_t>(u >> 8));
}

void TByteWriter::WriteInt32(int32_t V) { WriteUInt32(static_cast<uint32_t>(V)); }

// The raw IEEE bits are written, so -0 and NaN bit patterns survive the round trip.
void TByteWriter::WriteSingle(float V) {
  uint32_t u;
  std::memcpy(&u, &V, 4);
  WriteUInt32(u);
}

void TByteWriter::WriteDouble(double V) {
  uint64_t u;
  std::memcpy(&u, &V, 8);
  for (int i = 0; i < 8; ++i) Bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void TByteWriter::WriteReal10(float V) {
  uint8_t b[10];
  FloatToReal10(V, b);
  WriteBytes(b, 10);
}

void TByteWriter::WriteShortString(std::string_view S) {
  const size_t len = std::min<size_t>(S.size(), 255);
  // The size written counts the length byte: a 300-character text is cut to 255 and stored with
  // size 256 and length byte 255.
  WriteInt16(static_cast<int16_t>(len + 1));
  WriteByte(static_cast<uint8_t>(len));
  WriteBytes(S.data(), len);
}

void TByteWriter::WriteLongString(std::string_view S) {
  WriteInt32(static_cast<int32_t>(S.size()));
  WriteBytes(S.data(), S.size());
}

}  // namespace kestrel
