// kestrel-design: turns a readable design file into a design stream, and
// shows any design stream (raw, or inside a packed plug-in) as one.
//
//   kestrel-design build DESIGN.json -o DESIGN.bin
//   kestrel-design dump DESIGN.bin|Product.dll [-o DESIGN.json]
//   kestrel-design types [CLASS]          the processor catalogue
//   kestrel-design docs -o processors.md  the catalogue as a document
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "design/design_json.h"
#include "design/design_reader.h"
#include "design/design_writer.h"
#include "design/payload.h"
#include "engine/factory.h"
#include "engine/sp_list.h"
#include "engine/text.h"
#include "tools/design-kit/catalogue.h"

namespace {

int Fail(const std::string& Message) {
  std::cerr << "kestrel-design: " << Message << "\n";
  return 1;
}

bool WriteFile(const std::string& Path, const char* Data, size_t Size) {
  std::ofstream out(Path, std::ios::binary);
  out.write(Data, static_cast<std::streamsize>(Size));
  return static_cast<bool>(out.flush());
}

int Build(const std::string& In, const std::string& Out) {
  std::vector<uint8_t> text;
  std::string error;
  if (!kestrel::ReadWholeFile(In, text, error)) return Fail(error);
  kestrel::TSPList list;
  list.SetIsTopLevel(true);
  kestrel::TFormatVersion version;
  if (!kestrel::DesignFromJson(std::string(text.begin(), text.end()), list, version, error))
    return Fail(In + ": " + error);
  const std::vector<uint8_t> bytes = kestrel::SaveDesign(list, version);
  if (!WriteFile(Out, reinterpret_cast<const char*>(bytes.data()), bytes.size())) return Fail("cannot write " + Out);
  return 0;
}

int Dump(const std::string& In, const std::string& Out) {
  std::vector<uint8_t> file;
  std::string error;
  if (!kestrel::ReadWholeFile(In, file, error)) return Fail(error);
  // A raw design stream starts with its magic; anything else is taken for
  // a library carrying a payload.
  const std::string_view magic(kestrel::kDesignMagic, 8);
  std::vector<uint8_t> stream;
  if (file.size() >= magic.size() && std::equal(magic.begin(), magic.end(), file.begin())) {
    stream = std::move(file);
  } else {
    kestrel::TPayloadResult payload = kestrel::ExtractPayload(file);
    if (!payload.Ok()) return Fail(In + ": neither a design stream nor a packed plug-in (" + payload.Error + ")");
    stream = std::move(payload.Design);
  }
  kestrel::TSPList list;
  list.SetIsTopLevel(true);
  const kestrel::TDesignLoad load = kestrel::LoadDesign(stream, list);
  if (!load.Ok) return Fail(In + ": " + load.Error);
  const std::string json = kestrel::DesignToJson(list, load.Version);
  if (Out.empty()) {
    std::cout << json;
    return std::cout.flush() ? 0 : 1;
  }
  return WriteFile(Out, json.data(), json.size()) ? 0 : Fail("cannot write " + Out);
}

int Types(const std::string& Class) {
  const auto catalogue = kestrel::tools::BuildCatalogue(kestrel::TProcessorFactory::Global());
  if (Class.empty()) {
    std::cout << kestrel::tools::CatalogueSummaryText(catalogue);
    return std::cout.flush() ? 0 : 1;
  }
  const kestrel::tools::TTypeEntry* type = kestrel::tools::FindType(catalogue, Class);
  if (!type) {
    std::vector<std::string> names;
    for (const auto& t : catalogue) names.push_back(t.ClassName);
    std::string hint;
    for (const std::string& n : kestrel::NearestNames(Class, names)) hint += (hint.empty() ? "" : ", ") + n;
    return Fail("no processor type \"" + Class + "\"" + (hint.empty() ? "" : " (did you mean " + hint + "?)") +
                "; kestrel-design types lists them all");
  }
  std::cout << kestrel::tools::TypeDetailText(*type);
  return std::cout.flush() ? 0 : 1;
}

int Docs(const std::string& Out) {
  const std::string text =
      kestrel::tools::CatalogueMarkdown(kestrel::tools::BuildCatalogue(kestrel::TProcessorFactory::Global()));
  if (Out.empty()) {
    std::cout << text;
    return std::cout.flush() ? 0 : 1;
  }
  return WriteFile(Out, text.data(), text.size()) ? 0 : Fail("cannot write " + Out);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Readable design files and design streams"};
  app.require_subcommand(1);
  std::string in, out;
  CLI::App* build = app.add_subcommand("build", "Write the design stream of a readable design file");
  build->add_option("design", in, "Readable design file (.json)")->required();
  build->add_option("-o,--output", out, "The design stream to write")->required();
  CLI::App* dump = app.add_subcommand("dump", "Print a design stream or a packed plug-in as a readable design");
  dump->add_option("file", in, "A design stream or a packed plug-in library")->required();
  dump->add_option("-o,--output", out, "Write the readable design here instead of printing it");
  std::string typeName;
  CLI::App* types = app.add_subcommand("types", "List the processor types, or describe one");
  types->add_option("class", typeName, "A class name (case does not matter) or a type id");
  CLI::App* docs = app.add_subcommand("docs", "Write the processor catalogue as Markdown (docs/processors.md)");
  docs->add_option("-o,--output", out, "Write it here instead of printing it");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help answers 0; every error of the command line answers 1.
    return app.exit(e) == 0 ? 0 : 1;
  }
  if (types->parsed()) return Types(typeName);
  if (docs->parsed()) return Docs(out);
  return build->parsed() ? Build(in, out) : Dump(in, out);
}
