#pragma once
// Text for the panels, drawn with FreeType from font files.
//
// Designs name Windows faces ("Arial", "MS Sans Serif", "Times New Roman"
// ...). A face is looked up, in this order:
//   1. in the font folder given to SetDirectory (snapshots and tests pin
//      their fonts this way), else the Windows fonts folder on Windows, by
//      the family names the files carry;
//   2. on Linux, through fontconfig;
// each time trying the design's name, then the free metric-compatible
// family that stands in for it (Liberation Sans for the sans faces,
// Liberation Serif for Times, Liberation Mono for Courier), then Liberation
// Sans, Arial and DejaVu Sans, then any font at all. A missing bold or italic
// face is made from the regular one. With no font file anywhere, texts take
// their room but draw nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "design/records.h"
#include "editor/canvas.h"

namespace kestrel {

// Style bits of a stored font.
inline constexpr uint8_t kFontBold = 1, kFontItalic = 2, kFontUnderline = 4, kFontStrikeOut = 8;

// A stored font's size in points as the pixel height of its em square
// (Windows sizes fonts for 96 dots per inch).
int32_t FontPixelSize(int16_t Points);

class TFontFace {
 public:
  TFontFace(void* Library, const std::string& File, int32_t PixelSize, uint8_t Style);
  ~TFontFace();
  TFontFace(const TFontFace&) = delete;
  TFontFace& operator=(const TFontFace&) = delete;

  int32_t TextWidth(std::string_view S);
  int32_t TextHeight() const { return Ascent + Descent; }
  // Draws S with its top-left corner at device (X, Y), clipped to Clip.
  void Draw(TCanvas& C, int32_t X, int32_t Y, const TRect& Clip, std::string_view S, uint32_t Color);

 private:
  // Loads the glyph of a character into the face's slot; false when none.
  bool LoadGlyph(uint8_t Character, bool Render);

  std::unique_ptr<struct TFaceRec> Face;
  int32_t PixelSize;
  uint8_t Style;
  bool SynthBold = false, SynthItalic = false;
  int32_t Ascent = 0, Descent = 0;
};

class TFonts {
 public:
  static TFonts& Global();
  ~TFonts();

  // Fonts come from this folder only (empty: the system's fonts). Faces
  // opened before are dropped.
  void SetDirectory(const std::string& Dir);
  // The face for a stored font; never null.
  TFontFace& Face(const TFontRecord& Font);
  TFontFace& Face(const std::string& Name, int32_t PixelSize, uint8_t Style);
  // The file a face name resolves to (empty: none), for tests and messages.
  std::string ResolveFile(const std::string& Name, bool Bold, bool Italic);

 private:
  TFonts();
  struct TIndexed {
    std::string File, Family;
    bool Bold = false, Italic = false;
  };
  void IndexDirectory(const std::string& Dir);
  std::string FromIndex(const std::vector<std::string>& Families, bool Bold, bool Italic) const;

  std::recursive_mutex Lock;
  void* Library = nullptr;
  std::string Directory;
  bool Indexed = false;
  std::vector<TIndexed> Index;
  std::map<std::tuple<std::string, int32_t, uint8_t>, std::unique_ptr<TFontFace>> Faces;
  std::map<std::tuple<std::string, bool, bool>, std::string> Resolved;
};

// The families tried for a design's face name, in order.
std::vector<std::string> FontFamiliesFor(const std::string& Name);

}  // namespace kestrel
