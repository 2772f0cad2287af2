/*
 * Converts a design, a TSPList tree of processors, connections and presets, to JSON text and back.
 * DesignToJson walks the list with TJsonWriter, which writes many settings only where they differ
 * from a freshly created processor of the same type; Pretty then lays the tree out, keeping short
 * parts on one line. DesignFromJson parses the text, with comments allowed, and has TJsonReader
 * fill an empty list one level at a time. At each level all processors, including nested designs,
 * exist before that level's connections and presets are read. Reader problems are thrown as
 * TJsonError carrying a dotted path such as processors[2].fields.x. Texts pass between the
 * design's single-byte set and UTF-8 in both directions.
 */
#include "design/design_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "design/design_reader.h"
#include "design/picture.h"
#include "editor/theme.h"
#include "engine/factory.h"
#include "engine/signal_processor.h"
#include "engine/sp_list.h"
#include "engine/text.h"

namespace kestrel {

namespace {

// Keys keep the order they are written in, so a dump reads like the design.
using TJson = nlohmann::ordered_json;

// Only processors of this type id have their picture bytes decoded into an image on reading; for
// other types the bytes are only kept.
constexpr int32_t kPictureTypeId = 141;
// Port counts are stored as int16, so no count above this can be kept.
constexpr int kMaxPortCount = std::numeric_limits<int16_t>::max();

// ---- texts: Windows-1252 in the design, UTF-8 in the JSON -------------------

// Code points of bytes 0x80-0x9F; the five bytes Windows-1252 leaves
// undefined map to the C1 controls of the same value, so every byte
// survives the trip.
constexpr std::array<char32_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes one, two or three UTF-8 bytes, so code points up to 0xFFFF. For example, 0xE9 becomes C3
// A9.
void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

std::string ToUtf8(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  for (char ch : S) {
    const auto b = static_cast<uint8_t>(ch);
    // Bytes below 0x80 and from 0xA0 up stand for the code point of the same value; only 0x80-0x9F
    // are looked up in the table.
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char32_t(b));
  }
  return out;
}

// False when a character has no single-byte form. The parser has checked
// that the text is well-formed UTF-8.
bool FromUtf8(std::string_view S, std::string& Out) {
  Out.clear();
  for (size_t i = 0; i < S.size();) {
    const auto b = static_cast<uint8_t>(S[i]);
    // The lead byte gives the number of continuation bytes and, once its marker bits are masked
    // off, the top bits of the code point.
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // The bound on i + k stops at the end of the text if the last character is cut short, rather
    // than reading past it.
    for (int k = 1; k <= extra && i + static_cast<size_t>(k) < S.size(); ++k)
      c = (c << 6) | (static_cast<uint8_t>(S[i + static_cast<size_t>(k)]) & 0x3F);
    i += static_cast<size_t>(extra) + 1;
    // Characters whose code point is their own byte value are copied as that byte; for example,
    // U+00E9 becomes 0xE9.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      Out += static_cast<char>(c);
      continue;
    }
    // Any other character must be one of the table's entries, and its index gives the byte 0x80 +
    // index. Anything else has no single-byte form and fails the whole text.
    const auto* hit = std::find(kCp1252High.begin(), kCp1252High.end(), c);
    if (hit == kCp1252High.end()) return false;
    Out += static_cast<char>(0x80 + (hit - kCp1252High.begin()));
  }
  return true;
}

// ---- binary data: base64 for pictures and themes, hex for reserved bytes ----

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string EncodeBase64(std::span<const uint8_t> In) {
  std::string out;
  // Each group of up to three bytes becomes four characters.
  out.reserve((In.size() + 2) / 3 * 4);
  for (size_t i = 0; i < In.size(); i += 3) {
    const size_t n = std::min<size_t>(3, In.size() - i);
    uint32_t v = uint32_t(In[i]) << 16;
    if (n > 1) v |= uint32_t(In[i + 1]) << 8;
    if (n > 2) v |= In[i + 2];
    // For n input bytes, k <= n writes n + 1 characters and pads the rest of the four with '='.
    // For example, the one byte 0x4D gives "TQ==".
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kBase64[(v >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

bool DecodeBase64(std::string_view In, std::vector<uint8_t>& Out) {
  Out.clear();
  uint32_t acc = 0;
  int bits = 0;
  size_t pad = 0;
  for (char c : In) {
    // Whitespace is skipped anywhere, so base64 wrapped over several lines decodes.
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++pad;
      continue;
    }
    const char* p = std::strchr(kBase64, c);
    // strchr would find the table's terminator for a zero character, hence the separate test. Any
    // letter after a '=' is refused.
    if (c == '\0' || !p || pad) return false;
    acc = (acc << 6) | static_cast<uint32_t>(p - kBase64);
    bits += 6;
    // Six bits arrive per character and a byte is emitted whenever eight or more are held; only
    // the low bits of acc are read.
    if (bits >= 8) {
      bits -= 8;
      Out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  // Up to two '=' are accepted.
  return pad <= 2;
}

std::string EncodeHex(std::span<const uint8_t> In) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : In) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

bool DecodeHex(std::string_view In, std::span<uint8_t> Out) {
  // The text must hold exactly two digits for each byte of the fixed-size destination.
  if (In.size() != 2 * Out.size()) return false;
  for (size_t i = 0; i < Out.size(); ++i) {
    unsigned v = 0;
    // Each pair is parsed on its own. The end-pointer test refuses a pair that holds only one hex
    // digit, such as "a-".
    const auto r = std::from_chars(In.data() + 2 * i, In.data() + 2 * i + 2, v, 16);
    if (r.ec != std::errc() || r.ptr != In.data() + 2 * i + 2) return false;
    Out[i] = static_cast<uint8_t>(v);
  }
  return true;
}

bool AllZero(std::span<const uint8_t> Bytes) {
  return std::all_of(Bytes.begin(), Bytes.end(), [](uint8_t b) { return b == 0; });
}

// ---- numbers -------------------------------------------------------------------

// A single as the shortest decimal that reads back as the same single, so
// 0.1f shows as 0.1; values JSON cannot carry become texts.
TJson DoubleJson(double V) {
  // JSON has no NaN or infinity, so these go out as the texts that GetNumber reads back.
  if (std::isnan(V)) return "nan";
  if (std::isinf(V)) return V > 0 ? "inf" : "-inf";
  // Whole values read better as 2 than 2.0; -0 stays a float to keep its sign.
  if (V == std::trunc(V) && std::fabs(V) < 9.0e15 && !(V == 0.0 && std::signbit(V))) return static_cast<int64_t>(V);
  return V;
}

TJson SingleJson(float V) {
  if (!std::isfinite(V)) return DoubleJson(V);
  char buf[32];
  // to_chars without a precision gives the shortest text that reads back as the same float.
  // Parsing that text as a double makes 0.1f appear as 0.1 rather than 0.10000000149011612.
  const auto r = std::to_chars(buf, buf + sizeof buf, V);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return DoubleJson(d);
}

// Pretty printing that keeps small objects and arrays on one line, so a
// connection or a port reads as one line rather than eight.
constexpr size_t kLineWidth = 100;

// The compact form of J, used both as output when it fits and to measure whether it fits.
std::string OneLine(const TJson& J) {
  if (J.is_object()) {
    if (J.empty()) return "{}";
    std::string s = "{";
    for (const auto& [key, value] : J.items())
      s += (s.size() > 1 ? ", " : "") + TJson(key).dump() + ": " + OneLine(value);
    return s + "}";
  }
  if (J.is_array()) {
    if (J.empty()) return "[]";
    std::string s = "[";
    for (const auto& value : J) s += (s.size() > 1 ? ", " : "") + OneLine(value);
    return s + "]";
  }
  return J.dump();
}

void Pretty(const TJson& J, size_t Indent, std::string& Out) {
  const std::string line = OneLine(J);
  // Scalars are always written compactly. A structure is spread over lines only when its compact
  // length plus Indent exceeds kLineWidth.
  if (!J.is_structured() || Indent + line.size() <= kLineWidth) {
    Out += line;
    return;
  }
  // Children go two spaces deeper than the indent of their enclosing bracket.
  const std::string pad(Indent + 2, ' ');
  Out += J.is_object() ? "{\n" : "[\n";
  size_t k = 0;
  for (const auto& [key, value] : J.items()) {
    Out += pad;
    if (J.is_object()) Out += TJson(key).dump() + ": ";
    // Each child is measured again at its own indent, so only the parts that are too long are
    // expanded.
    Pretty(value, Indent + 2, Out);
    // A running count decides the separator, since items() gives no index to compare with size().
    Out += ++k < J.size() ? ",\n" : "\n";
  }
  Out += std::string(Indent, ' ') + (J.is_object() ? "}" : "]");
}

// ---- the reader -------------------------------------------------------------

// Thrown inside the reader only; DesignFromJson turns it into its error.
struct TJsonError {
  std::string Message;
};

// Place is the dotted path to the value being read; it is empty at the top of the file, where the
// problem text stands alone.
[[noreturn]] void Fail(const std::string& Place, const std::string& Problem) {
  throw TJsonError{Place.empty() ? Problem : Place + ": " + Problem};
}

// For example, Sub(Item("processors", 2), "id") gives processors[2].id, which is how every message
// locates its value.
std::string Sub(const std::string& Place, std::string_view Key) {
  return Place.empty() ? std::string(Key) : Place + "." + std::string(Key);
}

std::string Item(const std::string& Place, size_t Index) { return Place + "[" + std::to_string(Index) + "]"; }

std::string Quoted(std::string_view S) { return "\"" + std::string(S) + "\""; }

// Names the JSON kind for messages of the form "expected X, found Y".
const char* KindOf(const TJson& J) {
  switch (J.type()) {
    case TJson::value_t::null:
      return "null";
    case TJson::value_t::object:
      return "an object";
    case TJson::value_t::array:
      return "an array";
    case TJson::value_t::string:
      return "a text";
    case TJson::value_t::boolean:
      return "a boolean";
    default:
      return "a number";
  }
}

// Only keys outside Keys are refused; keys a caller requires are checked by that caller. The
// message lists every allowed key.
void ExpectObject(const TJson& J, const std::string& Place, std::span<const std::string_view> Keys) {
  if (!J.is_object()) Fail(Place, std::string("expected an object, found ") + KindOf(J));
  for (const auto& [key, value] : J.items()) {
    if (std::find(Keys.begin(), Keys.end(), key) == Keys.end()) {
      std::string known;
      for (std::string_view k : Keys) known += (known.empty() ? "" : ", ") + std::string(k);
      Fail(Sub(Place, key), "unknown key (expected one of: " + known + ")");
    }
  }
}

void ExpectObject(const TJson& J, const std::string& Place, std::initializer_list<std::string_view> Keys) {
  ExpectObject(J, Place, std::span<const std::string_view>(Keys.begin(), Keys.size()));
}

// Null when the key is absent, so callers apply a setting only when the file gives it.
const TJson* Find(const TJson& J, std::string_view Key) {
  const auto it = J.find(Key);
  return it == J.end() ? nullptr : &*it;
}

void ExpectArray(const TJson& J, const std::string& Place) {
  if (!J.is_array()) Fail(Place, std::string("expected an array, found ") + KindOf(J));
}

// Integers: whole numbers (1 and 1.0 alike); booleans count as 0 and 1
// where AllowBool says so.
int64_t GetInteger(const TJson& J, const std::string& Place, int64_t Min, int64_t Max, bool AllowBool = false) {
  int64_t v = 0;
  if (J.is_boolean() && AllowBool) {
    v = J.get<bool>() ? 1 : 0;
  } else if (J.is_number_integer() || J.is_number_unsigned()) {
    // An unsigned value above int64's range is refused before get<int64_t> could wrap it into a
    // negative number.
    if (J.is_number_unsigned() && J.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
      Fail(Place, "out of range " + std::to_string(Min) + ".." + std::to_string(Max));
    v = J.get<int64_t>();
  } else if (J.is_number_float()) {
    const double d = J.get<double>();
    // A fractional number is refused: 2.0 is accepted as 2, but 2.5 fails.
    if (d != std::trunc(d)) Fail(Place, "expected a whole number, found " + J.dump());
    // The range is checked on the double before the cast, because casting a double outside int64's
    // range is undefined.
    if (d < static_cast<double>(Min) || d > static_cast<double>(Max))
      Fail(Place, J.dump() + " is out of range " + std::to_string(Min) + ".." + std::to_string(Max));
    v = static_cast<int64_t>(d);
  } else {
    Fail(Place, std::string("expected a whole number, found ") + KindOf(J));
  }
  // This last check covers integers and booleans, which the float branch did not check.
  if (v < Min || v > Max)
    Fail(Place, std::to_string(v) + " is out of range " + std::to_string(Min) + ".." + std::to_string(Max));
  return v;
}

int32_t GetInt32(const TJson& J, const std::string& Place) {
  return static_cast<int32_t>(
      GetInteger(J, Place, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Numbers, and the texts "nan", "inf" and "-inf" that the dump writes for
// values JSON has no number for.
double GetNumber(const TJson& J, const std::string& Place) {
  // Any JSON number, integer or float, is returned as a double.
  if (J.is_number()) return J.get<double>();
  if (J.is_string()) {
    const auto& s = J.get_ref<const std::string&>();
    if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (s == "inf") return std::numeric_limits<double>::infinity();
    if (s == "-inf") return -std::numeric_limits<double>::infinity();
  }
  Fail(Place, std::string("expected a number, found ") + KindOf(J));
}

float GetSingle(const TJson& J, const std::string& Place) {
  const double d = GetNumber(J, Place);
  // Finite values beyond the float range fail rather than becoming infinity; NaN and the
  // infinities pass through.
  if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
    Fail(Place, J.dump() + " is beyond the range of a single-precision number");
  return static_cast<float>(d);
}

bool GetBool(const TJson& J, const std::string& Place) {
  if (J.is_boolean()) return J.get<bool>();
  // The numbers 0 and 1 are taken as false and true; any other number fails.
  if (J.is_number() && (J.get<double>() == 0.0 || J.get<double>() == 1.0)) return J.get<double>() != 0.0;
  Fail(Place, std::string("expected true or false, found ") + KindOf(J));
}

std::string GetText(const TJson& J, const std::string& Place, size_t MaxLength = std::string::npos) {
  if (!J.is_string()) Fail(Place, std::string("expected a text, found ") + KindOf(J));
  std::string out;
  // The text is converted to its single-byte form before the length check, so the limit counts
  // stored characters. For example, "é" is two UTF-8 bytes but one stored character.
  if (!FromUtf8(J.get_ref<const std::string&>(), out))
    Fail(Place, "the text has characters outside the single-byte (Windows-1252) set");
  if (out.size() > MaxLength) Fail(Place, "the text is longer than " + std::to_string(MaxLength) + " characters");
  return out;
}

TFormatVersion GetVersion(const TJson& J, const std::string& Place) {
  const std::string s = GetText(J, Place);
  // A version must be four characters long and be left unchanged by SanitizedVersion.
  if (s.size() != 4 || !(SanitizedVersion(s.c_str()) == TFormatVersion(s.c_str())))
    Fail(Place, "expected a format version of four characters such as \"1.67\"");
  const TFormatVersion v(s.c_str());
  // It must also lie between the oldest and the newest formats this code accepts.
  if (v < kOldestFormat || kNewestFormat < v)
    Fail(Place, "format " + s + " is outside " + kOldestFormat.Str() + ".." + kNewestFormat.Str());
  return v;
}

// Sets a port count, keeping the ports that stay; new ports are those the
// engine creates by default.
void ResizePorts(TSPBAse& P, bool Inputs, int Count) {
  auto& ports = Inputs ? P.Inputs : P.Outputs;
  ports.resize(std::min(ports.size(), static_cast<size_t>(Count)));
  while (ports.size() < static_cast<size_t>(Count)) {
    auto port = std::make_unique<TSPIOPort>();
    port->IsInput = Inputs;
    port->Caption = Inputs ? "I" : "O";
    ports.push_back(std::move(port));
  }
  (Inputs ? P.InputCount : P.OutputCount) = static_cast<int16_t>(Count);
}

// Fills a TSPList from parsed JSON and throws TJsonError at the first problem. One reader serves a
// whole tree: Ids collects processor ids across every nested level, so each id may appear only
// once in the file.
class TJsonReader {
 public:
  explicit TJsonReader(TProcessorFactory& F) : Factory(F) {}

  // The top level takes format and theme, and a nested level takes formatVersion instead. Version
  // is resolved by the caller and stored on the list before anything else is read. Depth is 0 at
  // the top.
  void ReadLevel(const TJson& J, TSPList& L, const std::string& Place, const TFormatVersion& Version, int Depth) {
    const bool top = Depth == 0;
    if (top)
      ExpectObject(J, Place,
                   {"format", "info", "voices", "useParentVoices", "panel", "file", "theme", "processors",
                    "connections", "presets"});
    else
      ExpectObject(J, Place,
                   {"formatVersion", "info", "voices", "useParentVoices", "panel", "file", "processors", "connections",
                    "presets"});
    L.FileFields.Version = Version;
    if (const TJson* info = Find(J, "info")) ReadInfo(*info, L.DesignInfo, Sub(Place, "info"));
    if (const TJson* voices = Find(J, "voices")) {
      // Voices must be between 1 and kMaxVoices. The count is both stored and passed to the list
      // through VoiceMessage.
      const auto n = static_cast<int32_t>(GetInteger(*voices, Sub(Place, "voices"), 1, kMaxVoices));
      L.VoiceCount = n;
      L.VoiceMessage(2001, 0, n, nullptr);
    }
    if (const TJson* v = Find(J, "useParentVoices")) L.UseParentVoices = GetBool(*v, Sub(Place, "useParentVoices"));
    if (const TJson* panel = Find(J, "panel")) ReadPanel(*panel, L, Sub(Place, "panel"));
    // A fresh list draws a random presets file name; a design built from a
    // file should come out the same every time.
    L.PresetFileName = "SCDPresets.pch";
    // A presetFile key under file then overrides the fixed name.
    if (const TJson* file = Find(J, "file")) ReadFileFields(*file, L, Sub(Place, "file"));
    if (const TJson* theme = Find(J, "theme")) {
      // The stored bytes in base64, or the theme written out readably.
      if (theme->is_object()) ReadReadableTheme(*theme, L.FileFields.InlineTheme, Sub(Place, "theme"));
      else if (!theme->is_string() || !DecodeBase64(theme->get_ref<const std::string&>(), L.FileFields.InlineTheme))
        Fail(Sub(Place, "theme"), "expected the theme's bytes in base64, or the theme as an object");
    }
    if (const TJson* procs = Find(J, "processors")) {
      const std::string place = Sub(Place, "processors");
      ExpectArray(*procs, place);
      // Processors are read in array order, and each is created and added to L before the next
      // one.
      for (size_t i = 0; i < procs->size(); ++i) ReadProcessor((*procs)[i], L, Item(place, i), Version, Depth);
    }
    // Connections come after every processor of the level (and of the
    // levels inside it) exists, as in the design stream.
    if (const TJson* conns = Find(J, "connections")) {
      const std::string place = Sub(Place, "connections");
      ExpectArray(*conns, place);
      for (size_t i = 0; i < conns->size(); ++i) ReadConnection((*conns)[i], L, Item(place, i));
    }
    if (const TJson* presets = Find(J, "presets")) {
      const std::string place = Sub(Place, "presets");
      ExpectArray(*presets, place);
      // Slots seen at this level, so that a slot given twice is refused.
      std::map<int32_t, size_t> slots;
      for (size_t i = 0; i < presets->size(); ++i) ReadPreset((*presets)[i], L, Item(place, i), slots);
    }
  }

 private:
  void ReadInfo(const TJson& J, TSPDesignInfo& D, const std::string& Place) {
    ExpectObject(J, Place, {"caption", "author", "email", "website", "version", "vstId", "text"});
    // Each key is optional, and a missing one leaves the field as it was. All of these texts are
    // limited to kShortStringLength; the free text is not.
    const std::pair<const char*, std::string*> shortTexts[] = {{"caption", &D.Caption},     {"author", &D.Author},
                                                               {"email", &D.EMail},         {"website", &D.Website},
                                                               {"version", &D.VersionText}, {"vstId", &D.VSTId}};
    for (const auto& [key, field] : shortTexts)
      if (const TJson* v = Find(J, key)) *field = GetText(*v, Sub(Place, key), kShortStringLength);
    if (const TJson* v = Find(J, "text")) D.Info = GetText(*v, Sub(Place, "text"));
  }

  // ---- the readable theme: colours as "#RRGGBB" (or the stored Windows
  // value as a number), one object per style entry.
  static int32_t ReadColor(const TJson& J, const std::string& Place) {
    if (J.is_string()) {
      const std::string& t = J.get_ref<const std::string&>();
      uint32_t rgb = 0;
      const bool ok = t.size() == 7 && t[0] == '#' &&
                      std::from_chars(t.data() + 1, t.data() + 7, rgb, 16).ptr == t.data() + 7;
      if (!ok) Fail(Place, "expected a colour \"#RRGGBB\", found " + Quoted(t));
      // The text reads RRGGBB, but the stored value keeps red in its lowest byte, so red and blue
      // swap. For example, "#FF8000" becomes 0x0080FF.
      return static_cast<int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    }
    // A number is taken as the stored value itself, without swapping.
    return GetInt32(J, Place);
  }

  static void ReadThemeFont(const TJson& J, TFontRecord& F, const std::string& Place) {
    ExpectObject(J, Place, {"name", "size", "color", "bold", "italic", "underline", "charset"});
    if (const TJson* v = Find(J, "name")) F.Name = GetText(*v, Sub(Place, "name"), kShortStringLength);
    if (const TJson* v = Find(J, "size")) F.Size = static_cast<int16_t>(GetInteger(*v, Sub(Place, "size"), 1, 400));
    if (const TJson* v = Find(J, "color")) F.Color = ReadColor(*v, Sub(Place, "color"));
    if (const TJson* v = Find(J, "charset"))
      F.Charset = static_cast<int16_t>(GetInteger(*v, Sub(Place, "charset"), 0, 255));
    const std::pair<const char*, uint8_t> bits[] = {{"bold", 1}, {"italic", 2}, {"underline", 4}};
    for (const auto& [key, bit] : bits)
      if (const TJson* v = Find(J, key)) F.Style = GetBool(*v, Sub(Place, key)) ? F.Style | bit : F.Style & ~bit;
  }

  static void ReadThemeStyle(const TJson& J, TSPThemeControlStyle& S, const std::string& Place) {
    ExpectObject(J, Place, {"color", "light", "dark", "bevel", "noFill", "font", "hAlign", "vAlign", "picture",
                            "frames", "transparent", "tileX", "tileY", "slice", "altTextColor"});
    const std::pair<const char*, int32_t*> colors[] = {
        {"color", &S.Color}, {"light", &S.LightColor}, {"dark", &S.DarkColor}, {"altTextColor", &S.AltTextColor}};
    for (const auto& [key, field] : colors)
      if (const TJson* v = Find(J, key)) *field = ReadColor(*v, Sub(Place, key));
    const std::pair<const char*, uint8_t*> bytes[] = {{"bevel", &S.BevelWidth}, {"hAlign", &S.HAlign},
                                                      {"vAlign", &S.VAlign},    {"slice", &S.SliceMode}};
    for (const auto& [key, field] : bytes)
      if (const TJson* v = Find(J, key)) *field = static_cast<uint8_t>(GetInteger(*v, Sub(Place, key), 0, 255));
    const std::pair<const char*, uint8_t*> flags[] = {
        {"noFill", &S.NoFill}, {"transparent", &S.Transparent}, {"tileX", &S.TileX}, {"tileY", &S.TileY}};
    for (const auto& [key, field] : flags)
      if (const TJson* v = Find(J, key)) *field = GetBool(*v, Sub(Place, key)) ? 1 : 0;
    if (const TJson* v = Find(J, "frames")) S.Frames = GetInt32(*v, Sub(Place, "frames"));
    if (const TJson* v = Find(J, "font")) ReadThemeFont(*v, S.Font, Sub(Place, "font"));
    if (const TJson* v = Find(J, "picture")) {
      const std::string place = Sub(Place, "picture");
      ExpectObject(*v, place, {"file", "data"});
      // A picture key marks the style as having a picture even when file and data are both left
      // out.
      S.PicturePresent = true;
      if (const TJson* f = Find(*v, "file")) S.PictureFile = GetText(*f, Sub(place, "file"), kShortStringLength);
      if (const TJson* d = Find(*v, "data"))
        if (!d->is_string() || !DecodeBase64(d->get_ref<const std::string&>(), S.PictureBytes))
          Fail(Sub(place, "data"), "expected the image file's bytes in base64");
    }
  }

  template <class T>
  static void ReadThemeList(const TJson& J, TThemeList<T>& List, const std::string& Place) {
    ExpectArray(J, Place);
    for (size_t i = 0; i < J.size(); ++i) {
      const std::string place = Item(Place, i);
      const TJson& e = J[i];
      ExpectObject(e, place, {"name", "main", "text", "isSlider", "horizontal", "indicator", "indicatorWidth",
                              "indicatorColor", "blendFrames"});
      auto entry = std::make_unique<T>();
      if (const TJson* v = Find(e, "name")) entry->Name = GetText(*v, Sub(place, "name"));
      if (const TJson* v = Find(e, "main")) ReadThemeStyle(*v, entry->MainStyle, Sub(place, "main"));
      if (const TJson* v = Find(e, "text")) ReadThemeStyle(*v, entry->TextStyle, Sub(place, "text"));
      // Keys that belong to other kinds of entry are refused rather than ignored, so a misplaced
      // key is reported with its path.
      const bool fader = std::is_same_v<T, TSPThemeFader>, meter = std::is_same_v<T, TSPThemeVUMeter>;
      for (const char* key : {"isSlider", "indicator", "indicatorWidth", "indicatorColor"})
        if (!fader && Find(e, key)) Fail(Sub(place, key), "only slider and knob styles have this");
      if (!meter && Find(e, "blendFrames")) Fail(Sub(place, "blendFrames"), "only meter styles have this");
      if (!fader && !meter && Find(e, "horizontal")) Fail(Sub(place, "horizontal"), "only slider and meter styles have this");
      // if constexpr, because only these entry types have these members.
      if constexpr (std::is_same_v<T, TSPThemeFader>) {
        if (const TJson* v = Find(e, "isSlider")) entry->IsSlider = GetBool(*v, Sub(place, "isSlider"));
        if (const TJson* v = Find(e, "horizontal")) entry->Horizontal = GetBool(*v, Sub(place, "horizontal"));
        if (const TJson* v = Find(e, "indicator"))
          entry->IndicatorStyle = static_cast<uint8_t>(GetInteger(*v, Sub(place, "indicator"), 0, 2));
        if (const TJson* v = Find(e, "indicatorWidth")) entry->IndicatorWidth = GetInt32(*v, Sub(place, "indicatorWidth"));
        if (const TJson* v = Find(e, "indicatorColor")) entry->IndicatorColor = ReadColor(*v, Sub(place, "indicatorColor"));
      }
      if constexpr (std::is_same_v<T, TSPThemeVUMeter>) {
        if (const TJson* v = Find(e, "horizontal")) entry->Horizontal = GetBool(*v, Sub(place, "horizontal"));
        if (const TJson* v = Find(e, "blendFrames")) entry->BlendFrames = GetBool(*v, Sub(place, "blendFrames"));
      }
      List.push_back(std::move(entry));
    }
  }

  // Every style list of a theme under its key in a design file: the one
  // place that pairs them, for the allowed keys and for reading.
  template <class F>
  static void ForEachThemeList(TSPTheme& T, F&& Visit) {
    Visit("verticalSliders", T.VerticalSliders);
    Visit("horizontalSliders", T.HorizontalSliders);
    Visit("knobs", T.Knobs);
    Visit("leds", T.LEDs);
    Visit("verticalMeters", T.VerticalMeters);
    Visit("horizontalMeters", T.HorizontalMeters);
    Visit("labels", T.Labels);
    Visit("surfaces", T.Surfaces);
    Visit("switches", T.Switches);
    Visit("scopes", T.Scopes);
    Visit("envelopes", T.Envelopes);
    Visit("buttons", T.Buttons);
    Visit("valueEdits", T.ValueEdits);
  }

  // The theme written out in its stream form, as a design file stores it.
  static void ReadReadableTheme(const TJson& J, std::vector<uint8_t>& Bytes, const std::string& Place) {
    // The theme starts empty, is filled from the object, and is then serialised with WriteTheme.
    // InlineTheme therefore holds stream bytes, just as the base64 form does.
    TSPTheme theme;
    std::vector<std::string_view> keys = {"name"};
    // This first pass only collects the allowed keys; the second reads the lists.
    ForEachThemeList(theme, [&](const char* Key, auto&) { keys.push_back(Key); });
    ExpectObject(J, Place, keys);
    if (const TJson* v = Find(J, "name")) theme.Name = GetText(*v, Sub(Place, "name"));
    ForEachThemeList(theme, [&](const char* Key, auto& List) {
      if (const TJson* v = Find(J, Key)) ReadThemeList(*v, List, Sub(Place, Key));
    });
    TByteWriter w;
    theme.WriteTheme(w);
    Bytes = std::move(w.Bytes);
  }

  void ReadPanel(const TJson& J, TSPList& L, const std::string& Place) {
    ExpectObject(
        J, Place,
        {"width", "height", "top", "left", "transparent", "surface", "drawCaption", "themeIndex", "background"});
    const std::pair<const char*, int32_t*> ints[] = {{"width", &L.PanelWidth},
                                                     {"height", &L.PanelHeight},
                                                     {"top", &L.PanelTop},
                                                     {"left", &L.PanelLeft},
                                                     {"surface", &L.FileFields.SurfaceIndex},
                                                     {"themeIndex", &L.ThemeIndex}};
    for (const auto& [key, field] : ints)
      if (const TJson* v = Find(J, key)) *field = GetInt32(*v, Sub(Place, key));
    if (const TJson* v = Find(J, "transparent")) L.FileFields.Transparent = GetBool(*v, Sub(Place, "transparent"));
    if (const TJson* v = Find(J, "drawCaption")) L.DrawCaption = GetBool(*v, Sub(Place, "drawCaption"));
    if (const TJson* v = Find(J, "background")) L.BackgroundName = GetText(*v, Sub(Place, "background"));
  }

  void ReadFileFields(const TJson& J, TSPList& L, const std::string& Place) {
    ExpectObject(J, Place, {"presetFile", "windows", "optionA", "optionB", "reserved"});
    TSPListFileFields& f = L.FileFields;
    if (const TJson* v = Find(J, "presetFile"))
      L.PresetFileName = GetText(*v, Sub(Place, "presetFile"), kShortStringLength);
    if (const TJson* v = Find(J, "windows")) {
      const std::string place = Sub(Place, "windows");
      // The array must have exactly as many numbers as the stored window records, neither more nor
      // fewer.
      if (!v->is_array() || v->size() != f.WindowRecords.size()) Fail(place, "expected an array of 8 whole numbers");
      for (size_t i = 0; i < f.WindowRecords.size(); ++i) f.WindowRecords[i] = GetInt32((*v)[i], Item(place, i));
    }
    if (const TJson* v = Find(J, "optionA"))
      f.ListOptionA = static_cast<uint8_t>(GetInteger(*v, Sub(Place, "optionA"), 0, 255, true));
    if (const TJson* v = Find(J, "optionB"))
      f.ListOptionB = static_cast<uint8_t>(GetInteger(*v, Sub(Place, "optionB"), 0, 255, true));
    if (const TJson* v = Find(J, "reserved")) ReadHex(*v, Sub(Place, "reserved"), f.Reserved);
  }

  static void ReadHex(const TJson& J, const std::string& Place, std::span<uint8_t> Out) {
    if (!J.is_string() || !DecodeHex(J.get_ref<const std::string&>(), Out))
      Fail(Place,
           "expected " + std::to_string(Out.size()) + " bytes as " + std::to_string(2 * Out.size()) + " hex digits");
  }

  // A type may be given as a class name or as a number. Either way, it must name a class this
  // build can create.
  int32_t ReadType(const TJson& J, const std::string& Place) {
    int32_t id = -1;
    if (J.is_string()) {
      // A negative id from TypeIdOf means the name is unknown; the message then suggests the
      // nearest class names.
      id = Factory.TypeIdOf(J.get_ref<const std::string&>());
      if (id < 0) Fail(Place, "unknown processor type " + Quoted(J.get_ref<const std::string&>()) + TypeHint(J.get_ref<const std::string&>()));
    } else if (J.is_number()) {
      id = GetInt32(J, Place);
      if (!Factory.InTable(id))
        Fail(Place, "unknown processor type id " + std::to_string(id) + "; kestrel-design types lists them all");
    } else {
      Fail(Place, std::string("expected a class name or a type id, found ") + KindOf(J));
    }
    if (!Factory.HasClass(id))
      Fail(Place,
           "processor type " + std::string(Factory.ClassName(id)) + " (" + std::to_string(id) + ") is not built in");
    return id;
  }

  // " (did you mean A, B?); kestrel-design types lists them all"
  std::string TypeHint(std::string_view Name) const {
    std::vector<std::string> classes;
    for (int32_t id = 0; id <= kMaxTypeId; ++id)
      if (Factory.HasClass(id)) classes.emplace_back(Factory.ClassName(id));
    std::string hint;
    for (const std::string& n : NearestNames(Name, classes)) hint += (hint.empty() ? "" : ", ") + n;
    return (hint.empty() ? "" : " (did you mean " + hint + "?)") + std::string("; kestrel-design types lists them all");
  }

  // "0 \"Audio In\" (In), 1 \"Cutoff\" (FC)": index, name and label of each port.
  static std::string PortList(const std::vector<std::unique_ptr<TSPIOPort>>& Ports) {
    std::string out;
    for (size_t i = 0; i < Ports.size(); ++i) {
      out += (i ? ", " : "") + std::to_string(i);
      if (!Ports[i]->Name.empty()) out += " " + Quoted(ToUtf8(Ports[i]->Name));
      if (!Ports[i]->Caption.empty()) out += " (" + ToUtf8(Ports[i]->Caption) + ")";
    }
    return out.empty() ? "none" : out;
  }

  // Order matters here. The id and type come first, then creation in L, then fields, then any
  // nested design, then ports, then the picture.
  void ReadProcessor(const TJson& J, TSPList& L, const std::string& Place, const TFormatVersion& Version, int Depth) {
    ExpectObject(
        J, Place,
        {"id", "type", "caption", "description", "x", "y", "panelX", "panelY", "disabled", "polyphonic", "reserved",
         "fields", "inputCount", "outputCount", "inputs", "outputs", "picture", "design", "formatVersion"});
    const TJson* idJson = Find(J, "id");
    const TJson* typeJson = Find(J, "type");
    if (!idJson) Fail(Place, "missing \"id\"");
    if (!typeJson) Fail(Place, "missing \"type\"");
    TProcessorInfo info;
    info.Id = GetInt32(*idJson, Sub(Place, "id"));
    // Ids spans the whole tree, so an id used at any other level fails here too, and the message
    // names where it was first given.
    if (auto [it, fresh] = Ids.emplace(info.Id, Place); !fresh)
      Fail(Sub(Place, "id"), "duplicate id " + std::to_string(info.Id) + " (already used by " + it->second + ")");
    info.TypeId = ReadType(*typeJson, Sub(Place, "type"));
    // Texts a file leaves out keep the class's own.
    const std::unique_ptr<TSPBAse> defaults = Factory.Create(info.TypeId);
    info.Caption = defaults->Caption;
    info.Description = defaults->Description;
    if (const TJson* v = Find(J, "caption")) info.Caption = GetText(*v, Sub(Place, "caption"), kShortStringLength);
    if (const TJson* v = Find(J, "description")) info.Description = GetText(*v, Sub(Place, "description"));
    const std::pair<const char*, int32_t*> positions[] = {
        {"x", &info.DesignX}, {"y", &info.DesignY}, {"panelX", &info.PanelX}, {"panelY", &info.PanelY}};
    for (const auto& [key, field] : positions)
      if (const TJson* v = Find(J, key)) *field = GetInt32(*v, Sub(Place, key));
    if (const TJson* v = Find(J, "reserved")) ReadHex(*v, Sub(Place, "reserved"), info.Reserved);
    // AddProcessor creates the processor and fills info.Processor; a false result and a null
    // processor are both refused.
    if (!L.AddProcessor(info) || !info.Processor) Fail(Place, "the processor could not be created");
    TSPBAse& p = *info.Processor;
    // Reserved is read into info before creation and copied onto the processor once it exists.
    std::memcpy(p.Reserved, info.Reserved.data(), sizeof p.Reserved);
    if (const TJson* v = Find(J, "disabled")) p.Disabled = GetBool(*v, Sub(Place, "disabled"));
    if (const TJson* v = Find(J, "polyphonic")) p.Polyphonic = GetBool(*v, Sub(Place, "polyphonic"));
    if (const TJson* v = Find(J, "fields")) ReadFields(*v, p, Sub(Place, "fields"));

    // A nested design adds the box's ports through its inner inputs and
    // outputs, so it is built before the port settings apply.
    const TJson* design = Find(J, "design");
    const TJson* innerVersion = Find(J, "formatVersion");
    // design and formatVersion are refused on a processor without an inner list.
    if ((design || innerVersion) && !p.InnerList())
      Fail(Sub(Place, design ? "design" : "formatVersion"), "only a nested design (TCustomSignalProcessor) has one");
    if (TSPList* inner = p.InnerList()) {
      // The inner version defaults to the enclosing one. It may be given beside design or inside
      // it, but not in both places.
      TFormatVersion v = Version;
      if (innerVersion) v = GetVersion(*innerVersion, Sub(Place, "formatVersion"));
      if (design && design->is_object())
        if (const TJson* dv = Find(*design, "formatVersion")) {
          if (innerVersion) Fail(Sub(Place, "formatVersion"), "give the nested design's version once");
          v = GetVersion(*dv, Sub(Sub(Place, "design"), "formatVersion"));
        }
      // Depth bounds the recursion, so a file nested too deeply fails with a message instead of
      // recursing without limit.
      if (design && Depth >= kMaxDesignDepth)
        Fail(Sub(Place, "design"), "nested designs deeper than " + std::to_string(kMaxDesignDepth) + " levels");
      // Without a design, the nested level stays as created and only records its version.
      if (design)
        ReadLevel(*design, *inner, Sub(Place, "design"), v, Depth + 1);
      else
        inner->FileFields.Version = v;
    }
    ReadPorts(J, p, Place, true);
    ReadPorts(J, p, Place, false);
    if (const TJson* v = Find(J, "picture")) ReadPicture(*v, p, Sub(Place, "picture"));
  }

  // Names are matched against the processor's own declared stored fields. Each declared field
  // points into the processor, so SetField writes straight into it.
  void ReadFields(const TJson& J, TSPBAse& P, const std::string& Place) {
    if (!J.is_object()) Fail(Place, std::string("expected an object, found ") + KindOf(J));
    TStoredFields declared;
    P.DeclareStoredFields(declared);
    const auto& fields = declared.Fields();
    for (const auto& [name, value] : J.items()) {
      const std::string place = Sub(Place, name);
      const auto it =
          std::find_if(fields.begin(), fields.end(), [&key = name](const TStoredField& f) { return key == f.Name; });
      // An unknown name fails with the nearest names and the whole list of the class's fields.
      if (it == fields.end()) {
        std::string known;
        std::vector<std::string> names;
        for (const auto& f : fields) {
          known += (known.empty() ? "" : ", ") + std::string(f.Name);
          names.emplace_back(f.Name);
        }
        std::string hint;
        for (const std::string& n : NearestNames(name, names)) hint += (hint.empty() ? "" : ", ") + n;
        const std::string cls(Factory.ClassName(P.TypeId));
        Fail(place, known.empty() ? "unknown field (" + cls + " has no stored fields)"
                                  : "unknown field" + (hint.empty() ? "" : ", did you mean " + hint + "?") +
                                        " (fields of " + cls + ": " + known + ")");
      }
      SetField(*it, value, place);
    }
  }

  // The value is range-checked for the field's C++ type. Integer fields also accept true and
  // false, as 1 and 0.
  static void SetField(const TStoredField& F, const TJson& V, const std::string& Place) {
    switch (F.Type) {
      case TFieldType::Bool:
        *static_cast<bool*>(F.Ptr) = GetBool(V, Place);
        break;
      case TFieldType::Int8:
        *static_cast<int8_t*>(F.Ptr) = static_cast<int8_t>(GetInteger(V, Place, -128, 127, true));
        break;
      case TFieldType::UInt8:
        *static_cast<uint8_t*>(F.Ptr) = static_cast<uint8_t>(GetInteger(V, Place, 0, 255, true));
        break;
      case TFieldType::Int16:
        *static_cast<int16_t*>(F.Ptr) = static_cast<int16_t>(GetInteger(V, Place, -32768, 32767, true));
        break;
      case TFieldType::Int32:
        *static_cast<int32_t*>(F.Ptr) = static_cast<int32_t>(
            GetInteger(V, Place, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), true));
        break;
      case TFieldType::Float32:
        *static_cast<float*>(F.Ptr) = GetSingle(V, Place);
        break;
      case TFieldType::Float64:
        *static_cast<double*>(F.Ptr) = GetNumber(V, Place);
        break;
      case TFieldType::ShortString:
        *static_cast<std::string*>(F.Ptr) = GetText(V, Place, kShortStringLength);
        break;
      case TFieldType::String:
        *static_cast<std::string*>(F.Ptr) = GetText(V, Place);
        break;
    }
  }

  // The count is the current one, unless inputCount or outputCount gives another. A list longer
  // than the count fails when a count key is present; without one, the list grows the count. For
  // example, three inputs entries on a two-input processor give it three inputs.
  void ReadPorts(const TJson& J, TSPBAse& P, const std::string& Place, bool Inputs) {
    const char* countKey = Inputs ? "inputCount" : "outputCount";
    const char* listKey = Inputs ? "inputs" : "outputs";
    const TJson* list = Find(J, listKey);
    if (list) ExpectArray(*list, Sub(Place, listKey));
    int count = Inputs ? P.InputCount : P.OutputCount;
    if (const TJson* c = Find(J, countKey))
      count = static_cast<int>(GetInteger(*c, Sub(Place, countKey), 0, kMaxPortCount));
    if (list && list->size() > static_cast<size_t>(count)) {
      if (Find(J, countKey))
        Fail(Sub(Place, listKey),
             std::to_string(list->size()) + " ports given for " + countKey + " " + std::to_string(count));
      if (list->size() > static_cast<size_t>(kMaxPortCount)) Fail(Sub(Place, listKey), "too many ports");
      count = static_cast<int>(list->size());
    }
    // Ports are resized only on a change, so existing ports keep their settings.
    if (count != (Inputs ? P.InputCount : P.OutputCount)) ResizePorts(P, Inputs, count);
    if (!list) return;
    // Entries apply to the first ports in order; ports past the list are left as they are.
    for (size_t i = 0; i < list->size(); ++i)
      ReadPort((*list)[i], *(Inputs ? P.Inputs : P.Outputs)[i], Item(Sub(Place, listKey), i));
  }

  static void ReadPort(const TJson& J, TSPIOPort& Port, const std::string& Place) {
    ExpectObject(
        J, Place,
        {"name", "caption", "hint", "off", "visible", "input", "min", "max", "default", "step", "digits", "extra"});
    if (const TJson* v = Find(J, "name")) Port.Name = GetText(*v, Sub(Place, "name"), kPortTextLength);
    if (const TJson* v = Find(J, "caption")) Port.Caption = GetText(*v, Sub(Place, "caption"), kPortTextLength);
    if (const TJson* v = Find(J, "hint")) Port.Hint = GetText(*v, Sub(Place, "hint"));
    if (const TJson* v = Find(J, "off")) Port.Off = GetBool(*v, Sub(Place, "off"));
    if (const TJson* v = Find(J, "visible")) Port.Visible = GetBool(*v, Sub(Place, "visible"));
    if (const TJson* v = Find(J, "input")) Port.IsInput = GetBool(*v, Sub(Place, "input"));
    const std::pair<const char*, float*> numbers[] = {
        {"min", &Port.MinValue}, {"max", &Port.MaxValue}, {"default", &Port.DefaultValue}, {"step", &Port.Step}};
    for (const auto& [key, field] : numbers)
      if (const TJson* v = Find(J, key)) *field = GetSingle(*v, Sub(Place, key));
    if (const TJson* v = Find(J, "digits"))
      Port.Digits = static_cast<int16_t>(GetInteger(*v, Sub(Place, "digits"), -32768, 32767));
    // extra must fill Port.Extra exactly, at two hex digits per byte.
    if (const TJson* v = Find(J, "extra")) ReadHex(*v, Sub(Place, "extra"), Port.Extra);
  }

  static void ReadPicture(const TJson& J, TSPBAse& P, const std::string& Place) {
    TPictureSlot* slot = P.PictureSlot();
    // Only types with a picture slot accept a picture key.
    if (!slot) Fail(Place, "this processor type carries no picture");
    ExpectObject(J, Place, {"file", "data"});
    slot->Present = true;
    if (const TJson* v = Find(J, "file")) slot->FileName = GetText(*v, Sub(Place, "file"), kShortStringLength);
    if (const TJson* v = Find(J, "data"))
      if (!v->is_string() || !DecodeBase64(v->get_ref<const std::string&>(), slot->FileBytes))
        Fail(Sub(Place, "data"), "expected the image file's bytes in base64");
    // Picture processors show their image; a nested design's picture is
    // only kept, as when a design stream is read.
    if (P.TypeId == kPictureTypeId) slot->Image = DecodePicture(slot->FileName, slot->FileBytes);
  }

  // [processor id, port index or port name]
  std::pair<TSPBAse*, int> ReadEnd(const TJson& J, const TSPList& L, const std::string& Place, bool Input) {
    // An end is [processor id, port], where the port is an index or a name. A name must match
    // exactly one port on that side; a repeated name asks for the index instead.
    if (!J.is_array() || J.size() != 2)
      Fail(Place, std::string("expected [processor id, ") + (Input ? "input" : "output") + " index or name]");
    const int32_t id = GetInt32(J[0], Item(Place, 0));
    TSPBAse* p = FindProcessorDeep(L, id);
    if (!p) Fail(Place, "unknown processor id " + std::to_string(id));
    const auto& ports = Input ? p->Inputs : p->Outputs;
    const char* what = Input ? "input" : "output";
    const std::string who = "processor " + std::to_string(id) + " (" + std::string(Factory.ClassName(p->TypeId)) + ")";
    if (J[1].is_string()) {
      // The name is converted to the single-byte form, so it compares directly with stored port
      // names.
      std::string name = GetText(J[1], Item(Place, 1));
      int found = -1;
      for (size_t i = 0; i < ports.size(); ++i) {
        if (ports[i]->Name != name) continue;
        if (found >= 0) Fail(Place, who + " has several " + what + "s named " + Quoted(name) + "; give the index");
        found = static_cast<int>(i);
      }
      if (found < 0)
        Fail(Place, who + " has no " + what + " named " + Quoted(ToUtf8(name)) + "; its " + what + "s: " +
                        PortList(ports) + " (give a name or an index)");
      return {p, found};
    }
    const auto index =
        GetInteger(J[1], Item(Place, 1), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    // GetInteger only bounded the index to int32; here it is checked against the actual ports on
    // that side.
    if (index < 0 || index >= static_cast<int64_t>(ports.size()))
      Fail(Place,
           who + " has no " + what + " " + std::to_string(index) + " (it has " + std::to_string(ports.size()) +
               (ports.empty() ? "" : ": " + PortList(ports)) + ")");
    return {p, static_cast<int>(index)};
  }

  void ReadConnection(const TJson& J, const TSPList& L, const std::string& Place) {
    ExpectObject(J, Place, {"from", "to"});
    const TJson* from = Find(J, "from");
    const TJson* to = Find(J, "to");
    if (!from || !to) Fail(Place, "expected \"from\" and \"to\"");
    const auto [src, out] = ReadEnd(*from, L, Sub(Place, "from"), false);
    const auto [dst, in] = ReadEnd(*to, L, Sub(Place, "to"), true);
    // An input takes one connection; a second would silently replace the first.
    if (!dst->Inputs[static_cast<size_t>(in)]->Connections.empty())
      Fail(Sub(Place, "to"),
           "input " + std::to_string(in) + " of processor " + std::to_string(dst->Id) + " is already connected");
    // A refusal from ConnectInput itself is reported without further detail.
    if (!dst->ConnectInput(in, out, src)) Fail(Place, "the connection could not be made");
  }

  void ReadPreset(const TJson& J, TSPList& L, const std::string& Place, std::map<int32_t, size_t>& Slots) {
    ExpectObject(J, Place, {"slot", "name", "values"});
    const TJson* slotJson = Find(J, "slot");
    if (!slotJson) Fail(Place, "missing \"slot\"");
    // Slots run from 0 to kPresetCount - 1.
    const auto slot = static_cast<int32_t>(GetInteger(*slotJson, Sub(Place, "slot"), 0, kPresetCount - 1));
    if (auto [it, fresh] = Slots.emplace(slot, 0); !fresh)
      Fail(Sub(Place, "slot"), "slot " + std::to_string(slot) + " is given twice");
    TSPPreset preset;
    if (const TJson* v = Find(J, "name")) preset.Name = GetText(*v, Sub(Place, "name"), kShortStringLength);
    if (const TJson* values = Find(J, "values")) {
      const std::string place = Sub(Place, "values");
      if (values->is_object()) {
        // In the object form, each key must parse whole as a decimal control id, so "12x" fails.
        for (const auto& [key, value] : values->items()) {
          int32_t id = 0;
          const auto r = std::from_chars(key.data(), key.data() + key.size(), id);
          if (r.ec != std::errc() || r.ptr != key.data() + key.size())
            Fail(Sub(place, key), "expected a control id as the key");
          preset.Values.push_back({id, GetSingle(value, Sub(place, key))});
        }
      } else if (values->is_array()) {
        // Pairs keep their order and may repeat an id, as old designs do.
        for (size_t i = 0; i < values->size(); ++i) {
          const TJson& pair = (*values)[i];
          if (!pair.is_array() || pair.size() != 2) Fail(Item(place, i), "expected [control id, value]");
          preset.Values.push_back(
              {GetInt32(pair[0], Item(Item(place, i), 0)), GetSingle(pair[1], Item(Item(place, i), 1))});
        }
      } else {
        Fail(place, std::string("expected an object of control id: value, found ") + KindOf(*values));
      }
    }
    // The preset is stored at its slot index, replacing whatever the list held there.
    L.Presets[static_cast<size_t>(slot)] = std::move(preset);
  }

  TProcessorFactory& Factory;
  std::map<int32_t, std::string> Ids;  // every id of the tree and where it was given
};

// ---- the writer -------------------------------------------------------------

class TJsonWriter {
 public:
  // Scratch is a list built only with the factory; Defaults creates reference processors in it,
  // one per type.
  explicit TJsonWriter(TProcessorFactory& F) : Factory(F), Scratch(nullptr, nullptr, &F) {}

  // Top writes format. A nested level writes formatVersion only when it differs from Enclosing,
  // matching how ReadProcessor inherits the version.
  TJson WriteLevel(const TSPList& L, const TFormatVersion& Version, const TFormatVersion& Enclosing, bool Top) {
    TJson j = TJson::object();
    if (Top)
      j["format"] = Version.Str();
    else if (!(Version == Enclosing))
      j["formatVersion"] = Version.Str();
    const TSPDesignInfo& d = L.DesignInfo;
    // Joining the texts tests whether any of them is non-empty. Info is always written at the top;
    // below it, only when present.
    const bool anyInfo = !(d.Caption + d.Author + d.EMail + d.Website + d.VersionText + d.VSTId + d.Info).empty();
    if (Top || anyInfo) {
      j["info"] = {{"caption", ToUtf8(d.Caption)}, {"author", ToUtf8(d.Author)},       {"email", ToUtf8(d.EMail)},
                   {"website", ToUtf8(d.Website)}, {"version", ToUtf8(d.VersionText)}, {"vstId", ToUtf8(d.VSTId)},
                   {"text", ToUtf8(d.Info)}};
    }
    j["voices"] = L.VoiceCount;
    if (L.UseParentVoices) j["useParentVoices"] = true;
    j["panel"] = WritePanel(L);
    j["file"] = WriteFileFields(L);
    // The theme is written only at the top, and always as base64 of the stored bytes.
    if (Top && !L.FileFields.InlineTheme.empty()) j["theme"] = EncodeBase64(L.FileFields.InlineTheme);
    TJson procs = TJson::array();
    for (const auto& p : L.Processors) procs.push_back(WriteProcessor(*p, Version));
    j["processors"] = std::move(procs);
    // As the design stream stores them: by consumer, input by input.
    TJson conns = TJson::array();
    // Connections whose Peer is null are left out.
    for (const auto& p : L.Processors)
      for (int i = 0; i < p->InputCount; ++i)
        for (const auto& c : p->Inputs[static_cast<size_t>(i)]->Connections)
          if (c.Peer) conns.push_back({{"from", {c.Peer->Id, c.PeerPort}}, {"to", {p->Id, i}}});
    j["connections"] = std::move(conns);
    TJson presets = TJson::array();
    for (int slot = 0; slot < kPresetCount; ++slot) {
      const TSPPreset& p = L.Presets[static_cast<size_t>(slot)];
      // Slots with neither a name nor values are left out.
      if (!p.Name.empty() || !p.Values.empty()) presets.push_back(WritePreset(p, slot));
    }
    if (!presets.empty()) j["presets"] = std::move(presets);
    return j;
  }

 private:
  static TJson WritePanel(const TSPList& L) {
    // A default-constructed list supplies the values to compare against, so only changed panel
    // settings are written.
    const TSPList defaults;
    TJson j = {{"width", L.PanelWidth}, {"height", L.PanelHeight}};
    if (L.PanelTop != 0) j["top"] = L.PanelTop;
    if (L.PanelLeft != 0) j["left"] = L.PanelLeft;
    if (L.FileFields.Transparent) j["transparent"] = true;
    if (L.FileFields.SurfaceIndex != defaults.FileFields.SurfaceIndex) j["surface"] = L.FileFields.SurfaceIndex;
    if (L.DrawCaption != defaults.DrawCaption) j["drawCaption"] = L.DrawCaption;
    if (L.ThemeIndex != defaults.ThemeIndex) j["themeIndex"] = L.ThemeIndex;
    if (!L.BackgroundName.empty()) j["background"] = ToUtf8(L.BackgroundName);
    return j;
  }

  static TJson WriteFileFields(const TSPList& L) {
    const TSPListFileFields defaults;
    const TSPListFileFields& f = L.FileFields;
    TJson j = {{"presetFile", ToUtf8(L.PresetFileName)}};
    // As with the panel, these settings are written only when they differ from a default
    // TSPListFileFields; presetFile is always written.
    if (f.WindowRecords != defaults.WindowRecords) j["windows"] = f.WindowRecords;
    if (f.ListOptionA != defaults.ListOptionA) j["optionA"] = f.ListOptionA;
    if (f.ListOptionB != defaults.ListOptionB) j["optionB"] = f.ListOptionB;
    if (!AllZero(f.Reserved)) j["reserved"] = EncodeHex(f.Reserved);
    return j;
  }

  // A processor of the type as DesignFromJson starts from: created by the
  // factory and added to a list, before any setting of the file applies.
  const TSPBAse& Defaults(int32_t TypeId) {
    // Cached per type. Built as ReadProcessor builds a processor, so comparing against it shows
    // exactly what a file must state. If AddProcessor fails, a plain TSPBAse kept in Fallbacks is
    // compared against instead.
    auto it = DefaultsByType.find(TypeId);
    if (it != DefaultsByType.end()) return *it->second;
    TProcessorInfo info;
    info.TypeId = TypeId;
    // Each new type gets the next number as its id in Scratch, so ids there never repeat.
    info.Id = static_cast<int32_t>(DefaultsByType.size());
    std::unique_ptr<TSPBAse> plain = Factory.Create(TypeId);
    if (plain) {
      info.Caption = plain->Caption;
      info.Description = plain->Description;
    }
    const TSPBAse* p = Scratch.AddProcessor(info) ? info.Processor : nullptr;
    if (!p) {
      Fallbacks.push_back(std::make_unique<TSPBAse>());
      p = Fallbacks.back().get();
    }
    DefaultsByType.emplace(TypeId, p);
    return *p;
  }

  TJson WriteProcessor(TSPBAse& P, const TFormatVersion& Version) {
    const TSPBAse& ref = Defaults(P.TypeId);
    TJson j = TJson::object();
    j["id"] = P.Id;
    // A type without a class name is written as its number, which ReadType also accepts.
    const std::string_view cls = Factory.ClassName(P.TypeId);
    if (cls.empty())
      j["type"] = P.TypeId;
    else
      j["type"] = std::string(cls);
    j["caption"] = ToUtf8(P.Caption);
    // The description is written only when it differs from the class's own, since the reader
    // starts from that.
    if (P.Description != ref.Description) j["description"] = ToUtf8(P.Description);
    j["x"] = P.DesignX;
    j["y"] = P.DesignY;
    // The panel position is written when it is not zero or when the processor is a panel control.
    if (P.PanelX != 0 || P.PanelY != 0 || P.IsPanelControl()) {
      j["panelX"] = P.PanelX;
      j["panelY"] = P.PanelY;
    }
    if (P.Disabled) j["disabled"] = true;
    if (P.Polyphonic != ref.Polyphonic) j["polyphonic"] = P.Polyphonic;
    if (!AllZero(P.Reserved)) j["reserved"] = EncodeHex(P.Reserved);
    TStoredFields declared;
    P.DeclareStoredFields(declared);
    // Every declared field is written, changed or not.
    if (!declared.Fields().empty()) {
      TJson fields = TJson::object();
      for (const TStoredField& f : declared.Fields()) fields[f.Name] = FieldJson(f);
      j["fields"] = std::move(fields);
    }
    WritePorts(j, P.Inputs, ref.Inputs, true);
    WritePorts(j, P.Outputs, ref.Outputs, false);
    if (const TPictureSlot* slot = P.PictureSlot(); slot && slot->Present) {
      TJson pic = {{"file", ToUtf8(slot->FileName)}};
      if (!slot->FileBytes.empty()) pic["data"] = EncodeBase64(slot->FileBytes);
      j["picture"] = std::move(pic);
    }
    // A nested design recurses with this level's version as the enclosing one.
    if (TSPList* inner = P.InnerList()) j["design"] = WriteLevel(*inner, inner->FileFields.Version, Version, false);
    return j;
  }

  // Also what StoredFieldText shows.
 public:
  // Floats go through SingleJson and doubles through DoubleJson, so non-finite values become the
  // texts that GetNumber reads back.
  static TJson FieldJson(const TStoredField& F) {
    switch (F.Type) {
      case TFieldType::Bool:
        return *static_cast<const bool*>(F.Ptr);
      case TFieldType::Int8:
        return *static_cast<const int8_t*>(F.Ptr);
      case TFieldType::UInt8:
        return *static_cast<const uint8_t*>(F.Ptr);
      case TFieldType::Int16:
        return *static_cast<const int16_t*>(F.Ptr);
      case TFieldType::Int32:
        return *static_cast<const int32_t*>(F.Ptr);
      case TFieldType::Float32:
        return SingleJson(*static_cast<const float*>(F.Ptr));
      case TFieldType::Float64:
        return DoubleJson(*static_cast<const double*>(F.Ptr));
      case TFieldType::ShortString:
      case TFieldType::String:
        return ToUtf8(*static_cast<const std::string*>(F.Ptr));
    }
    return nullptr;
  }

 private:

  // Ports the class creates are written where they differ from its own;
  // ports beyond those are written whole.
  static void WritePorts(TJson& J, const std::vector<std::unique_ptr<TSPIOPort>>& Ports,
                         const std::vector<std::unique_ptr<TSPIOPort>>& Defaults, bool Inputs) {
    // The count is written only when it differs from the class's own port count.
    if (Ports.size() != Defaults.size()) J[Inputs ? "inputCount" : "outputCount"] = Ports.size();
    TJson list = TJson::array();
    size_t used = 0;
    for (size_t i = 0; i < Ports.size(); ++i) {
      // Ports beyond the class's own are compared with a bare port only for direction and extra;
      // every other setting is written in full for them.
      TSPIOPort engineDefault;
      engineDefault.IsInput = Inputs;
      const bool whole = i >= Defaults.size();
      const TSPIOPort& ref = whole ? engineDefault : *Defaults[i];
      const TSPIOPort& p = *Ports[i];
      TJson o = TJson::object();
      if (whole || p.Name != ref.Name) o["name"] = ToUtf8(p.Name);
      if (whole || p.Caption != ref.Caption) o["caption"] = ToUtf8(p.Caption);
      if (whole || p.Hint != ref.Hint) o["hint"] = ToUtf8(p.Hint);
      if (whole || p.Off != ref.Off) o["off"] = p.Off;
      if (whole || p.Visible != ref.Visible) o["visible"] = p.Visible;
      if (p.IsInput != ref.IsInput) o["input"] = p.IsInput;
      // Floats are compared by their bits, so -0 against +0 counts as a change, while two
      // identical NaN patterns do not.
      const auto differs = [](float A, float B) { return std::memcmp(&A, &B, sizeof A) != 0; };
      if (whole || differs(p.MinValue, ref.MinValue)) o["min"] = SingleJson(p.MinValue);
      if (whole || differs(p.MaxValue, ref.MaxValue)) o["max"] = SingleJson(p.MaxValue);
      if (whole || differs(p.DefaultValue, ref.DefaultValue)) o["default"] = SingleJson(p.DefaultValue);
      if (whole || differs(p.Step, ref.Step)) o["step"] = SingleJson(p.Step);
      if (whole || p.Digits != ref.Digits) o["digits"] = p.Digits;
      if (std::memcmp(p.Extra, ref.Extra, sizeof p.Extra) != 0) o["extra"] = EncodeHex(p.Extra);
      // used ends one past the last port with something to write. For example, changes on ports 0
      // and 2 give used 3. Trailing empty objects are dropped, and earlier empty ones stay so that
      // list positions still match port indices.
      if (!o.empty()) used = i + 1;
      list.push_back(std::move(o));
    }
    if (used == 0) return;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(used), list.end());
    J[Inputs ? "inputs" : "outputs"] = std::move(list);
  }

  static TJson WritePreset(const TSPPreset& P, int Slot) {
    TJson j = {{"slot", Slot}, {"name", ToUtf8(P.Name)}};
    std::set<int32_t> ids;
    for (const auto& v : P.Values) ids.insert(v.ControlId);
    // A set as large as the list means no control id repeats, so the object form can hold every
    // pair.
    if (ids.size() == P.Values.size()) {
      TJson values = TJson::object();
      for (const auto& v : P.Values) values[std::to_string(v.ControlId)] = SingleJson(v.Value);
      j["values"] = std::move(values);
    } else {
      // A repeated control keeps every pair, in order.
      TJson values = TJson::array();
      for (const auto& v : P.Values) values.push_back({v.ControlId, SingleJson(v.Value)});
      j["values"] = std::move(values);
    }
    return j;
  }

  TProcessorFactory& Factory;
  TSPList Scratch;
  // Points either into Scratch or into Fallbacks, both of which live as long as the writer.
  std::map<int32_t, const TSPBAse*> DefaultsByType;
  std::vector<std::unique_ptr<TSPBAse>> Fallbacks;
};

}  // namespace

// List must have no processors. Nothing is undone on failure, so List may keep whatever was read
// before the error.
bool DesignFromJson(const std::string& Text, TSPList& List, TFormatVersion& Version, std::string& Error) {
  Error.clear();
  if (!List.Processors.empty()) {
    Error = "the design to fill is not empty";
    return false;
  }
  try {
    // Comments (// and /* */) are allowed: design files are edited by hand.
    const TJson j = TJson::parse(Text, nullptr, true, true);
    if (!j.is_object()) Fail("", std::string("expected an object at the top of the file, found ") + KindOf(j));
    // A file without a format key is read as the newest format.
    Version = kNewestFormat;
    if (const TJson* v = Find(j, "format")) Version = GetVersion(*v, "format");
    TJsonReader reader(*List.Factory);
    reader.ReadLevel(j, List, "", Version, 0);
    return true;
  } catch (const TJsonError& e) {
    Error = e.Message;
  } catch (const TJson::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
    const std::string what = e.what();
    const size_t at = what.find(" at line ");
    Error = at == std::string::npos ? what : what.substr(at + 4);
  } catch (const nlohmann::json::exception& e) {
    // Other library errors, such as a value of the wrong JSON kind, are reported as the library
    // words them.
    Error = e.what();
  } catch (const std::bad_alloc&) {
    Error = "out of memory while reading the design";
  }
  return false;
}

// The compact dump of the same value that DesignToJson writes for the field.
std::string StoredFieldText(const TStoredField& Field) { return TJsonWriter::FieldJson(Field).dump(); }

std::string DesignToJson(const TSPList& List, const TFormatVersion& Version) {
  TJsonWriter writer(*List.Factory);
  std::string out;
  // The same version is given as both this level's and the enclosing one, and Top writes it as
  // format.
  Pretty(writer.WriteLevel(List, Version, Version, true), 0, out);
  return out + "\n";
}

}  // namespace kestrel
