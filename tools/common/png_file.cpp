/*
 * Writes a buffer of 0x00RRGGBB pixels as an 8-bit RGB PNG through libpng, one row at a time,
 * dropping each pixel's top byte. Errors inside libpng return through setjmp and come back as
 * false with a reason in Error.
 */
#include "tools/common/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace kestrel::tools {

bool WritePng(const std::string& Path, const uint32_t* Pixels, int32_t Width, int32_t Height, std::string& Error) {
  // Checked before fopen, so bad input leaves no empty file behind.
  if (!Pixels || Width <= 0 || Height <= 0) {
    Error = "the image is empty";
    return false;
  }
  // fclose runs on every return, including the one after a libpng error jump.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(Path.c_str(), "wb"), &std::fclose);
  if (!file) {
    Error = "cannot write " + Path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // info is only created when png exists, so a null info covers both failures; destroying through
  // a pointer to a null png is allowed.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    Error = "out of memory";
    return false;
  }
  std::vector<uint8_t> row(static_cast<size_t>(Width) * 3u);
  // libpng longjmps here on a write error; the row buffer already exists by then and is released
  // by the normal return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    Error = "cannot write " + Path;
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < Height; ++y) {
    const uint32_t* src = Pixels + static_cast<size_t>(y) * static_cast<size_t>(Width);
    for (int32_t x = 0; x < Width; ++x) {
      // Byte order in the row is R, G, B: 0x00336699 becomes 0x33, 0x66, 0x99.
      row[3 * size_t(x)] = static_cast<uint8_t>(src[x] >> 16);
      row[3 * size_t(x) + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[3 * size_t(x) + 2] = static_cast<uint8_t>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace kestrel::tools
