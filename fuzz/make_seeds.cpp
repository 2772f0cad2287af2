// Writes the fuzzers' seed corpus (kept in fuzz/corpus), so they start
// inside the format:
//   design-V, packed-V  a small nested design in several format versions,
//                       as a raw stream and as a packed payload;
//   example-NAME        each bundled example design;
//   every-class-V       one processor of every class the factory builds,
//                       chained from a fader to the outputs, with presets.
//
//   fuzz_seeds SOURCE_DIR OUTPUT_DIR
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "design/design_json.h"
#include "design/design_writer.h"
#include "design/payload.h"
#include "editor/theme.h"
#include "engine/factory.h"
#include "engine/sp_list.h"

using namespace kestrel;

namespace {

// Answers the processor that AddProcessor left in info.Processor, or nullptr when AddProcessor
// fails.
TSPBAse* Add(TSPList& L, int Type, int Id) {
  TProcessorInfo info;
  info.TypeId = Type;
  info.Id = Id;
  return L.AddProcessor(info) ? info.Processor : nullptr;
}

// Binary mode writes the bytes unchanged, and the temporary stream closes at the end of the
// statement.
void Save(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

void NestedDesigns(const std::filesystem::path& Dir) {
  TSPList list(nullptr, nullptr, &TProcessorFactory::Global());
  list.SetIsTopLevel(true);
  list.DesignInfo.Caption = "seed";
  auto* out = Add(list, type_id::OutputChannel, 1);
  auto* in = Add(list, type_id::InputChannel, 2);
  auto* box = Add(list, type_id::Custom, 3);
  // The box's inner list is the nested design, and it gets a format version of its own, separate
  // from the top level's.
  TSPList& inner = *box->InnerList();
  inner.FileFields.Version = "1.45";
  auto* ci = Add(inner, type_id::CustomInput, 4);
  auto* co = Add(inner, type_id::CustomOutput, 5);
  // The input channel feeds the box and the box feeds the output channel, while inside, the custom
  // input feeds the custom output, so the signal crosses the nested design.
  co->ConnectInput(0, 0, ci);
  box->ConnectInput(0, 0, in);
  out->ConnectInput(0, 0, box);
  // Two pairs for the same control id make the duplicate case that CompactPresets thins out for
  // designs before "1.65".
  list.Presets[1] = {"p", {{1, 0.5f}, {1, 0.25f}}};
  TSPTheme theme;
  theme.Knobs.push_back(std::make_unique<TSPThemeFader>());
  TByteWriter w;
  theme.WriteTheme(w, 3);
  // The theme goes into the stored file fields as raw bytes, so every seed carries an inline
  // theme.
  list.FileFields.InlineTheme = w.Bytes;
  // Each version is saved twice, once as a raw stream and once packed, and the versions run from
  // kOldestFormat to kNewestFormat.
  for (const char* v : {"1.04", "1.45", "1.47", "1.60", "1.64", "1.67"}) {
    const auto bytes = SaveDesign(list, v);
    Save(Dir / (std::string("design-") + v), bytes);
    Save(Dir / (std::string("packed-") + v), PackPayload(bytes));
  }
}

// Files that are not .json are skipped. The first example that fails to parse stops the run, and
// main then exits with 1. Each example is saved in the version its JSON gave.
bool Examples(const std::filesystem::path& Source, const std::filesystem::path& Dir) {
  for (const auto& entry : std::filesystem::directory_iterator(Source / "examples")) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TSPList list(nullptr, nullptr, &TProcessorFactory::Global());
    list.SetIsTopLevel(true);
    TFormatVersion version;
    std::string error;
    if (!DesignFromJson(text, list, version, error)) {
      std::cerr << entry.path().filename().string() << ": " << error << "\n";
      return false;
    }
    Save(Dir / ("example-" + entry.path().stem().string()), SaveDesign(list, version));
  }
  return true;
}

// Every class once, each processor's first input fed by the one before, so
// the compile and the run lists reach all of them.
void EveryClass(const std::filesystem::path& Dir) {
  TSPList list(nullptr, nullptr, &TProcessorFactory::Global());
  list.SetIsTopLevel(true);
  list.DesignInfo.Caption = "every class";
  const TProcessorFactory& factory = TProcessorFactory::Global();
  // The fader takes id 100 and the input channel 101, the ids the presets below address.
  int32_t id = 100;
  TSPBAse* previous = Add(list, factory.TypeIdOf("TSPFader"), id++);
  auto* input = Add(list, type_id::InputChannel, id++);
  // Every type from 0 to kMaxTypeId that the factory builds is tried, except the two channel
  // types, which are added on their own. previous only moves on to a processor with outputs, so
  // one without outputs does not break the chain.
  for (int32_t type = 0; type <= kMaxTypeId; ++type) {
    if (!factory.HasClass(type) || type == type_id::OutputChannel || type == type_id::InputChannel) continue;
    TSPBAse* p = Add(list, type, id++);
    if (!p) continue;
    if (previous && p->InputCount > 0 && previous->OutputCount > 0) p->ConnectInput(0, 0, previous);
    if (input && p->InputCount > 1) p->ConnectInput(1, 0, input);
    if (p->OutputCount > 0) previous = p;
  }
  // The output channel comes last and takes the end of the chain on input 0 and the input channel
  // on input 1.
  auto* out = Add(list, type_id::OutputChannel, id++);
  if (out && previous) {
    out->ConnectInput(0, 0, previous);
    out->ConnectInput(1, 0, input);
  }
  list.Presets[0] = {"first", {{100, 0.5f}}};
  list.Presets[5] = {"sixth", {{100, 1.0f}, {101, 0.25f}}};
  for (const char* v : {"1.45", "1.67"}) Save(Dir / (std::string("every-class-") + v), SaveDesign(list, v));
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 on a wrong argument count, with 1 when an example fails, and with 0 otherwise.
  if (argc != 3) {
    std::cerr << "usage: fuzz_seeds SOURCE_DIR OUTPUT_DIR\n";
    return 2;
  }
  const std::filesystem::path source = argv[1], dir = argv[2];
  std::filesystem::create_directories(dir);
  NestedDesigns(dir);
  if (!Examples(source, dir)) return 1;
  EveryClass(dir);
  return 0;
}
