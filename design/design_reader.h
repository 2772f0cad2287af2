#pragma once
// The design stream reader: outer frame, list blocks (recursive through
// nested designs), processor records with their ports and data blocks,
// connections, presets and the inline theme.
//
// Hardened for untrusted input: every read is bounds-checked (see
// TByteReader), every stored count is checked against the bytes that
// remain before anything is allocated or looped over, and nested designs
// stop at kMaxDesignDepth. A stream that ends early or is corrupt fails the
// load; whatever was read up to there stays in the list.
#include <span>
#include <string>

#include "design/byte_stream.h"
#include "design/records.h"
#include "engine/stored_fields.h"

namespace kestrel {

class TSPList;
class TSPBAse;
class TSPThemes;
struct TSPIOPort;
struct TPictureSlot;

inline constexpr int kMaxDesignDepth = 32;
inline constexpr size_t kDesignReservedBytes = 1000;

// Versions whose characters are not all digits, "-" or "." read as "1.04".
TFormatVersion SanitizedVersion(const char Text[4]);

class TDesignReader : public TByteReader {
 public:
  explicit TDesignReader(std::span<const uint8_t> Stream) : TByteReader(Stream) {}

  // Header, the two ignored fields and the top-level list block. False on a
  // wrong magic or a failed list; Error() says why.
  bool ReadDesign(TSPList& List);

  int ReadDesignHeader(TSPList& List, TFormatVersion& Version);
  int ReadDesignList(TSPList& List, TFormatVersion& Version);
  int ReadListOptions(TSPList& List, TFormatVersion& Version);
  int ReadProcessors(TSPList& List, const TFormatVersion& Version);
  int ReadProcessor(TSPList& List, const TFormatVersion& Version);
  int ReadProcessorInfo(TProcessorInfo& Info, const TFormatVersion& Version);
  int ReadPort(TSPIOPort& Port, const TFormatVersion& Version);
  int ReadStoredProperty(TSPStoredProperty& Property);
  int ReadConnections(TSPList& List);
  int ReadPresets(TSPList& List, const TFormatVersion& Version);
  void ReadLegacyBlock();

  // A processor's declared data block, field by field from each field's
  // version on.
  bool ReadStoredFields(const TStoredFields& Fields, const TFormatVersion& Version);

  // Where inline themes go; the process-wide list unless a caller (a tool
  // that only inspects designs) sets another or none.
  TSPThemes* Themes = nullptr;
  bool UseGlobalThemes = true;

 private:
  void ReadInformationArea(TSPList& List, const TFormatVersion& Version, int32_t Size);
  void ReadPanelOptions(TSPList& List, const TFormatVersion& Version);
  bool ReadPorts(TSPBAse& P, const TFormatVersion& Version);
  void ReadInlineTheme(TSPList& List);
  int Depth = 0;
};

// Depth-first lookup by id through the list and its nested designs.
TSPBAse* FindProcessorDeep(const TSPList& List, int32_t Id);

// Everything a caller needs from loading a whole design stream.
struct TDesignLoad {
  bool Ok = false;
  std::string Error;
  TFormatVersion Version;
};
TDesignLoad LoadDesign(std::span<const uint8_t> Stream, TSPList& List);

}  // namespace kestrel
