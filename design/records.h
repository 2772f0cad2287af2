#pragma once
// Plain records a design is read into before the engine objects take the
// values over.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/stored_fields.h"

namespace kestrel {

class TSPBAse;

// Descriptive texts of a design; only the top-level list's are used.
struct TSPDesignInfo {
  std::string Author;       // becomes the vendor string
  std::string Info;         // free text, several lines
  std::string EMail;        // stored only
  std::string Website;      // stored only
  std::string Caption;      // becomes the effect and product name
  std::string VersionText;  // decimal integer text: the vendor version
  std::string VSTId;        // four-letter unique ID
};

// One processor as the design file describes it.
struct TProcessorInfo {
  int32_t DesignX = 0;
  int32_t DesignY = 0;
  int32_t TypeId = 0;
  std::string Description;
  std::string Caption;
  int32_t IsNew = 0;
  int32_t Id = 0;
  TSPBAse* Processor = nullptr;  // out: what the factory created
  int32_t PanelX = 0;
  int32_t PanelY = 0;
  std::array<uint8_t, 16> Reserved{};
};

// Generic stored property of designs older than "1.63".
struct TSPStoredProperty {
  std::string Name;
  std::string Text;
  int16_t ValueType = 0;
  std::array<uint8_t, 4> IntValue{};  // an integer or a single, as the owner expects
  double DoubleValue = 0.0;
  uint8_t BoolValue = 0;
  std::string StrValue;
  std::array<uint8_t, 12> Extra{};
};
using TSignalProcessorProperties = std::vector<TSPStoredProperty>;

struct TSPPresetValue {
  int32_t ControlId = 0;
  float Value = 0.0f;
  bool operator==(const TSPPresetValue&) const = default;
};

// One of the 128 preset slots; an empty name marks a free slot.
struct TSPPreset {
  std::string Name;
  std::vector<TSPPresetValue> Values;
};

inline constexpr int kPresetCount = 128;

// First bytes of every design stream.
inline constexpr char kDesignMagic[] = "XDSPSCDM";

// List-block fields the plug-in stores but does not use, the panel options
// that live with them, and the list's own format version (each nested
// design keeps the version it was stored with).
struct TSPListFileFields {
  TFormatVersion Version = kNewestFormat;
  std::array<int32_t, 8> WindowRecords{129, 355, 155, 544, 129, 355, 155, 544};
  uint8_t ListOptionA = 0;
  uint8_t ListOptionB = 1;
  std::array<uint8_t, 26> Reserved{};
  bool Transparent = false;
  int32_t SurfaceIndex = -1;  // theme surface of this panel; -1: the parent's
  // The inline theme's body as stored after its tag (top-level list only),
  // kept so a design written back carries the same theme.
  std::vector<uint8_t> InlineTheme;
};

// A font as the design stream stores it. Style bits: 2 bold, 4 italic,
// 8 underline, 16 strike-out.
struct TFontRecord {
  std::string Name;
  int16_t Size = 8;
  int32_t Color = 0;
  uint8_t Style = 0;
  int16_t Charset = 1;
  bool operator==(const TFontRecord&) const = default;
};

}  // namespace kestrel
