/*
 * Decodes a picture file held in memory into a TPicture of 8-bit RGBA pixels, picking the decoder
 * from the file name's extension. BMP is decoded here; PNG, JPEG and GIF go through libpng,
 * libjpeg and giflib when those are compiled in, and otherwise yield an empty picture. Each
 * decoder checks width and height with SizeAllowed before allocating pixels. Most failures return
 * a default, empty TPicture, and DecodePicture also turns allocation failure into one.
 */
#include "design/picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#ifdef KESTREL_HAVE_PNG
#include <png.h>
#endif
#ifdef KESTREL_HAVE_JPEG
#include <jpeglib.h>
#endif
#ifdef KESTREL_HAVE_GIF
#include <gif_lib.h>
#endif

namespace kestrel {

namespace {

// The text after the last dot, lowered for ASCII letters only: "Photo.JPG" gives "jpg", and a name
// without a dot gives an empty string.
std::string LowerExtension(std::string_view Name) {
  const size_t dot = Name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string e(Name.substr(dot + 1));
  for (char& c : e) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return e;
}

// int64 arithmetic keeps W * H from overflowing before the pixel limit is checked.
bool SizeAllowed(int64_t W, int64_t H) {
  return W > 0 && H > 0 && W <= kMaxPictureSide && H <= kMaxPictureSide && W * H <= kMaxPicturePixels;
}

TPicture Blank(int32_t W, int32_t H) {
  TPicture p;
  p.Width = W;
  p.Height = H;
  // Zero-filled, so pixels no decoder writes stay fully transparent.
  p.Rgba.assign(static_cast<size_t>(W) * static_cast<size_t>(H) * 4, 0);
  return p;
}

// Little-endian value of N bytes at At; callers make sure they lie inside B.
uint32_t Le(std::span<const uint8_t> B, size_t At, int N) {
  uint32_t v = 0;
  for (int i = N - 1; i >= 0; --i) v = (v << 8) | B[At + static_cast<size_t>(i)];
  return v;
}

}  // namespace

// ---- bitmaps: uncompressed 1, 4, 8, 24 and 32 bits per pixel ------------------

TPicture DecodeBmp(std::span<const uint8_t> B) {
  // 54 bytes is the 14-byte file header plus the 40-byte smallest info header that the fixed
  // offsets below read from.
  if (B.size() < 54 || B[0] != 'B' || B[1] != 'M') return {};
  const uint32_t dataOffset = Le(B, 10, 4);
  const uint32_t headerSize = Le(B, 14, 4);
  // Larger info headers are accepted; only their first 40 bytes are read, and the palette starts
  // after the whole header.
  if (headerSize < 40 || 14 + static_cast<uint64_t>(headerSize) > B.size()) return {};
  const auto width = static_cast<int32_t>(Le(B, 18, 4));
  const auto rawHeight = static_cast<int32_t>(Le(B, 22, 4));
  const uint32_t bits = Le(B, 28, 2);
  const uint32_t compression = Le(B, 30, 4);
  uint32_t colours = Le(B, 46, 4);
  // A negative stored height means top-down rows; the magnitude is taken in int64 so the most
  // negative int32 stays representable.
  const bool topDown = rawHeight < 0;
  const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  if (!SizeAllowed(width, height)) return {};
  // Plain RGB, or bit fields with the standard 32-bit layout.
  if (compression != 0 && !(compression == 3 && bits == 32)) return {};
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};
  // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 72 bits, rounded up to 96
  // bits, so 12 bytes.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // Dividing rather than multiplying stride by height checks that all rows fit after dataOffset
  // without overflow.
  if (dataOffset > B.size() || (B.size() - dataOffset) / stride < static_cast<size_t>(height)) return {};
  // Palette (blue, green, red, reserved) right after the info header.
  const size_t paletteAt = 14 + headerSize;
  if (bits <= 8) {
    // A colour count of 0, or one too large for the bit depth, is taken as the full 2^bits
    // palette.
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    if (paletteAt + 4 * static_cast<size_t>(colours) > B.size()) return {};
  }
  TPicture p = Blank(width, static_cast<int32_t>(height));
  for (int64_t y = 0; y < height; ++y) {
    // Bottom-up files store the last row first, so output row y reads stored row height - 1 - y.
    const uint8_t* row = B.data() + dataOffset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
    uint8_t* out = p.Rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    for (int32_t x = 0; x < width; ++x, out += 4) {
      if (bits >= 24) {
        // Direct pixels are stored blue, green, red; a 32-bit pixel's fourth byte is ignored and
        // alpha is set opaque.
        const uint8_t* px = row + static_cast<size_t>(x) * (bits / 8);
        out[0] = px[2], out[1] = px[1], out[2] = px[0], out[3] = 255;
        continue;
      }
      const size_t bit = static_cast<size_t>(x) * bits;
      // Indexed pixels pack the most significant bits first: at 4 bits, x = 1 is bit 4, the shift
      // is 8 - 4 - 4 = 0, so the low nibble.
      const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      // Indexes past the palette are clamped to its last entry.
      const uint8_t* c = B.data() + paletteAt + 4 * static_cast<size_t>(std::min(index, colours - 1));
      out[0] = c[2], out[1] = c[1], out[2] = c[0], out[3] = 255;
    }
  }
  return p;
}

// ---- PNG ----------------------------------------------------------------------

TPicture DecodePng(std::span<const uint8_t> B) {
#ifdef KESTREL_HAVE_PNG
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  // libpng's simplified API reads the header first, so the size is checked before the RGBA buffer
  // is allocated.
  if (!png_image_begin_read_from_memory(&img, B.data(), B.size())) return {};
  if (!SizeAllowed(img.width, img.height)) {
    png_image_free(&img);
    return {};
  }
  // Requesting RGBA makes libpng convert any colour type to the four-byte layout Blank allocated;
  // a row stride of 0 means tightly packed rows.
  img.format = PNG_FORMAT_RGBA;
  TPicture p = Blank(static_cast<int32_t>(img.width), static_cast<int32_t>(img.height));
  if (!png_image_finish_read(&img, nullptr, p.Rgba.data(), 0, nullptr)) {
    png_image_free(&img);
    return {};
  }
  return p;
#else
  (void)B;
  return {};
#endif
}

// ---- JPEG ---------------------------------------------------------------------

#ifdef KESTREL_HAVE_JPEG
namespace {
struct TJpegError {
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
};
// libjpeg's default error exit ends the process; jumping back to the caller's setjmp turns any
// decoder error into a false return.
[[noreturn]] void JpegFail(j_common_ptr Info) { std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->Jump, 1); }
void JpegQuiet(j_common_ptr) {}

// Plain C state only between setjmp and longjmp: the caller owns the
// buffers, so nothing with a destructor is skipped by a jump.
bool DecodeJpegInto(std::span<const uint8_t> B, TPicture& P, std::vector<uint8_t>& Row) {
  jpeg_decompress_struct info;
  TJpegError err;
  info.err = jpeg_std_error(&err.Base);
  err.Base.error_exit = JpegFail;
  err.Base.output_message = JpegQuiet;
  // Any libjpeg error after this point lands here, and the decompressor is destroyed before
  // returning.
  if (setjmp(err.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, B.data(), static_cast<unsigned long>(B.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !SizeAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // The component count and output size are rechecked after the start because they must fit the
  // buffers sized from the header by JpegSize.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_components != 3 || !SizeAllowed(info.output_width, info.output_height) ||
      Row.size() < static_cast<size_t>(info.output_width) * 3 ||
      P.Rgba.size() < static_cast<size_t>(info.output_width) * info.output_height * 4) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    const size_t y = info.output_scanline;
    JSAMPROW rows[1] = {Row.data()};
    // A short read stops the loop; rows not reached stay transparent and the picture is still
    // returned.
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    uint8_t* out = P.Rgba.data() + y * info.output_width * 4;
    for (size_t x = 0; x < info.output_width; ++x) {
      out[4 * x] = Row[3 * x], out[4 * x + 1] = Row[3 * x + 1], out[4 * x + 2] = Row[3 * x + 2], out[4 * x + 3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Reads only the header, to size the buffers.
bool JpegSize(std::span<const uint8_t> B, int32_t& W, int32_t& H) {
  jpeg_decompress_struct info;
  TJpegError err;
  info.err = jpeg_std_error(&err.Base);
  err.Base.error_exit = JpegFail;
  err.Base.output_message = JpegQuiet;
  if (setjmp(err.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, B.data(), static_cast<unsigned long>(B.size()));
  // W and H are set even when the check fails; DecodeJpeg ignores them then.
  const bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && SizeAllowed(info.image_width, info.image_height);
  W = static_cast<int32_t>(info.image_width);
  H = static_cast<int32_t>(info.image_height);
  jpeg_destroy_decompress(&info);
  return ok;
}
}  // namespace
#endif

TPicture DecodeJpeg(std::span<const uint8_t> B) {
#ifdef KESTREL_HAVE_JPEG
  if (B.size() < 4) return {};
  int32_t w = 0, h = 0;
  // Two passes: the header alone sizes the picture and row buffer outside the setjmp function,
  // then the full decode fills them.
  if (!JpegSize(B, w, h)) return {};
  TPicture p = Blank(w, h);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  if (!DecodeJpegInto(B, p, row)) return {};
  return p;
#else
  (void)B;
  return {};
#endif
}

// ---- GIF: the first image, placed on the logical screen -------------------------

#ifdef KESTREL_HAVE_GIF
namespace {
struct TGifSource {
  std::span<const uint8_t> Bytes;
  size_t Pos = 0;
};
int GifRead(GifFileType* Gif, GifByteType* Dst, int N) {
  auto* src = static_cast<TGifSource*>(Gif->UserData);
  // Reads are clamped to what is left of the span, and negative counts read nothing, so giflib
  // sees a short count when the data ends.
  const size_t n = std::min<size_t>(static_cast<size_t>(std::max(N, 0)), src->Bytes.size() - src->Pos);
  // An empty picture has no data pointer at all: nothing is copied from it.
  if (n == 0 || !Dst) return 0;
  std::memcpy(Dst, src->Bytes.data() + src->Pos, n);
  src->Pos += n;
  return static_cast<int>(n);
}
}  // namespace
#endif

#ifdef KESTREL_HAVE_GIF
namespace {
// Reads the rows of the current image, de-interlacing when it is stored
// interlaced. False when the data ends early.
bool ReadGifRaster(GifFileType* Gif, const GifImageDesc& D, std::vector<GifPixelType>& Raster) {
  // Raster rows are Width entries each, kept in picture order whatever order the file stores them
  // in.
  const auto row = [&](int Y) { return Raster.data() + static_cast<size_t>(Y) * static_cast<size_t>(D.Width); };
  if (!D.Interlace) {
    for (int y = 0; y < D.Height; ++y)
      if (DGifGetLine(Gif, row(y), D.Width) == GIF_ERROR) return false;
    return true;
  }
  // Interlaced GIFs store rows in four passes: every 8th row from 0, every 8th from 4, every 4th
  // from 2, then every 2nd from 1.
  constexpr int kOffset[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kOffset[pass]; y < D.Height; y += kStep[pass])
      if (DGifGetLine(Gif, row(y), D.Width) == GIF_ERROR) return false;
  return true;
}
}  // namespace
#endif

TPicture DecodeGif(std::span<const uint8_t> B) {
#ifdef KESTREL_HAVE_GIF
  TGifSource src{B, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, GifRead, &error);
  if (!gif) return {};
  TPicture p;
  // Record by record rather than giflib's read-everything: every size is
  // checked before anything is allocated for it, screen and frame alike.
  GraphicsControlBlock gcb;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  // An oversized logical screen ends the loop before any record is read, leaving an empty picture.
  bool done = !SizeAllowed(gif->SWidth, gif->SHeight);
  GifRecordType type;
  while (!done && DGifGetRecordType(gif, &type) == GIF_OK) {
    switch (type) {
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
          done = true;
          break;
        }
        // A graphics control extension supplies the transparent colour index; the remaining
        // sub-blocks of any extension are read and dropped.
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
        while (ext && !done)
          if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) done = true;
        break;
      }
      case IMAGE_DESC_RECORD_TYPE: {
        // Set first so that every exit from this case, failures included, ends the record loop.
        done = true;  // only the first image is shown
        if (DGifGetImageDesc(gif) == GIF_ERROR) break;
        const GifImageDesc d = gif->Image;
        if (!SizeAllowed(d.Width, d.Height)) break;
        // A local colour map wins over the global one; with neither, the case ends with the
        // picture still empty.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        std::vector<GifPixelType> raster(static_cast<size_t>(d.Width) * static_cast<size_t>(d.Height));
        if (!map || !ReadGifRaster(gif, d, raster)) break;
        // The canvas is the logical screen, not the frame; the frame is placed at its Left and Top
        // and clipped to the screen.
        p = Blank(gif->SWidth, gif->SHeight);
        for (int y = 0; y < d.Height; ++y)
          for (int x = 0; x < d.Width; ++x) {
            const int sx = d.Left + x, sy = d.Top + y;
            if (sx < 0 || sy < 0 || sx >= p.Width || sy >= p.Height) continue;
            const int index = raster[static_cast<size_t>(y) * static_cast<size_t>(d.Width) + static_cast<size_t>(x)];
            // Transparent and out-of-map indexes are skipped, leaving those pixels transparent.
            if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
            uint8_t* out = p.Rgba.data() + 4 * (static_cast<size_t>(sy) * static_cast<size_t>(p.Width) + static_cast<size_t>(sx));
            const GifColorType& c = map->Colors[index];
            out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue, out[3] = 255;
          }
        break;
      }
      case TERMINATE_RECORD_TYPE: done = true; break;
      default: break;
    }
  }
  DGifCloseFile(gif, &error);
  // With no image record, or a failed one, p is still default and the result is empty.
  return p;
#else
  (void)B;
  return {};
#endif
}

bool PictureFormatAvailable(std::string_view Extension) {
  // A dot is prepended so the whole argument counts as the extension: "PNG" and ".png" both give
  // "png".
  const std::string e = LowerExtension(std::string(".") + std::string(Extension));
  // BMP decoding is built in; the other formats depend on which libraries are compiled in.
  if (e == "bmp") return true;
#ifdef KESTREL_HAVE_PNG
  if (e == "png") return true;
#endif
#ifdef KESTREL_HAVE_JPEG
  if (e == "jpg" || e == "jpeg") return true;
#endif
#ifdef KESTREL_HAVE_GIF
  if (e == "gif") return true;
#endif
  return false;
}

TPicture DecodePicture(std::string_view FileName, std::span<const uint8_t> Bytes) {
  // Unknown extensions, and allocation failure in any decoder, give an empty picture.
  try {
    const std::string e = LowerExtension(FileName);
    if (e == "bmp") return DecodeBmp(Bytes);
    if (e == "png") return DecodePng(Bytes);
    if (e == "jpg" || e == "jpeg") return DecodeJpeg(Bytes);
    if (e == "gif") return DecodeGif(Bytes);
  } catch (const std::bad_alloc&) {
  }
  return {};
}

}  // namespace kestrel
