/*
 * Turns a design's font name, point size and style bits into a FreeType face, and measures and
 * draws single-byte text with it. TFonts is one process-wide registry guarded by a recursive lock.
 * It resolves a name to a font file, either by indexing a font folder once or by asking the
 * platform, and caches each answer under the lowercased name, bold and italic. It keeps one
 * TFontFace per file, pixel size and style. Each TFontFace owns its FreeType face and loads one
 * glyph at a time into that face's slot to measure or draw, slanting or thickening the outline
 * when the file lacks the asked style. SetDirectory with a new folder destroys every face, so
 * references returned by Face stay valid only until then.
 */
#include "editor/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cctype>

#include "platform/font_files.h"

namespace kestrel {

// Lets the header hold the FreeType handle through a forward-declared type without including
// FreeType itself.
struct TFaceRec {
  FT_Face Face = nullptr;
};

namespace {

// Lowercases byte by byte, casting through unsigned char so bytes above 0x7F never reach tolower
// as negative values; used for every case-insensitive family key.
std::string Lower(std::string S) {
  for (char& c : S) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

// Designs' texts are Windows-1252; its 0x80-0x9F row differs from Latin-1.
uint32_t UnicodeOf(uint8_t C) {
  // Indexed by C - 0x80 for the 32 bytes 0x80-0x9F; every other byte is returned as the code point
  // of the same value.
  static const uint16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  return C >= 0x80 && C < 0xA0 ? k80[C - 0x80] : C;
}

// Unhinted outlines: every build of FreeType (with or without the helpers
// its auto-hinter may use) draws the same pixels, so the Windows and the
// Linux plug-in show the same panel.
constexpr int32_t kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING;

}  // namespace

// Negative sizes count by their magnitude and are clamped to 1..200, then scaled by 96/72 with +36
// (half of 72) rounding to nearest: 8 pt gives 804/72 = 11 px, 10 pt gives 996/72 = 13 px, and -12
// pt gives 16 px.
int32_t FontPixelSize(int16_t Points) {
  const int32_t p = std::clamp<int32_t>(Points < 0 ? -Points : Points, 1, 200);
  return (p * 96 + 36) / 72;
}

std::vector<std::string> FontFamiliesFor(const std::string& Name) {
  static const std::pair<const char*, const char*> kStandIns[] = {
      {"arial", "Liberation Sans"},           {"helvetica", "Liberation Sans"},
      {"ms sans serif", "Liberation Sans"},   {"microsoft sans serif", "Liberation Sans"},
      {"ms shell dlg", "Liberation Sans"},    {"ms shell dlg 2", "Liberation Sans"},
      {"tahoma", "Liberation Sans"},          {"verdana", "Liberation Sans"},
      {"segoe ui", "Liberation Sans"},        {"small fonts", "Liberation Sans"},
      {"times new roman", "Liberation Serif"}, {"times", "Liberation Serif"},
      {"ms serif", "Liberation Serif"},       {"georgia", "Liberation Serif"},
      {"courier new", "Liberation Mono"},     {"courier", "Liberation Mono"},
      {"lucida console", "Liberation Mono"},  {"fixedsys", "Liberation Mono"},
      {"consolas", "Liberation Mono"}};
  std::vector<std::string> families;
  // An empty name contributes nothing, leaving only the fallback families below.
  if (!Name.empty()) families.push_back(Name);
  const std::string key = Lower(Name);
  for (const auto& [from, to] : kStandIns)
    if (key == from) families.push_back(to);
  // Fallbacks are added unless already present, compared case-sensitively: "Arial" yields Arial,
  // Liberation Sans, DejaVu Sans, while "arial" yields arial, Liberation Sans, Arial, DejaVu Sans.
  for (const char* f : {"Liberation Sans", "Arial", "DejaVu Sans"})
    if (std::find(families.begin(), families.end(), f) == families.end()) families.push_back(f);
  return families;
}

// ---- faces ------------------------------------------------------------------

TFontFace::TFontFace(void* Library, const std::string& File, int32_t Size, uint8_t StyleBits)
    : PixelSize(Size), Style(StyleBits) {
  FT_Face face = nullptr;
  // Only the first face of a file (index 0) is opened; a width of 0 asks FreeType to use the
  // height for both.
  if (Library && !File.empty() && FT_New_Face(static_cast<FT_Library>(Library), File.c_str(), 0, &face) == 0) {
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(PixelSize)) != 0) {
      FT_Done_Face(face);
      face = nullptr;
    }
  }
  if (face) {
    Face = std::make_unique<TFaceRec>(TFaceRec{face});
    // Bold or italic is synthesized only when the style asks for it and the file's own style flags
    // lack it, so a real bold file is never thickened twice.
    SynthBold = (Style & kFontBold) && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    SynthItalic = (Style & kFontItalic) && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
    // Size metrics are 26.6 fixed point; adding 63 before shifting rounds up to whole pixels, and
    // the descender is negative, hence the negation.
    Ascent = static_cast<int32_t>((face->size->metrics.ascender + 63) >> 6);
    Descent = static_cast<int32_t>((-face->size->metrics.descender + 63) >> 6);
  } else {
    // Without a face the line is split four fifths above and one fifth below the baseline: 13 px
    // gives Ascent 11, Descent 2.
    Ascent = PixelSize - PixelSize / 5;
    Descent = PixelSize / 5;
  }
}

TFontFace::~TFontFace() {
  if (Face) FT_Done_Face(Face->Face);
}

// Callers must have checked Face. A character the font lacks maps to glyph index 0, the
// missing-glyph outline. The outline is slanted or thickened before rendering so the bitmap
// includes it.
bool TFontFace::LoadGlyph(uint8_t Character, bool Render) {
  FT_Face face = Face->Face;
  const FT_UInt index = FT_Get_Char_Index(face, UnicodeOf(Character));
  if (FT_Load_Glyph(face, index, kLoadFlags) != 0) return false;
  if (SynthItalic) FT_GlyphSlot_Oblique(face->glyph);
  if (SynthBold) FT_GlyphSlot_Embolden(face->glyph);
  if (Render && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
  return true;
}

int32_t TFontFace::TextWidth(std::string_view S) {
  // Without a face each character is estimated at three fifths of the pixel size, e.g. 7 px at 13
  // px, so layouts still reserve room.
  if (!Face) return static_cast<int32_t>(S.size()) * (PixelSize * 3 / 5);
  int64_t pen = 0;
  // Advances are summed unrounded in 26.6 units and rounded to nearest only once, at the end, so
  // rounding errors do not add up along the string.
  for (char c : S)
    if (LoadGlyph(static_cast<uint8_t>(c), false)) pen += Face->Face->glyph->advance.x;
  return static_cast<int32_t>((pen + 32) >> 6);
}

// Y is the top of the text; glyph bitmaps are placed from the baseline. Each coverage byte goes to
// BlendDevice as the blend amount. Clipping against both Clip and the canvas keeps every write
// inside the canvas.
void TFontFace::Draw(TCanvas& C, int32_t X, int32_t Y, const TRect& Clip, std::string_view S, uint32_t Color) {
  if (!Face) return;
  const TRect clip = Clip.Intersect({0, 0, C.Width(), C.Height()});
  const int32_t baseline = Y + Ascent;
  int64_t pen = 0;
  for (char c : S) {
    if (!LoadGlyph(static_cast<uint8_t>(c), true)) continue;
    const FT_GlyphSlot g = Face->Face->glyph;
    const FT_Bitmap& b = g->bitmap;
    const int32_t x0 = X + static_cast<int32_t>((pen + 32) >> 6) + g->bitmap_left;
    const int32_t y0 = baseline - g->bitmap_top;
    for (int32_t row = 0; row < static_cast<int32_t>(b.rows); ++row) {
      const int32_t y = y0 + row;
      if (y < clip.Top || y >= clip.Bottom) continue;
      const uint8_t* src = b.buffer + static_cast<ptrdiff_t>(row) * b.pitch;
      for (int32_t col = 0; col < static_cast<int32_t>(b.width); ++col) {
        const int32_t x = x0 + col;
        if (x < clip.Left || x >= clip.Right) continue;
        C.BlendDevice(x, y, Color, src[col]);
      }
    }
    pen += g->advance.x;
  }
  // Lines under or through the text, one pixel per 12 of size.
  const int32_t width = static_cast<int32_t>((pen + 32) >> 6), thick = std::max(1, PixelSize / 12);
  auto line = [&](int32_t Yl) {
    const TRect r = TRect{X, Yl, X + width, Yl + thick}.Intersect(clip);
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x) C.BlendDevice(x, y, Color, 255);
  };
  // The underline starts one pixel below the baseline, and the strike-out a third of the ascent
  // above it (3 pixels for Ascent 11).
  if (Style & kFontUnderline) line(baseline + 1);
  if (Style & kFontStrikeOut) line(baseline - Ascent / 3);
}

// ---- the font registry ----------------------------------------------------------

TFonts& TFonts::Global() {
  // Built on the first call and shared by every caller afterwards.
  static TFonts fonts;
  return fonts;
}

TFonts::TFonts() {
  FT_Library lib = nullptr;
  // If FreeType cannot start, Library stays null: the index stays empty and every face is made
  // without a font, measuring by estimate and drawing nothing.
  if (FT_Init_FreeType(&lib) == 0) Library = lib;
}

TFonts::~TFonts() {
  // The faces go first because each face's destructor calls FT_Done_Face, which needs the library
  // still alive.
  Faces.clear();
  if (Library) FT_Done_FreeType(static_cast<FT_Library>(Library));
}

void TFonts::SetDirectory(const std::string& Dir) {
  std::lock_guard<std::recursive_mutex> lock(Lock);
  // Setting the folder already indexed keeps the open faces; any other call drops the index and
  // both caches, and ResolveFile rebuilds the index on demand.
  if (Dir == Directory && Indexed) return;
  Directory = Dir;
  Indexed = false;
  Index.clear();
  Faces.clear();
  Resolved.clear();
}

void TFonts::IndexDirectory(const std::string& Dir) {
  // Marked indexed before scanning so a missing or empty folder is not rescanned on every lookup.
  // Called only from ResolveFile, with the lock held.
  Indexed = true;
  Index.clear();
  if (!Library || Dir.empty()) return;
  std::vector<std::string> files = FilesIn(Dir);
  std::sort(files.begin(), files.end());  // the same choice on every machine
  for (const std::string& file : files) {
    const size_t dot = file.find_last_of('.');
    const std::string ext = Lower(dot == std::string::npos ? std::string() : file.substr(dot));
    if (ext != ".ttf" && ext != ".otf" && ext != ".ttc") continue;
    FT_Face face = nullptr;
    if (FT_New_Face(static_cast<FT_Library>(Library), file.c_str(), 0, &face) != 0) continue;
    // Only scalable faces with a family name are kept, keyed by the lowercased family and by the
    // bold and italic flags the file declares.
    if (face->family_name && FT_IS_SCALABLE(face))
      Index.push_back({file, Lower(face->family_name), (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                       (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0});
    FT_Done_Face(face);
  }
}

// Families are tried in order. Within a family, an exact style match wins at once, otherwise the
// first regular file is taken; only when neither exists is the next family tried. For a bold
// request where only regular "arial" is indexed, the regular file is returned and TFontFace then
// synthesizes the bold. The last resort is the first file of the sorted index, or empty when the
// index is empty.
std::string TFonts::FromIndex(const std::vector<std::string>& Families, bool Bold, bool Italic) const {
  for (const std::string& family : Families) {
    const std::string key = Lower(family);
    const TIndexed* regular = nullptr;
    for (const TIndexed& f : Index) {
      if (f.Family != key) continue;
      if (f.Bold == Bold && f.Italic == Italic) return f.File;
      if (!regular && !f.Bold && !f.Italic) regular = &f;
    }
    if (regular) return regular->File;
  }
  return Index.empty() ? std::string() : Index.front().File;
}

std::string TFonts::ResolveFile(const std::string& Name, bool Bold, bool Italic) {
  std::lock_guard<std::recursive_mutex> lock(Lock);
  const auto key = std::make_tuple(Lower(Name), Bold, Italic);
  // Every answer is cached, an empty one too, so a name with no file is not searched again.
  if (auto it = Resolved.find(key); it != Resolved.end()) return it->second;
  const std::vector<std::string> families = FontFamiliesFor(Name);
  std::string file;
  // A set folder takes priority, then the system font folder; only when both are empty does the
  // platform matcher get the family list.
  const std::string dir = Directory.empty() ? SystemFontDirectory() : Directory;
  if (!dir.empty()) {
    if (!Indexed) IndexDirectory(dir);
    file = FromIndex(families, Bold, Italic);
  } else {
    file = MatchSystemFont(families, Bold, Italic);
  }
  Resolved[key] = file;
  return file;
}

TFontFace& TFonts::Face(const std::string& Name, int32_t PixelSize, uint8_t Style) {
  std::lock_guard<std::recursive_mutex> lock(Lock);
  const std::string file = ResolveFile(Name, Style & kFontBold, Style & kFontItalic);
  // Faces are keyed by the resolved file, so different names that resolve to the same file at the
  // same size and style share one face; an empty file still gets a face, which draws nothing.
  auto& slot = Faces[std::make_tuple(file, PixelSize, Style)];
  if (!slot) slot = std::make_unique<TFontFace>(Library, file, PixelSize, Style);
  return *slot;
}

TFontFace& TFonts::Face(const TFontRecord& Font) {
  return Face(Font.Name, FontPixelSize(Font.Size), Font.Style);
}

}  // namespace kestrel
