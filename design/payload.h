#pragma once
// The design payload appended to the plug-in library file:
//
//   [library image][scrambled payload: L bytes][L: uint32 little-endian]
//
// The payload is a zlib (RFC 1950) stream whose bytes are shifted by a
// fixed four-byte key; inflated it is the design stream, which starts with
// the magic "XDSPSCDM". Every step answers failures with a reason text and
// an empty design; nothing here throws.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "design/records.h"

namespace kestrel {

// The one place the key lives; the packer and the core both use it.
inline constexpr std::array<uint8_t, 4> kPayloadKey = {0x4B, 0x65, 0x73, 0x54};

// Larger inflated designs are refused rather than exhausting a 32-bit host.
inline constexpr size_t kMaxDesignBytes = size_t(64) << 20;

struct TPayloadResult {
  std::vector<uint8_t> Design;  // the inflated design stream; empty on failure
  std::string Error;            // why it failed; empty on success
  bool Ok() const { return Error.empty(); }
};

// Byte i becomes byte - key[i mod 4] (Unscramble) or byte + key[i mod 4].
void UnscramblePayload(std::span<uint8_t> Bytes);
void ScramblePayload(std::span<uint8_t> Bytes);

// zlib one-shot helpers. Inflate fails on corrupt or truncated data and on
// output beyond kMaxDesignBytes.
bool InflateZlib(std::span<const uint8_t> In, std::vector<uint8_t>& Out, std::string& Error);
std::vector<uint8_t> DeflateZlib(std::span<const uint8_t> In);

// The design stream carried by a whole library file image.
TPayloadResult ExtractPayload(std::span<const uint8_t> File);
// The same, reading the file at Path first.
TPayloadResult ReadPayloadFromFile(const std::string& Path);
// Inverse for the packer: the bytes to append to a library image (the
// scrambled compressed design followed by its length).
std::vector<uint8_t> PackPayload(std::span<const uint8_t> Design);

// Reads a whole file; false with a reason when it cannot.
bool ReadWholeFile(const std::string& Path, std::vector<uint8_t>& Out, std::string& Error);

}  // namespace kestrel
