/*
 * Builds a catalogue of every processor type the factory can create, with its ports, stored fields
 * and family, by adding each type to a scratch list as a design would. BuildCatalogue is the
 * producer; FindType, CatalogueSummaryText, TypeDetailText and CatalogueMarkdown only read its
 * result. Which inputs need a connection, what fields mean and the Markdown introduction come from
 * files included at build time. The same entries feed a fixed-width summary, a per-type text and a
 * Markdown reference, so a change to TTypeEntry shows in all three.
 */
#include "tools/design-kit/catalogue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "design/design_json.h"
#include "editor/value_format.h"
#include "engine/factory.h"
#include "engine/signal_processor.h"
#include "engine/sp_list.h"
#include "engine/text.h"

namespace kestrel::tools {

namespace {

// Inputs without which a class has nothing to work on: the signal it
// filters, delays, shapes or hands to the host. Control inputs (cutoff,
// gain, time) have usable defaults and are left out.
struct TNeededInputs {
  // Compared exactly, case included, with the class name from the factory.
  const char* ClassName;
  // Zero-based input indices, as they appear in the processor's Inputs.
  std::initializer_list<int> Inputs;
};

// Scanned linearly by InputNeeded; a class may have no entry, which means none of its inputs is
// needed.
const TNeededInputs kNeededInputs[] = {
#include "tools/design-kit/needed_inputs.inc"
};

// What a stored field means where the name alone does not say it; keyed by
// the field name the classes declare.
const std::map<std::string_view, std::string_view>& FieldMeanings() {
  // Built once on first call; keys and values are views, so the included entries must outlive the
  // map, as string literals do.
  static const std::map<std::string_view, std::string_view> meanings = {
#include "tools/design-kit/field_meanings.inc"
  };
  return meanings;
}

std::string Number(double V) {
  if (std::isnan(V)) return "nan";
  if (std::isinf(V)) return V > 0 ? "inf" : "-inf";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(V));
  return std::string(buf, r.ptr);
}

// An enumerator outside the listed cases falls through to an empty kind.
std::string KindOf(const TStoredField& F) {
  switch (F.Type) {
    case TFieldType::Bool:
      return "yes/no";
    case TFieldType::Int8:
      return "whole number -128..127";
    case TFieldType::UInt8:
      return "whole number 0..255";
    case TFieldType::Int16:
      return "whole number -32768..32767";
    case TFieldType::Int32:
      return "whole number";
    case TFieldType::Float32:
    case TFieldType::Float64:
      return "number";
    case TFieldType::ShortString:
      return "text (255)";
    case TFieldType::String:
      return "text";
  }
  return "";
}

// Needed stays at its default here; BuildCatalogue sets it for inputs only.
TPortEntry PortOf(const TSPIOPort& P) {
  TPortEntry e;
  e.Name = P.Name;
  e.Label = P.Caption;
  e.Hint = P.Hint;
  e.Min = P.MinValue;
  e.Max = P.MaxValue;
  e.Default = P.DefaultValue;
  e.Step = P.Step;
  e.DisplayType = P.Digits;
  return e;
}

// The display text of a port's default, when its display type has a rule.
std::string DisplayOf(const TPortEntry& P) {
  // FormatValue takes the maximum before the minimum; an empty result means the display type has
  // no text rule.
  return FormatValue(P.DisplayType, P.Max, P.Min, P.Default);
}

// Markdown cells must not break the table.
std::string Cell(std::string_view S) {
  std::string out;
  for (char c : S) {
    if (c == '|') out += "\\|";
    else if (c == '\n' || c == '\r') out += ' ';
    else out += c;
  }
  return out;
}

// Never truncates: a string longer than Width stays whole and pushes the following columns right.
std::string Pad(std::string S, size_t Width) {
  if (S.size() < Width) S.append(Width - S.size(), ' ');
  return S;
}

}  // namespace

// True when any entry for the class lists the index; an unknown class or index answers false.
bool InputNeeded(std::string_view ClassName, int InputIndex) {
  for (const TNeededInputs& n : kNeededInputs)
    if (ClassName == n.ClassName)
      for (int i : n.Inputs)
        if (i == InputIndex) return true;
  return false;
}

std::vector<TTypeEntry> BuildCatalogue(TProcessorFactory& Factory) {
  std::vector<TTypeEntry> out;
  // One list serves every type, so the processors added for earlier types stay in it while later
  // ones are added.
  TSPList scratch(nullptr, nullptr, &Factory);
  // Ids run from 0 through kMaxTypeId inclusive; ids with no class are skipped, so TypeId and
  // position in the result differ.
  for (int32_t id = 0; id <= kMaxTypeId; ++id) {
    if (!Factory.HasClass(id)) continue;
    // Created as a design would create it, so ports added on joining a list
    // are there too.
    TProcessorInfo info;
    info.TypeId = id;
    info.Id = id + 1;
    // A bare instance supplies the caption and description passed to AddProcessor; it is freed at
    // the end of this statement.
    if (const std::unique_ptr<TSPBAse> plain = Factory.Create(id)) {
      info.Caption = plain->Caption;
      info.Description = plain->Description;
    }
    // Types the list refuses, or that get no processor, are left out of the catalogue.
    if (!scratch.AddProcessor(info) || !info.Processor) continue;
    TSPBAse& p = *info.Processor;
    TTypeEntry t;
    t.TypeId = id;
    t.ClassName = std::string(Factory.ClassName(id));
    t.Name = p.Name;
    t.Caption = p.Caption;
    t.Description = p.Description;
    t.Family = std::string(Factory.Family(id));
    t.Polyphonic = p.Polyphonic;
    t.PanelControl = p.IsPanelControl();
    for (int i = 0; i < p.InputCount; ++i) {
      t.Inputs.push_back(PortOf(*p.Inputs[static_cast<size_t>(i)]));
      t.Inputs.back().Needed = InputNeeded(t.ClassName, i);
    }
    for (int i = 0; i < p.OutputCount; ++i) t.Outputs.push_back(PortOf(*p.Outputs[static_cast<size_t>(i)]));
    TStoredFields fields;
    p.DeclareStoredFields(fields);
    for (const TStoredField& f : fields.Fields()) {
      TFieldEntry e{f.Name, KindOf(f), StoredFieldText(f), f.Since.Str(), {}};
      // Fields without a listed meaning keep an empty Meaning, which the text and Markdown outputs
      // then omit or leave blank.
      if (const auto it = FieldMeanings().find(f.Name); it != FieldMeanings().end()) e.Meaning = it->second;
      t.Fields.push_back(std::move(e));
    }
    out.push_back(std::move(t));
  }
  return out;
}

// A string that parses entirely as an integer matches TypeId; anything else, "12a" for instance,
// is compared case-insensitively with class names. The first match wins; none gives null.
const TTypeEntry* FindType(const std::vector<TTypeEntry>& Catalogue, std::string_view ClassOrId) {
  int32_t id = -1;
  const auto r = std::from_chars(ClassOrId.data(), ClassOrId.data() + ClassOrId.size(), id);
  const bool numeric = r.ec == std::errc() && r.ptr == ClassOrId.data() + ClassOrId.size();
  for (const TTypeEntry& t : Catalogue)
    if (numeric ? t.TypeId == id : EqualNoCase(t.ClassName, ClassOrId)) return &t;
  return nullptr;
}

std::string CatalogueSummaryText(const std::vector<TTypeEntry>& Catalogue) {
  // Minimum widths are the header lengths ("class", "name", "caption"); each column ends up two
  // wider than its longest entry.
  size_t cls = 5, name = 4, caption = 7;
  for (const TTypeEntry& t : Catalogue) {
    cls = std::max(cls, t.ClassName.size());
    name = std::max(name, t.Name.size());
    caption = std::max(caption, t.Caption.size());
  }
  std::string out = Pad("id", 5) + Pad("class", cls + 2) + Pad("name", name + 2) + Pad("caption", caption + 2) + "family\n";
  for (const TTypeEntry& t : Catalogue)
    out += Pad(std::to_string(t.TypeId), 5) + Pad(t.ClassName, cls + 2) + Pad(t.Name, name + 2) +
           Pad(t.Caption, caption + 2) + t.Family + "\n";
  out += std::to_string(Catalogue.size()) + " processor types; kestrel-design types CLASS describes one.\n";
  return out;
}

// Text on lines of its own, each indented.
std::string Indented(std::string_view Text, const std::string& Indent) {
  std::string out = Indent;
  for (char c : Text) {
    if (c == '\r') continue;
    out += c;
    if (c == '\n') out += Indent;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  return out + "\n";
}

std::string TypeDetailText(const TTypeEntry& T) {
  std::string out = T.ClassName + " (type " + std::to_string(T.TypeId) + ", " + T.Family + ")\n";
  out += "  name \"" + T.Name + "\", caption \"" + T.Caption + "\"" + (T.Polyphonic ? ", one element per voice" : "") +
         (T.PanelControl ? ", a panel control" : "") + "\n";
  if (!T.Description.empty()) out += Indented(T.Description, "  ");
  // Appends to out in place; the "needs a connection" note is shown for inputs only.
  const auto ports = [&](const char* Title, const std::vector<TPortEntry>& Ports, bool Inputs) {
    out += std::string("\n") + Title + (Ports.empty() ? ": none\n" : ":\n");
    for (size_t i = 0; i < Ports.size(); ++i) {
      const TPortEntry& p = Ports[i];
      out += "  " + Pad(std::to_string(i), 3) + Pad("\"" + p.Name + "\"", 20) + " label " + Pad("\"" + p.Label + "\"", 8);
      out += " range " + Number(p.Min) + ".." + Number(p.Max) + ", default " + Number(p.Default) + ", step " +
             Number(p.Step) + ", display type " + std::to_string(p.DisplayType);
      if (const std::string shown = DisplayOf(p); !shown.empty()) out += " (\"" + shown + "\")";
      if (Inputs && p.Needed) out += ", needs a connection";
      out += "\n";
      if (!p.Hint.empty()) out += Indented(p.Hint, "       ");
    }
  };
  ports("Inputs", T.Inputs, true);
  ports("Outputs", T.Outputs, false);
  out += std::string("\nStored fields (\"fields\" in a design file)") + (T.Fields.empty() ? ": none\n" : ":\n");
  for (const TFieldEntry& f : T.Fields) {
    out += "  " + Pad(f.Name, 26) + Pad(f.Kind, 28) + " default " + f.Default;
    // Fields whose Since is "1.04" get no format note; any other version is named.
    if (!(f.Since == "1.04")) out += ", stored since format " + f.Since;
    out += "\n";
    if (!f.Meaning.empty()) out += Indented(f.Meaning, "       ");
  }
  return out;
}

std::string CatalogueMarkdown(const std::vector<TTypeEntry>& Catalogue) {
  std::string out;
#include "tools/design-kit/processors_intro.inc"
  // The display types that have a text, each with an example.
  out += "\n## Display types\n\n"
         "A port's or control's display type says how its value is shown as text (on the panel, and to the host "
         "for parameters). The types with a text, each with an example value in the range 0..127:\n\n"
         "| type | value | text |\n|---|---|---|\n";
  // Values that show what a type is for; the rest try a few plain ones.
  const std::map<int, float> telling = {{19, 4},    {20, 4},     {21, 250},   {27, 96},     {28, 69},  {30, 127},
                                        {31, 32767}, {34, 96},   {46, 250},   {48, 440000}, {49, 12000}, {53, 96},
                                        {56, 3},     {59, 96},   {60, 96},    {61, 96},     {72, 1200}, {75, 900}};
  // Fallback values, tried after a type's telling value if it has one; type 21 tries 250, then
  // 2.5, 1 and 3.
  const float plain[] = {2.5f, 1.0f, 3.0f};
  // For each type only the first sample with a non-empty text is listed; types for which every
  // sample gives empty text get no row.
  for (int type = 0; type <= 80; ++type) {
    std::vector<float> samples(std::begin(plain), std::end(plain));
    if (const auto it = telling.find(type); it != telling.end()) samples.insert(samples.begin(), it->second);
    for (float v : samples) {
      // Range 0..127, maximum first, to match the range the introduction promises.
      const std::string text = FormatValue(type, 127.0f, 0.0f, v);
      if (text.empty()) continue;
      out += "| " + std::to_string(type) + " | " + Number(v) + " | `" + Cell(text) + "` |\n";
      break;
    }
  }
  out += "\nEvery other display type shows no text.\n";

  // std::map orders families by name; an empty family is filed as "other", and types keep
  // catalogue order within a family.
  std::map<std::string, std::vector<const TTypeEntry*>> byFamily;
  for (const TTypeEntry& t : Catalogue) byFamily[t.Family.empty() ? "other" : t.Family].push_back(&t);
  out += "\n## Processor types\n\n";
  for (const auto& [family, types] : byFamily) {
    out += "- **" + family + "**:";
    for (size_t i = 0; i < types.size(); ++i) {
      std::string anchor = types[i]->ClassName;
      // The link target is the lowercased class name, the form Markdown renderers commonly derive
      // from a "### ClassName" heading.
      std::transform(anchor.begin(), anchor.end(), anchor.begin(), LowerAscii);
      out += std::string(i ? "," : "") + " [" + types[i]->ClassName + "](#" + anchor + ")";
    }
    out += "\n";
  }
  for (const auto& [family, types] : byFamily) {
    out += "\n## " + family + "\n";
    for (const TTypeEntry* t : types) {
      out += "\n### " + t->ClassName + "\n\n";
      out += "Type id " + std::to_string(t->TypeId) + "; name \"" + Cell(t->Name) + "\", caption \"" + Cell(t->Caption) +
             "\"" + (t->Polyphonic ? "; one element per voice" : "") + (t->PanelControl ? "; a panel control" : "") +
             ".";
      if (!t->Description.empty()) out += " " + Cell(t->Description);
      out += "\n";
      if (!t->Inputs.empty()) {
        out += "\n| input | name | label | range | default | step | display | hint |\n|---|---|---|---|---|---|---|---|\n";
        for (size_t i = 0; i < t->Inputs.size(); ++i) {
          const TPortEntry& p = t->Inputs[i];
          const std::string shown = DisplayOf(p);
          // Needed inputs are marked beside their index; a display text, when the type has one,
          // follows the display type in backticks.
          out += "| " + std::to_string(i) + (p.Needed ? " (needed)" : "") + " | " + Cell(p.Name) + " | " + Cell(p.Label) +
                 " | " + Number(p.Min) + ".." + Number(p.Max) + " | " + Number(p.Default) + " | " + Number(p.Step) +
                 " | " + std::to_string(p.DisplayType) + (shown.empty() ? "" : " (`" + Cell(shown) + "`)") + " | " +
                 Cell(p.Hint) + " |\n";
        }
      }
      if (!t->Outputs.empty()) {
        // Outputs list no default or step, unlike inputs.
        out += "\n| output | name | label | range | display | hint |\n|---|---|---|---|---|---|\n";
        for (size_t i = 0; i < t->Outputs.size(); ++i) {
          const TPortEntry& p = t->Outputs[i];
          out += "| " + std::to_string(i) + " | " + Cell(p.Name) + " | " + Cell(p.Label) + " | " + Number(p.Min) + ".." +
                 Number(p.Max) + " | " + std::to_string(p.DisplayType) + " | " + Cell(p.Hint) + " |\n";
        }
      }
      if (!t->Fields.empty()) {
        out += "\n| field | kind | default | meaning |\n|---|---|---|---|\n";
        // The version note is added only when Since differs from "1.04", as in the plain-text
        // detail.
        for (const TFieldEntry& f : t->Fields)
          out += "| " + f.Name + " | " + f.Kind + " | `" + Cell(f.Default) + "` | " + Cell(f.Meaning) +
                 (f.Since == "1.04" ? "" : " (stored since " + f.Since + ")") + " |\n";
      }
    }
  }
  return out;
}

}  // namespace kestrel::tools
