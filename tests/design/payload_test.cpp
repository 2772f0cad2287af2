/*
 * Checks that PackPayload and ExtractPayload invert each other when the payload is appended to a
 * library image. The packed form is the zlib stream of the design with each byte raised by a
 * repeating four-byte key, followed by a four-byte length trailer. PutLength rewrites that trailer
 * to build inconsistent files, and every broken input must give an empty design and an error text.
 */
#include "design/payload.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kestrel {
namespace {

std::vector<uint8_t> DesignBytes() {
  // Starts with the design magic so the check after inflating passes; the 300 bytes after it wrap
  // modulo 256.
  std::vector<uint8_t> d(kDesignMagic, kDesignMagic + 8);
  for (int i = 0; i < 300; ++i) d.push_back(static_cast<uint8_t>(i * 7));
  return d;
}

std::vector<uint8_t> LibraryWith(const std::vector<uint8_t>& Payload) {
  // A stand-in for the library image in front of the payload.
  const uint8_t image[] = {'M', 'Z', 0x90, 0, 1, 2, 3};
  std::vector<uint8_t> file(sizeof image + Payload.size());
  std::memcpy(file.data(), image, sizeof image);
  // memcpy with a null pointer is undefined even for zero bytes, and an empty vector's data() may
  // be null.
  if (!Payload.empty()) std::memcpy(file.data() + sizeof image, Payload.data(), Payload.size());
  return file;
}

void PutLength(std::vector<uint8_t>& File, uint32_t L) {
  // Writes L little-endian into the last four bytes; File must hold at least four.
  for (int i = 0; i < 4; ++i) File[File.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(L >> (8 * i));
}

TEST(Payload, PackedDesignComesBackFromTheLibraryFile) {
  const auto design = DesignBytes();
  const auto r = ExtractPayload(LibraryWith(PackPayload(design)));
  ASSERT_TRUE(r.Ok()) << r.Error;
  EXPECT_EQ(r.Design, design);
}

TEST(Payload, BytesAreShiftedByTheKeyBeforeInflating) {
  // The stored bytes are the zlib stream plus key[i mod 4], modulo 256.
  const auto design = DesignBytes();
  const auto packed = PackPayload(design);
  const auto plain = DeflateZlib(design);
  // The four extra bytes are the length trailer.
  ASSERT_EQ(packed.size(), plain.size() + 4);
  for (size_t i = 0; i < plain.size(); ++i)
    ASSERT_EQ(packed[i], static_cast<uint8_t>(plain[i] + kPayloadKey[i % 4])) << i;
  // 0x78 is the first byte of every default zlib header.
  EXPECT_EQ(plain[0], 0x78);
}

TEST(Payload, EveryBrokenPayloadGivesAnEmptyDesignAndAReason) {
  const auto good = LibraryWith(PackPayload(DesignBytes()));
  auto tooLong = good;
  // The whole file's size is more than the bytes in front of the trailer.
  PutLength(tooLong, static_cast<uint32_t>(good.size()));
  auto zero = good;
  PutLength(zero, 0);
  auto corrupt = good;
  // Flips bits 30 bytes from the end, inside the compressed data.
  corrupt[corrupt.size() - 30] ^= 0x5A;
  auto truncated = good;
  // Drop the middle of the compressed data but keep a consistent length.
  truncated.erase(truncated.end() - 24, truncated.end() - 4);
  // The new length is the old file size less the 7-byte image, the 4-byte trailer and the 20
  // erased bytes, which is the number of compressed bytes left.
  PutLength(truncated, static_cast<uint32_t>(good.size() - 7 - 4 - 20));
  std::vector<uint8_t> notADesign(kDesignMagic, kDesignMagic + 8);
  notADesign[0] = 'Y';
  // A correctly packed payload whose inflated bytes lack the magic, so only the final check can
  // reject it.
  const auto wrongMagic = LibraryWith(PackPayload(notADesign));

  struct TCase {
    const char* Name;
    std::vector<uint8_t> File;
    const char* ReasonPart;
  } cases[] = {
      {"empty file", {}, "trailer"},
      {"three bytes", {1, 2, 3}, "trailer"},
      {"zero length", zero, "0"},
      {"length beyond the file", tooLong, "larger than the file"},
      {"corrupt data", corrupt, "corrupt"},
      {"truncated data", truncated, ""},
      {"wrong magic", wrongMagic, "magic"},
  };
  for (const auto& c : cases) {
    const auto r = ExtractPayload(c.File);
    EXPECT_FALSE(r.Ok()) << c.Name;
    EXPECT_TRUE(r.Design.empty()) << c.Name;
    // The truncated case's "" matches any error text, so that case only needs some reason.
    EXPECT_NE(r.Error.find(c.ReasonPart), std::string::npos) << c.Name << ": " << r.Error;
  }
}

TEST(Payload, MissingFileIsAReasonNotAnException) {
  // A path that cannot exist; the failure must come back in Error rather than as an exception.
  const auto r = ReadPayloadFromFile("no-such-directory/no-such-library.dll");
  EXPECT_FALSE(r.Ok());
  EXPECT_NE(r.Error.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace kestrel
