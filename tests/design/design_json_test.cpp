/*
 * Tests the readable JSON form of designs against the binary stream. Round trips save a design in
 * one format version, load it, turn it into JSON and back, and require the saved stream to match
 * byte for byte. Build tests feed hand-written JSON and check the design that results, including
 * type and port names, Windows-1252 texts, nested boxes, presets and the inline theme. Refusal
 * tests check that every error gives the JSON path and the problem.
 */
#include "design/design_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/panel_controls.h"
#include "editor/theme.h"
#include "engine/voices.h"
#include "tests/design/design_fixture.h"

namespace kestrel::test {
namespace {

// The fixture declares fields from 1.47, 1.63 and 1.65, so these versions write different sets of
// them.
const TFormatVersion kVersions[] = {"1.04", "1.07", "1.08", "1.45", "1.46", "1.47",
                                    "1.48", "1.60", "1.63", "1.64", "1.65", "1.67"};

// Loads Bytes into a fresh top-level list and reports a failed load as a test failure, while still
// returning the list.
std::unique_ptr<TSPList> Read(const std::vector<uint8_t>& Bytes, TProcessorFactory& Factory) {
  auto list = std::make_unique<TSPList>(nullptr, nullptr, &Factory);
  list->SetIsTopLevel(true);
  const TDesignLoad r = LoadDesign(Bytes, *list);
  EXPECT_TRUE(r.Ok) << r.Error;
  return list;
}

// The stream of L after a trip through its readable form.
std::vector<uint8_t> ThroughJson(const TSPList& L) {
  // The text is written in the list's own version and must come back with that version, so the
  // final save uses the same layout as the stream it is compared with.
  const std::string text = DesignToJson(L, L.FileFields.Version);
  TSPList back(nullptr, nullptr, L.Factory);
  back.SetIsTopLevel(true);
  TFormatVersion version;
  std::string error;
  EXPECT_TRUE(DesignFromJson(text, back, version, error)) << error << "\n" << text;
  EXPECT_TRUE(version == L.FileFields.Version) << version.Str();
  return SaveDesign(back, version);
}

struct TBuilt {
  std::unique_ptr<TSPList> List;
  bool Ok = false;
  std::string Error;
  TFormatVersion Version;
};

// Unlike Read, Build keeps the result and the error instead of failing, so tests can inspect
// refused and partly built designs.
TBuilt Build(const std::string& Json, TProcessorFactory& Factory = TProcessorFactory::Global()) {
  TBuilt b;
  b.List = std::make_unique<TSPList>(nullptr, nullptr, &Factory);
  b.List->SetIsTopLevel(true);
  b.Ok = DesignFromJson(Json, *b.List, b.Version, b.Error);
  return b;
}

// ---- round trips ------------------------------------------------------------

// Every stored part of a design, with a nested design of an older version,
// texts beyond ASCII and values JSON has no number for.
std::unique_ptr<TSPList> EverythingDesign() {
  auto list = FreshList();
  TSPList& l = *list;
  l.SetIsTopLevel(true);
  // Type 1 is the channel output that the other processors feed; it gets id 10.
  auto* out = AddTo(l, 1, 10);
  auto* fields = static_cast<TAllFields*>(AddTo(l, kAllFieldsId, 11));
  FillAllFields(*fields);
  // Negative zero differs from 0.0 only in its sign bit, which the byte comparison of the streams
  // catches.
  fields->Label = "caf\xE9 \x80";
  fields->Level = std::numeric_limits<float>::infinity();
  fields->Precise = -0.0;
  fields->DesignX = 40, fields->DesignY = -3, fields->PanelX = 7, fields->PanelY = 9;
  fields->Polyphonic = true;
  fields->Disabled = true;
  // A reserved byte set to a non-zero value checks that bytes with no meaning of their own are
  // still carried through.
  fields->Reserved[3] = 0xAB;
  fields->SetCaption("Every field");
  fields->Description = "stores one field of each type";
  fields->Inputs[1]->SetName("Second");
  fields->Inputs[1]->Hint = "a hint";
  fields->Inputs[1]->MinValue = -1.5f;
  fields->Inputs[1]->Step = 0.1f / 3.0f;
  fields->Inputs[1]->Off = true;
  fields->Inputs[1]->Extra[0] = 7;
  fields->Outputs[0]->DefaultValue = std::numeric_limits<float>::quiet_NaN();
  out->ConnectInput(0, 0, fields);
  auto& d = l.DesignInfo;
  d.Author = "A. Author";
  d.Caption = "Sample";
  d.Info = "line one\r\nline two";
  d.VersionText = "12";
  d.VSTId = "AbCd";
  l.PanelTop = 5, l.PanelLeft = 6, l.PanelWidth = 320, l.PanelHeight = 200;
  l.VoiceCount = 4;
  l.ThemeIndex = 2;
  l.BackgroundName = "wood";
  l.FileFields.SurfaceIndex = 1;
  l.FileFields.WindowRecords[2] = 77;
  l.FileFields.ListOptionA = 1;
  l.FileFields.ListOptionB = 0;
  l.FileFields.Reserved[25] = 9;
  l.Presets[0] = {"First", {{11, 0.5f}, {12, -1.0f}}};
  l.Presets[3] = {"Fourth", {{11, 2.0f}, {11, 3.0f}}};  // a repeated control
  l.Presets[127] = {"", {{11, 1.0f}}};                  // free slot that holds values

  auto* box = static_cast<TCustomSignalProcessor*>(AddTo(l, type_id::Custom, 20));
  TSPList& inner = *box->InnerList();
  // The inner design keeps its own older version, so a single stream holds two layouts.
  inner.FileFields.Version = "1.45";
  auto* in = AddTo(inner, type_id::CustomInput, 21);
  auto* innerFields = static_cast<TAllFields*>(AddTo(inner, kAllFieldsId, 22));
  auto* innerOut = AddTo(inner, type_id::CustomOutput, 23);
  FillAllFields(*innerFields);
  innerFields->ConnectInput(0, 0, in);
  innerOut->ConnectInput(0, 0, innerFields);
  inner.DesignInfo.Caption = "inner";
  inner.Presets[1] = {"inner preset", {{22, 0.25f}}};
  box->ShowPanel = false;
  box->Picture = {true, "face.bmp", {1, 2, 3}, {}};
  box->Inputs[0]->SetCaption("box in");
  out->ConnectInput(1, 0, box);
  // The box is fed by the outer processor and feeds the output's second input, so connections
  // enter and leave the nested design.
  box->ConnectInput(0, 0, fields);
  return list;
}

TEST(DesignJson, EveryStoredPartSurvivesTheReadableFormInEveryVersion) {
  // The theme list is shared by all tests, so it starts empty here.
  TSPThemes::Global().Clear();
  for (const auto& v : kVersions) {
    const auto stream = SaveDesign(*EverythingDesign(), v);
    // Start from what the reader makes of the version, as a dump does.
    const auto loaded = Read(stream, DesignTestFactory());
    // The comparison is against the loaded design's own save rather than the first stream: an
    // older version may drop what it cannot store, and only the JSON trip itself must be lossless.
    EXPECT_EQ(ThroughJson(*loaded), SaveDesign(*loaded)) << v.Str();
  }
}

// One processor of every class this library builds, the panel controls
// with their own data blocks, a picture, an inline theme and a nested design.
TEST(DesignJson, EveryBuiltClassSurvivesTheReadableForm) {
  TSPThemes::Global().Clear();
  // The global factory is used because this test covers every class the library builds, not just
  // those of the fixture.
  auto& factory = TProcessorFactory::Global();
  TSPList l(nullptr, nullptr, &factory);
  l.SetIsTopLevel(true);
  const int32_t faderId = factory.TypeIdOf("TSPFader");
  // Adds one processor of every registered type, each with id 1000 + type, so that a type's
  // processor can be found again by its id.
  for (int32_t t = 1; t <= kMaxTypeId; ++t) {
    if (!factory.HasClass(t)) continue;
    ASSERT_NE(AddTo(l, t, 1000 + t), nullptr) << t;
  }
  auto* fader = dynamic_cast<TSPFader*>(AddTo(l, faderId, 1));
  ASSERT_NE(fader, nullptr);
  // Non-default values give the fader's stored fields something to carry beyond the class's own
  // values.
  fader->Value = 0.3f, fader->Min = -2.0f, fader->Max = 5.0f, fader->IsSlider = 1, fader->Text = "dB";
  // Id 1141 is the processor added for type 141 by the loop above; the picture is set only when
  // that processor is a TSPPicture.
  if (auto* picture = dynamic_cast<TSPPicture*>(FindProcessorDeep(l, 1141)))
    picture->Picture = {true, "logo.bmp", {'B', 'M', 0}, {}};
  auto* box = AddTo(l, type_id::Custom, 2);
  TSPList& inner = *box->InnerList();
  inner.FileFields.Version = "1.46";
  auto* innerFader = AddTo(inner, faderId, 3);
  // The inner output is fed by the inner fader, which gives the box an output port.
  AddTo(inner, type_id::CustomOutput, 4)->ConnectInput(0, 0, innerFader);
  // Control ids 1 and 3 are the outer and the inner fader.
  l.Presets[5] = {"five", {{1, 0.5f}, {3, 0.25f}}};
  TSPTheme theme;
  theme.Knobs.push_back(std::make_unique<TSPThemeFader>());
  // The theme is written to bytes and kept as the list's inline theme, so the stream carries a
  // theme of its own.
  TByteWriter themeBytes;
  theme.WriteTheme(themeBytes, 3);
  l.FileFields.InlineTheme = themeBytes.Bytes;

  // Themes are cleared before each load, so one version's theme is never seen by the next.
  for (const TFormatVersion v : {"1.04", "1.45", "1.46", "1.47", "1.60", "1.63", "1.64", "1.66", "1.67"}) {
    TSPThemes::Global().Clear();
    const auto loaded = Read(SaveDesign(l, v), factory);
    EXPECT_EQ(ThroughJson(*loaded), SaveDesign(*loaded)) << v.Str();
  }
}

// ---- building from the readable form ----------------------------------------

// The example of the documentation, in short.
constexpr const char* kExample = R"({
  "format": "1.65",
  // comments are allowed
  "info": {"caption": "Demo", "author": "Kestrel", "vstId": "KsDm", "text": "free text"},
  "voices": 8,
  "panel": {"width": 500, "height": 250},
  "processors": [
    {"id": 1, "type": "TInputChannelSum", "caption": "In", "x": 20, "y": 40},
    {"id": 2, "type": "TSPFader", "caption": "Gain", "x": 100, "y": 40, "panelX": 10, "panelY": 10,
     "fields": {"Value": 0.5, "Min": 0, "Max": 1, "Step": 0.01, "IsParameter": true, "ParamIndex": 0}},
    {"id": 3, "type": 27},
    {"id": 4, "type": "TSPSwitch", "fields": {"Max": 3}, "inputCount": 3, "inputs": [{}, {}, {"caption": "Third"}]},
    {"id": 9, "type": "TCustomSignalProcessor", "caption": "Sub", "design": {
      "formatVersion": "1.46",
      "processors": [{"id": 10, "type": "TSPCustomInput"}, {"id": 11, "type": "TSPCustomOutput"}],
      "connections": [{"from": [10, "In"], "to": [11, "Out"]}]}}
  ],
  "connections": [
    {"from": [1, 0], "to": [3, 0]},
    {"from": [2, "Output"], "to": [3, 1]},
    {"from": [3, 0], "to": [4, 2]},
    {"from": [4, 0], "to": [9, 0]}
  ],
  "presets": [{"slot": 0, "name": "Quiet", "values": {"2": 0.2}}]
})";

TEST(DesignJson, ExampleBuildsTheDesignItDescribes) {
  // kExample names types and ports both by text and by number, holds a comment, and has a nested
  // design with its own version.
  const TBuilt b = Build(kExample);
  ASSERT_TRUE(b.Ok) << b.Error;
  const TSPList& l = *b.List;
  EXPECT_TRUE(b.Version == TFormatVersion("1.65"));
  EXPECT_EQ(l.DesignInfo.Caption, "Demo");
  EXPECT_EQ(l.DesignInfo.VSTId, "KsDm");
  EXPECT_EQ(l.VoiceCount, 8);
  EXPECT_EQ(l.OwnVoicePool->MaxVoices, 8);
  // Five processors: the nested design's two count only in the box's inner list.
  ASSERT_EQ(l.ProcessorCount(), 5);

  // Processors keep the order of the JSON array, so index 1 is the fader with id 2.
  auto* fader = dynamic_cast<TSPFader*>(l.Processors[1].get());
  ASSERT_NE(fader, nullptr);
  EXPECT_FLOAT_EQ(fader->Value, 0.5f);
  EXPECT_FLOAT_EQ(fader->Step, 0.01f);
  EXPECT_EQ(fader->IsParameter, 1);
  EXPECT_EQ(fader->PanelX, 10);
  // Texts a file leaves out are the class's own.
  const TSPBAse& mul = *l.Processors[2];
  EXPECT_EQ(mul.Caption, TProcessorFactory::Global().Create(27)->Caption);
  // Input 1 of the multiplier was connected through the output name "Output" rather than a port
  // number.
  EXPECT_EQ(mul.Inputs[1]->Connections.at(0).Peer, fader);

  const TSPBAse& sw = *l.Processors[3];
  ASSERT_EQ(sw.InputCount, 3);
  EXPECT_EQ(sw.Inputs[2]->Caption, "Third");
  EXPECT_EQ(sw.Inputs[0]->Caption, "On");  // untouched ports keep the class's texts
  EXPECT_EQ(sw.Inputs[2]->Connections.at(0).Peer, &mul);

  TSPBAse& box = *l.Processors[4];
  EXPECT_EQ(box.InputCount, 1);  // from the inner input
  EXPECT_TRUE(box.InnerList()->FileFields.Version == TFormatVersion("1.46"));
  EXPECT_EQ(box.Inputs[0]->Connections.at(0).Peer, &sw);
  const TSPBAse& innerOut = *box.InnerList()->Processors[1];
  // Inside the nested design the connection named the ports "In" and "Out", which resolve to the
  // custom input and output.
  EXPECT_EQ(innerOut.Inputs[0]->Connections.at(0).Peer, box.InnerList()->Processors[0].get());

  ASSERT_EQ(l.Presets[0].Values.size(), 1u);
  EXPECT_EQ(l.Presets[0].Name, "Quiet");
  EXPECT_EQ(l.Presets[0].Values[0].ControlId, 2);
  EXPECT_FLOAT_EQ(l.Presets[0].Values[0].Value, 0.2f);

  // The built design is a valid stream of its version.
  const auto loaded = Read(SaveDesign(l, b.Version), TProcessorFactory::Global());
  EXPECT_EQ(loaded->ProcessorCount(), 5);
}

// Each of the three non-ASCII characters becomes one byte in the design, and the same UTF-8 comes
// back when it is written.
TEST(DesignJson, TextsAreWindows1252InTheDesignAndUtf8InTheFile) {
  const TBuilt b = Build(R"({"info": {"caption": "Caf\u00e9 \u20ac \u2019"}})");
  ASSERT_TRUE(b.Ok) << b.Error;
  EXPECT_EQ(b.List->DesignInfo.Caption, "Caf\xE9 \x80 \x92");
  EXPECT_NE(DesignToJson(*b.List, b.Version).find("Caf\u00e9 \u20ac \u2019"), std::string::npos);
}

struct TBadCase {
  const char* What;
  std::string Json;
  std::vector<std::string> Fragments;  // each must appear in the error
};

// Wraps Processors in the top-level "processors" array and appends Rest as further top-level keys.
std::string WithProcessors(const std::string& Processors, const std::string& Rest = "") {
  return R"({"processors": [)" + Processors + "]" + (Rest.empty() ? "" : ", " + Rest) + "}";
}

// Boxes nested Levels deep, each holding the next.
std::string NestedBoxes(int Levels) {
  // Builds from the innermost box outwards: with Levels 2 the outer box has id 1, and its design
  // holds box 2, whose design is empty.
  std::string json = "{}";
  for (int i = Levels; i > 0; --i)
    json = R"({"processors": [{"id": )" + std::to_string(i) + R"(, "type": "TCustomSignalProcessor", "design": )" +
           json + "}]}";
  return json;
}

// A fader with id 1 and a TSPMultiply2 with id 2, whose inputs the errors list as X and Y.
const std::string kTwo = R"({"id": 1, "type": "TSPFader"}, {"id": 2, "type": "TSPMultiply2"})";

TEST(DesignJson, BadFilesAreRefusedWithThePlaceAndTheProblem) {
  // Each error starts with the JSON path of the problem, through array indices and nested designs
  // as in processors[1].design.processors[0].id, then says what is wrong. Some errors add the
  // nearest known name or the valid choices.
  const TBadCase cases[] = {
      {"syntax", "{\n  \"voices\": 2,\n  \"panel\": {\"width\": }\n}", {"line 3, column 22", "syntax error"}},
      {"top not an object", "[]", {"expected an object at the top"}},
      {"unknown top key", R"({"processor": []})", {"processor: unknown key"}},
      {"format", R"({"format": "2.00"})", {"format: ", "outside 1.04..1.67"}},
      {"voices", R"({"voices": 11})", {"voices: 11 is out of range 1..10"}},
      {"unknown type",
       WithProcessors(R"({"id": 1, "type": "TNoSuchThing"})"),
       {"processors[0].type: ", "unknown processor type \"TNoSuchThing\"", "kestrel-design types lists them all"}},
      {"misspelt type suggests the nearest",
       WithProcessors(R"({"id": 1, "type": "TSPSawOsc"})"),
       {"unknown processor type \"TSPSawOsc\" (did you mean TSPSawOscillator"}},
      {"type in the wrong case suggests the class",
       WithProcessors(R"({"id": 1, "type": "tspfader"})"),
       {"(did you mean TSPFader"}},
      {"unknown type id",
       WithProcessors(R"({"id": 1, "type": 5})"),
       {"processors[0].type: ", "unknown processor type id 5"}},
      {"missing id", WithProcessors(R"({"type": "TSPFader"})"), {"processors[0]: ", "missing \"id\""}},
      {"unknown processor key",
       WithProcessors(R"({"id": 1, "type": "TSPFader", "captoin": "x"})"),
       {"processors[0].captoin: unknown key"}},
      {"unknown field",
       WithProcessors(R"({"id": 1, "type": "TSPFader", "fields": {"Atack": 1}})"),
       {"processors[0].fields.Atack: ", "unknown field", "Value"}},
      {"misspelt field suggests the nearest",
       WithProcessors(R"({"id": 1, "type": "TSPFader", "fields": {"ParamIdx": 1}})"),
       {"processors[0].fields.ParamIdx: unknown field, did you mean ParamIndex? (fields of TSPFader: Height, "}},
      {"field text for number",
       WithProcessors(R"({"id": 1, "type": "TSPFader", "fields": {"Value": "loud"}})"),
       {"processors[0].fields.Value: expected a number"}},
      {"field fraction for integer",
       WithProcessors(R"({"id": 1, "type": "TSPFader", "fields": {"ParamIndex": 1.5}})"),
       {"processors[0].fields.ParamIndex: expected a whole number"}},
      {"field beyond its type",
       WithProcessors(R"({"id": 1, "type": "TSPFader", "fields": {"ShowCaption": 300}})"),
       {"processors[0].fields.ShowCaption: ", "out of range 0..255"}},
      {"field beyond a single", WithProcessors(R"({"id": 1, "type": "TSPFader", "fields": {"Value": 1e300}})"),
       {"processors[0].fields.Value: ", "beyond the range of a single"}},
      {"theme colour", R"({"theme": {"knobs": [{"main": {"color": "red"}}]}})",
       {"theme.knobs[0].main.color: ", "#RRGGBB"}},
      {"theme key of another kind", R"({"theme": {"labels": [{"indicator": 1}]}})",
       {"theme.labels[0].indicator: only slider and knob styles"}},
      {"theme unknown list", R"({"theme": {"knob": []}})", {"theme.knob: unknown key"}},
      {"field number for text",
       WithProcessors(R"({"id": 1, "type": "TSPFader", "fields": {"Text": 3}})"),
       {"processors[0].fields.Text: expected a text"}},
      {"duplicate id",
       WithProcessors(R"({"id": 1, "type": "TSPFader"}, {"id": 1, "type": "TSPFader"})"),
       {"processors[1].id: duplicate id 1", "processors[0]"}},
      {"duplicate id across levels",
       WithProcessors(R"({"id": 1, "type": "TSPFader"},
                         {"id": 2, "type": "TCustomSignalProcessor", "design": {"processors": [{"id": 1, "type": 28}]}})"),
       {"processors[1].design.processors[0].id: duplicate id 1"}},
      {"design of a plain processor",
       WithProcessors(R"({"id": 1, "type": "TSPFader", "design": {}})"),
       {"processors[0].design: ", "only a nested design"}},
      {"port name too long",
       WithProcessors(R"({"id": 1, "type": "TSPFader", "outputs": [{"name": "abcdefghijabcdefghijabcdefghij123"}]})"),
       {"processors[0].outputs[0].name: ", "longer than 32"}},
      {"text outside the single-byte set",
       WithProcessors(R"({"id": 1, "type": "TSPFader", "caption": "\u4e2d"})"),
       {"processors[0].caption: ", "Windows-1252"}},
      {"connection to an unknown processor",
       WithProcessors(kTwo, R"("connections": [{"from": [9, 0], "to": [2, 0]}])"),
       {"connections[0].from: unknown processor id 9"}},
      {"connection to an unknown port name",
       WithProcessors(kTwo, R"("connections": [{"from": [1, "Output"], "to": [2, "Nope"]}])"),
       {"connections[0].to: ", "has no input named \"Nope\"; its inputs: 0 (X), 1 (Y)"}},
      {"unknown output name lists the names",
       WithProcessors(R"({"id": 1, "type": "TSPADSREnvelope"}, {"id": 2, "type": "TSPMultiply2"})",
                      R"("connections": [{"from": [2, 0], "to": [1, "Atack"]}])"),
       {"has no input named \"Atack\"; its inputs: 0 \"Gate\" (Gate), 1 \"Attack\" (Atk)"}},
      {"connection to a port beyond the last",
       WithProcessors(kTwo, R"("connections": [{"from": [1, 0], "to": [2, 5]}])"),
       {"connections[0].to: ", "has no input 5 (it has 2: 0 (X), 1 (Y))"}},
      {"connection from a missing output",
       WithProcessors(kTwo, R"("connections": [{"from": [2, 1], "to": [2, 0]}])"),
       {"connections[0].from: ", "has no output 1"}},
      {"input connected twice",
       WithProcessors(kTwo, R"("connections": [{"from": [1, 0], "to": [2, 0]}, {"from": [1, 0], "to": [2, 0]}])"),
       {"connections[1].to: ", "already connected"}},
      {"nested connection",
       WithProcessors(R"({"id": 1, "type": "TCustomSignalProcessor", "design": {
                           "processors": [{"id": 2, "type": "TSPCustomInput"}],
                           "connections": [{"from": [2, 0], "to": [2, 3]}]}})"),
       {"processors[0].design.connections[0].to: ", "has no input 3"}},
      {"preset slot out of range",
       R"({"presets": [{"slot": 128, "name": "x"}]})",
       {"presets[0].slot: 128 is out of range 0..127"}},
      {"preset slot twice", R"({"presets": [{"slot": 2}, {"slot": 2}]})", {"presets[1].slot: slot 2 is given twice"}},
      {"preset key not an id",
       R"({"presets": [{"slot": 0, "values": {"gain": 1}}]})",
       {"presets[0].values.gain: expected a control id"}},
      {"nesting beyond the limit", NestedBoxes(kMaxDesignDepth + 1), {".design: nested designs deeper than 32 levels"}},
      {"picture on a plain processor",
       WithProcessors(R"({"id": 1, "type": "TSPFader", "picture": {"file": "a.bmp"}})"),
       {"processors[0].picture: ", "carries no picture"}},
  };
  // A case passes only if the build fails and every fragment is found somewhere in the error text.
  for (const auto& c : cases) {
    const TBuilt b = Build(c.Json);
    EXPECT_FALSE(b.Ok) << c.What;
    for (const auto& f : c.Fragments) EXPECT_NE(b.Error.find(f), std::string::npos) << c.What << ": " << b.Error;
  }
}

TEST(DesignJson, NestingAsDeepAsTheReaderTakesBuilds) {
  // Exactly kMaxDesignDepth levels build, while one more level is refused in the cases above. The
  // stream saved from the deepest design must load again.
  const TBuilt b = Build(NestedBoxes(kMaxDesignDepth));
  ASSERT_TRUE(b.Ok) << b.Error;
  TSPList back;
  EXPECT_TRUE(LoadDesign(SaveDesign(*b.List, b.Version), back).Ok);
}

TEST(DesignJson, AFailedBuildKeepsWhatWasBuilt) {
  // The fader before the unknown type stays in the list, with its id, after the build stops.
  const TBuilt b = Build(WithProcessors(R"({"id": 1, "type": "TSPFader"}, {"id": 2, "type": "TNoSuchThing"})"));
  ASSERT_FALSE(b.Ok);
  ASSERT_EQ(b.List->ProcessorCount(), 1);
  EXPECT_EQ(b.List->Processors[0]->Id, 1);
}

TEST(DesignJson, OnlyAnEmptyListIsFilled) {
  // The list already holds a processor, so even an empty JSON object is refused.
  auto l = FreshList();
  AddTo(*l, 1, 1);
  TFormatVersion v;
  std::string error;
  EXPECT_FALSE(DesignFromJson("{}", *l, v, error));
  EXPECT_NE(error.find("not empty"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::test

namespace kestrel::test {

TEST(DesignJson, AReadableThemeBecomesTheStoredTheme) {
  // Colours are given as #RRGGBB and stored as Windows colours with red in the low byte: #102030
  // becomes 0x302010 and #FF0000 becomes 0x0000FF.
  const TBuilt b = Build(R"({"format": "1.67", "theme": {"name": "T",
      "knobs": [{"main": {"color": "#102030", "bevel": 3, "font": {"name": "Arial", "size": 9, "bold": true}},
                 "text": {"tileX": true, "hAlign": 2}, "indicator": 0, "indicatorColor": "#FF0000"}],
      "surfaces": [{}, {"main": {"noFill": true, "dark": 255}}]}})");
  ASSERT_TRUE(b.Ok) << b.Error;
  TByteReader r(b.List->FileFields.InlineTheme);
  TSPTheme t;
  // ReadTheme must accept the bytes the build stored as the inline theme.
  ASSERT_TRUE(t.ReadTheme(r));
  EXPECT_EQ(t.Name, "T");
  ASSERT_EQ(t.Knobs.size(), 1u);
  const TSPThemeFader& k = *t.Knobs[0];
  EXPECT_EQ(k.MainStyle.Color, 0x302010) << "stored as a Windows colour";
  EXPECT_EQ(k.MainStyle.BevelWidth, 3);
  EXPECT_EQ(k.MainStyle.Font.Name, "Arial");
  EXPECT_EQ(k.MainStyle.Font.Size, 9);
  // "bold": true is stored as font style 1.
  EXPECT_EQ(k.MainStyle.Font.Style, 1);
  EXPECT_EQ(k.TextStyle.TileX, 1);
  EXPECT_EQ(k.TextStyle.HAlign, 2);
  EXPECT_EQ(k.IndicatorStyle, 0);
  EXPECT_EQ(k.IndicatorColor, 0x0000FF);
  ASSERT_EQ(t.Surfaces.size(), 2u);
  EXPECT_EQ(t.Surfaces[0]->MainStyle.Color, 0x555555) << "keys left out keep their defaults";
  EXPECT_EQ(t.Surfaces[1]->MainStyle.NoFill, 1);
  EXPECT_EQ(t.Surfaces[1]->MainStyle.DarkColor, 255) << "a number is the stored value itself";
}

}  // namespace kestrel::test
