#include "plugin/base_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/value_format.h"
#include "platform/engine_lock.h"

namespace kestrel {

namespace {

// Little-endian, packed: the chunk layout does not depend on the target.
void PutU32(std::vector<uint8_t>& S, uint32_t V) {
  for (int i = 0; i < 4; ++i) S.push_back(static_cast<uint8_t>(V >> (8 * i)));
}
void PutI16(std::vector<uint8_t>& S, int16_t V) {
  const auto u = static_cast<uint16_t>(V);
  S.push_back(static_cast<uint8_t>(u));
  S.push_back(static_cast<uint8_t>(u >> 8));
}
void PutF32(std::vector<uint8_t>& S, float V) {
  uint32_t u;
  std::memcpy(&u, &V, 4);
  PutU32(S, u);
}
void PutText(std::vector<uint8_t>& S, std::string_view T) { S.insert(S.end(), T.begin(), T.end()); }

// Reads from host data without ever passing its end.
class TChunkReader {
 public:
  TChunkReader(const uint8_t* Data, size_t Size) : P(Data), Left(Data ? Size : 0) {}
  bool Skip(size_t N) {
    if (N > Left) return false;
    P += N, Left -= N;
    return true;
  }
  bool ReadI32(int32_t& V) {
    if (Left < 4) return false;
    const uint32_t u = uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
    V = static_cast<int32_t>(u);
    return Skip(4);
  }
  bool ReadF32(float& V) {
    int32_t i;
    if (!ReadI32(i)) return false;
    std::memcpy(&V, &i, 4);
    return true;
  }
  size_t Remaining() const { return Left; }
  // N bytes as text; N is checked against the data before anything is
  // allocated, so a bogus length costs nothing.
  bool ReadText(int32_t N, std::string& T) {
    if (N < 0 || size_t(N) > Left) return false;
    T.assign(reinterpret_cast<const char*>(P), size_t(N));
    return Skip(size_t(N));
  }

 private:
  const uint8_t* P;
  size_t Left;
};

// One program record as read: its name and the values it carries for the
// first parameters.
struct TProgramRecord {
  std::string Name;
  std::vector<float> Values;
};

// The smallest program record: magic, version, name length, value count.
constexpr size_t kMinProgramRecord = 4 + 2 + 4 + 4;

// One program record, keeping at most ParamCount values. False when the
// record runs past the data or has a negative length or count.
bool ReadProgram(TChunkReader& R, TProgramRecord& Out, int32_t ParamCount) {
  int32_t nameLength = 0, valueCount = 0;
  if (!R.Skip(4 + 2) || !R.ReadI32(nameLength) || !R.ReadText(nameLength, Out.Name)) return false;
  if (!R.ReadI32(valueCount) || valueCount < 0 || size_t(valueCount) > R.Remaining() / 4) return false;
  const int32_t kept = std::clamp(ParamCount, 0, valueCount);
  Out.Values.resize(size_t(kept));
  for (int32_t i = 0; i < valueCount; ++i) {
    float v;
    if (!R.ReadF32(v)) return false;
    if (i < kept) Out.Values[size_t(i)] = ClampNormalised(v);
  }
  return true;
}

void ApplyRecord(TProgramRecord& Record, TDSPPluginProgram* Target) {
  if (!Target) return;
  Target->Name = std::move(Record.Name);
  for (size_t i = 0; i < Record.Values.size() && i < Target->Values.size(); ++i) Target->Values[i] = Record.Values[i];
}

// Follows the bank's program records: the program the host had selected,
// so a host that keeps only the bank brings the same sound back. Readers
// of the bank stop after its N records and never see it.
//   "CrPg", int32 body length B (4), B bytes: int32 program index
constexpr std::string_view kCurrentProgramTag = "CrPg";
constexpr int32_t kCurrentProgramBody = 4;

// The current-program record, or false when the data holds none.
bool ReadCurrentProgram(TChunkReader& R, int32_t& Program) {
  std::string tag;
  int32_t length = 0;
  return R.ReadText(int32_t(kCurrentProgramTag.size()), tag) && tag == kCurrentProgramTag && R.ReadI32(length) &&
         length >= kCurrentProgramBody && R.ReadI32(Program);
}

struct TBusyGuard {
  TDSPBasePlugin& P;
  explicit TBusyGuard(TDSPBasePlugin& Plugin) : P(Plugin) { P.BeginBusy(); }
  ~TBusyGuard() { P.EndBusy(); }
};
struct TEngineLockGuard {
  TDSPBasePlugin& P;
  explicit TEngineLockGuard(TDSPBasePlugin& Plugin) : P(Plugin) { P.LockEngine(); }
  ~TEngineLockGuard() { P.UnlockEngine(); }
};

}  // namespace

void CopyHostText(char* Dest, std::string_view Src, size_t MaxChars) {
  if (!Dest) return;
  const size_t n = std::min(Src.size(), MaxChars);
  if (n > 0) std::memcpy(Dest, Src.data(), n);
  Dest[n] = '\0';
}

float ClampNormalised(float Value) {
  // Zeros and denormals are told by their bits: host entries run with
  // denormals-are-zero, under which -1.4e-45 compares equal to 0 and would
  // slip through a comparison.
  uint32_t bits;
  std::memcpy(&bits, &Value, sizeof bits);
  if ((bits & 0x7F800000u) == 0) return 0.0f;
  if (!(Value > 0.0f)) return 0.0f;  // negatives and NaN
  return Value < 1.0f ? Value : 1.0f;
}

TDSPBasePlugin::TDSPBasePlugin() = default;
TDSPBasePlugin::~TDSPBasePlugin() = default;

bool TDSPBasePlugin::ValidParam(int32_t Index) const {
  return Index >= 0 && Index < ParamCount && size_t(Index) < Params.size();
}

TDSPPluginProgram* TDSPBasePlugin::CurrentProgram() {
  if (CurProgram < 0 || CurProgram >= ProgramCount || size_t(CurProgram) >= Programs.size()) return nullptr;
  return &Programs[size_t(CurProgram)];
}

// Every host request below holds the engine lock for its whole call (see
// platform/engine_lock.h): the programs, their names and the parameter
// table are read and replaced only under it.

float TDSPBasePlugin::getParameter(int32_t Index) {
  TEngineLockGuard lock(*this);
  if (Index < 0 || Index >= ParamCount) return 0.0f;
  const TDSPPluginProgram* p = CurrentProgram();
  if (!p || size_t(Index) >= p->Values.size()) return 0.0f;
  return p->Values[size_t(Index)];
}

void TDSPBasePlugin::setParameter(int32_t Index, float Value) {
  TEngineLockGuard lock(*this);
  if (Index < 0 || Index >= ParamCount) return;
  TDSPPluginProgram* p = CurrentProgram();
  if (!p || size_t(Index) >= p->Values.size()) return;
  p->Values[size_t(Index)] = ClampNormalised(Value);
  ParameterChanged(Index);
}

void TDSPBasePlugin::getParameterName(int32_t Index, char* Text) {
  TEngineLockGuard lock(*this);
  if (Index >= 0 && Index < HostParamCount() && ValidParam(Index)) CopyHostText(Text, Params[size_t(Index)].Name);
}

// The host shows the parameter's name in both places.
void TDSPBasePlugin::getParameterLabel(int32_t Index, char* Text) { getParameterName(Index, Text); }

void TDSPBasePlugin::getParameterDisplay(int32_t Index, char* Text) {
  TEngineLockGuard lock(*this);
  if (Index < 0 || Index >= HostParamCount() || !ValidParam(Index)) return;
  const TDSPPluginParamsInfo& p = Params[size_t(Index)];
  // The host shows what the panel shows: the control's own value and text
  // (a fader's value in its range and unit, a switch's position caption).
  if (const IParameterControl* c = p.Control) {
    CopyHostText(Text, c->ValueText(ValueOfParameter(c->Kind(), c->Min(), c->Max(), getParameter(Index))));
    return;
  }
  CopyHostText(Text, FormatValue(p.DisplayType, p.Max, p.Min, getParameter(Index)));
}

std::string TDSPBasePlugin::FormatValue(int32_t DisplayType, float Max, float Min, float Value) {
  return kestrel::FormatValue(DisplayType, Max, Min, Value);
}

void TDSPBasePlugin::setProgram(int32_t Index) {
  TEngineLockGuard lock(*this);
  CurProgram = static_cast<int16_t>(Index);
  ProgramDirty = true;
}

int32_t TDSPBasePlugin::getProgram() {
  TEngineLockGuard lock(*this);
  return CurProgram;
}

void TDSPBasePlugin::setProgramName(const char* Text) {
  TEngineLockGuard lock(*this);
  if (!Text || CurProgram >= HostProgramCount()) return;
  if (TDSPPluginProgram* p = CurrentProgram()) p->Name = Text;
}

void TDSPBasePlugin::getProgramName(char* Text) {
  TEngineLockGuard lock(*this);
  getProgramNameIndexed(0, CurProgram, Text);
}

bool TDSPBasePlugin::getProgramNameIndexed(int32_t, int32_t Index, char* Text) {
  TEngineLockGuard lock(*this);
  if (Index < 0 || Index >= HostProgramCount() || size_t(Index) >= Programs.size()) return false;
  CopyHostText(Text, Programs[size_t(Index)].Name);
  return true;
}

bool TDSPBasePlugin::copyProgram(int32_t Destination) {
  TEngineLockGuard lock(*this);
  if (Destination < 0 || Destination >= ProgramCount || size_t(Destination) >= Programs.size()) return false;
  const TDSPPluginProgram* source = CurrentProgram();
  if (!source) return false;
  const TDSPPluginProgram copy = *source;
  TDSPPluginProgram& dest = Programs[size_t(Destination)];
  const size_t n = std::min({size_t(std::max(ParamCount, 0)), copy.Values.size(), dest.Values.size()});
  std::copy_n(copy.Values.begin(), n, dest.Values.begin());
  setProgram(Destination);
  dest.Name = copy.Name;
  return true;
}

// ---- chunks ------------------------------------------------------------------

void TDSPBasePlugin::SaveProgram(std::vector<uint8_t>& Stream, const TDSPPluginProgram& P) const {
  const std::string_view name = TrimBlanks(P.Name);
  PutText(Stream, "PgCn");
  PutI16(Stream, kChunkVersion);
  PutU32(Stream, static_cast<uint32_t>(name.size()));
  PutText(Stream, name);
  // Every program keeps its values, whatever its name: a program the user
  // renamed to nothing still holds its settings.
  const int32_t count = std::max(ParamCount, 0);
  PutU32(Stream, static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) PutF32(Stream, size_t(i) < P.Values.size() ? P.Values[size_t(i)] : 0.0f);
}

int32_t TDSPBasePlugin::SaveChunk(std::vector<uint8_t>& Stream, bool IsPreset) const {
  std::lock_guard<TEngineLock> lock(GlobalEngineLock());
  const size_t start = Stream.size();
  if (IsPreset) {
    const TDSPPluginProgram empty;
    const bool valid = CurProgram >= 0 && size_t(CurProgram) < Programs.size();
    SaveProgram(Stream, valid ? Programs[size_t(CurProgram)] : empty);
  } else {
    PutText(Stream, "DcHnK");
    PutI16(Stream, kChunkVersion);
    PutU32(Stream, static_cast<uint32_t>(ProgramCount));
    const TDSPPluginProgram empty;
    for (int32_t i = 0; i < ProgramCount; ++i) SaveProgram(Stream, size_t(i) < Programs.size() ? Programs[size_t(i)] : empty);
    PutText(Stream, kCurrentProgramTag);
    PutU32(Stream, kCurrentProgramBody);
    PutU32(Stream, static_cast<uint32_t>(CurProgram));
  }
  return static_cast<int32_t>(Stream.size() - start);
}

bool TDSPBasePlugin::LoadChunk(const uint8_t* Data, size_t Size, bool IsPreset) {
  TEngineLockGuard lock(*this);
  TChunkReader r(Data, Size);
  const auto target = [&](int64_t I) -> TDSPPluginProgram* {
    return I >= 0 && I < ProgramCount && size_t(I) < Programs.size() ? &Programs[size_t(I)] : nullptr;
  };
  // Everything is read before anything is stored, so a refused chunk
  // leaves no program half renamed.
  std::vector<TProgramRecord> records;
  if (IsPreset) {
    records.resize(1);
    if (!ReadProgram(r, records[0], ParamCount)) return false;
    ApplyRecord(records[0], target(CurProgram));
    return true;
  }
  int32_t count = 0;
  if (!r.Skip(5 + 2) || !r.ReadI32(count) || count < 0) return false;
  // A count that the remaining bytes cannot hold is refused before
  // anything is allocated for it.
  if (size_t(count) > r.Remaining() / kMinProgramRecord) return false;
  records.resize(size_t(count));
  for (auto& record : records)
    if (!ReadProgram(r, record, ParamCount)) return false;
  for (size_t i = 0; i < records.size(); ++i) ApplyRecord(records[i], target(int64_t(i)));
  int32_t current = 0;
  if (ReadCurrentProgram(r, current)) SelectLoadedProgram(current);
  return true;
}

void TDSPBasePlugin::SelectLoadedProgram(int32_t Index) {
  if (Index < 0 || Index >= ProgramCount || Index >= HostProgramCount() || size_t(Index) >= Programs.size()) return;
  // Under the engine lock, so no block sees the new program half applied.
  TEngineLockGuard lock(*this);
  CurProgram = static_cast<int16_t>(Index);
  ProgramDirty = false;
  ApplyProgram();
}

// ---- engine side -----------------------------------------------------------------

void TDSPBasePlugin::LockEngine() { GlobalEngineLock().lock(); }
void TDSPBasePlugin::UnlockEngine() { GlobalEngineLock().unlock(); }

void TDSPBasePlugin::ParameterChanged(int32_t Index) {
  if (ParamEchoLock > 0 || Index < 0 || Index >= HostParamCount() || !ValidParam(Index)) return;
  const float v = getParameter(Index);
  IParameterControl* c = Params[size_t(Index)].Control;
  if (!c) return;
  TEngineLockGuard lock(*this);
  switch (c->Kind()) {
    case IParameterControl::TKind::Fader:
      c->SetValue(ValueOfParameter(c->Kind(), c->Min(), c->Max(), v));
      c->Notify(IParameterControl::kNotifyValueChanged);
      break;
    case IParameterControl::TKind::Switch:
    case IParameterControl::TKind::MultiSwitch:
      c->SetValue(ValueOfParameter(c->Kind(), c->Min(), c->Max(), v));
      c->Notify(IParameterControl::kNotifySwitchPosition);
      c->Notify(IParameterControl::kNotifyValueChanged);
      break;
  }
}

void TDSPBasePlugin::ApplyProgram() {
  // The lock first: the busy count is engine state like any other.
  TEngineLockGuard lock(*this);
  TBusyGuard busy(*this);
  for (int32_t i = 0; i < ParamCount; ++i) ParameterChanged(i);
}

void TDSPBasePlugin::BeforeBlock() {
  if (ProgramDirty) {
    ProgramDirty = false;
    ApplyProgram();
  }
}

void TDSPBasePlugin::ControlChanged(int32_t Index, bool Automate) {
  float v = 0.0f;
  {
    // The echo counter only ever moves under the lock, so a program applied
    // on the audio thread never sees it raised by this thread's change.
    TEngineLockGuard lock(*this);
    if (BusyCount > 0 || !ValidParam(Index)) return;
    const IParameterControl* c = Params[size_t(Index)].Control;
    if (!c) return;
    struct TEchoGuard {
      int32_t& Count;
      explicit TEchoGuard(int32_t& C) : Count(C) { ++Count; }
      ~TEchoGuard() { --Count; }
    } echo(ParamEchoLock);
    const float range = c->Max() - c->Min();
    v = range == 0.0f ? 0.0f : (c->Value() - c->Min()) / range;
    setParameter(Index, v);
  }
  // The host is told outside the lock: a host that takes its own lock here
  // while its audio thread waits for ours would otherwise never return.
  if (Automate) TellHostAutomated(Index, v);
}

// ---- building ------------------------------------------------------------------

void TDSPBasePlugin::ClearParameters() {
  Params.clear();
  ParamCount = 0;
  ParamCountChanged();
}

int32_t TDSPBasePlugin::AddParameter(IParameterControl& Control) {
  const int32_t index = ParamCount;
  TDSPPluginParamsInfo p;
  p.ControlId = Control.ControlId();
  const float range = Control.Max() - Control.Min();
  // A design may store a fader value outside its range; the host only
  // ever sees 0..1.
  p.Default = range == 0.0f ? 0.0f : ClampNormalised((Control.Value() - Control.Min()) / range);
  p.DisplayType = Control.DisplayType();
  p.Name = Control.Caption();
  p.Label = Control.Description().substr(0, 255);
  p.MidiType = Control.MidiType();
  p.MidiNumber = Control.MidiNumber();
  p.Control = &Control;
  Control.SetParameterIndex(index);
  Params.push_back(std::move(p));
  ++ParamCount;
  ParamCountChanged();
  return index;
}

void TDSPBasePlugin::ResetPrograms() {
  Programs.assign(size_t(std::max(ProgramCount, 0)),
                  TDSPPluginProgram{std::string(), std::vector<float>(size_t(std::max(ParamCount, 0)), 0.0f)});
}

}  // namespace kestrel
