// kestrel-pack: turns a readable design file (or an encoded design stream)
// into a plug-in: a copy of the core library with the design appended.
//
//   kestrel-pack DESIGN.json -o Product.so [--core KestrelVSTCore.so]
//   kestrel-pack --stream DESIGN.bin -o Product.dll --core KestrelVSTCore.dll
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>

#include "design/design_json.h"
#include "design/design_writer.h"
#include "design/payload.h"
#include "engine/sp_list.h"
#include "tools/kestrel-pack/packer.h"

namespace {

[[noreturn]] void Fail(const std::string& Message) {
  std::cerr << "kestrel-pack: " << Message << "\n";
  std::exit(1);
}

// The core beside this build unless told otherwise.
std::string DefaultCore() {
  if (const char* env = std::getenv("KESTREL_CORE")) return env;
  return KESTREL_DEFAULT_CORE;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Packs a design into a copy of the Kestrel core library"};
  std::string design, stream, output, core = DefaultCore();
  app.add_option("design", design, "Readable design file (.json)");
  app.add_option("--stream", stream, "An encoded design stream, packed as it is");
  app.add_option("-o,--output", output, "The plug-in library to write")->required();
  app.add_option("--core", core, "The core library to copy (default: this build's, or $KESTREL_CORE)");
  CLI11_PARSE(app, argc, argv);
  if (design.empty() == stream.empty()) Fail("give a design file or --stream, not both or neither");

  std::string error;
  std::vector<uint8_t> bytes;
  if (!stream.empty()) {
    if (!kestrel::ReadWholeFile(stream, bytes, error)) Fail(error);
  } else {
    std::vector<uint8_t> text;
    if (!kestrel::ReadWholeFile(design, text, error)) Fail(error);
    kestrel::TSPList list;
    list.SetIsTopLevel(true);
    kestrel::TFormatVersion version;
    if (!kestrel::DesignFromJson(std::string(text.begin(), text.end()), list, version, error))
      Fail(design + ": " + error);
    bytes = kestrel::SaveDesign(list, version);
  }
  std::vector<uint8_t> library;
  if (!kestrel::ReadWholeFile(core, library, error)) Fail("core library: " + error);
  if (!kestrel::tools::WritePackedPlugin(library, bytes, output, error)) Fail(error);
  std::cout << "Packed " << (stream.empty() ? design : stream) << " (" << bytes.size() << " bytes of design) into "
            << output << "\n";
  return 0;
}
