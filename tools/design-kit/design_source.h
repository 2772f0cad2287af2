#pragma once
// Reading a design for the tools from whatever the user has at hand: a
// readable design file, a design stream, or a packed plug-in.
#include <string>

#include "engine/stored_fields.h"

namespace kestrel {
class TSPList;
}

namespace kestrel::tools {

struct TDesignSource {
  TFormatVersion Version;
  bool Readable = false;    // it was a readable design file
  bool HadPluginCode = true;  // the file gave info.vstId
};

// Fills an empty top-level List from Path. A readable design that gives no
// vstId leaves it empty (HadPluginCode false) for the caller to decide.
// False with an error naming the file.
bool LoadDesignFile(const std::string& Path, TSPList& List, TDesignSource& Source, std::string& Error);

}  // namespace kestrel::tools
