/*
 * Checks picture decoding into RGBA pixels with row 0 at the top. DecodePicture chooses a decoder
 * from the file name's extension, and an upper-case extension still works. DecodeBmp, DecodePng,
 * DecodeJpeg and DecodeGif are also called directly. BMPs are written by hand with TByteWriter,
 * while PNG, JPEG and GIF files are made with each library's own writer; those tests build only
 * when the matching KESTREL_HAVE_ macro is defined. Broken, truncated or oversized input, or an
 * extension with no decoder, yields an empty picture.
 */
#include "design/picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "design/byte_stream.h"

#ifdef KESTREL_HAVE_PNG
#include <png.h>
#endif
#ifdef KESTREL_HAVE_JPEG
#include <cstdio>
#include <jpeglib.h>
#endif
#ifdef KESTREL_HAVE_GIF
#include <gif_lib.h>
#endif

namespace kestrel {
namespace {

using TRgba = std::array<uint8_t, 4>;

TRgba At(const TPicture& P, int X, int Y) {
  // Pixel gives a pointer to four bytes: red, green, blue and alpha.
  const uint8_t* p = P.Pixel(X, Y);
  return {p[0], p[1], p[2], p[3]};
}

// A 2 x 2 bitmap, 24 bits, rows stored bottom up and padded to 4 bytes.
std::vector<uint8_t> Bmp24() {
  TByteWriter w;
  w.WriteText("BM");
  // 54 bytes of headers (a 14-byte file header and a 40-byte info header) plus 16 pixel bytes: two
  // rows of 6 bytes, each padded to 8.
  w.WriteInt32(54 + 16);
  w.WriteInt32(0);
  w.WriteInt32(54);
  w.WriteInt32(40);
  w.WriteInt32(2);
  // A positive height means rows are stored bottom up.
  w.WriteInt32(2);
  w.WriteInt16(1);
  w.WriteInt16(24);
  // Compression, image size, resolution and palette counts are all zero.
  w.WriteZeros(24);
  // bottom row: blue, green (stored B, G, R) + 2 padding bytes
  for (uint8_t b : {255, 0, 0, 0, 255, 0, 0, 0}) w.WriteByte(b);
  // top row: red, white
  for (uint8_t b : {0, 0, 255, 255, 255, 255, 0, 0}) w.WriteByte(b);
  return w.Bytes;
}

// A 3 x 1 bitmap with a 4-bit palette, stored top down (negative height).
std::vector<uint8_t> Bmp4() {
  TByteWriter w;
  w.WriteText("BM");
  // The file size is left at 0; the pixel data follows the headers and two 4-byte palette entries.
  w.WriteInt32(0);
  w.WriteInt32(0);
  w.WriteInt32(54 + 8);
  w.WriteInt32(40);
  w.WriteInt32(3);
  w.WriteInt32(-1);
  w.WriteInt16(1);
  w.WriteInt16(4);
  w.WriteInt32(0);
  w.WriteZeros(12);
  w.WriteInt32(2);  // two palette entries
  w.WriteInt32(0);
  // Palette entries are stored blue, green, red, reserved, so the first entry reads as RGB 30, 20,
  // 10.
  for (uint8_t b : {10, 20, 30, 0, 40, 50, 60, 0}) w.WriteByte(b);
  // Two pixels per byte, high nibble first; three 4-bit pixels need two bytes, padded to four.
  for (uint8_t b : {0x01, 0x00, 0, 0}) w.WriteByte(b);  // indices 0, 1, 0
  return w.Bytes;
}

TEST(Picture, BitmapsDecodeTopDownIntoRgba) {
  // Row 0 is the top row (red, white) although it was stored last.
  const TPicture p = DecodePicture("face.BMP", Bmp24());
  ASSERT_EQ(p.Width, 2);
  ASSERT_EQ(p.Height, 2);
  EXPECT_EQ(At(p, 0, 0), (TRgba{255, 0, 0, 255}));
  EXPECT_EQ(At(p, 1, 0), (TRgba{255, 255, 255, 255}));
  EXPECT_EQ(At(p, 0, 1), (TRgba{0, 0, 255, 255}));
  EXPECT_EQ(At(p, 1, 1), (TRgba{0, 255, 0, 255}));

  const TPicture q = DecodeBmp(Bmp4());
  ASSERT_EQ(q.Width, 3);
  ASSERT_EQ(q.Height, 1);
  EXPECT_EQ(At(q, 0, 0), (TRgba{30, 20, 10, 255}));
  EXPECT_EQ(At(q, 1, 0), (TRgba{60, 50, 40, 255}));
  EXPECT_EQ(At(q, 2, 0), (TRgba{30, 20, 10, 255}));
}

TEST(Picture, BrokenOrUnknownPicturesAreEmpty) {
  auto shortBmp = Bmp24();
  // Keeps the 54 header bytes and only 6 of the 16 pixel bytes.
  shortBmp.resize(60);
  auto hugeBmp = Bmp24();
  // Bytes 18 to 21 hold the width; 0x7FFFFFFF is far beyond what the data can hold.
  hugeBmp[18] = 0xFF, hugeBmp[19] = 0xFF, hugeBmp[20] = 0xFF, hugeBmp[21] = 0x7F;
  const std::vector<uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"x.bmp", shortBmp}, {"x.bmp", hugeBmp}, {"x.bmp", {}},  {"x.png", junk},
      {"x.jpg", junk},     {"x.gif", junk},    {"x.tga", Bmp24()}, {"noextension", Bmp24()},
  };
  // Valid BMP bytes named .tga or with no extension are empty too, so the decoder is picked from
  // the name, not the content.
  for (const auto& c : cases) EXPECT_TRUE(DecodePicture(c.Name, c.Bytes).Empty()) << c.Name;
}

#ifdef KESTREL_HAVE_PNG
TEST(Picture, PngKeepsItsAlpha) {
  // Two pixels, the second one half transparent with alpha 128.
  const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 128};
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = 2;
  img.height = 1;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call, with a null buffer, only reports the size needed; the second writes the file.
  ASSERT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, pixels, 0, nullptr));
  std::vector<uint8_t> file(size);
  ASSERT_TRUE(png_image_write_to_memory(&img, file.data(), &size, 0, pixels, 0, nullptr));
  const TPicture p = DecodePicture("a.png", file);
  ASSERT_EQ(p.Width, 2);
  EXPECT_EQ(At(p, 0, 0), (TRgba{255, 0, 0, 255}));
  EXPECT_EQ(At(p, 1, 0), (TRgba{0, 255, 0, 128}));
  // Half a PNG must decode to nothing.
  file.resize(file.size() / 2);
  EXPECT_TRUE(DecodePng(file).Empty());
}
#endif

#ifdef KESTREL_HAVE_JPEG
TEST(Picture, JpegDecodesCloseToItsColour) {
  // An 8 x 8 block of one colour survives JPEG almost unchanged.
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  // jpeg_mem_dest allocates the output buffer; it is copied into file and then released with free.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = 8;
  info.image_height = 8;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // Quality 95 keeps the flat colour within the tolerance of 3 checked below.
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(8 * 3);
  for (int x = 0; x < 8; ++x) row[3 * x] = 200, row[3 * x + 1] = 100, row[3 * x + 2] = 50;
  while (info.next_scanline < 8) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> file(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);

  const TPicture p = DecodePicture("photo.jpeg", file);
  ASSERT_EQ(p.Width, 8);
  ASSERT_EQ(p.Height, 8);
  const TRgba c = At(p, 4, 4);
  EXPECT_NEAR(c[0], 200, 3);
  EXPECT_NEAR(c[1], 100, 3);
  EXPECT_NEAR(c[2], 50, 3);
  EXPECT_EQ(c[3], 255);
  // A 20-byte prefix must decode to nothing.
  file.resize(20);
  EXPECT_TRUE(DecodeJpeg(file).Empty());
}
#endif

#ifdef KESTREL_HAVE_GIF
int GifWrite(GifFileType* Gif, const GifByteType* Src, int N) {
  // giflib's output callback: UserData is the vector given to EGifOpen, and every byte written is
  // appended to it.
  auto* v = static_cast<std::vector<uint8_t>*>(Gif->UserData);
  v->insert(v->end(), Src, Src + N);
  return N;
}

TEST(Picture, GifUsesItsPaletteAndTransparentIndex) {
  std::vector<uint8_t> file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, GifWrite, &error);
  ASSERT_NE(gif, nullptr);
  GifColorType colours[2] = {{10, 20, 30}, {250, 240, 230}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  // Two colours with colour resolution 1. The graphics control block marks index 0 transparent, so
  // pixel 0 gets alpha 0 while pixel 1 keeps its palette colour, opaque.
  EGifPutScreenDesc(gif, 2, 1, 1, 0, map);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = 0;
  GifByteType ext[4];
  const size_t n = EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
  EGifPutImageDesc(gif, 0, 0, 2, 1, false, nullptr);
  GifPixelType line[2] = {0, 1};
  EGifPutLine(gif, line, 2);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);

  const TPicture p = DecodePicture("anim.gif", file);
  ASSERT_EQ(p.Width, 2);
  ASSERT_EQ(p.Height, 1);
  EXPECT_EQ(At(p, 0, 0)[3], 0);
  EXPECT_EQ(At(p, 1, 0), (TRgba{250, 240, 230, 255}));
}

// A one-column GIF whose row y has palette index y % 4, stored plainly or
// interlaced; Height rows.
std::vector<uint8_t> StripeGif(int Height, bool Interlaced) {
  std::vector<uint8_t> file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, GifWrite, &error);
  GifColorType colours[4] = {{0, 0, 0}, {80, 0, 0}, {160, 0, 0}, {240, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifPutScreenDesc(gif, 1, Height, 2, 0, map);
  EGifPutImageDesc(gif, 0, 0, 1, Height, Interlaced, nullptr);
  std::vector<int> order;
  if (Interlaced) {
    // GIF interlacing writes rows in four passes: every 8th row from 0, every 8th from 4, every
    // 4th from 2 and every 2nd from 1. For 13 rows the order is 0, 8, 4, 12, 2, 6, 10, 1, 3, 5, 7,
    // 9, 11.
    const int offset[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = offset[pass]; y < Height; y += step[pass]) order.push_back(y);
  } else {
    for (int y = 0; y < Height; ++y) order.push_back(y);
  }
  for (int y : order) {
    GifPixelType pixel = static_cast<GifPixelType>(y % 4);
    EGifPutLine(gif, &pixel, 1);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return file;
}

TEST(Picture, GifRowsComeBackInPlaceInterlacedOrNot) {
  for (bool interlaced : {false, true}) {
    const TPicture p = DecodeGif(StripeGif(13, interlaced));
    ASSERT_EQ(p.Height, 13) << interlaced;
    // The red channel is 80 times the palette index, so row 6 has index 2 and reads 160.
    for (int y = 0; y < 13; ++y) EXPECT_EQ(At(p, 0, y)[0], 80 * (y % 4)) << "row " << y << " interlaced " << interlaced;
  }
}

TEST(Picture, GifSizesAreCheckedBeforeAnythingIsAllocated) {
  auto file = StripeGif(4, false);
  // The image descriptor follows the 13-byte header and the 12-byte palette:
  // ',' then left, top, width, height as 16-bit little-endian numbers.
  const size_t desc = 13 + 12;
  ASSERT_EQ(file[desc], ',');
  auto huge = file;
  // An image of 20000 by 20000 inside a 1 by 4 screen.
  huge[desc + 5] = 0x20, huge[desc + 6] = 0x4E;  // width 20000
  huge[desc + 7] = 0x20, huge[desc + 8] = 0x4E;  // height 20000
  EXPECT_TRUE(DecodeGif(huge).Empty());
  auto screen = file;
  // A screen width and height of 65535 each.
  screen[6] = 0xFF, screen[7] = 0xFF;  // screen width 65535
  screen[8] = 0xFF, screen[9] = 0xFF;
  EXPECT_TRUE(DecodeGif(screen).Empty());
  // Cuts inside the header, inside the palette, inside the image descriptor and just before the
  // end.
  for (size_t cut : {size_t(6), size_t(20), desc + 4, file.size() - 3}) {
    auto part = file;
    part.resize(cut);
    EXPECT_TRUE(DecodeGif(part).Empty()) << cut;
  }
}

TEST(Picture, AnEmptyGifIsNoPicture) {
  // No bytes at all: the span has no data pointer, which must never reach
  // a copy (a design may name a GIF and store nothing for it).
  EXPECT_TRUE(DecodeGif(std::span<const uint8_t>()).Empty());
  EXPECT_TRUE(DecodePicture("empty.gif", std::span<const uint8_t>()).Empty());
  // Every prefix of a good file, down to nothing, is read without a fault;
  // one that ends before the image data does is no picture.
  const auto file = StripeGif(4, true);
  for (size_t cut = 0; cut < file.size(); ++cut) {
    const TPicture p = DecodeGif(std::span<const uint8_t>(file.data(), cut));
    // Prefixes one or two bytes short are read only to check they cause no fault; their result is
    // not checked.
    if (cut + 3 <= file.size()) {
      EXPECT_TRUE(p.Empty()) << cut;
    }
  }
}
#endif

}  // namespace
}  // namespace kestrel
