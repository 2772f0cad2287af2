/*
 * Serializes an in-memory design (a TSPList with its processors, ports, connections, presets and
 * nested lists) into the design byte stream. Every optional part is gated on the format version
 * passed down from WriteDesign. WriteDesign emits the header and then WriteDesignList, which
 * writes the list options, each processor, the connections and the presets in that fixed order.
 * WriteProcessor recurses into WriteDesignList for a nested design, using that design's own stored
 * version. Variable-length sub-blocks such as the information area are built in a scratch
 * TByteWriter so that their size can be written before them.
 */
#include "design/design_writer.h"

#include "design/design_reader.h"
#include "design/picture.h"
#include "design/stream_blocks.h"
#include "engine/factory.h"
#include "engine/signal_processor.h"
#include "engine/sp_list.h"

namespace kestrel {

namespace {
// Processors with this TypeId, like type_id::Custom ones, get a picture block in WriteProcessor;
// only Custom ones also get a nested list.
constexpr int32_t kPictureTypeId = 141;
// Each constant is the first version that stores a part; the checks below write that part only
// when Version is at or after it, as in Version >= kLongTextsSince choosing long strings.
constexpr TFormatVersion kWindowRecordsSince{"1.08"};
constexpr TFormatVersion kOptionASince{"1.46"};
constexpr TFormatVersion kOptionBSince{"1.47"};
constexpr TFormatVersion kLongTextsSince{"1.48"};
constexpr TFormatVersion kDataBlocksSince{"1.63"};
constexpr TFormatVersion kVSTIdSince{"1.64"};

// A preset slot counts as used when it has a name or any values; the new layout omits unused
// slots, the old one writes them as empty records.
bool SlotUsed(const TSPPreset& P) { return !P.Name.empty() || !P.Values.empty(); }
}  // namespace

void TDesignWriter::WriteDesign(const TSPList& List, const TFormatVersion& Version) {
  WriteDesignHeader(Version);
  // Two zero-filled 10-byte fields follow the header, matching the two fields the reader skips.
  WriteZeros(10);
  WriteZeros(10);
  WriteDesignList(List, Version);
}

void TDesignWriter::WriteDesignHeader(const TFormatVersion& Version) {
  // Eight magic bytes, the four version characters, then kDesignReservedBytes of zeros, in that
  // order.
  WriteBytes(kDesignMagic, 8);
  WriteBytes(Version.Text, 4);
  WriteZeros(kDesignReservedBytes);
}

// The reader follows this fixed order of parts, so reordering these calls makes every stored
// design unreadable.
void TDesignWriter::WriteDesignList(const TSPList& List, const TFormatVersion& Version) {
  WriteListOptions(List, Version);
  WriteInt32(List.ProcessorCount());
  for (const auto& p : List.Processors) WriteProcessor(*p, Version);
  WriteConnections(List);
  WritePresets(List, Version);
  // Versions before kOptionASince carry an 80-byte zero block with a trailer after the presets.
  if (Version < kOptionASince) WriteLegacyBlock();
  // Only the top-level list (no Parent) stores an inline theme, and only when it has one: the tag
  // text, then the raw theme bytes, with no length written here.
  if (Version >= kDataBlocksSince && !List.Parent && !List.FileFields.InlineTheme.empty()) {
    WriteText("INLSPT");
    WriteBytes(List.FileFields.InlineTheme.data(), List.FileFields.InlineTheme.size());
  }
  // Every list block, nested or not, ends with ten zero bytes.
  WriteZeros(10);
}

void TDesignWriter::WriteListOptions(const TSPList& List, const TFormatVersion& Version) {
  const TSPListFileFields& f = List.FileFields;
  // Old top-level panels always sit at the origin (the reader puts them there).
  const bool origin = Version < kOptionASince && !List.Parent;
  WriteInt32(origin ? 0 : List.PanelTop);
  WriteInt32(origin ? 0 : List.PanelLeft);
  WriteInt32(List.PanelHeight);
  WriteInt32(List.PanelWidth);
  WriteInt32(List.VoiceCount);
  WriteByte(List.UseParentVoices ? 1 : 0);
  WriteShortString(List.PresetFileName);
  WriteBytes(Version.Text, 4);
  // Default-constructed values stand in for fields that Version predates, for example the window
  // records before kWindowRecordsSince.
  const TSPListFileFields defaults;
  const auto& windows = Version >= kWindowRecordsSince ? f.WindowRecords : defaults.WindowRecords;
  for (int32_t w : windows) WriteInt32(w);
  WriteByte(Version >= kOptionASince ? f.ListOptionA : defaults.ListOptionA);
  WriteByte(Version >= kOptionBSince ? f.ListOptionB : defaults.ListOptionB);
  // The reserved bytes are copied through unchanged, whatever the version.
  WriteBytes(f.Reserved.data(), f.Reserved.size());
  WriteInformationArea(List, Version);
}

void TDesignWriter::WriteInformationArea(const TSPList& List, const TFormatVersion& Version) {
  // The area goes to a scratch writer first because its total size, written as an int32 below,
  // must come before it in the stream.
  TByteWriter a;
  const TSPDesignInfo& d = List.DesignInfo;
  a.WriteText("SCDINFO");
  a.WriteShortString(d.Author);
  a.WriteShortString(d.EMail);
  a.WriteShortString(d.Website);
  a.WriteShortString(d.Caption);
  // Info, like descriptions and port hints, switches from a short to a long string at
  // kLongTextsSince.
  if (Version >= kLongTextsSince) a.WriteLongString(d.Info);
  else a.WriteShortString(d.Info);
  a.WriteShortString(d.VersionText);
  if (Version >= kVSTIdSince) a.WriteShortString(d.VSTId);
  a.WriteText("SPLISTX");
  // Nested lists in versions before kOptionASince are always written as transparent, whatever the
  // stored flag.
  const bool transparent = List.FileFields.Transparent || (Version < kOptionASince && List.Parent);
  a.WriteByte(transparent ? 1 : 0);
  // From kDataBlocksSince the theme index, surface index, caption flag and background name are
  // real fields; older versions get the fixed filler below.
  if (Version >= kDataBlocksSince) {
    a.WriteInt32(List.ThemeIndex);
    a.WriteInt32(List.FileFields.SurfaceIndex);
    a.WriteByte(List.DrawCaption ? 1 : 0);
    a.WriteLongString(List.BackgroundName);
  } else {
    // Old panel attributes: every optional part absent.
    a.WriteByte(1);
    a.WriteByte(1);
    a.WriteByte(1);
    a.WriteShortString("");
    a.WriteByte(1);
  }
  WriteInt32(static_cast<int32_t>(a.Size()));
  WriteBytes(a.Bytes.data(), a.Size());
}

void TDesignWriter::WriteProcessor(TSPBAse& P, const TFormatVersion& Version) {
  WriteInt32(P.DesignX);
  WriteInt32(P.DesignY);
  WriteInt32(P.PanelX);
  WriteInt32(P.PanelY);
  WriteInt32(P.TypeId);
  if (Version >= kLongTextsSince) WriteLongString(P.Description);
  else WriteShortString(P.Description);
  WriteShortString(P.Caption);
  WriteInt32(P.Id);
  WriteBytes(P.Reserved, sizeof P.Reserved);
  // The first trailer closes the fixed head of the record; a second one after the data block
  // closes the processor.
  WriteTrailer();
  WriteByte(P.Polyphonic ? 1 : 0);
  WriteByte(P.Disabled ? 1 : 0);
  // Before kDataBlocksSince the settings also go out as an old property list built by
  // MakeOldProperties: a count, then each property.
  if (Version < kDataBlocksSince) {
    TSignalProcessorProperties props;
    P.MakeOldProperties(props);
    WriteInt32(static_cast<int32_t>(props.size()));
    for (const auto& prop : props) WriteStoredProperty(prop);
  }
  // Each port list is a count followed by one WritePort record per port.
  WriteInt32(P.InputCount);
  for (const auto& port : P.Inputs) WritePort(*port, Version);
  WriteInt32(P.OutputCount);
  for (const auto& port : P.Outputs) WritePort(*port, Version);
  if (P.TypeId == type_id::Custom || P.TypeId == kPictureTypeId) {
    const TPictureSlot* slot = P.PictureSlot();
    if (slot) WritePictureBlock(*this, *slot);
    // The nested design is written in place, recursively, with the inner list's own
    // FileFields.Version rather than Version.
    if (TSPList* inner = P.TypeId == type_id::Custom ? P.InnerList() : nullptr)
      WriteDesignList(*inner, inner->FileFields.Version);
  }
  TStoredFields fields;
  P.DeclareStoredFields(fields);
  // Classes that stream their data themselves skip the generic field-by-field block;
  // WriteDataToStream is called for every processor either way.
  if (!fields.IsStreamedByClass()) WriteStoredFields(fields, Version);
  P.WriteDataToStream(*this, Version);
  WriteTrailer();
}

void TDesignWriter::WritePort(const TSPIOPort& Port, const TFormatVersion& Version) {
  WriteShortString(Port.Name);
  WriteShortString(Port.Caption);
  if (Version >= kLongTextsSince) WriteLongString(Port.Hint);
  else WriteShortString(Port.Hint);
  WriteByte(Port.Off ? 1 : 0);
  WriteByte(Port.IsInput ? 1 : 0);
  WriteByte(Port.Visible ? 1 : 0);
  WriteReal10(Port.MinValue);
  WriteReal10(Port.MaxValue);
  WriteReal10(Port.DefaultValue);
  WriteReal10(Port.Step);
  WriteInt16(Port.Digits);
  WriteBytes(Port.Extra, sizeof Port.Extra);
  WriteTrailer();
}

void TDesignWriter::WriteStoredProperty(const TSPStoredProperty& P) {
  WriteShortString(P.Name);
  WriteShortString(P.Text);
  WriteInt16(P.ValueType);
  // The value part depends on the type: 1 is one byte, 2 and 5 to 15 are four raw bytes, 3 is a
  // double, 4 is a short string; any other type writes no value.
  const int16_t t = P.ValueType;
  if (t == 1) WriteByte(P.BoolValue);
  else if (t == 2 || (t >= 5 && t <= 15)) WriteBytes(P.IntValue.data(), 4);
  else if (t == 3) WriteDouble(P.DoubleValue);
  else if (t == 4) WriteShortString(P.StrValue);
  // The extra bytes and a trailer follow every property, whatever its type.
  WriteBytes(P.Extra.data(), P.Extra.size());
  WriteTrailer();
}

void TDesignWriter::WriteStoredFields(const TStoredFields& Fields, const TFormatVersion& Version) {
  for (const TStoredField& f : Fields.Fields()) {
    // Fields newer than Version are skipped, so an older block is shorter, not padded.
    if (Version < f.Since) continue;
    switch (f.Type) {
      case TFieldType::Bool: WriteByte(*static_cast<const bool*>(f.Ptr) ? 1 : 0); break;
      case TFieldType::Int8: WriteByte(static_cast<uint8_t>(*static_cast<const int8_t*>(f.Ptr))); break;
      case TFieldType::UInt8: WriteByte(*static_cast<const uint8_t*>(f.Ptr)); break;
      case TFieldType::Int16: WriteInt16(*static_cast<const int16_t*>(f.Ptr)); break;
      case TFieldType::Int32: WriteInt32(*static_cast<const int32_t*>(f.Ptr)); break;
      case TFieldType::Float32: WriteSingle(*static_cast<const float*>(f.Ptr)); break;
      case TFieldType::Float64: WriteDouble(*static_cast<const double*>(f.Ptr)); break;
      case TFieldType::ShortString: WriteShortString(*static_cast<const std::string*>(f.Ptr)); break;
      case TFieldType::String: WriteLongString(*static_cast<const std::string*>(f.Ptr)); break;
    }
  }
}

void TDesignWriter::WriteConnections(const TSPList& List) {
  struct TRecord {
    int32_t Dst, DstInput, Src, SrcOutput;
  };
  std::vector<TRecord> records;
  // Connections are gathered from the input side: each input connection with a non-null Peer
  // yields destination id, input index, source id and source output, so input 0 of processor 7 fed
  // by output 2 of processor 3 gives 7, 0, 3, 2.
  for (const auto& p : List.Processors)
    for (int i = 0; i < p->InputCount; ++i)
      for (const auto& c : p->Inputs[static_cast<size_t>(i)]->Connections)
        if (c.Peer) records.push_back({p->Id, i, c.Peer->Id, c.PeerPort});
  // The count has to come first, which is why all records are collected before any is written.
  WriteInt32(static_cast<int32_t>(records.size()));
  for (const auto& r : records) {
    WriteInt32(r.Dst);
    WriteInt32(r.DstInput);
    WriteInt32(r.Src);
    WriteInt32(r.SrcOutput);
  }
}

void TDesignWriter::WritePresets(const TSPList& List, const TFormatVersion& Version) {
  // New layout: the number of used slots, then for each used slot its index, name, value count and
  // ControlId/single pairs.
  if (Version >= kDataBlocksSince) {
    int32_t n = 0;
    for (const auto& p : List.Presets) n += SlotUsed(p) ? 1 : 0;
    WriteInt32(n);
    for (int32_t slot = 0; slot < kPresetCount; ++slot) {
      const TSPPreset& p = List.Presets[static_cast<size_t>(slot)];
      if (!SlotUsed(p)) continue;
      WriteInt32(slot);
      WriteShortString(p.Name);
      WriteInt32(static_cast<int32_t>(p.Values.size()));
      for (const auto& v : p.Values) {
        WriteInt32(v.ControlId);
        WriteSingle(v.Value);
      }
    }
    return;
  }
  // Old layout: records fill the slots in order, up to the last one used.
  int32_t n = 0;
  // n becomes one past the last used slot: with slots 0 and 4 used, n is 5 and slots 1 to 3 go out
  // as empty records so positions are kept.
  for (int32_t slot = 0; slot < kPresetCount; ++slot)
    if (SlotUsed(List.Presets[static_cast<size_t>(slot)])) n = slot + 1;
  WriteInt32(n);
  for (int32_t slot = 0; slot < n; ++slot) {
    const TSPPreset& p = List.Presets[static_cast<size_t>(slot)];
    WriteShortString(p.Name);
    WriteInt32(static_cast<int32_t>(p.Values.size()));
    for (const auto& v : p.Values) {
      WriteInt32(v.ControlId);
      // The old layout stores values as doubles and closes each record with a trailer.
      WriteDouble(v.Value);
    }
    WriteTrailer();
  }
}

void TDesignWriter::WriteLegacyBlock() {
  WriteZeros(80);
  WriteTrailer();
}

// Saves in the version the list itself carries in FileFields.
std::vector<uint8_t> SaveDesign(const TSPList& List) { return SaveDesign(List, List.FileFields.Version); }

std::vector<uint8_t> SaveDesign(const TSPList& List, const TFormatVersion& Version) {
  TDesignWriter w;
  w.WriteDesign(List, Version);
  return std::move(w.Bytes);
}

}  // namespace kestrel
