#pragma once
// Pictures carried by the design stream (panel pictures, theme styles),
// decoded into one RGBA image type. A picture that cannot be decoded is an
// empty picture; it never fails the design that carries it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

struct TPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Rgba;  // Width x Height pixels, 4 bytes each, rows top down
  bool Empty() const { return Width <= 0 || Height <= 0; }
  // Pixel (x, y) as 0xAABBGGRR read little-endian: R, G, B, A bytes.
  const uint8_t* Pixel(int32_t X, int32_t Y) const { return Rgba.data() + 4 * (static_cast<size_t>(Y) * static_cast<size_t>(Width) + static_cast<size_t>(X)); }
};

// Images larger than this in either direction are refused.
inline constexpr int32_t kMaxPictureSide = 16384;
// Panel pictures are small: 16 million pixels (64 MiB decoded) at most.
inline constexpr int64_t kMaxPicturePixels = int64_t(16) << 20;

// Chooses the decoder from FileName's extension (.bmp, .png, .jpg/.jpeg,
// .gif; case does not matter).
TPicture DecodePicture(std::string_view FileName, std::span<const uint8_t> Bytes);
TPicture DecodeBmp(std::span<const uint8_t> Bytes);
TPicture DecodePng(std::span<const uint8_t> Bytes);
TPicture DecodeJpeg(std::span<const uint8_t> Bytes);
TPicture DecodeGif(std::span<const uint8_t> Bytes);
// Which decoders this build has (the picture libraries are optional on
// some targets; a missing decoder gives empty pictures).
bool PictureFormatAvailable(std::string_view Extension);

// A stored picture block: its file name and the complete image file, kept
// as stored so a design written back is unchanged, plus the decoded image.
struct TPictureSlot {
  bool Present = false;  // the block carried its tag
  std::string FileName;
  std::vector<uint8_t> FileBytes;
  TPicture Image;
};

}  // namespace kestrel
