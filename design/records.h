#pragma once
// Plain records a design is read into before the engine objects take the
// values over.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace kestrel
