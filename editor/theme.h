#pragma once
// Themes: for each kind of panel control a list of numbered styles, each a
// pair of style records (main and text) with colours, font, alignment and
// an optional picture. Themes reach the plug-in only as the inline theme of
// a design; the process keeps one theme list whose first entry is in force.
//
// This file holds the theme data and its stream form; painting is the
// editor's.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "design/byte_stream.h"
#include "design/picture.h"
#include "design/records.h"

namespace kestrel {

class TSPThemeControl;

class TSPThemeControlStyle {
 public:
  explicit TSPThemeControlStyle(TSPThemeControl* Owner = nullptr) : Owner(Owner) {}

  // Batched changes prepare Bitmap once at the end.
  void BeginUpdate() { ++UpdateCount; }
  void EndUpdate();
  void Changed();
  void ReadFromStream(TByteReader& R, int32_t ThemeVersion);
  void WriteToStream(TByteWriter& W, int32_t ThemeVersion) const;

  uint8_t NoFill = 0;
  uint8_t TileX = 0, TileY = 0;
  uint8_t BevelWidth = 1;
  int32_t DarkColor = 0x444444;
  int32_t LightColor = 0x666666;
  int32_t Color = 0x555555;
  TFontRecord Font{"", 8, 0xCCCCCC, 0, 1};
  TPicture Picture;
  std::string PictureFile;
  std::vector<uint8_t> PictureBytes;  // the stored image file
  bool PicturePresent = false;        // the stored block carried its tag
  uint8_t HAlign = 1, VAlign = 1;
  int32_t Frames = 0;
  uint8_t Transparent = 0;
  uint8_t SliceMode = 0;
  int32_t AltTextColor = 0x888888;
  TPicture Bitmap;  // prepared copy of Picture used for drawing
  int32_t BuiltFrames = -1;
  int32_t UpdateCount = 0;

 private:
  TSPThemeControl* Owner;
};

class TSPThemeControl {
 public:
  TSPThemeControl() : MainStyle(this), TextStyle(this) {}
  virtual ~TSPThemeControl() = default;
  TSPThemeControl(const TSPThemeControl&) = delete;
  TSPThemeControl& operator=(const TSPThemeControl&) = delete;

  // Empties the names and pictures; prepared bitmaps stay.
  virtual void Strip();
  virtual void StyleChanged() { Changed(); }
  virtual void Changed() {}
  virtual void ReadFromStream(TByteReader& R, int32_t ThemeVersion);
  virtual void WriteToStream(TByteWriter& W, int32_t ThemeVersion) const;

  std::string Name;
  TSPThemeControlStyle MainStyle;
  TSPThemeControlStyle TextStyle;
};

class TSPThemeFader : public TSPThemeControl {
 public:
  void ReadFromStream(TByteReader& R, int32_t ThemeVersion) override;
  void WriteToStream(TByteWriter& W, int32_t ThemeVersion) const override;
  uint8_t Horizontal = 0;
  uint8_t IndicatorStyle = 1;  // 0 dot, 1 line, 2 none
  uint8_t IsSlider = 1;
  int32_t IndicatorWidth = 2;
  int32_t IndicatorColor = 0xFFFFFF;
};

class TSPThemeVUMeter : public TSPThemeControl {
 public:
  void ReadFromStream(TByteReader& R, int32_t ThemeVersion) override;
  void WriteToStream(TByteWriter& W, int32_t ThemeVersion) const override;
  // Builds the blended strip of 24 frames when both pictures allow it.
  void Changed() override;
  uint8_t BlendFrames = 0;
  uint8_t Horizontal = 0;
};

class TSPThemeSwitch : public TSPThemeControl {};
class TSPThemeLabel : public TSPThemeControl {};
class TSPThemeSurface : public TSPThemeControl {};
class TSPThemeButton : public TSPThemeControl {};
class TSPThemeEnvelope : public TSPThemeControl {};
class TSPThemeValueEdit : public TSPThemeControl {};
class TSPThemeScope : public TSPThemeControl {};

template <class T>
using TThemeList = std::vector<std::unique_ptr<T>>;

// Frames of the blended VU meter strip.
inline constexpr int32_t kVUBlendFrames = 24;

class TSPTheme {
 public:
  // Reads the theme body that follows the inline-theme tag. A body that
  // does not start with "SPTT" leaves the theme empty (and answers true:
  // nothing more belongs to it); a truncated body fails the reader.
  bool ReadTheme(TByteReader& R);
  void WriteTheme(TByteWriter& W, int32_t ThemeVersion = 3) const;
  void Strip();

  int32_t Version = 0;
  std::string Name;
  TThemeList<TSPThemeSwitch> Switches;
  TThemeList<TSPThemeFader> HorizontalSliders;
  TThemeList<TSPThemeFader> Knobs;
  TThemeList<TSPThemeFader> VerticalSliders;
  TThemeList<TSPThemeLabel> Labels;
  TThemeList<TSPThemeVUMeter> HorizontalMeters;
  TThemeList<TSPThemeVUMeter> LEDs;
  TThemeList<TSPThemeVUMeter> VerticalMeters;
  TThemeList<TSPThemeSurface> Surfaces;
  TThemeList<TSPThemeButton> Buttons;
  TThemeList<TSPThemeEnvelope> Envelopes;
  TThemeList<TSPThemeValueEdit> ValueEdits;
  TThemeList<TSPThemeScope> Scopes;
};

// Entry Index of List, wrapping indices past the end; none for a negative
// index or an empty list.
template <class T>
T* StyleAt(const TThemeList<T>& List, int32_t Index) {
  if (List.empty() || Index < 0) return nullptr;
  return List[static_cast<size_t>(Index) % List.size()].get();
}

// The process-wide theme list. The first inline theme read in the process
// becomes its only entry; later ones are discarded.
class TSPThemes {
 public:
  static TSPThemes& Global();
  // Takes the theme when no inline theme was accepted before; answers
  // whether it did.
  bool AcceptInlineTheme(std::unique_ptr<TSPTheme> Theme);
  TSPTheme* Current();
  size_t Count();
  // Empties the list and forgets earlier inline themes (tests, shutdown).
  void Clear();

 private:
  std::mutex Lock;
  bool InlineLoaded = false;
  std::vector<std::unique_ptr<TSPTheme>> Items;
};

}  // namespace kestrel
