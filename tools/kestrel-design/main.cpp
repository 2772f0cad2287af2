// kestrel-design: turns a readable design file into a design stream, shows
// any design stream (raw, or inside a packed plug-in) as one, checks and
// draws designs, and describes the processor types.
//
//   kestrel-design build DESIGN.json -o DESIGN.bin
//   kestrel-design dump DESIGN.bin|Product.dll [-o DESIGN.json]
//   kestrel-design check DESIGN.json [--strict]
//   kestrel-design graph DESIGN.json|Product.dll -o design.svg
//   kestrel-design types [CLASS]
//   kestrel-design docs [-o docs/processors.md]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "design/design_json.h"
#include "design/design_writer.h"
#include "design/payload.h"
#include "engine/factory.h"
#include "engine/sp_list.h"
#include "engine/text.h"
#include "tools/design-kit/catalogue.h"
#include "tools/design-kit/design_check.h"
#include "tools/design-kit/design_graph.h"
#include "tools/design-kit/design_source.h"

namespace kt = kestrel::tools;

namespace {

// Always 1, so a handler can print the message and return the exit code in one statement.
int Fail(const std::string& Message) {
  std::cerr << "kestrel-design: " << Message << "\n";
  return 1;
}

bool WriteFile(const std::string& Path, const char* Data, size_t Size) {
  std::ofstream out(Path, std::ios::binary);
  out.write(Data, static_cast<std::streamsize>(Size));
  // Success is judged by the flush, which fails when the file could not be opened or written.
  return static_cast<bool>(out.flush());
}

// Text to standard output, or to Out when given.
int Emit(const std::string& Text, const std::string& Out) {
  if (Out.empty()) {
    std::cout << Text;
    // Exit 1 when standard output cannot be flushed, as with a closed pipe.
    return std::cout.flush() ? 0 : 1;
  }
  return WriteFile(Out, Text.data(), Text.size()) ? 0 : Fail("cannot write " + Out);
}

int Build(const std::string& In, const std::string& Out) {
  kestrel::TSPList list;
  kt::TDesignSource source;
  std::string error;
  if (!kt::LoadDesignFile(In, list, source, error)) return Fail(error);
  // A stream or a packed plug-in loads without error here, but build turns only readable files
  // into streams.
  if (!source.Readable) return Fail(In + ": not a readable design file");
  // The same code kestrel-pack gives, so a stream built here packs alike.
  if (!source.HadPluginCode)
    list.DesignInfo.VSTId = kt::DerivedPluginCode(list.DesignInfo.Caption, list.DesignInfo.Author);
  // The stream is saved in the format version the readable file declared, so building does not
  // move a design to another version.
  const std::vector<uint8_t> bytes = kestrel::SaveDesign(list, source.Version);
  if (!WriteFile(Out, reinterpret_cast<const char*>(bytes.data()), bytes.size())) return Fail("cannot write " + Out);
  return 0;
}

int Dump(const std::string& In, const std::string& Out) {
  kestrel::TSPList list;
  kt::TDesignSource source;
  std::string error;
  if (!kt::LoadDesignFile(In, list, source, error)) return Fail(error);
  // Any of the three kinds is accepted, so a packed plug-in prints as its readable design.
  return Emit(kestrel::DesignToJson(list, source.Version), Out);
}

int Check(const std::string& In, bool Strict) {
  kestrel::TSPList list;
  kt::TDesignSource source;
  std::string error;
  if (!kt::LoadDesignFile(In, list, source, error)) return Fail(error);
  const auto warnings = kt::CheckDesign(list);
  // Each warning goes to standard error with the input name. Without --strict, warnings are marked
  // as such and the exit code stays 0.
  for (const auto& w : warnings) std::cerr << "kestrel-design: " << (Strict ? "" : "warning: ") << In << ": " << w.Text() << "\n";
  // The all-clear goes to standard output, apart from the warnings.
  if (warnings.empty()) std::cout << In << ": no problems found\n";
  return Strict && !warnings.empty() ? 1 : 0;
}

int Graph(const std::string& In, const std::string& Out) {
  kestrel::TSPList list;
  kt::TDesignSource source;
  std::string error;
  if (!kt::LoadDesignFile(In, list, source, error)) return Fail(error);
  const std::string& caption = list.DesignInfo.Caption;
  // The picture title falls back to the input path when the design has no caption.
  const std::string dot = kt::DesignToDot(list, caption.empty() ? In : caption);
  // Without -o, the DOT text is printed and Graphviz is not run.
  if (Out.empty()) return Emit(dot, "");
  if (!kt::RenderDot(dot, Out, error)) return Fail(error);
  std::cout << "Drew " << list.ProcessorCount() << " processors of " << In << " into " << Out << "\n";
  return 0;
}

int Types(const std::string& Class) {
  // The catalogue is rebuilt from the global factory on each call.
  const auto catalogue = kt::BuildCatalogue(kestrel::TProcessorFactory::Global());
  if (Class.empty()) return Emit(kt::CatalogueSummaryText(catalogue), "");
  const kt::TTypeEntry* type = kt::FindType(catalogue, Class);
  if (!type) {
    // Suggestions come from the class names nearest to what was typed; when there are none, the
    // hint is left out.
    std::vector<std::string> names;
    for (const auto& t : catalogue) names.push_back(t.ClassName);
    std::string hint;
    for (const std::string& n : kestrel::NearestNames(Class, names)) hint += (hint.empty() ? "" : ", ") + n;
    return Fail("no processor type \"" + Class + "\"" + (hint.empty() ? "" : " (did you mean " + hint + "?)") +
                "; kestrel-design types lists them all");
  }
  return Emit(kt::TypeDetailText(*type), "");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Readable design files and design streams: build, dump, check, draw; the processor catalogue"};
  // Exactly one subcommand must be given. The handlers rely on this because they share in, out and
  // typeName, and docs is the case left when none of the others parsed.
  app.require_subcommand(1);
  std::string in, out, typeName;
  bool strict = false;
  CLI::App* build = app.add_subcommand("build", "Write the design stream of a readable design file");
  build->add_option("design", in, "Readable design file (.json)")->required();
  // -o is required for build, but optional for dump, graph and docs, which then print.
  build->add_option("-o,--output", out, "The design stream to write")->required();
  CLI::App* dump = app.add_subcommand("dump", "Print a design stream or a packed plug-in as a readable design");
  dump->add_option("file", in, "A design stream or a packed plug-in library")->required();
  dump->add_option("-o,--output", out, "Write the readable design here instead of printing it");
  CLI::App* check = app.add_subcommand(
      "check", "Warn (on standard error) about what is legal but almost certainly a mistake in a design");
  check->add_option("file", in, "A readable design, a design stream or a packed plug-in")->required();
  check->add_flag("--strict", strict, "Treat warnings as errors (exit 1)");
  CLI::App* graph = app.add_subcommand("graph", "Draw the processor network with Graphviz");
  graph->add_option("file", in, "A readable design, a design stream or a packed plug-in")->required();
  graph->add_option("-o,--output", out, "Picture to write: .svg, .png, .pdf, or .dot (default: DOT on standard output)");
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
  if (build->parsed()) return Build(in, out);
  if (dump->parsed()) return Dump(in, out);
  if (check->parsed()) return Check(in, strict);
  if (graph->parsed()) return Graph(in, out);
  if (types->parsed()) return Types(typeName);
  // Only docs reaches this line. It writes the catalogue as Markdown to -o, or to standard output
  // when -o is empty.
  return Emit(kt::CatalogueMarkdown(kt::BuildCatalogue(kestrel::TProcessorFactory::Global())), out);
}
