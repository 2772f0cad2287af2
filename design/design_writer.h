#pragma once
// The design stream writer: the exact inverse of TDesignReader for any
// format version from "1.04" to "1.67". Each list block is written with its
// own version (a nested design keeps the version it was stored with); the
// top-level list's version can be chosen. Fields a version does not store
// are written as the reader would leave them, so write, read and write
// again gives the same bytes.
#include <vector>

#include "design/byte_stream.h"
#include "design/records.h"
#include "engine/stored_fields.h"

namespace kestrel {

class TSPList;
class TSPBAse;
struct TSPIOPort;

class TDesignWriter : public TByteWriter {
 public:
  void WriteDesign(const TSPList& List, const TFormatVersion& Version);
  void WriteDesignHeader(const TFormatVersion& Version);
  void WriteDesignList(const TSPList& List, const TFormatVersion& Version);
  void WriteListOptions(const TSPList& List, const TFormatVersion& Version);
  void WriteProcessor(TSPBAse& P, const TFormatVersion& Version);
  void WritePort(const TSPIOPort& Port, const TFormatVersion& Version);
  void WriteStoredProperty(const TSPStoredProperty& Property);
  void WriteConnections(const TSPList& List);
  void WritePresets(const TSPList& List, const TFormatVersion& Version);
  void WriteLegacyBlock();
  void WriteStoredFields(const TStoredFields& Fields, const TFormatVersion& Version);

 private:
  void WriteInformationArea(const TSPList& List, const TFormatVersion& Version);
};

// The design stream of List: with the list's own version, or another one.
std::vector<uint8_t> SaveDesign(const TSPList& List);
std::vector<uint8_t> SaveDesign(const TSPList& List, const TFormatVersion& Version);

}  // namespace kestrel
