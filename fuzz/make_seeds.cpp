// Writes a few valid designs of several format versions (raw and packed)
// as the fuzzer's starting corpus, so it begins inside the format.
#include <fstream>
#include <string>

#include "design/design_writer.h"
#include "design/payload.h"
#include "editor/theme.h"
#include "engine/custom_processor.h"
#include "engine/factory.h"
#include "engine/sp_list.h"

using namespace kestrel;

namespace {
TSPBAse* Add(TSPList& L, int Type, int Id) {
  TProcessorInfo info;
  info.TypeId = Type;
  info.Id = Id;
  return L.AddProcessor(info) ? info.Processor : nullptr;
}

void Save(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}
}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  TSPList list(nullptr, nullptr, &TProcessorFactory::Global());
  list.SetIsTopLevel(true);
  list.DesignInfo.Caption = "seed";
  auto* out = Add(list, type_id::OutputChannel, 1);
  auto* in = Add(list, type_id::InputChannel, 2);
  auto* box = Add(list, type_id::Custom, 3);
  TSPList& inner = *box->InnerList();
  inner.FileFields.Version = "1.45";
  auto* ci = Add(inner, type_id::CustomInput, 4);
  auto* co = Add(inner, type_id::CustomOutput, 5);
  co->ConnectInput(0, 0, ci);
  box->ConnectInput(0, 0, in);
  out->ConnectInput(0, 0, box);
  list.Presets[1] = {"p", {{1, 0.5f}, {1, 0.25f}}};
  TSPTheme theme;
  theme.Knobs.push_back(std::make_unique<TSPThemeFader>());
  TByteWriter w;
  theme.WriteTheme(w, 3);
  list.FileFields.InlineTheme = w.Bytes;
  for (const char* v : {"1.04", "1.45", "1.47", "1.60", "1.64", "1.67"}) {
    const auto bytes = SaveDesign(list, v);
    Save(dir + "/design-" + v, bytes);
    Save(dir + "/packed-" + v, PackPayload(bytes));
  }
  return 0;
}
