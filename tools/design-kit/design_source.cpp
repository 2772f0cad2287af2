/*
 * Loads a design from any of three kinds of file, after reading the whole file. It is a design
 * stream when it starts with the design magic, and readable JSON when its first non-space byte is
 * '{' or '/'. Otherwise it is taken as a packed plug-in, whose embedded stream is extracted. Both
 * binary routes end in LoadDesign.
 */
#include "tools/design-kit/design_source.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "design/design_json.h"
#include "design/design_reader.h"
#include "design/payload.h"
#include "engine/sp_list.h"

namespace kestrel::tools {

bool LoadDesignFile(const std::string& Path, TSPList& List, TDesignSource& Source, std::string& Error) {
  std::vector<uint8_t> file;
  if (!ReadWholeFile(Path, file, Error)) return false;
  List.SetIsTopLevel(true);
  const std::string_view magic(kDesignMagic, 8);
  const bool stream = file.size() >= magic.size() && std::equal(magic.begin(), magic.end(), file.begin());
  // Bytes up to and including space, so whitespace and control bytes, are skipped before the first
  // byte is tested.
  const auto text = std::find_if(file.begin(), file.end(), [](uint8_t c) { return c > ' '; });
  if (!stream && text != file.end() && (*text == '{' || *text == '/')) {
    Source.Readable = true;
    // Only what the file says counts, not the code a fresh list draws.
    List.DesignInfo.VSTId.clear();
    if (!DesignFromJson(std::string(file.begin(), file.end()), List, Source.Version, Error)) {
      Error = Path + ": " + Error;
      return false;
    }
    Source.HadPluginCode = !List.DesignInfo.VSTId.empty();
    return true;
  }
  std::vector<uint8_t> design;
  if (stream) {
    design = std::move(file);
  } else {
    TPayloadResult payload = ExtractPayload(file);
    if (!payload.Ok()) {
      Error = Path + ": neither a readable design, a design stream nor a packed plug-in (" + payload.Error + ")";
      return false;
    }
    design = std::move(payload.Design);
  }
  const TDesignLoad load = LoadDesign(design, List);
  // The version is recorded even when the load fails.
  Source.Version = load.Version;
  if (!load.Ok) {
    Error = Path + ": " + load.Error;
    return false;
  }
  return true;
}

}  // namespace kestrel::tools
