/*
 * Reads a binary design stream into an empty TSPList. The order is fixed: the header, then the
 * list's options, processors, connections and presets, then the version-gated trailing blocks.
 * Each Custom processor recurses through ReadDesignList for its nested design, up to
 * kMaxDesignDepth levels. The Version read in ReadListOptions decides which fields each later
 * record carries. Readers return 1 or true on success; Fail records the first error and makes Ok()
 * false. LoadDesign wraps the whole read and turns std::bad_alloc into an error message.
 */
#include "design/design_reader.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "design/stream_blocks.h"
#include "editor/theme.h"
#include "engine/factory.h"
#include "engine/signal_processor.h"
#include "engine/sp_list.h"
#include "engine/voices.h"

namespace kestrel {

namespace {

// Smallest stored size of each record, for checking stored counts.
constexpr size_t kMinProcessorBytes = 60;
constexpr size_t kMinPortBytes = 67;
constexpr size_t kMinPropertyBytes = 22;
// A connection record is exactly four int32 values (destination id, destination input, source id,
// source output), so 4 × 4 = 16 bytes.
constexpr size_t kConnectionBytes = 16;
constexpr size_t kMinPresetBytes = 10;

// Classes whose records the reader treats specially.
constexpr int32_t kWhiteNoiseTypeId = 93, kPictureTypeId = 141;

// A feature is read when the design's version compares greater than or equal to its threshold.
// Older designs either lack the bytes or have them read and discarded.
constexpr TFormatVersion kWindowRecordsSince{"1.08"};
constexpr TFormatVersion kOptionASince{"1.46"};
constexpr TFormatVersion kOptionBSince{"1.47"};
constexpr TFormatVersion kLongTextsSince{"1.48"};
constexpr TFormatVersion kDataBlocksSince{"1.63"};
constexpr TFormatVersion kVSTIdSince{"1.64"};
constexpr TFormatVersion kAllPresetPairsSince{"1.65"};
constexpr TFormatVersion kCombinerPortsSince{"1.67"};
constexpr TFormatVersion kNoisePortsSince{"1.47"};

// Copies one stored port record onto a port the processor already owns, so the port object
// survives. Name and caption go through their setters, Extra is copied bytewise and the other
// fields are assigned.
void ApplyStoredPort(TSPIOPort& Dst, const TSPIOPort& Src) {
  Dst.SetName(Src.Name);
  Dst.SetCaption(Src.Caption);
  Dst.Hint = Src.Hint;
  Dst.Off = Src.Off;
  Dst.IsInput = Src.IsInput;
  Dst.Visible = Src.Visible;
  Dst.MinValue = Src.MinValue;
  Dst.MaxValue = Src.MaxValue;
  Dst.DefaultValue = Src.DefaultValue;
  Dst.Step = Src.Step;
  Dst.Digits = Src.Digits;
  std::memcpy(Dst.Extra, Src.Extra, sizeof Dst.Extra);
}

}  // namespace

// If any of the four characters is not a digit, '-' or '.', the whole version becomes
// kOldestFormat. For example, "1.6x" is read as the oldest format, so every later gate treats the
// design as old.
TFormatVersion SanitizedVersion(const char Text[4]) {
  for (int i = 0; i < 4; ++i) {
    const char c = Text[i];
    if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) return kOldestFormat;
  }
  TFormatVersion v;
  std::memcpy(v.Text, Text, 4);
  return v;
}

// Searches depth-first, testing each processor before descending into its inner list. With
// duplicate ids, the first one met in that order wins; the result is nullptr when no id matches.
TSPBAse* FindProcessorDeep(const TSPList& List, int32_t Id) {
  for (const auto& p : List.Processors) {
    if (p->Id == Id) return p.get();
    if (TSPList* inner = p->InnerList())
      if (TSPBAse* found = FindProcessorDeep(*inner, Id)) return found;
  }
  return nullptr;
}

// ---- whole design -----------------------------------------------------------

bool TDesignReader::ReadDesign(TSPList& List) {
  // This header version is only a placeholder. ReadListOptions overwrites it with the sanitized
  // version stored in the list record.
  TFormatVersion version;
  if (!ReadDesignHeader(List, version)) return false;
  Skip(10);
  Skip(10);
  // Succeeds only when the list returned 1 and no failure is pending after the skipped bytes.
  return ReadDesignList(List, version) == 1 && Ok();
}

// The 4 version bytes are copied raw, with no sanitizing, and the reserved area is skipped. The
// result is 1 when the magic matched and the stream did not run out.
int TDesignReader::ReadDesignHeader(TSPList&, TFormatVersion& Version) {
  if (!Match(std::string_view(kDesignMagic, 8))) {
    Fail("not a design stream (wrong magic)");
    return 0;
  }
  char v[4] = {};
  ReadBytes(v, 4);
  std::memcpy(Version.Text, v, 4);
  Skip(kDesignReservedBytes);
  return Ok() ? 1 : 0;
}

// Each section runs only if the previous one returned 1, and ReadListOptions must come first
// because it sets Version. Processors must precede connections, which look processors up by id.
// The block for designs older than 1.46 runs even after a failure. It zeroes the top-level panel
// position, or marks a nested list transparent. The inline theme is read only for the top-level
// list.
int TDesignReader::ReadDesignList(TSPList& List, TFormatVersion& Version) {
  int result = ReadListOptions(List, Version);
  if (result == 1) result = ReadProcessors(List, Version);
  if (result == 1) result = ReadConnections(List);
  if (result == 1) result = ReadPresets(List, Version);
  if (result == 1 && Version < kOptionASince) ReadLegacyBlock();
  if (Version < kOptionASince) {
    if (!List.Parent) List.PanelTop = List.PanelLeft = 0;
    else List.FileFields.Transparent = true;
  }
  if (result == 1 && Version >= kDataBlocksSince && !List.Parent) ReadInlineTheme(List);
  if (result == 1) Skip(10);
  return result == 1 && Ok() ? 1 : 0;
}

// The window records (8 int32) and both option bytes are always consumed, so the stream stays
// aligned. They are kept only when the version has them. Each information-area byte is counted as
// one byte when the size is checked.
int TDesignReader::ReadListOptions(TSPList& List, TFormatVersion& Version) {
  List.PanelTop = ReadInt32();
  List.PanelLeft = ReadInt32();
  List.PanelHeight = ReadInt32();
  List.PanelWidth = ReadInt32();
  const int32_t voices = ReadInt32();
  List.UseParentVoices = ReadByte() != 0;
  List.PresetFileName = ReadShortString();
  char v[4] = {};
  ReadBytes(v, 4);
  // Nothing is applied until the fixed part has been read whole, so the voice pool is sized only
  // from a completely read record.
  if (!Ok()) return 0;
  List.VoiceCount = voices;
  List.OwnVoicePool->SetMaxVoices(voices);
  Version = SanitizedVersion(v);
  List.FileFields.Version = Version;
  TSPListFileFields& f = List.FileFields;
  std::array<int32_t, 8> windows{};
  for (auto& w : windows) w = ReadInt32();
  if (Version >= kWindowRecordsSince) f.WindowRecords = windows;
  const uint8_t a = ReadByte(), b = ReadByte();
  if (Version >= kOptionASince) f.ListOptionA = a;
  if (Version >= kOptionBSince) f.ListOptionB = b;
  ReadBytes(f.Reserved.data(), f.Reserved.size());
  const int32_t infoSize = ReadInt32();
  if (!CheckCount(infoSize, 1, "information area byte")) return 0;
  ReadInformationArea(List, Version, infoSize);
  return Ok() ? 1 : 0;
}

// A size of 0 means there is no area at all.
void TDesignReader::ReadInformationArea(TSPList& List, const TFormatVersion& Version, int32_t Size) {
  if (Size == 0) return;
  // Only an area that starts with "SCDINFO" is interpreted; any other is
  // passed over whole. After the design information the reader goes on
  // with "SPLISTX" or stops right there, as old writers expect.
  if (!Match("SCDINFO")) {
    Skip(static_cast<size_t>(Size));
    return;
  }
  TSPDesignInfo& d = List.DesignInfo;
  d.Author = ReadShortString();
  d.EMail = ReadShortString();
  d.Website = ReadShortString();
  d.Caption = ReadShortString();
  // From 1.48, Info is a long string; before that it is a short one. The VSTId text exists only
  // from 1.64.
  d.Info = Version >= kLongTextsSince ? ReadLongString() : ReadShortString();
  d.VersionText = ReadShortString();
  if (Version >= kVSTIdSince) d.VSTId = ReadShortString();
  if (Match("SPLISTX")) ReadPanelOptions(List, Version);
}

// From 1.63 the panel options are stored as plain values. Older designs store attribute blocks
// that are consumed only to keep the stream aligned.
void TDesignReader::ReadPanelOptions(TSPList& List, const TFormatVersion& Version) {
  List.FileFields.Transparent = ReadByte() != 0;
  if (Version >= kDataBlocksSince) {
    List.ThemeIndex = ReadInt32();
    List.FileFields.SurfaceIndex = ReadInt32();
    List.DrawCaption = ReadByte() != 0;
    List.BackgroundName = ReadLongString();
    return;
  }
  // The panel attributes of old designs are read and discarded.
  if (ReadByte() == 0) Skip(2);
  if (ReadByte() == 0) Skip(3);
  if (ReadByte() == 0) {
    TFontRecord font;
    ReadFontBlock(*this, font);
    Skip(3 + 2 * 2 + 2 * 4);
  }
  ReadShortString();
  if (ReadByte() == 0) {
    Skip(4 + 1 + 2 + 2 + 4 + 1 + 1);
    TPictureSlot picture;
    ReadPictureBlock(*this, picture, false);
  }
}

// ---- processors -------------------------------------------------------------

int TDesignReader::ReadProcessors(TSPList& List, const TFormatVersion& Version) {
  // The count is checked against the smallest processor record before any record is read. The
  // first failing record stops the list.
  const int32_t n = ReadInt32();
  if (!CheckCount(n, kMinProcessorBytes, "processor")) return 0;
  for (int32_t i = 0; i < n; ++i)
    if (!ReadProcessor(List, Version)) return 0;
  return 1;
}

int TDesignReader::ReadProcessorInfo(TProcessorInfo& Info, const TFormatVersion& Version) {
  Info.DesignX = ReadInt32();
  Info.DesignY = ReadInt32();
  Info.PanelX = ReadInt32();
  Info.PanelY = ReadInt32();
  Info.TypeId = ReadInt32();
  // From 1.48 the description is a long string, while the caption stays a short one.
  Info.Description = Version >= kLongTextsSince ? ReadLongString() : ReadShortString();
  Info.Caption = ReadShortString();
  Info.Id = ReadInt32();
  ReadBytes(Info.Reserved.data(), Info.Reserved.size());
  SkipTrailer();
  return Ok() ? 1 : 0;
}

int TDesignReader::ReadProcessor(TSPList& List, const TFormatVersion& Version) {
  TProcessorInfo info;
  if (!ReadProcessorInfo(info, Version)) return 0;
  // The factory returns the new processor in info.Processor.
  info.IsNew = 0;
  // Only the class knows the length of its data block, so a record of an
  // unknown type cannot be passed over: the list fails here.
  if (!List.AddProcessor(info) || !info.Processor) {
    Fail("unknown processor type id " + std::to_string(info.TypeId) + " (processor id " + std::to_string(info.Id) + ")");
    return 0;
  }
  TSPBAse& p = *info.Processor;
  // Copies the record's reserved bytes onto the processor so they can be written back.
  std::memcpy(p.Reserved, info.Reserved.data(), sizeof p.Reserved);
  p.Polyphonic = ReadByte() != 0;
  p.Disabled = ReadByte() != 0;

  // Only designs before 1.63 carry a generic property list. It reaches AssignOldProperties only
  // when it is not empty.
  if (Version < kDataBlocksSince) {
    const int32_t k = ReadInt32();
    if (!CheckCount(k, kMinPropertyBytes, "stored property")) return 0;
    TSignalProcessorProperties props;
    props.reserve(static_cast<size_t>(k));
    for (int32_t i = 0; i < k && Ok(); ++i) {
      TSPStoredProperty prop;
      ReadStoredProperty(prop);
      props.push_back(std::move(prop));
    }
    if (!Ok()) return 0;
    if (k > 0) p.AssignOldProperties(props);
  }
  if (!ReadPorts(p, Version)) return 0;

  if (p.TypeId == type_id::Custom) {
    // The nested design's own picture is of no use to the plug-in; it is
    // kept undecoded so the design can be written back unchanged.
    TPictureSlot discard;
    TPictureSlot* slot = p.PictureSlot();
    if (!ReadPictureBlock(*this, slot ? *slot : discard, false)) return 0;
    TSPList* inner = p.InnerList();
    if (!inner) {
      Fail("nested design without an inner list");
      return 0;
    }
    if (Depth >= kMaxDesignDepth) {
      Fail("nested designs deeper than " + std::to_string(kMaxDesignDepth) + " levels");
      return 0;
    }
    ++Depth;
    // The nested list works on a copy of the version. The version stored inside the nested design
    // therefore cannot change the gates used for the rest of this outer record.
    TFormatVersion innerVersion = Version;
    const int ok = ReadDesignList(*inner, innerVersion);
    --Depth;
    if (!ok) return 0;
  } else if (p.TypeId == kPictureTypeId) {
    TPictureSlot discard;
    TPictureSlot* slot = p.PictureSlot();
    if (!ReadPictureBlock(*this, slot ? *slot : discard)) return 0;
  }

  // The class declares its fields in stream order. A class that streams them itself skips the
  // generic read, but ReadDataFromStream is always called after it.
  TStoredFields fields;
  p.DeclareStoredFields(fields);
  if (!fields.IsStreamedByClass() && !ReadStoredFields(fields, Version)) return 0;
  // Fails here only when no error is pending, so the first, more precise message is kept.
  if (!p.ReadDataFromStream(*this, Version) && Ok())
    Fail("corrupt data block of processor id " + std::to_string(p.Id));
  SkipTrailer();
  return Ok() ? 1 : 0;
}

// Both port lists are read completely before the processor's ports are touched, so a failure
// leaves the existing ports unchanged.
bool TDesignReader::ReadPorts(TSPBAse& P, const TFormatVersion& Version) {
  auto readPorts = [&](std::vector<TSPIOPort>& Ports, const char* What) {
    const int32_t n = ReadInt32();
    if (!CheckCount(n, kMinPortBytes, What)) return false;
    // Port counts are 16-bit, so more than 32767 records are refused.
    if (n > std::numeric_limits<int16_t>::max()) {
      Fail(std::string("too many ") + What + "s");
      return false;
    }
    Ports.resize(static_cast<size_t>(n));
    for (auto& port : Ports)
      if (!ReadPort(port, Version)) return false;
    return true;
  };
  std::vector<TSPIOPort> ins, outs;
  if (!readPorts(ins, "input port") || !readPorts(outs, "output port")) return false;
  const auto outCount = static_cast<int>(outs.size());

  // Two classes keep inputs their stored records do not describe: old
  // noise oscillators keep their constructor's inputs, and old voice
  // combiners always get the "Max" input. Records beyond the inputs that
  // exist are dropped.
  if (P.TypeId == kWhiteNoiseTypeId && Version < kNoisePortsSince) {
    // Moving the inputs out and back keeps the constructor's input objects across SetPortCounts.
    auto kept = std::move(P.Inputs);
    const int16_t keptCount = P.InputCount;
    P.SetPortCounts(keptCount, outCount);
    P.Inputs = std::move(kept);
  } else if (P.TypeId == type_id::VoiceCombiner && Version < kCombinerPortsSince) {
    // For example, with one stored input, record 0 is applied to Inputs[0] and the "Max" input
    // keeps its caption. With three stored inputs, the third record is dropped.
    P.SetPortCounts(2, outCount);
    P.Inputs[1]->SetCaption("Max");
  } else {
    P.SetPortCounts(static_cast<int>(ins.size()), outCount);
  }
  for (size_t i = 0; i < ins.size() && i < P.Inputs.size(); ++i) ApplyStoredPort(*P.Inputs[i], ins[i]);
  for (size_t i = 0; i < outs.size() && i < P.Outputs.size(); ++i) ApplyStoredPort(*P.Outputs[i], outs[i]);
  return true;
}

// Fields are read in stored order; the hint is a long string from 1.48.
int TDesignReader::ReadPort(TSPIOPort& Port, const TFormatVersion& Version) {
  Port.SetName(ReadShortString());
  Port.SetCaption(ReadShortString());
  Port.Hint = Version >= kLongTextsSince ? ReadLongString() : ReadShortString();
  Port.Off = ReadByte() != 0;
  Port.IsInput = ReadByte() != 0;
  Port.Visible = ReadByte() != 0;
  Port.MinValue = ReadReal10();
  Port.MaxValue = ReadReal10();
  Port.DefaultValue = ReadReal10();
  Port.Step = ReadReal10();
  Port.Digits = ReadInt16();
  ReadBytes(Port.Extra, sizeof Port.Extra);
  SkipTrailer();
  return Ok() ? 1 : 0;
}

// The value layout depends on ValueType. Type 1 is one byte; types 2 and 5 to 15 are four raw
// bytes; type 3 is a double; type 4 is a short string. Any other type has no value bytes before
// Extra.
int TDesignReader::ReadStoredProperty(TSPStoredProperty& P) {
  P.Name = ReadShortString();
  P.Text = ReadShortString();
  P.ValueType = ReadInt16();
  const int16_t t = P.ValueType;
  if (t == 1) P.BoolValue = ReadByte();
  else if (t == 2 || (t >= 5 && t <= 15)) ReadBytes(P.IntValue.data(), 4);
  else if (t == 3) P.DoubleValue = ReadDouble();
  else if (t == 4) P.StrValue = ReadShortString();
  ReadBytes(P.Extra.data(), P.Extra.size());
  SkipTrailer();
  return Ok() ? 1 : 0;
}

// Fields are read in declared order. A field whose Since is newer than the design is not in the
// stream and keeps its current value. Reading stops at the first failure.
bool TDesignReader::ReadStoredFields(const TStoredFields& Fields, const TFormatVersion& Version) {
  for (const TStoredField& f : Fields.Fields()) {
    if (Version < f.Since) continue;
    switch (f.Type) {
      case TFieldType::Bool: *static_cast<bool*>(f.Ptr) = ReadByte() != 0; break;
      case TFieldType::Int8: *static_cast<int8_t*>(f.Ptr) = static_cast<int8_t>(ReadByte()); break;
      case TFieldType::UInt8: *static_cast<uint8_t*>(f.Ptr) = ReadByte(); break;
      case TFieldType::Int16: *static_cast<int16_t*>(f.Ptr) = ReadInt16(); break;
      case TFieldType::Int32: *static_cast<int32_t*>(f.Ptr) = ReadInt32(); break;
      case TFieldType::Float32: *static_cast<float*>(f.Ptr) = ReadSingle(); break;
      case TFieldType::Float64: *static_cast<double*>(f.Ptr) = ReadDouble(); break;
      case TFieldType::ShortString: *static_cast<std::string*>(f.Ptr) = ReadShortString(); break;
      case TFieldType::String: *static_cast<std::string*>(f.Ptr) = ReadLongString(); break;
    }
    if (!Ok()) return false;
  }
  return true;
}

// ---- connections and presets --------------------------------------------------

int TDesignReader::ReadConnections(TSPList& List) {
  // All records are read before any is applied, so a truncated list connects nothing.
  const int32_t n = ReadInt32();
  if (!CheckCount(n, kConnectionBytes, "connection")) return 0;
  struct TRecord {
    int32_t Dst, DstInput, Src, SrcOutput;
  };
  std::vector<TRecord> records(static_cast<size_t>(n));
  for (auto& r : records) {
    r.Dst = ReadInt32();
    r.DstInput = ReadInt32();
    r.Src = ReadInt32();
    r.SrcOutput = ReadInt32();
  }
  if (!Ok()) return 0;
  for (const auto& r : records) {
    TSPBAse* src = FindProcessorDeep(List, r.Src);
    // The destination is looked up only when the source exists. A record naming a missing id on
    // either side is dropped without error. The search also reaches processors in nested lists.
    TSPBAse* dst = src ? FindProcessorDeep(List, r.Dst) : nullptr;
    // Port indices are 16-bit; out-of-range ports are refused by ConnectInput.
    if (dst) dst->ConnectInput(static_cast<int16_t>(r.DstInput), static_cast<int16_t>(r.SrcOutput), src);
  }
  return 1;
}

// Existing presets are cleared before reading. From 1.63 each preset has an explicit slot and its
// pairs are int32 plus float, 8 bytes each. Older presets use their index as the slot and store
// pairs of int32 plus double, 12 bytes each, followed by a trailer.
int TDesignReader::ReadPresets(TSPList& List, const TFormatVersion& Version) {
  const int32_t n = ReadInt32();
  if (!CheckCount(n, kMinPresetBytes, "preset")) return 0;
  List.ClearPresets();
  const bool slotted = Version >= kDataBlocksSince;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t slot = slotted ? ReadInt32() : k;
    TSPPreset preset;
    preset.Name = ReadShortString();
    const int32_t v = ReadInt32();
    if (!CheckCount(v, slotted ? 8 : 12, "preset value")) return 0;
    preset.Values.resize(static_cast<size_t>(v));
    for (auto& pair : preset.Values) {
      pair.ControlId = ReadInt32();
      pair.Value = slotted ? ReadSingle() : static_cast<float>(ReadDouble());
    }
    if (!slotted) SkipTrailer();
    if (!Ok()) return 0;
    // A slot outside 0 to kPresetCount−1 is read and discarded. A repeated slot is overwritten by
    // the later preset.
    if (slot >= 0 && slot < kPresetCount) List.Presets[static_cast<size_t>(slot)] = std::move(preset);
  }
  // Gated on "1.65", the version that began to keep every pair: a "1.64"
  // preset that lists a control twice keeps only the later pair, as every
  // design before it does.
  if (Version < kAllPresetPairsSince) List.CompactPresets();
  return 1;
}

// A fixed 80-byte block plus trailer, present only before 1.46.
void TDesignReader::ReadLegacyBlock() {
  Skip(80);
  SkipTrailer();
}

// Keeps the theme's raw bytes in the list so they can be written back. The parsed theme goes to
// this reader's Themes, or else to the global themes when UseGlobalThemes is set; otherwise it is
// dropped. ThemeIndex becomes −1 only after a successful read.
void TDesignReader::ReadInlineTheme(TSPList& List) {
  if (!Match("INLSPT")) return;
  const size_t start = Position();
  auto theme = std::make_unique<TSPTheme>();
  if (!theme->ReadTheme(*this)) return;
  List.FileFields.InlineTheme.assign(DataAt(start), DataAt(Position()));
  TSPThemes* sink = Themes ? Themes : (UseGlobalThemes ? &TSPThemes::Global() : nullptr);
  if (sink) sink->AcceptInlineTheme(std::move(theme));
  List.ThemeIndex = -1;
}

// ---- entry ------------------------------------------------------------------

TDesignLoad LoadDesign(std::span<const uint8_t> Stream, TSPList& List) {
  TDesignLoad r;
  TDesignReader reader(Stream);
  try {
    r.Ok = reader.ReadDesign(List);
    // A generic message is used when the reader failed without recording one.
    r.Error = r.Ok ? std::string() : (reader.Error().empty() ? "the design could not be read" : reader.Error());
  } catch (const std::bad_alloc&) {
    r.Ok = false;
    r.Error = "out of memory while reading the design";
  }
  // The version is reported from the list even on failure, so it shows whatever ReadListOptions
  // reached.
  r.Version = List.FileFields.Version;
  return r;
}

}  // namespace kestrel
