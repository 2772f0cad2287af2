#pragma once
// The processor catalogue: every class the factory can build, with its
// texts, ports and stored fields, read from fresh instances rather than
// written down a second time, so it cannot drift from the classes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {
class TProcessorFactory;
}

namespace kestrel::tools {

struct TPortEntry {
  std::string Name, Label, Hint;
  float Min = 0, Max = 0, Default = 0, Step = 0;
  int16_t DisplayType = 0;
  bool Needed = false;  // inputs only: the class does nothing useful while it is unconnected
};

struct TFieldEntry {
  std::string Name;
  std::string Kind;     // "number", "whole number -128..127", "yes/no", "text"
  std::string Default;  // as the readable design form writes it
  std::string Since;    // first format version that stores it
  std::string Meaning;  // empty when no one has described it yet
};

struct TTypeEntry {
  int32_t TypeId = 0;
  std::string ClassName, Name, Caption, Description, Family;
  bool Polyphonic = false;
  bool PanelControl = false;
  std::vector<TPortEntry> Inputs, Outputs;
  std::vector<TFieldEntry> Fields;
};

// Every built class, in type id order.
std::vector<TTypeEntry> BuildCatalogue(TProcessorFactory& Factory);

// The class named ClassName (case-insensitively) or with that type id in
// decimal; nullptr when none.
const TTypeEntry* FindType(const std::vector<TTypeEntry>& Catalogue, std::string_view ClassOrId);

// True for the inputs a class needs connected to do anything (the audio
// inputs of filters, delays and output channels...): the one list the
// catalogue and the design checks share.
bool InputNeeded(std::string_view ClassName, int InputIndex);

// Texts for kestrel-design types and docs/processors.md.
std::string CatalogueSummaryText(const std::vector<TTypeEntry>& Catalogue);
std::string TypeDetailText(const TTypeEntry& Type);
std::string CatalogueMarkdown(const std::vector<TTypeEntry>& Catalogue);

}  // namespace kestrel::tools
