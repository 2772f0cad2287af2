/*
 * Checks the design stream by saving lists with SaveDesign at chosen format versions and loading
 * them back with LoadDesign into fresh top-level lists. TSample builds one design that touches
 * every stored field. Read wraps loading so a test can also inspect the TDesignLoad result, and
 * most tests compare bytes or fields after a round trip. TStreamBuilder assembles streams by hand,
 * with replaceable information, processor and preset blocks, to cover old layouts and malformed
 * input. The last two tests drive old property assignment by position and the reading of one
 * stored property directly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "design/old_properties.h"
#include "editor/theme.h"
#include "tests/design/design_fixture.h"

namespace kestrel::test {
namespace {

// A small design: an output channel fed by a processor with every kind of
// stored field, design texts, panel options and presets.
struct TSample {
  // The list owns the design; Fields and Out are the pointers AddTo returned and are used only
  // while List lives.
  std::unique_ptr<TSPList> List = FreshList();
  TAllFields* Fields = nullptr;
  TOutPutChannelSum* Out = nullptr;

  // Out is added before Fields, so after loading Processors[0] is the output and Processors[1] the
  // field processor, which the read-back tests index directly. The third AddTo argument is the
  // processor id that FindProcessorDeep looks up.
  TSample() {
    List->SetIsTopLevel(true);
    Out = static_cast<TOutPutChannelSum*>(AddTo(*List, 1, 10));
    Fields = static_cast<TAllFields*>(AddTo(*List, kAllFieldsId, 11));
    FillAllFields(*Fields);
    Fields->DesignX = 40, Fields->DesignY = -3, Fields->PanelX = 7, Fields->PanelY = 9;
    Fields->Polyphonic = true;
    // A non-zero reserved byte shows that reserved bytes are written and read rather than rebuilt
    // as zeros.
    Fields->Reserved[3] = 0xAB;
    Fields->SetCaption("Every field");
    Fields->Description = "stores one field of each type";
    // Input 1 gets a name, hint, minimum, off flag and extra byte that all differ from defaults,
    // so each port field is seen coming back.
    Fields->Inputs[1]->SetName("Second");
    Fields->Inputs[1]->Hint = "a hint";
    Fields->Inputs[1]->MinValue = -1.5f;
    Fields->Inputs[1]->Off = true;
    Fields->Inputs[1]->Extra[0] = 7;
    // Both inputs of the output take Fields as their source, giving two connections to store; the
    // tests check input 1's single peer after loading.
    Out->ConnectInput(0, 0, Fields);
    Out->ConnectInput(1, 0, Fields);
    auto& d = List->DesignInfo;
    d.Author = "A. Author";
    d.Caption = "Sample";
    // The CRLF pair checks that line breaks inside design text survive every version.
    d.Info = "line one\r\nline two";
    d.VersionText = "12";
    // Four characters, the same length the loader's random ID has when none is stored.
    d.VSTId = "AbCd";
    // PanelTop 5 comes back as 0 below 1.46 while PanelWidth 320 always survives, so these values
    // tell the two gates apart.
    List->PanelTop = 5, List->PanelLeft = 6, List->PanelWidth = 320, List->PanelHeight = 200;
    List->VoiceCount = 4;
    List->ThemeIndex = 2;
    List->BackgroundName = "wood";
    // These file fields are stored only from certain versions on. ListOptionB is set to 0 so it
    // differs from the 1 a list keeps when the field is not stored, and WindowRecords[2] 77
    // differs from the 155 left when window records are absent.
    List->FileFields.SurfaceIndex = 1;
    List->FileFields.WindowRecords[2] = 77;
    List->FileFields.ListOptionA = 1;
    List->FileFields.ListOptionB = 0;
    // Slots 0 and 3 are filled and the slots between them left empty, so a loader that packed
    // presets together would put "Fourth" in the wrong slot.
    List->Presets[0] = {"First", {{11, 0.5f}, {12, -1.0f}}};
    List->Presets[3] = {"Fourth", {{11, 2.0f}}};
  }
};

// The list is returned even when loading fails, so tests can look at what was read before the
// failure; Result, when given, receives the load outcome.
std::unique_ptr<TSPList> Read(const std::vector<uint8_t>& Bytes, TDesignLoad* Result = nullptr) {
  auto list = FreshList();
  list->SetIsTopLevel(true);
  const TDesignLoad r = LoadDesign(Bytes, *list);
  if (Result) *Result = r;
  return list;
}

// Includes both sides of each gate the tests check, such as 1.45/1.46, 1.46/1.47, 1.63/1.64 and
// 1.64/1.65.
const TFormatVersion kVersions[] = {"1.04", "1.07", "1.08", "1.45", "1.46", "1.47", "1.48",
                                    "1.60", "1.63", "1.64", "1.65", "1.67"};

TEST(DesignStream, WriteReadWriteGivesTheSameBytesForEveryVersion) {
  // The theme table is process-wide, so it is cleared before the saves.
  TSPThemes::Global().Clear();
  for (const auto& v : kVersions) {
    // A fresh sample for each version, so nothing changed by one save or load carries over to the
    // next.
    TSample s;
    const auto first = SaveDesign(*s.List, v);
    TDesignLoad r;
    auto back = Read(first, &r);
    ASSERT_TRUE(r.Ok) << v.Str() << ": " << r.Error;
    EXPECT_TRUE(r.Version == v) << v.Str();
    // SaveDesign without a version must reproduce the first bytes, so the loaded list has to keep
    // the version it was read at and every field exactly as stored.
    EXPECT_EQ(SaveDesign(*back), first) << v.Str();
  }
}

TEST(DesignStream, FieldsComeBackFromTheVersionThatStoresThem) {
  for (const auto& v : kVersions) {
    TSample s;
    auto back = Read(SaveDesign(*s.List, v));
    ASSERT_EQ(back->ProcessorCount(), 2) << v.Str();
    auto* f = dynamic_cast<TAllFields*>(back->Processors[1].get());
    ASSERT_NE(f, nullptr);
    // Below 1.63 every field travels as an old property (by position), so
    // all come back; from 1.63 on the data block carries those whose
    // version has come.
    const bool old = v < TFormatVersion("1.63");
    EXPECT_EQ(f->Count, 123456) << v.Str();
    EXPECT_EQ(f->Level, 0.75f) << v.Str();
    EXPECT_EQ(f->Small, -5) << v.Str();
    EXPECT_EQ(f->Short, -1234) << v.Str();
    EXPECT_EQ(f->Byte, 200) << v.Str();
    EXPECT_TRUE(f->Flag) << v.Str();
    EXPECT_EQ(f->Precise, 3.25) << v.Str();
    EXPECT_EQ(f->Label, "label") << v.Str();
    // Notes travels in old properties below 1.63 and in the data block from 1.65 on: 1.60 and 1.67
    // give the text back, while 1.63 and 1.64 leave it empty.
    EXPECT_EQ(f->Notes, old || v >= TFormatVersion("1.65") ? "two\r\nlines" : "") << v.Str();
    EXPECT_EQ(f->Caption, "Every field");
    EXPECT_EQ(f->Description, "stores one field of each type");
    EXPECT_EQ(f->DesignX, 40);
    EXPECT_EQ(f->PanelY, 9);
    EXPECT_TRUE(f->Polyphonic);
    EXPECT_EQ(f->Reserved[3], 0xAB);
    ASSERT_EQ(f->InputCount, 2);
    EXPECT_EQ(f->Inputs[1]->Name, "Second");
    EXPECT_EQ(f->Inputs[1]->Hint, "a hint");
    EXPECT_EQ(f->Inputs[1]->MinValue, -1.5f);
    EXPECT_TRUE(f->Inputs[1]->Off);
    EXPECT_EQ(f->Inputs[1]->Extra[0], 7);
    // Connections: both output inputs fed by the field processor.
    auto* out = back->Processors[0].get();
    // Input 1 of the output must have exactly one connection, pointing at the loaded field
    // processor rather than the original one.
    ASSERT_EQ(out->Inputs[1]->Connections.size(), 1u);
    EXPECT_EQ(out->Inputs[1]->Connections[0].Peer, f);
  }
}

TEST(DesignStream, ListFieldsFollowTheirVersionGates) {
  struct TCase {
    TFormatVersion Version;
    // Each flag says whether that version stores the field; Origin is true where the panel top
    // comes back as 0 instead of the sample's 5.
    bool Windows, OptionA, OptionB, VSTId, PanelOptions, Origin;
  } cases[] = {
      {"1.04", false, false, false, false, false, true},
      {"1.08", true, false, false, false, false, true},
      {"1.46", true, true, false, false, false, false},
      {"1.47", true, true, true, false, false, false},
      {"1.63", true, true, true, false, true, false},
      {"1.64", true, true, true, true, true, false},
  };
  for (const auto& c : cases) {
    TSample s;
    auto back = Read(SaveDesign(*s.List, c.Version));
    const auto& f = back->FileFields;
    const std::string v = c.Version.Str();
    // 155 is the value a fresh list's WindowRecords[2] keeps when the version stores no window
    // records.
    EXPECT_EQ(f.WindowRecords[2], c.Windows ? 77 : 155) << v;
    EXPECT_EQ(f.ListOptionA, c.OptionA ? 1 : 0) << v;
    // OptionB is stored as 0; a version without it leaves the list's default of 1.
    EXPECT_EQ(f.ListOptionB, c.OptionB ? 0 : 1) << v;
    // Without a stored ID the fresh list's random one stays.
    EXPECT_EQ(back->DesignInfo.VSTId == "AbCd", c.VSTId) << v;
    // Without panel options the theme index stays -1 and the background name stays empty.
    EXPECT_EQ(back->ThemeIndex, c.PanelOptions ? 2 : -1) << v;
    EXPECT_EQ(back->BackgroundName, c.PanelOptions ? "wood" : "") << v;
    EXPECT_EQ(back->PanelTop, c.Origin ? 0 : 5) << v;
    // The checks from here on hold for every case in the table: panel size, voice count, design
    // text, author and both presets always come back.
    EXPECT_EQ(back->PanelWidth, 320) << v;
    EXPECT_EQ(back->VoiceCount, 4) << v;
    EXPECT_EQ(back->DesignInfo.Info, "line one\r\nline two") << v;
    EXPECT_EQ(back->DesignInfo.Author, "A. Author") << v;
    EXPECT_EQ(back->Presets[3].Name, "Fourth") << v;
    EXPECT_EQ(back->Presets[0].Values, (std::vector<TSPPresetValue>{{11, 0.5f}, {12, -1.0f}})) << v;
  }
}

TEST(DesignStream, NestedDesignKeepsItsOwnOlderVersion) {
  TSPThemes::Global().Clear();
  TSample s;
  // The box is the third processor added, so it is Processors[2] after loading. Its inner list
  // gets an input, the field processor and an output, which give the box its one input and one
  // output port.
  auto* box = static_cast<TCustomSignalProcessor*>(AddTo(*s.List, type_id::Custom, 20));
  TSPList& inner = *box->InnerList();
  // The inner list is stamped 1.45, so its block is written in the 1.45 layout inside a 1.67 file
  // and must come back with that version.
  inner.FileFields.Version = "1.45";
  auto* in = AddTo(inner, type_id::CustomInput, 21);
  auto* fields = static_cast<TAllFields*>(AddTo(inner, kAllFieldsId, 22));
  auto* out = AddTo(inner, type_id::CustomOutput, 23);
  FillAllFields(*fields);
  fields->ConnectInput(0, 0, in);
  out->ConnectInput(0, 0, fields);
  inner.DesignInfo.Caption = "inner";
  box->ShowPanel = false;
  box->Picture = {true, "face.bmp", {1, 2, 3}, {}};
  ASSERT_EQ(box->InputCount, 1);
  ASSERT_EQ(box->OutputCount, 1);
  // The box sits between the outer field processor and output input 0, so the outer connections
  // run through it.
  s.Out->ConnectInput(0, 0, box);
  box->ConnectInput(0, 0, s.Fields);

  const auto first = SaveDesign(*s.List, "1.67");
  TDesignLoad r;
  auto back = Read(first, &r);
  ASSERT_TRUE(r.Ok) << r.Error;
  // Saving the loaded list again without a version reproduces the file, including the inner 1.45
  // block.
  EXPECT_EQ(SaveDesign(*back), first);

  auto* box2 = dynamic_cast<TCustomSignalProcessor*>(back->Processors[2].get());
  ASSERT_NE(box2, nullptr);
  const TSPList& inner2 = *box2->InnerList();
  EXPECT_TRUE(inner2.FileFields.Version == TFormatVersion("1.45"));
  EXPECT_TRUE(inner2.FileFields.Transparent);  // nested lists below 1.46 are transparent
  EXPECT_EQ(inner2.DesignInfo.Caption, "inner");
  EXPECT_FALSE(box2->ShowPanel);
  EXPECT_EQ(box2->Picture.FileName, "face.bmp");
  // Three inner processors: the input, the field processor and the output.
  ASSERT_EQ(inner2.ProcessorCount(), 3);
  EXPECT_EQ(box2->InnerInputs.size(), 1u);
  EXPECT_EQ(box2->InnerOutputs.size(), 1u);
  // Old properties carried the inner fields of the 1.45 block.
  EXPECT_EQ(static_cast<TAllFields*>(inner2.Processors[1].get())->Count, 123456);
  // The outer connection to the box survived.
  EXPECT_EQ(back->Processors[0]->Inputs[0]->Connections[0].Peer, box2);
  // Depth-first lookup finds inner processors by id.
  EXPECT_EQ(FindProcessorDeep(*back, 22), inner2.Processors[1].get());
}

// ---- hand-made streams ----------------------------------------------------------

// Writes a header and a list block whose parts a test can replace.
struct TStreamBuilder {
  // Written twice by Build: right after the header tag and again before the list's zero area.
  TFormatVersion Version = "1.67";
  std::vector<uint8_t> Info;        // the information area
  std::vector<uint8_t> Processors;  // count and records
  std::vector<uint8_t> Presets;     // count and records

  // The processor and preset blocks start as a single 32-bit zero count, which is an empty block.
  TStreamBuilder() {
    TByteWriter w;
    w.WriteInt32(0);
    Processors = w.Bytes;
    Presets = w.Bytes;
  }
  // Lays out the fixed header fields, the list's file name and version, the length-prefixed
  // information area, the processor block, an empty connection count and the preset block, then 10
  // zero bytes. Below 1.46 an extra 80 zero bytes and a zero count come after the presets.
  std::vector<uint8_t> Build() const {
    TByteWriter w;
    w.WriteText("XDSPSCDM");
    w.WriteBytes(Version.Text, 4);
    w.WriteZeros(1000 + 20);
    for (int i = 0; i < 5; ++i) w.WriteInt32(i == 4 ? 1 : 0);
    w.WriteByte(0);
    w.WriteShortString("presets.pch");
    w.WriteBytes(Version.Text, 4);
    w.WriteZeros(8 * 4 + 2 + 26);
    // The area's length comes first, which lets the reader skip an area it does not recognise as a
    // whole.
    w.WriteInt32(static_cast<int32_t>(Info.size()));
    w.WriteBytes(Info.data(), Info.size());
    w.WriteBytes(Processors.data(), Processors.size());
    w.WriteInt32(0);  // connections
    w.WriteBytes(Presets.data(), Presets.size());
    // Versions below 1.46 carry an extra section after the presets.
    if (Version < TFormatVersion("1.46")) {
      w.WriteZeros(80);
      w.WriteInt32(0);
    }
    w.WriteZeros(10);
    return w.Bytes;
  }
};

TEST(DesignStream, InformationAreaVariants) {
  TByteWriter info;
  // Design information in the order the reader takes it: tag, four short strings, the info text,
  // the version text and the VST ID.
  info.WriteText("SCDINFO");
  for (const char* t : {"auth", "mail", "web", "cap"}) info.WriteShortString(t);
  info.WriteLongString("info");  // a long string from 1.48 on
  info.WriteShortString("7");
  info.WriteShortString("VsId");
  TByteWriter infoOnly = info;
  infoOnly.WriteInt32(-1);  // would be panel options if "SPLISTX" were here
  // Does not begin with the information tag, so only its length matters to the reader.
  TByteWriter junk;
  junk.WriteText("NOTINFO and more");

  struct TCase {
    const char* Name;
    TFormatVersion Version;
    std::vector<uint8_t> Area;
    bool Ok;
    const char* Caption;
    const char* VSTId;  // nullptr: the fresh list's random one stays
  } cases[] = {
      {"no area", "1.67", {}, true, "", nullptr},
      {"foreign area is skipped whole", "1.67", junk.Bytes, true, "", nullptr},
      {"info of 1.64", "1.64", info.Bytes, true, "cap", "VsId"},
      // Without "SPLISTX" the reader stops after the design information and
      // goes on there: the four extra bytes are read as the processor count.
      {"info without SPLISTX", "1.64", infoOnly.Bytes, false, "cap", "VsId"},
  };
  for (const auto& c : cases) {
    TStreamBuilder b;
    b.Version = c.Version;
    b.Info = c.Area;
    TDesignLoad r;
    auto list = Read(b.Build(), &r);
    EXPECT_EQ(r.Ok, c.Ok) << c.Name << ": " << r.Error;
    EXPECT_EQ(list->DesignInfo.Caption, c.Caption) << c.Name;
    // When no ID is stored only the length is checked, since the fresh list's ID is random.
    if (c.VSTId) EXPECT_EQ(list->DesignInfo.VSTId, c.VSTId) << c.Name;
    else EXPECT_EQ(list->DesignInfo.VSTId.size(), 4u) << c.Name;
  }
}

// Writes the preset block of old versions: a count, then for each preset a name, a pair count,
// pairs of 32-bit id and double value, and a 32-bit zero. There is no slot number, so presets take
// slots in the order they are read.
std::vector<uint8_t> OldPresets(int Count, std::vector<TSPPresetValue> Values) {
  TByteWriter w;
  w.WriteInt32(Count);
  for (int k = 0; k < Count; ++k) {
    w.WriteShortString("P" + std::to_string(k));
    w.WriteInt32(static_cast<int32_t>(Values.size()));
    for (const auto& v : Values) {
      w.WriteInt32(v.ControlId);
      w.WriteDouble(v.Value);
    }
    w.WriteInt32(0);
  }
  return w.Bytes;
}

TEST(DesignStream, OldPresetsFillSlotsInOrderAndDropRecordsBeyond128) {
  TStreamBuilder b;
  b.Version = "1.60";
  // 130 records against a table of 128 slots: P0 to P127 fill slots 0 to 127, and P128 and P129
  // must be read past and dropped without failing the load.
  b.Presets = OldPresets(130, {{5, 1.5f}});
  TDesignLoad r;
  auto list = Read(b.Build(), &r);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(list->Presets[0].Name, "P0");
  EXPECT_EQ(list->Presets[127].Name, "P127");
  EXPECT_EQ(list->Presets[127].Values, (std::vector<TSPPresetValue>{{5, 1.5f}}));
}

// Below 1.65 a named preset keeps the last pair of each control and loses
// pairs marked dropped (id -10000); unnamed presets and later versions keep
// every pair as stored. 1.64 is compacted like every version before 1.65.
TEST(DesignStream, DuplicateControlsInPresetsAreRemovedBelow165Only) {
  // Control 7 appears twice and -10000 marks a dropped pair. Compacting removes the dropped pair
  // and the first 7, leaving 8 and then the last 7 where it stood, which gives compacted.
  const std::vector<TSPPresetValue> stored = {{7, 1.0f}, {-10000, 4.0f}, {8, 2.0f}, {7, 3.0f}};
  const std::vector<TSPPresetValue> compacted = {{8, 2.0f}, {7, 3.0f}};
  struct TCase {
    TFormatVersion Version;
    std::string Name;
    std::vector<TSPPresetValue> Kept;
  } cases[] = {
      {"1.60", "dup", compacted}, {"1.64", "dup", compacted}, {"1.64", "  ", stored},
      {"1.65", "dup", stored},    {"1.67", "dup", stored},
  };
  // A name of only spaces counts as unnamed, so the 1.64 case with "  " keeps every stored pair.
  for (const auto& c : cases) {
    auto list = FreshList();
    list->SetIsTopLevel(true);
    list->Presets[2] = {c.Name, stored};
    auto back = Read(SaveDesign(*list, c.Version));
    EXPECT_EQ(back->Presets[2].Values, c.Kept) << c.Version.Str() << " '" << c.Name << "'";
  }
}

TEST(DesignStream, PresetSlotsOutsideTheTableAreReadAndDiscarded) {
  TStreamBuilder b;
  TByteWriter w;
  w.WriteInt32(2);
  // New presets carry their slot number. Slot 128 lies outside the 128-slot table and must be read
  // and discarded, so slot 5, stored after it, still loads.
  for (int slot : {128, 5}) {
    w.WriteInt32(slot);
    w.WriteShortString("s" + std::to_string(slot));
    w.WriteInt32(1);
    w.WriteInt32(3);
    // Values here are 32-bit floats, where the old preset block used doubles.
    w.WriteSingle(0.25f);
  }
  b.Presets = w.Bytes;
  TDesignLoad r;
  auto list = Read(b.Build(), &r);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(list->Presets[5].Name, "s5");
}

TEST(DesignStream, UnknownTypeIdFailsTheListAndKeepsWhatWasRead) {
  TSample s;
  const auto bytes = SaveDesign(*s.List, "1.67");
  // A factory without the field processor's class: its record cannot be read.
  TSPList list(nullptr, nullptr, &TestFactory());
  list.SetIsTopLevel(true);
  const TDesignLoad r = LoadDesign(bytes, list);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Error.find("unknown processor type id 30"), std::string::npos) << r.Error;
  // The output, read before the failing record, stays in the list, as does the design information
  // read before the processors.
  ASSERT_EQ(list.ProcessorCount(), 1);
  EXPECT_EQ(list.Processors[0]->TypeId, 1);
  EXPECT_EQ(list.DesignInfo.Caption, "Sample");
}

TEST(DesignStream, EveryTruncationFailsCleanly) {
  TSPThemes::Global().Clear();
  TSample s;
  // A nested box puts an inner list in the stream, so the cuts also land inside a nested block.
  auto* box = AddTo(*s.List, type_id::Custom, 20);
  AddTo(*box->InnerList(), kAllFieldsId, 21);
  for (const auto& v : {TFormatVersion("1.45"), TFormatVersion("1.67")}) {
    const auto bytes = SaveDesign(*s.List, v);
    // Every prefix from empty to one byte short, in both the 1.45 and 1.67 layouts, must fail with
    // a message rather than load; the loop is quadratic in the file size.
    for (size_t n = 0; n < bytes.size(); ++n) {
      const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
      TDesignLoad r;
      Read(cut, &r);
      ASSERT_FALSE(r.Ok) << v.Str() << " cut at " << n;
      ASSERT_FALSE(r.Error.empty());
    }
  }
}

TEST(DesignStream, NestingDeeperThanTheLimitFails) {
  // Builds a chain of Depth custom boxes, each one inside the inner list of the box before it.
  auto build = [](int Depth) {
    auto list = FreshList();
    list->SetIsTopLevel(true);
    TSPList* at = list.get();
    for (int d = 0; d < Depth; ++d) at = AddTo(*at, type_id::Custom, 100 + d)->InnerList();
    return SaveDesign(*list);
  };
  TDesignLoad ok, deep;
  // Exactly kMaxDesignDepth levels still load; one more must fail with an error that mentions
  // "deeper".
  Read(build(kMaxDesignDepth), &ok);
  Read(build(kMaxDesignDepth + 1), &deep);
  EXPECT_TRUE(ok.Ok) << ok.Error;
  EXPECT_FALSE(deep.Ok);
  EXPECT_NE(deep.Error.find("deeper"), std::string::npos) << deep.Error;
}

TEST(DesignStream, HugeCountsFailWithoutAllocating) {
  TStreamBuilder b;
  TByteWriter w;
  // A count of 0x7FFFFFFF with no records behind it must be rejected as a processor count.
  w.WriteInt32(0x7FFFFFFF);
  b.Processors = w.Bytes;
  TDesignLoad r;
  Read(b.Build(), &r);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Error.find("processor count"), std::string::npos) << r.Error;
}

TEST(DesignStream, WrongMagicAndOddVersions) {
  TSample s;
  auto bytes = SaveDesign(*s.List, "1.67");
  auto wrong = bytes;
  // Changing the first byte breaks the magic; the load fails before any processor is added.
  wrong[0] = 'Y';
  TDesignLoad r;
  auto list = Read(wrong, &r);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Error.find("magic"), std::string::npos);
  EXPECT_EQ(list->ProcessorCount(), 0);

  // A list version with a letter in it is read as 1.04.
  TStreamBuilder b;
  b.Version = "1.6x";
  TDesignLoad odd;
  auto l2 = Read(b.Build(), &odd);
  // Only the version is checked here, not whether the rest of the load succeeded.
  EXPECT_TRUE(l2->FileFields.Version == TFormatVersion("1.04"));
}

TEST(DesignStream, LongPortNamesAreCutTo32) {
  auto list = FreshList();
  list->SetIsTopLevel(true);
  auto* p = AddTo(*list, kAllFieldsId, 1);
  p->Inputs[0]->Name = std::string(40, 'n');  // set directly, as an old writer could
  auto back = Read(SaveDesign(*list));
  // Stored names are cut to 32 characters, so the 40 'n' come back as 32.
  EXPECT_EQ(back->Processors[0]->Inputs[0]->Name, std::string(32, 'n'));
}

TEST(OldProperties, ValuesGoToTheDeclaredFieldsByPosition) {
  TAllFields p;
  // The properties map by position onto the fields TAllFields declares; the first eight go to
  // Flag, Small, Byte, Short, Count, Level, Precise and Label.
  TSignalProcessorProperties props(9);
  props[0].ValueType = prop_type::Bool, props[0].BoolValue = 1;
  props[1].ValueType = prop_type::Integer, props[1].IntValue = {0xFB, 0xFF, 0xFF, 0xFF};  // -5
  // Type 7 still carries an integer value, so 200 goes to Byte.
  props[2].ValueType = 7, props[2].IntValue = {200, 0, 0, 0};
  props[3].ValueType = 0;  // no value: the field keeps its own
  // A double going into the integer field Count is truncated: 42.9 gives 42.
  props[4].ValueType = prop_type::Double, props[4].DoubleValue = 42.9;
  const float level = 0.5f;
  props[5].ValueType = prop_type::Single;
  std::memcpy(props[5].IntValue.data(), &level, 4);
  // A string that is not a number leaves Precise at the 1.0 set below.
  props[6].ValueType = prop_type::String, props[6].StrValue = "not a number";
  props[7].ValueType = prop_type::String, props[7].StrValue = "text";
  props[8].ValueType = 16;  // above 15: no value
  // Short and Precise are given values first so the properties that carry no value can be seen
  // leaving them alone.
  p.Short = 9;
  p.Precise = 1.0;
  p.AssignOldProperties(props);
  EXPECT_TRUE(p.Flag);
  EXPECT_EQ(p.Small, -5);
  EXPECT_EQ(p.Byte, 200);
  EXPECT_EQ(p.Short, 9);
  EXPECT_EQ(p.Count, 42);
  EXPECT_EQ(p.Level, 0.5f);
  EXPECT_EQ(p.Precise, 1.0);
  EXPECT_EQ(p.Label, "text");
}

TEST(OldProperties, StringPropertyFillsOnlyItsValue) {
  TByteWriter w;
  // One stored property record: a name, a type name, a 16-bit type field, the string value, 12
  // zero bytes and a 32-bit zero.
  w.WriteShortString("Name");
  w.WriteShortString("Text");
  w.WriteInt16(4);
  w.WriteShortString("value");
  w.WriteZeros(12);
  w.WriteInt32(0);
  TDesignReader r(w.Bytes);
  TSPStoredProperty p;
  // ReadStoredProperty returns 1 for the record it read. Only StrValue is set; the double, bool
  // and integer values stay zero.
  EXPECT_EQ(r.ReadStoredProperty(p), 1);
  EXPECT_EQ(p.StrValue, "value");
  EXPECT_EQ(p.DoubleValue, 0.0);
  EXPECT_EQ(p.BoolValue, 0);
  EXPECT_EQ(p.IntValue, (std::array<uint8_t, 4>{}));
}

}  // namespace
}  // namespace kestrel::test
