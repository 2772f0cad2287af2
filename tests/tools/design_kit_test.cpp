// The designer's toolkit: the processor catalogue, the design checks and
// the network pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "design/design_json.h"
#include "engine/factory.h"
#include "engine/sp_list.h"
#include "engine/text.h"
#include "tools/design-kit/catalogue.h"
#include "tools/design-kit/design_check.h"
#include "tools/design-kit/design_graph.h"
#include "tools/design-kit/design_source.h"

namespace kestrel::tools {
namespace {

// ---- catalogue --------------------------------------------------------------

TEST(Catalogue, ListsEveryRegisteredTypeWithItsFamilyAndPorts) {
  TProcessorFactory& factory = TProcessorFactory::Global();
  const auto catalogue = BuildCatalogue(factory);
  std::vector<int32_t> built;
  // Scanning ids 0 through kMaxTypeId upward gives the expected order. Entry i is compared with
  // built[i], so the catalogue must hold exactly one entry per registered class, sorted by type
  // id.
  for (int32_t id = 0; id <= kMaxTypeId; ++id)
    if (factory.HasClass(id)) built.push_back(id);
  ASSERT_EQ(catalogue.size(), built.size());
  // The summary is built once. Each class name only has to appear somewhere in it, not at a given
  // place.
  const std::string summary = CatalogueSummaryText(catalogue);
  for (size_t i = 0; i < catalogue.size(); ++i) {
    const TTypeEntry& t = catalogue[i];
    EXPECT_EQ(t.TypeId, built[i]);
    EXPECT_EQ(t.ClassName, factory.ClassName(t.TypeId));
    EXPECT_FALSE(t.Family.empty()) << t.ClassName << " was registered outside a family";
    EXPECT_NE(summary.find(t.ClassName), std::string::npos) << t.ClassName;
    // The detail text must not lose a port or a field.
    const std::string detail = TypeDetailText(t);
    // Field names may appear anywhere in the detail text. Input names are searched with their
    // quotes, so a name that only turns up inside a longer word does not count.
    for (const TFieldEntry& f : t.Fields) EXPECT_NE(detail.find(f.Name), std::string::npos) << t.ClassName;
    for (const TPortEntry& p : t.Inputs) EXPECT_NE(detail.find("\"" + p.Name + "\""), std::string::npos) << t.ClassName;
  }
}

TEST(Catalogue, DescribesPortsFieldsAndUnitsAsTheClassesHaveThem) {
  const auto catalogue = BuildCatalogue(TProcessorFactory::Global());
  // The name is given in lower case here and still finds the envelope, while the next line finds
  // it by its decimal type id. Both lookups must return the same entry.
  const TTypeEntry* adsr = FindType(catalogue, "tspadsrenvelope");
  ASSERT_NE(adsr, nullptr);
  EXPECT_EQ(FindType(catalogue, "65"), adsr);
  EXPECT_EQ(adsr->Family, "envelopes");
  ASSERT_GE(adsr->Inputs.size(), 5u);
  // Port names, ranges and defaults are read from the class as declared. Index 1 must be Attack
  // with a top of 1024, and index 3 must default to 1.
  EXPECT_EQ(adsr->Inputs[1].Name, "Attack");
  EXPECT_EQ(adsr->Inputs[1].Max, 1024.0f);
  EXPECT_EQ(adsr->Inputs[3].Default, 1.0f);

  const TTypeEntry* fader = FindType(catalogue, "TSPFader");
  ASSERT_NE(fader, nullptr);
  // PanelControl marks the fader as a control. Its ParamIndex field must carry a non-empty Meaning
  // text for the catalogue's readers.
  EXPECT_TRUE(fader->PanelControl);
  const auto param = std::find_if(fader->Fields.begin(), fader->Fields.end(),
                                  [](const TFieldEntry& f) { return f.Name == "ParamIndex"; });
  ASSERT_NE(param, fader->Fields.end());
  EXPECT_FALSE(param->Meaning.empty());

  const TTypeEntry* out = FindType(catalogue, "TOutPutChannelSum");
  ASSERT_NE(out, nullptr);
  // Needed differs per class. The output channel's first input is required, while the multiplier's
  // first input is not.
  EXPECT_TRUE(out->Inputs[0].Needed);
  EXPECT_FALSE(FindType(catalogue, "TSPMultiply2")->Inputs[0].Needed);
  EXPECT_EQ(FindType(catalogue, "TNoSuchThing"), nullptr);
  // A number with no registered class finds nothing, as an unknown name does.
  EXPECT_EQ(FindType(catalogue, "5"), nullptr);

  // The fragments are matched literally, table rows included. A change to column layout, heading
  // text or number formatting in the Markdown breaks this check.
  const std::string doc = CatalogueMarkdown(catalogue);
  for (const char* part : {"## Units", "## Display types", "| 28 | 69 | `440.00 Hz` |", "### TSPADSREnvelope",
                           "| 0 (needed) | Left In |"})
    EXPECT_NE(doc.find(part), std::string::npos) << part;
}

TEST(Catalogue, NearestNamesFindMisspeltAndMiscasedClasses) {
  const std::vector<std::string> names = {"TSPSawOscillator", "TSPSawAAOscillator", "TSPFader", "TSPLPFilter1"};
  const struct {
    const char* Given;
    // Cases cover a truncated name, wrong case, a dropped letter and a missing suffix. A word
    // unlike every name must give an empty list, not a poor guess.
    const char* First;  // nullptr: no suggestion
  } cases[] = {{"TSPSawOsc", "TSPSawOscillator"},
               {"tspfader", "TSPFader"},
               {"TSPFadr", "TSPFader"},
               {"TSPLPFilter", "TSPLPFilter1"},
               {"Reverb", nullptr}};
  for (const auto& c : cases) {
    const auto got = NearestNames(c.Given, names);
    if (!c.First) {
      // The ternary keeps got[0] from being read when the list is empty, which is exactly the
      // passing case.
      EXPECT_TRUE(got.empty()) << c.Given << " -> " << (got.empty() ? "" : got[0]);
    } else {
      ASSERT_FALSE(got.empty()) << c.Given;
      EXPECT_EQ(got[0], c.First) << c.Given;
    }
  }
}

// ---- checks -----------------------------------------------------------------

std::unique_ptr<TSPList> Load(const std::string& Json) {
  // EXPECT rather than ASSERT lets a failed parse report the reader's error and still return the
  // list. The test then goes on with whatever was loaded.
  auto list = std::make_unique<TSPList>();
  list->SetIsTopLevel(true);
  TFormatVersion version;
  std::string error;
  EXPECT_TRUE(DesignFromJson(Json, *list, version, error)) << error;
  return list;
}

std::string AllWarnings(const TSPList& L) {
  std::string all;
  // Each warning's Text ends with a newline. An empty result therefore means CheckDesign found
  // nothing, which is what the tests compare against.
  for (const TDesignWarning& w : CheckDesign(L)) all += w.Text() + "\n";
  return all;
}

// A sound design: a fader-controlled gain from input to both outputs.
const char* const kGood = R"({"info": {"vstId": "KsTs"}, "processors": [
    {"id": 1, "type": "TInputChannelSum"},
    {"id": 2, "type": "TSPFader", "caption": "Gain", "fields": {"Value": 0.5, "Min": 0, "Max": 1, "IsParameter": 1, "ParamIndex": 0}},
    {"id": 3, "type": "TSPMultiply2"},
    {"id": 4, "type": "TOutPutChannelSum", "caption": "Out"}%s],
  "connections": [{"from": [1, 0], "to": [3, 0]}, {"from": [2, 0], "to": [3, 1]},
                  {"from": [3, 0], "to": [4, 0]}, {"from": [3, 0], "to": [4, 1]}%s],
  "presets": [{"slot": 0, "name": "Half", "values": {"2": 0.5}}%s]%s})";

// kGood with extra processors, connections, presets and top-level keys.
std::string Variant(const std::string& Processors, const std::string& Connections = "",
                    const std::string& Presets = "", const std::string& Top = "") {
  char buf[4096];
  // The four slots of kGood take, in order, extra processors, extra connections, extra presets and
  // extra top-level keys. Each extra follows the last existing item, so a non-empty one must begin
  // with a comma.
  std::snprintf(buf, sizeof buf, kGood, Processors.c_str(), Connections.c_str(), Presets.c_str(), Top.c_str());
  return buf;
}

TEST(DesignCheck, ASoundDesignHasNoWarnings) {
  // With every slot empty, Variant gives kGood itself: input, fader, multiplier and both outputs
  // wired, plus one in-range preset.
  EXPECT_EQ(AllWarnings(*Load(Variant(""))), "");
}

TEST(DesignCheck, SuspiciousDesignsGetTheWarningThatExplainsThem) {
  const struct {
    const char* What;
    std::string Json;
    std::vector<std::string> Fragments;
  } cases[] = {
      {"no output channel",
       R"({"info": {"vstId": "KsTs"}, "processors": [{"id": 1, "type": "TSPSawOscillator"}]})",
       {"no output channel (TOutPutChannelSum)", "makes no sound"}},
      {"right side of the output unconnected",
       R"({"info": {"vstId": "KsTs"}, "processors": [{"id": 1, "type": "TSPSawOscillator"}, {"id": 2, "type": "TOutPutChannelSum"}],
          "connections": [{"from": [1, 0], "to": [2, 0]}]})",
       {"processor 2 (TOutPutChannelSum \"Out\"): input 1 \"Right In\" is not connected, so it stays silent"}},
      {"filter without its audio",
       Variant(R"(, {"id": 5, "type": "TSPLPFilter1", "caption": "Filter"})"),
       {"processor 5 (TSPLPFilter1 \"Filter\"): input 0 \"Audio In\" is not connected, so it has nothing to work on"}},
      {"disabled filter is not checked", Variant(R"(, {"id": 5, "type": "TSPLPFilter1", "disabled": true})"), {}},
      {"preset aimed at a missing id",
       Variant("", "", R"(, {"slot": 1, "name": "Odd", "values": {"99": 1}})"),
       {"presets slot 1 \"Odd\": sets processor 99, which the design does not have"}},
      {"preset aimed at a processor that is no control",
       Variant("", "", R"(, {"slot": 1, "name": "Odd", "values": {"3": 1}})"),
       {"sets processor 3 (TSPMultiply2 \"Mul2\"), which is not a fader, switch or multi-switch"}},
      {"preset aimed at an unpublished control",
       Variant(R"(, {"id": 6, "type": "TSPFader", "caption": "Hidden", "fields": {"IsParameter": 0}})", "",
               R"(, {"slot": 1, "name": "Odd", "values": {"6": 0.5}})"),
       {"not a host parameter (IsParameter 0), so programs ignore it"}},
      {"preset value beyond the range",
       Variant("", "", R"(, {"slot": 1, "name": "Loud", "values": {"2": 1.5}})"),
       {"presets slot 1 \"Loud\": gives processor 2 (TSPFader \"Gain\") the value 1.5, outside its range 0..1"}},
      {"fader value beyond the range",
       Variant(R"(, {"id": 6, "type": "TSPFader", "caption": "Cut", "fields": {"Value": 30000, "Min": 20, "Max": 20000, "IsParameter": 1, "ParamIndex": 1}})"),
       {"processor 6 (TSPFader \"Cut\"): Value 30000 is outside its range 20..20000"}},
      {"fader that cannot move",
       Variant(R"(, {"id": 6, "type": "TSPFader", "caption": "Stuck", "fields": {"Value": 1, "Min": 1, "Max": 1}})"),
       {"Min and Max are both 1"}},
      {"duplicate ParamIndex",
       Variant(R"(, {"id": 6, "type": "TSPFader", "caption": "Tone", "fields": {"IsParameter": 1, "ParamIndex": 0}})"),
       {"processor 6 (TSPFader \"Tone\"): ParamIndex 0 is given to several controls; the host sees this control as parameter 1"}},
      {"missing ParamIndex",
       Variant(R"(, {"id": 6, "type": "TSPFader", "caption": "Tone", "fields": {"IsParameter": 1, "ParamIndex": 4}})"),
       {"ParamIndex 4 leaves a gap; the host sees this control as parameter 1"}},
      {"plug-in code of three letters",
       R"({"info": {"vstId": "Abc"}, "processors": [{"id": 1, "type": "TOutPutChannelSum"}]})",
       {"info.vstId: \"Abc\" is not four characters"}},
  };
  for (const auto& c : cases) {
    const std::string all = AllWarnings(*Load(c.Json));
    // An empty fragment list means the design must raise no warning at all, as for the disabled
    // filter. Otherwise each fragment only has to occur somewhere in the joined text.
    if (c.Fragments.empty()) {
      EXPECT_EQ(all, "") << c.What;
    }
    for (const std::string& f : c.Fragments) EXPECT_NE(all.find(f), std::string::npos) << c.What << ":\n" << all;
  }
}

TEST(DesignCheck, DerivedPluginCodesAreStableLettersThatFollowNameAndAuthor) {
  const std::string a = DerivedPluginCode("Mono Lead", "Ana");
  EXPECT_EQ(a, DerivedPluginCode("Mono Lead", "Ana"));
  // The code must change with the author as well as the name. Moving the "d" across the
  // name/author boundary must also change it, so the two parts are not simply run together.
  EXPECT_NE(a, DerivedPluginCode("Mono Lead", "Bo"));
  EXPECT_NE(a, DerivedPluginCode("Mono Lea", "dAna"));
  // Even two empty strings must give four characters, each a letter from A to X in either case.
  for (const std::string& code : {a, DerivedPluginCode("", "")}) {
    ASSERT_EQ(code.size(), 4u);
    for (char ch : code) EXPECT_TRUE((ch >= 'A' && ch <= 'X') || (ch >= 'a' && ch <= 'x')) << code;
  }
}

// ---- pictures -----------------------------------------------------------------

TEST(DesignGraph, BoxesPortsEdgesAndNestedClusters) {
  // The custom processor's "design" key holds a nested network with ids of its own. It must be
  // drawn inside a cluster named after the outer id 9.
  const auto list = Load(R"({"processors": [
      {"id": 1, "type": "TSPSawOscillator", "caption": "Saw & <co>"},
      {"id": 9, "type": "TCustomSignalProcessor", "caption": "Sub", "design": {
        "processors": [{"id": 10, "type": "TSPCustomInput"}, {"id": 11, "type": "TSPCustomOutput"}],
        "connections": [{"from": [10, 0], "to": [11, 0]}]}},
      {"id": 4, "type": "TOutPutChannelSum"}],
    "connections": [{"from": [1, 0], "to": [9, 0]}, {"from": [9, 0], "to": [4, 0]}]})");
  const std::string dot = DesignToDot(*list, "Test");
  // Edges run from an output port's east side (o<n>:e) to an input port's west side (i<n>:w), with
  // ids prefixed by p. Captions must come out HTML-escaped, and port labels must use the class's
  // port names.
  for (const char* part : {"subgraph cluster_9 {", "p1:o0:e -> p9:i0:w;", "p9:o0:e -> p4:i0:w;",
                           "p10:o0:e -> p11:i0:w;", "Saw &amp; &lt;co&gt;", "port=\"i1\"", ">Right In<"})
    EXPECT_NE(dot.find(part), std::string::npos) << part << "\n" << dot;
}

TEST(DesignGraph, EveryExampleRendersAsSvg) {
  // The pictures go to a fixed folder under the system temp directory. Files from an earlier run
  // are overwritten, not removed.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrel_graph_test";
  std::filesystem::create_directories(dir);
  int examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KESTREL_EXAMPLES)) {
    // Only .json files in the examples directory count; anything else there is skipped.
    if (entry.path().extension() != ".json") continue;
    ++examples;
    TSPList list;
    TDesignSource source;
    std::string error;
    ASSERT_TRUE(LoadDesignFile(entry.path().string(), list, source, error)) << error;
    const std::string svg = (dir / entry.path().stem()).string() + ".svg";
    ASSERT_TRUE(RenderDot(DesignToDot(list, list.DesignInfo.Caption), svg, error)) << error;
    std::ifstream f(svg);
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(text.find("<svg"), std::string::npos) << svg;
    // Every top-level caption must reach the SVG text, so a box dropped or left unlabelled by the
    // renderer shows up here.
    for (const auto& p : list.Processors) EXPECT_NE(text.find(p->Caption), std::string::npos) << p->Caption;
  }
  // At least two examples must have been found, so an empty or wrong examples directory cannot
  // pass with no checks made.
  EXPECT_GE(examples, 2);
  std::string error;
  // An unsupported extension makes RenderDot fail. Its error text must name the accepted formats.
  EXPECT_FALSE(RenderDot("digraph {}", (dir / "picture.gif").string(), error));
  EXPECT_NE(error.find(".svg, .png, .pdf or .dot"), std::string::npos) << error;
}

}  // namespace
}  // namespace kestrel::tools
