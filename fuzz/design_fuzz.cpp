// libFuzzer target: the payload path and the design stream reader, fed the
// same bytes both as a library file and as a raw stream.
#include <cstddef>
#include <cstdint>
#include <span>

#include "design/design_reader.h"
#include "design/payload.h"
#include "editor/theme.h"
#include "engine/factory.h"
#include "engine/sp_list.h"

namespace {
void Load(std::span<const uint8_t> Bytes) {
  kestrel::TSPList list(nullptr, nullptr, &kestrel::TProcessorFactory::Global());
  list.SetIsTopLevel(true);
  kestrel::TDesignReader reader(Bytes);
  reader.UseGlobalThemes = false;
  reader.ReadDesign(list);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::span<const uint8_t> bytes(Data, Size);
  const kestrel::TPayloadResult payload = kestrel::ExtractPayload(bytes);
  if (payload.Ok()) Load(payload.Design);
  Load(bytes);
  return 0;
}
