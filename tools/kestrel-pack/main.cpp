// kestrel-pack: turns a readable design file (or an encoded design stream)
// into a plug-in: a copy of the core library with the design appended.
// It warns about what is legal but almost certainly a mistake, as
// kestrel-design check does.
//
//   kestrel-pack DESIGN.json -o Product.so [--core KestrelVSTCore.so] [--strict]
//   kestrel-pack --stream DESIGN.bin -o Product.dll --core KestrelVSTCore.dll
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>

#include "design/design_writer.h"
#include "design/payload.h"
#include "engine/sp_list.h"
#include "tools/design-kit/design_check.h"
#include "tools/design-kit/design_source.h"
#include "tools/kestrel-pack/packer.h"

namespace kt = kestrel::tools;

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
  bool strict = false, randomId = false;
  app.add_option("design", design, "Readable design file (.json)");
  app.add_option("--stream", stream, "An encoded design stream, packed as it is");
  app.add_option("-o,--output", output, "The plug-in library to write")->required();
  app.add_option("--core", core, "The core library to copy (default: this build's, or $KESTREL_CORE)");
  app.add_flag("--strict", strict, "Treat the design warnings as errors");
  app.add_flag("--random-id", randomId,
               "Give a design without info.vstId a random plug-in code (default: one derived from its caption and "
               "author, the same at every packing)");
  CLI11_PARSE(app, argc, argv);
  if (design.empty() == stream.empty()) Fail("give a design file or --stream, not both or neither");
  const std::string& input = stream.empty() ? design : stream;

  std::string error;
  kestrel::TSPList list;
  kt::TDesignSource source;
  const bool loaded = kt::LoadDesignFile(input, list, source, error);
  // A stream is packed as it is even when it cannot be read back here; it
  // is only checked when it can.
  if (!loaded && (stream.empty() || source.Readable)) Fail(error);
  if (!loaded) std::cerr << "kestrel-pack: warning: " << error << "; packed as it is, unchecked\n";
  if (!stream.empty() && source.Readable) Fail(stream + ": --stream takes an encoded design stream, not a readable design");
  if (stream.empty() && !source.Readable)
    Fail(design + ": not a readable design file (an encoded stream is packed with --stream)");

  const auto warnings = loaded ? kt::CheckDesign(list) : std::vector<kt::TDesignWarning>();
  for (const auto& w : warnings)
    std::cerr << "kestrel-pack: " << (strict ? "" : "warning: ") << input << ": " << w.Text() << "\n";
  if (strict && !warnings.empty()) Fail(std::to_string(warnings.size()) + " warning(s) with --strict: nothing packed");

  std::vector<uint8_t> bytes;
  if (!stream.empty()) {
    // Packed as it is, byte for byte.
    if (!kestrel::ReadWholeFile(stream, bytes, error)) Fail(error);
  } else {
    if (!source.HadPluginCode) {
      auto& info = list.DesignInfo;
      info.VSTId = randomId ? kestrel::RandomPluginCode() : kt::DerivedPluginCode(info.Caption, info.Author);
      std::cerr << "kestrel-pack: " << design << " gives no info.vstId; the plug-in code is \"" << info.VSTId << "\" ("
                << (randomId ? "random, as asked" : "derived from the caption and author, so re-packing keeps it")
                << "; write it into the design to keep it for good)\n";
    }
    bytes = kestrel::SaveDesign(list, source.Version);
  }
  std::vector<uint8_t> library;
  if (!kestrel::ReadWholeFile(core, library, error)) Fail("core library: " + error);
  if (!kt::WritePackedPlugin(library, bytes, output, error)) Fail(error);
  std::cout << "Packed " << input << " (" << bytes.size() << " bytes of design) into " << output << "\n";
  return 0;
}
