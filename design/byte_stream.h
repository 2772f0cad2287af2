#pragma once
// Little-endian byte readers and writers for the design stream.
//
// TByteReader never reads past its end: the first read that would fails the
// reader, and from then on every read answers zero or empty and consumes
// nothing, so callers can read a whole record and test Ok() once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// 80-bit extended-precision float, as the port ranges are stored.
float Real10ToFloat(const uint8_t Bytes[10]);
void FloatToReal10(float V, uint8_t Bytes[10]);

class TByteReader {
 public:
  TByteReader() = default;
  explicit TByteReader(std::span<const uint8_t> Data) : Bytes(Data) {}

  bool Ok() const { return !Failed; }
  // Marks the stream as failed with a reason (the first reason is kept).
  void Fail(std::string_view Reason);
  const std::string& Error() const { return Reason; }

  size_t Position() const { return Pos; }
  size_t Size() const { return Bytes.size(); }
  // The stored bytes at P (P <= Size()), for keeping a block as read.
  const uint8_t* DataAt(size_t P) const { return Bytes.data() + std::min(P, Bytes.size()); }
  size_t Remaining() const { return Failed ? 0 : Bytes.size() - Pos; }
  // Back to an earlier position (a tag that did not match).
  void Seek(size_t P);

  uint8_t ReadByte();
  int16_t ReadInt16();
  int32_t ReadInt32();
  uint32_t ReadUInt32();
  float ReadSingle();
  double ReadDouble();
  float ReadReal10();
  // int16 N, then N bytes holding a length byte and the characters.
  std::string ReadShortString();
  // int32 L, then L characters.
  std::string ReadLongString();
  // Copies N bytes; fails (and copies nothing) when fewer remain.
  bool ReadBytes(void* Dst, size_t N);
  std::vector<uint8_t> ReadBlock(size_t N);
  bool Skip(size_t N);
  // int32 N, then N bytes that are passed over.
  bool SkipTrailer();
  // Consumes Tag when the next bytes equal it; otherwise consumes nothing.
  bool Match(std::string_view Tag);
  // True when Count records of at least MinBytes each can still follow;
  // otherwise fails the stream. Guards every loop sized by a stored count.
  bool CheckCount(int64_t Count, size_t MinBytes, std::string_view What);

 private:
  bool Need(size_t N);
  std::span<const uint8_t> Bytes;
  size_t Pos = 0;
  bool Failed = false;
  std::string Reason;
};

class TByteWriter {
 public:
  void WriteByte(uint8_t V) { Bytes.push_back(V); }
  void WriteInt16(int16_t V);
  void WriteInt32(int32_t V);
  void WriteUInt32(uint32_t V);
  void WriteSingle(float V);
  void WriteDouble(double V);
  void WriteReal10(float V);
  // Texts longer than 255 characters are cut, as a short string holds no more.
  void WriteShortString(std::string_view S);
  void WriteLongString(std::string_view S);
  void WriteBytes(const void* Src, size_t N);
  void WriteText(std::string_view S) { WriteBytes(S.data(), S.size()); }
  void WriteZeros(size_t N) { Bytes.insert(Bytes.end(), N, 0); }
  // An empty skip trailer.
  void WriteTrailer() { WriteInt32(0); }

  size_t Size() const { return Bytes.size(); }
  std::vector<uint8_t> Bytes;
};

}  // namespace kestrel
