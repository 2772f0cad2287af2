/*
 * Implements the panel controls of a design (faders, switches, multi-switches, labels, outlines,
 * shapes and pictures) as signal processors and registers them with the factory. TSPGuiControl
 * holds the shared panel state and a binary stream layout whose blocks depend on the format
 * version and on which blocks a class stores. TSPGuiController adds host edit gestures and a MIDI
 * binding check, and TControlParameter passes a controller's values to the host. Redraw requests
 * travel through a postback that re-arms a flag and calls the editor's hook. Switches route their
 * selected input either at compile time, through ResolveSource, or, for run-time multi-switches,
 * through per-voice elements whose input tables LinkElementInputs fills. DesignLoaded brings
 * stored ranges and counts into bounds before recompiling.
 */
#include "editor/panel_controls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "design/old_properties.h"
#include "design/stream_blocks.h"
#include "editor/value_format.h"
#include "editor/vu_meter.h"
#include "engine/core_interface.h"
#include "engine/factory.h"
#include "engine/master.h"
#include "engine/numeric.h"
#include "engine/port_setup.h"
#include "engine/postback.h"
#include "engine/sp_list.h"
#include "processors/utility/switches.h"

namespace kestrel {

namespace {

// The ids under which RegisterPanelControls enters each class in the factory.
constexpr int32_t kFaderId = 26, kSwitchId = 29, kMultiSwitchId = 89, kLabelId = 50, kOutlineId = 51, kShapeId = 52,
                  kPictureId = 141;
// Message codes matched by Notify and TControlParameter::Notify.
constexpr int kMsgRedraw = 23, kMsgRecompile = 29;

// Old designs store a controller's settings as a property list. Each class
// lists its properties once (into temporaries of the stored types); reading
// and writing both go through that list.
struct TOldControllerValues {
  // Seeded from the control so that properties missing from an old list keep their current values.
  double Value = 0, Min = 0, Max = 0, Step = 0;
  // Style is 0 for no slider, 1 for a horizontal slider and 2 for a vertical one; Positions
  // truncates Max and Sections truncates Step, because switches keep those counts in the float
  // fields.
  int32_t Style = 0, Display = 0, MidiNumber = 0, MidiType = 0, ParamIndex = 0, Sections = 1, Positions = 0;
  int32_t IntValue = 0;
  bool IsParameter = false, ShowCaption = false, ShowValue = false, RunTime = false;

  explicit TOldControllerValues(const TSPGuiControl& C)
      : Value(C.Value), Min(C.Min), Max(C.Max), Step(C.Step), Style(C.IsSlider ? (C.Horizontal ? 1 : 2) : 0),
        Display(C.DisplayType), MidiNumber(C.MidiNumber), MidiType(C.MidiType), ParamIndex(C.ParamIndex),
        Sections(static_cast<int32_t>(C.Step)), Positions(static_cast<int32_t>(C.Max)),
        IntValue(static_cast<int32_t>(C.Value)), IsParameter(C.IsParameter != 0), ShowCaption(C.ShowCaption != 0),
        ShowValue(C.ShowValue != 0) {}
};

// Fader, switch and multi-switch lists name partly the same properties but with different stored
// types (doubles here, integers for the switches), so each class has its own list.
void FaderOldList(TStoredFields& F, TOldControllerValues& T) {
  F.Add("Value", T.Value).Add("Min", T.Min).Add("Max", T.Max).Add("Step", T.Step).Add("Style", T.Style);
  F.Add("IsParameter", T.IsParameter).Add("DisplayType", T.Display).Add("MidiNumber", T.MidiNumber);
  F.Add("MidiType", T.MidiType).Add("ParamIndex", T.ParamIndex).Add("ShowCaption", T.ShowCaption);
  F.Add("ShowValue", T.ShowValue);
}

void SwitchOldList(TStoredFields& F, TOldControllerValues& T) {
  F.Add("Max", T.Positions).Add("DisplayType", T.Display).Add("IsParameter", T.IsParameter);
  F.Add("MidiNumber", T.MidiNumber).Add("MidiType", T.MidiType).Add("Value", T.IntValue);
  F.Add("ParamIndex", T.ParamIndex).Add("ShowCaption", T.ShowCaption).Add("ShowValue", T.ShowValue);
}

void MultiSwitchOldList(TStoredFields& F, TOldControllerValues& T) {
  F.Add("Max", T.Positions).Add("Sections", T.Sections).Add("DisplayType", T.Display);
  F.Add("IsParameter", T.IsParameter).Add("MidiNumber", T.MidiNumber).Add("MidiType", T.MidiType);
  F.Add("Value", T.IntValue).Add("ParamIndex", T.ParamIndex).Add("RunTimeSwitching", T.RunTime);
  F.Add("ShowCaption", T.ShowCaption).Add("ShowValue", T.ShowValue);
}

// The settings every old list carries, back into the control.
void StoreCommon(const TOldControllerValues& T, TSPGuiControl& C) {
  // Only the fields every list shares come back here; each AssignOldProperties copies its own
  // class-specific fields itself. MidiType is narrowed to a byte.
  C.IsParameter = T.IsParameter;
  C.DisplayType = T.Display;
  C.MidiNumber = T.MidiNumber;
  C.MidiType = static_cast<uint8_t>(T.MidiType);
  C.ParamIndex = T.ParamIndex;
  C.ShowCaption = T.ShowCaption;
  C.ShowValue = T.ShowValue;
}

// Reads past a layout stored before 1.63, keeping only the text. The two font blocks are read into
// a throwaway record. The skips must add up to what WriteOldLayout writes: its 44 zero bytes after
// the fonts match the 4 + 12 + 4 + 4 + 4 + 16 skipped here.
void DiscardOldLayout(TDesignReader& R, std::string& Text) {
  R.Skip(2 * 5);         // two brush records: colour and style
  R.Skip(2 + 4 + 2 + 4);
  R.Skip(8 * 2);
  TFontRecord font;
  ReadFontBlock(R, font);
  ReadFontBlock(R, font);
  R.Skip(4);
  R.Skip(4 + 2 + 4 + 2);
  R.Skip(2 * 2);
  R.Skip(4);
  R.Skip(2 * 2);
  R.Skip(4 * 4);
  Text = R.ReadShortString();
}

void WriteOldLayout(TDesignWriter& W, const std::string& Text) {
  // Each brush record is written as a 4-byte value and a byte, matching the 2 × 5 bytes the reader
  // skips.
  for (int i = 0; i < 2; ++i) {
    W.WriteInt32(0);
    W.WriteByte(0);
  }
  for (int i = 0; i < 12 + 16; ++i) W.WriteByte(0);
  // Default fonts fill the old font blocks; nothing of the current layout but the text survives in
  // this format.
  WriteFontBlock(W, TFontRecord{});
  WriteFontBlock(W, TFontRecord{});
  for (int i = 0; i < 4 + 12 + 4 + 4 + 4 + 16; ++i) W.WriteByte(0);
  W.WriteShortString(Text);
}

}  // namespace

// ============================================================================
// TSPGuiControl
// ============================================================================

TSPGuiControl::TSPGuiControl() {
  // Panel controls are never polyphonic and carry their value in a block of
  // their own.
  Polyphonic = false;
  UsesElements = false;
}

// The redraw code requests a redraw and pushes the value on. ResetCompile re-arms the redraw flag
// and still reaches the base class. ThemeChanged is answered here alone.
int TSPGuiControl::Notify(TSPList& L, int Code, intptr_t A, intptr_t B) {
  switch (Code) {
    case kMsgRedraw:
      RequestRedraw();
      NonCriticalUpdate();
      return 1;
    case msg::ResetCompile: RedrawArmed = true; break;
    case msg::ThemeChanged: ThemeChanged(); return 1;
    default: break;
  }
  return TSignalProcessor::Notify(L, Code, A, B);
}

namespace {
constexpr int32_t kRedrawPost = 1000;

// Posts with other codes are ignored. Re-arming lets the next RequestRedraw post again; the hook,
// if one is set, is loaded atomically and called on the control.
void RedrawPosted(void* Object, const TPostRecord& R) {
  if (R.Code != kRedrawPost) return;
  auto& c = *static_cast<TSPGuiControl*>(Object);
  c.RedrawArmed = true;
  if (TSPGuiControl::TRedrawHook hook = TSPGuiControl::RedrawHook.load()) hook(c);
}
}  // namespace

// Pending posts are cancelled so RedrawPosted is never called with a destroyed control.
TSPGuiControl::~TSPGuiControl() { CancelPostBacks(&RedrawPosted, this); }

void TSPGuiControl::RequestRedraw() {
  bool armed = true;
  // Only a caller that finds the flag armed posts, so at most one redraw post is pending per
  // control however often values change.
  if (!RedrawArmed.compare_exchange_strong(armed, false)) return;
  // A full pool drops the post; re-arm so the next change asks again.
  if (!PostBack(kRedrawPost, 0, 0, 0.0f, &RedrawPosted, this)) RedrawArmed = true;
}

bool TSPGuiControl::TakeRedraw() {
  // Raised by the editor's redraw hook when the postback delivers.
  return RedrawPending.exchange(false);
}

void TSPGuiControl::DeclareStoredFields(TStoredFields& F) {
  F.StreamedByClass();
  F.Add("Height", Height).Add("Width", Width);
  // The field order mirrors the stream below; a version argument names the format a field first
  // appears in, matching the version checks in ReadDataFromStream.
  if (StoresValueBlock()) {
    F.Add("Value", Value).Add("Min", Min).Add("Max", Max).Add("Step", Step);
    F.Add("ShowCaption", ShowCaption).Add("ShowValue", ShowValue).Add("IsSlider", IsSlider).Add("Horizontal", Horizontal);
    F.Add("AsValueEdit", AsValueEdit, "1.66");
  }
  if (StoresParameterBlock()) {
    F.Add("MidiNumber", MidiNumber).Add("MidiType", MidiType).Add("ParamIndex", ParamIndex);
    F.Add("IsParameter", IsParameter).Add("DisplayType", DisplayType);
  }
  F.Add("StyleIndex", StyleIndex);
  F.AddShortString("Text", Text);
}

bool TSPGuiControl::ReadDataFromStream(TDesignReader& R, const TFormatVersion& V) {
  // Formats before SharedBlockSince() hold no block here. Before 1.63 the old layout follows the
  // size instead. Every read must stay in the same order as WriteDataToStream.
  if (V < SharedBlockSince()) return R.Ok();
  Height = R.ReadInt32();
  Width = R.ReadInt32();
  if (V < TFormatVersion("1.63")) {
    DiscardOldLayout(R, Text);
    return R.Ok();
  }
  if (StoresValueBlock()) {
    Value = R.ReadSingle();
    Min = R.ReadSingle();
    Max = R.ReadSingle();
    Step = R.ReadSingle();
    ShowCaption = R.ReadByte();
    ShowValue = R.ReadByte();
    IsSlider = R.ReadByte();
    Horizontal = R.ReadByte();
    if (V >= TFormatVersion("1.66")) AsValueEdit = R.ReadByte();
  }
  if (StoresParameterBlock()) {
    MidiNumber = R.ReadInt32();
    MidiType = R.ReadByte();
    ParamIndex = R.ReadInt32();
    IsParameter = R.ReadByte();
    DisplayType = R.ReadInt32();
  }
  StyleIndex = R.ReadInt32();
  return R.Ok();
}

void TSPGuiControl::WriteDataToStream(TDesignWriter& W, const TFormatVersion& V) {
  // Writes exactly the blocks ReadDataFromStream reads for the same version and class.
  if (V < SharedBlockSince()) return;
  W.WriteInt32(Height);
  W.WriteInt32(Width);
  if (V < TFormatVersion("1.63")) {
    WriteOldLayout(W, Text);
    return;
  }
  if (StoresValueBlock()) {
    W.WriteSingle(Value);
    W.WriteSingle(Min);
    W.WriteSingle(Max);
    W.WriteSingle(Step);
    W.WriteByte(ShowCaption);
    W.WriteByte(ShowValue);
    W.WriteByte(IsSlider);
    W.WriteByte(Horizontal);
    if (V >= TFormatVersion("1.66")) W.WriteByte(AsValueEdit);
  }
  if (StoresParameterBlock()) {
    W.WriteInt32(MidiNumber);
    W.WriteByte(MidiType);
    W.WriteInt32(ParamIndex);
    W.WriteByte(IsParameter);
    W.WriteInt32(DisplayType);
  }
  W.WriteInt32(StyleIndex);
}

// ============================================================================
// TSPGuiController and its parameter face
// ============================================================================

TSPGuiController::TSPGuiController() {
  Layer = 2;
  IsParameter = 1;
}

// An unchanged value does nothing, with no recompile and no host notice. During a gesture only
// values set from the control itself (UiSetting) are taken. NaN becomes Min. The upper bound is
// max(Min, Max), so an inverted range collapses to Min: with Min 0 and Max 10, 12 becomes 10; with
// Min 5 and Max 2, any value becomes 5. The host is told whether the change came inside a gesture.
void TSPGuiController::SetControlValue(float V) {
  if (V == TSPGuiControl::Value) return;
  // During a drag only the control's own moves get through.
  if (GestureCount > 0 && !UiSetting) return;
  if (std::isnan(V)) V = TSPGuiControl::Min;
  TSPGuiControl::Value = std::clamp(V, TSPGuiControl::Min, std::max(TSPGuiControl::Min, TSPGuiControl::Max));
  if (RecompilesOnChange() && Master) Master->CompileHeld();
  NonCriticalUpdate();
  if (Core && HostParameter >= 0) Core->ControlChanged(HostParameter, GestureCount > 0);
  RequestRedraw();
}

void TSPGuiController::BeginGesture() {
  // Gestures may nest: the host hears BeginEdit only on the first begin and EndEdit only on the
  // last end, and surplus ends are ignored.
  if (++GestureCount == 1 && Core && HostParameter >= 0) Core->BeginEdit(HostParameter);
}

void TSPGuiController::EndGesture() {
  if (GestureCount <= 0) return;
  if (--GestureCount == 0 && Core && HostParameter >= 0) Core->EndEdit(HostParameter);
}

void TSPGuiController::CheckMidiBinding() {
  uint8_t& type = TSPGuiControl::MidiType;
  int32_t& number = TSPGuiControl::MidiNumber;
  // Three types are folded into type 20 before checking; each remaining bound type has its own
  // valid number range (0..127, 0..16383, or only 0).
  if (type == 21 || type == 0xA0 || type == 0xD0) type = 20;
  int32_t limit;
  switch (type) {
    case 0xB0: limit = 127; break;
    case 20: limit = 16383; break;
    case 0xE0: limit = 0; break;
    default: return;  // no binding: the stored number is kept
  }
  // A number inside its range is kept; e.g. type 0xB0 with number 200 is replaced, by 0 when the
  // control has no list.
  if (number >= 0 && number <= limit) return;
  // The lowest number no control of the whole design uses, else 1.
  number = List ? List->FreeControllerNumber() : 0;
}

void TSPGuiController::DesignLoaded() { CheckMidiBinding(); }

// Forwards each query to the controller's TSPGuiControl fields, named explicitly.
IParameterControl::TKind TControlParameter::Kind() const { return Control.Kind(); }
int32_t TControlParameter::ControlId() const { return Control.Id; }
float TControlParameter::Value() const { return Control.TSPGuiControl::Value; }
void TControlParameter::SetValue(float V) { Control.SetControlValue(V); }
float TControlParameter::Min() const { return Control.TSPGuiControl::Min; }
float TControlParameter::Max() const { return Control.TSPGuiControl::Max; }
std::string TControlParameter::Caption() const { return Control.Caption; }
std::string TControlParameter::Description() const { return Control.Description; }
int32_t TControlParameter::DisplayType() const { return Control.TSPGuiControl::DisplayType; }
std::string TControlParameter::ValueText(float V) const { return Control.ValueText(V); }
uint8_t TControlParameter::MidiType() const { return Control.TSPGuiControl::MidiType; }
int16_t TControlParameter::MidiNumber() const { return static_cast<int16_t>(Control.TSPGuiControl::MidiNumber); }
// The index SetControlValue and the gestures report to the host; they report nothing while it is
// negative.
void TControlParameter::SetParameterIndex(int32_t Index) { Control.HostParameter = Index; }

// The recompile code only recompiles, and only for controls that recompile on change; the redraw
// code does what TSPGuiControl::Notify does for it.
void TControlParameter::Notify(int Code) {
  if (Code == kMsgRecompile) {
    if (Control.RecompilesOnChange() && Control.Master) Control.Master->CompileHeld();
    return;
  }
  if (Code == kMsgRedraw) {
    Control.RequestRedraw();
    Control.NonCriticalUpdate();
  }
}

// ============================================================================
// TSPFader
// ============================================================================

TSPFader::TSPFader() {
  SetTexts(*this, "Fader Control", "Fader",
           "Fader object - Use to modify values in panels and to automate controllers through the sequencer");
  SetPortCounts(0, 1);
  SetPortTexts(Output(0), "Output", "Out", "Controller out");
  Step = 0.001f;
}

bool TSPFader::ReadDataFromStream(TDesignReader& R, const TFormatVersion& V) {
  const bool ok = TSPGuiController::ReadDataFromStream(R, V);
  // Faders stored before 1.63 take style index 1.
  if (V < TFormatVersion("1.63")) StyleIndex = 1;
  return ok;
}

void TSPFader::AssignOldProperties(const std::vector<TSPStoredProperty>& P) {
  TOldControllerValues t(*this);
  TStoredFields f;
  FaderOldList(f, t);
  AssignPropertiesToFields(P, f);
  StoreCommon(t, *this);
  Value = static_cast<float>(t.Value), Min = static_cast<float>(t.Min), Max = static_cast<float>(t.Max);
  Step = static_cast<float>(t.Step);
  // Style 1 is a horizontal slider and 2 a vertical one; any other value means no slider.
  IsSlider = t.Style == 1 || t.Style == 2;
  Horizontal = t.Style == 1;
}

void TSPFader::MakeOldProperties(std::vector<TSPStoredProperty>& P) {
  TOldControllerValues t(*this);
  TStoredFields f;
  FaderOldList(f, t);
  FieldsToProperties(f, P);
}

// Without its own block the fader has nowhere to write. The whole padded block is filled with the
// value so every sample reads it, then the change is passed to all voices.
void TSPFader::NonCriticalUpdate() {
  if (!OwnBlock1) return;
  float* block = OwnBlock1.Data();
  std::fill(block, block + Timing->PaddedBlock, TSPGuiControl::Value);
  ChangeInfo.Value = TSPGuiControl::Value;
  PropagateChangeAllVoices(ChangeInfo, 0);
}

void TSPFader::DesignLoaded() {
  TSPGuiController::DesignLoaded();
  float& min = TSPGuiControl::Min;
  float& max = TSPGuiControl::Max;
  float& value = TSPGuiControl::Value;
  // The negated comparisons also catch NaN. Min 0 and Max 0 give Max 1; Min 0 and Max 0.0005 give
  // Max 0.01; Step 0 becomes 0.1; Step 5 over a range of 1 becomes 0.5.
  if (!(max > min)) max = min + 1.0f;
  if (max - min < 0.001f) max = min + 0.01f;
  if (!(Step > 0.0f)) Step = 0.1f;
  if (Step > max - min) Step = (max - min) / 2.0f;
  switch (TSPGuiControl::DisplayType) {
    case 11:  // on/off
      // On/off fixes the range to 0..1 with step 1 and snaps the value at 0.5, so 0.7 becomes 1.
      min = 0.0f, max = 1.0f, Step = 1.0f;
      value = value > 0.5f ? 1.0f : 0.0f;
      break;
    // MIDI numbers and filter types name one entry each: the value is
    // brought into the range. Every other type keeps the value the design
    // stored, even outside the range, so an unpublished fader sounds as it
    // did when the design was written (a published one takes its program's
    // value before the first block).
    case 12:
      min = 0.0f, max = 127.0f, Step = 1.0f;
      value = std::clamp(value, min, max);
      break;
    case 39:
      min = 0.0f, max = 50.0f, Step = 1.0f;
      value = std::clamp(value, min, max);
      break;
    default: break;
  }
  if (Master) Master->Compile();  // skipped while the design is still loading
}

std::string TSPFader::ValueText(float V) const {
  const int32_t type = TSPGuiControl::DisplayType;
  // Display type 26 formats the value multiplied by 100.
  return FormatValue(type, TSPGuiControl::Max, TSPGuiControl::Min, type == 26 ? V * 100.0f : V);
}

// ============================================================================
// Switches
// ============================================================================

TSPSwitchBase::TSPSwitchBase() {
  UsesElements = true;
  // Max holds the number of positions, two until the design says more.
  Max = 2.0f;
  TSPGuiControl::DisplayType = 4;
  TSPGuiControl::MidiType = 20;
  TSPGuiControl::MidiNumber = 0;
  // Two positions, on and off, until the design says how many.
  SetPortCounts(2, 1);
  SetPortTexts(Input(0), "In", "On", "");
  SetPortTexts(Input(1), "In", "Off", "");
}

void TSPSwitchBase::DeclareStoredFields(TStoredFields& F) {
  TSPGuiController::DeclareStoredFields(F);
  F.Add("RunTimeSwitching", RunTimeSwitching, "1.63");
}

bool TSPSwitchBase::ReadDataFromStream(TDesignReader& R, const TFormatVersion& V) {
  // Before 1.46 no block is stored: the display type is reset and the control moved 12 units down.
  // Min is forced to 0 after any later read.
  if (V < TFormatVersion("1.46")) {
    TSPGuiControl::DisplayType = 4;
    PanelY += 12;
    return R.Ok();
  }
  const bool ok = TSPGuiController::ReadDataFromStream(R, V);
  if (V >= TFormatVersion("1.63")) RunTimeSwitching = R.ReadByte();
  TSPGuiControl::Min = 0.0f;
  return ok && R.Ok();
}

void TSPSwitchBase::WriteDataToStream(TDesignWriter& W, const TFormatVersion& V) {
  if (V < TFormatVersion("1.46")) return;
  TSPGuiController::WriteDataToStream(W, V);
  if (V >= TFormatVersion("1.63")) W.WriteByte(RunTimeSwitching);
}

int TSPSwitchBase::LimitPositions(float& Max, int Sections) {
  // A stored count that is not a number, or one beyond what the elements
  // and the port counts hold, is brought into range before any port is made.
  const float most = static_cast<float>(std::min(kMaxSwitchGroups, 32767 / std::max(Sections, 1)));
  if (!(Max >= 2.0f)) Max = 2.0f;
  if (Max > most) Max = most;
  return static_cast<int>(Max);
}

int TSPSwitchBase::Position() const {
  // Rounds the value and clamps it to an existing input, or to 0 when there are none.
  const int p = RoundInt(TSPGuiControl::Value);
  return std::clamp(p, 0, std::max(0, static_cast<int>(InputCount) - 1));
}

std::string TSPSwitchBase::ValueText(float V) const {
  // A multi-switch's position P starts at input P times its sections.
  const int p = RoundInt(V);
  if (p >= 0 && p < Positions())
    if (const TSPIOPort* in = PositionInput(p)) return in->Caption;
  return "Unknown";
}

bool TSPSwitchBase::ResolveThrough(int InputIndex, TSPBAse*& Src, int& Port, int Voices, bool Critical) {
  // The source of the selected input; an unconnected one has none, so the
  // consumer reads silence. Visiting guards switches wired in a ring.
  const TSPIOPort* in = Input(InputIndex);
  // Only the first connection of the selected input is followed.
  if (!in || in->Off || in->Connections.empty() || Visiting) return false;
  const TSPConnection& c = in->Connections.front();
  if (!c.Peer) return false;
  // The direct peer is the answer unless the peer itself resolves further; Visiting is cleared
  // again before returning.
  Src = c.Peer;
  Port = c.PeerPort;
  Visiting = true;
  const bool ok = Critical ? c.Peer->ResolveCriticalSource(Src, Port, Voices) : c.Peer->ResolveSource(Src, Port, Voices);
  Visiting = false;
  return ok;
}

void TSPSwitchBase::SetInputTotal(int Count, const char* NewCaption) {
  // Ports are removed from the end, so the lower inputs keep their connections. New ports get a
  // range of -32768..32767, and InputCount is updated after each port is added.
  Count = std::max(Count, 0);
  while (InputCount > Count) RemoveInputPort(InputCount - 1);
  while (InputCount < Count) {
    auto p = std::make_unique<TSPIOPort>();
    p->IsInput = true;
    p->Name = "Input";
    p->Caption = NewCaption;
    p->MinValue = -32768.0f;
    p->MaxValue = 32767.0f;
    p->DefaultValue = 0.0f;
    p->Step = 0.1f;
    Inputs.push_back(std::move(p));
    InputCount = static_cast<int16_t>(Inputs.size());
  }
}

TSPSwitch::TSPSwitch() {
  SetTexts(*this, "Switch Control", "Switch",
      "Switches signals present at the inputs . All of the inputs must be connected . If the switch is set to a "
      "disconnected input , the switch will not evaluate , and the output will be undetermined .");
  SetPortTexts(Output(0), "Output", "O", "");
  Step = 1.0f;
}

bool TSPSwitch::ReadDataFromStream(TDesignReader& R, const TFormatVersion& V) {
  const bool ok = TSPSwitchBase::ReadDataFromStream(R, V);
  // Switches always step by whole positions, whatever the stream stored.
  if (V >= TFormatVersion("1.46")) Step = 1.0f;
  return ok;
}

void TSPSwitch::AssignOldProperties(const std::vector<TSPStoredProperty>& P) {
  TOldControllerValues t(*this);
  TStoredFields f;
  SwitchOldList(f, t);
  AssignPropertiesToFields(P, f);
  StoreCommon(t, *this);
  // The old list stores positions and value as integers, carried back into Max and Value.
  Max = static_cast<float>(t.Positions);
  Value = static_cast<float>(t.IntValue);
}

void TSPSwitch::MakeOldProperties(std::vector<TSPStoredProperty>& P) {
  TOldControllerValues t(*this);
  TStoredFields f;
  SwitchOldList(f, t);
  FieldsToProperties(f, P);
}

bool TSPSwitch::ResolveSource(TSPBAse*& Src, int& Port, int Voices) {
  // Only the input at the current position is followed; the other inputs are not resolved.
  return ResolveThrough(Position(), Src, Port, Voices, false);
}

bool TSPSwitch::ResolveCriticalSource(TSPBAse*& Src, int& Port, int Voices) {
  return ResolveThrough(Position(), Src, Port, Voices, true);
}

void TSPSwitch::CreateVoiceElement(int V) { Elements[V] = std::make_unique<TDSPSwitch>(); }

void TSPSwitch::DesignLoaded() {
  TSPSwitchBase::DesignLoaded();
  // A plain switch has one section, so its positions equal its inputs; the value is clamped to the
  // last one after resizing.
  const int positions = LimitPositions(TSPGuiControl::Max, 1);
  SetInputTotal(positions, "I");
  TSPGuiControl::Value = std::clamp(TSPGuiControl::Value, 0.0f, static_cast<float>(InputCount - 1));
  if (Master) Master->Compile();
}

TSPMultiSwitch::TSPMultiSwitch() {
  SetTexts(*this, "Multi-Switch", "MSwitch", "Multiswitch object - Each switch position can have multiple sections .");
  SetPortTexts(Output(0), "Output", "Out", "");
  // Step holds the number of sections.
  Step = 1.0f;  // sections
}

void TSPMultiSwitch::AssignOldProperties(const std::vector<TSPStoredProperty>& P) {
  TOldControllerValues t(*this);
  // RunTime is not set by the snapshot constructor, so it is seeded from the current flag before
  // the list is applied.
  t.RunTime = RunTimeSwitching != 0;
  TStoredFields f;
  MultiSwitchOldList(f, t);
  AssignPropertiesToFields(P, f);
  StoreCommon(t, *this);
  Max = static_cast<float>(t.Positions);
  Step = static_cast<float>(t.Sections);
  Value = static_cast<float>(t.IntValue);
  RunTimeSwitching = t.RunTime;
}

void TSPMultiSwitch::MakeOldProperties(std::vector<TSPStoredProperty>& P) {
  TOldControllerValues t(*this);
  t.RunTime = RunTimeSwitching != 0;
  TStoredFields f;
  MultiSwitchOldList(f, t);
  FieldsToProperties(f, P);
}

// Position p of section s is input p x sections + s, for the captions, the
// run-time elements and the compile-time routing alike.
bool TSPMultiSwitch::ResolveSource(TSPBAse*& Src, int& Port, int Voices) {
  // Run-time switching leaves the routing to the base class. Otherwise the asked output port picks
  // the section: with 2 sections, position 3 and output 1, input 3 × 2 + 1 = 7 is followed.
  if (RunTimeSwitching) return TSPSwitchBase::ResolveSource(Src, Port, Voices);
  const int section = std::clamp(Port, 0, Sections() - 1);
  return ResolveThrough(Position() * Sections() + section, Src, Port, Voices, false);
}

bool TSPMultiSwitch::ResolveCriticalSource(TSPBAse*& Src, int& Port, int Voices) {
  if (RunTimeSwitching) return TSPSwitchBase::ResolveCriticalSource(Src, Port, Voices);
  const int section = std::clamp(Port, 0, Sections() - 1);
  return ResolveThrough(Position() * Sections() + section, Src, Port, Voices, true);
}

void TSPMultiSwitch::NonCriticalUpdate() {
  // Run-time switching: the elements pick the new row at once.
  for (auto& e : Elements)
    if (auto* m = dynamic_cast<TDSPMultiSwitch*>(e.get())) m->Selected = static_cast<int16_t>(Position());
  TSPSwitchBase::NonCriticalUpdate();
}

void TSPMultiSwitch::CreateVoiceElement(int V) {
  auto e = std::make_unique<TDSPMultiSwitch>();
  const int sections = Sections();
  // Rows are the inputs divided by sections, but at least one: 6 inputs in 2 sections give 3 rows
  // of width 2.
  e->SetLayout(std::max(1, InputCount / sections), sections);
  Elements[V] = std::move(e);
}

void TSPMultiSwitch::LinkElementInputs() {
  // The run-time elements read every input through their own table.
  const int sections = Sections();
  // At least one voice is linked, even when VoiceCount is 0.
  for (int v = 0; v < std::max<int>(VoiceCount, 1); ++v) {
    auto* e = dynamic_cast<TDSPMultiSwitch*>(Element(v));
    if (!e) continue;
    e->Selected = static_cast<int16_t>(Position());
    for (int i = 0; i < InputCount; ++i) {
      const TSPIOPort* in = Inputs[static_cast<size_t>(i)].get();
      // An input that is unresolved, unconnected or fed by an inactive peer reads the zero block,
      // so it is silent.
      float* buf = ZeroBlockPtr();
      if (in->Resolved && !in->Connections.empty()) {
        const auto& c = in->Connections.front();
        float* b = nullptr;
        if (c.ResolvedPeer && c.ResolvedPeer->Active && c.ResolvedPeer->GetOutputPointer(b, c.ResolvedPeerPort, v) && b)
          buf = b;
      }
      // Input i is row i / sections and column i % sections; inputs beyond the element's table are
      // skipped.
      if (i / sections < e->GroupCount && i % sections < e->Width) e->Source(i / sections, i % sections) = buf;
    }
  }
}

bool TSPMultiSwitch::GetOutputPointer(float*& Buf, int Port, int Voice) {
  // The voice is mapped to its element index first; a missing element or a port beyond the
  // element's outputs gives false.
  auto* e = dynamic_cast<TDSPMultiSwitch*>(Element(ElementIndexFor(Voice)));
  if (!e || Port < 0 || Port >= static_cast<int>(e->OutputBlocks.size())) return false;
  Buf = e->OutputBlocks[static_cast<size_t>(Port)];
  return Buf != nullptr;
}

void TSPMultiSwitch::DesignLoaded() {
  TSPSwitchBase::DesignLoaded();
  // Sections first: the positions share the inputs with them.
  if (!(Step >= 1.0f)) Step = 1.0f;  // NaN too
  Step = std::min(Step, static_cast<float>(kMaxSwitchWidth));
  const int sections = Sections();
  const int positions = LimitPositions(TSPGuiControl::Max, sections);
  // With Step 3 and Max 4 this makes 12 inputs and outputs O1, O2 and O3.
  SetInputTotal(positions * sections, "In");
  while (OutputCount > sections) RemoveOutputPort(OutputCount - 1);
  while (OutputCount < sections) {
    auto p = std::make_unique<TSPIOPort>();
    p->Name = "O" + std::to_string(OutputCount + 1);
    p->Caption = "O";
    Outputs.push_back(std::move(p));
    OutputCount = static_cast<int16_t>(Outputs.size());
  }
  // The value is clamped to the last position, not to the last input.
  TSPGuiControl::Value = std::clamp(TSPGuiControl::Value, 0.0f, static_cast<float>(positions - 1));
  if (Master) Master->Compile();
}

// ============================================================================
// Decoration
// ============================================================================

TSPLabel::TSPLabel() {
  SetTexts(*this, "Label", "Label", "Label object - use it to put labels in panels");
  // Labels take layer 1; controllers are built with layer 2.
  Layer = 1;
}

TSPOutline::TSPOutline() {
  SetTexts(*this, "Outline Control", "Outline", "Outline object - Outline sections in panels");
}

TSPShape::TSPShape() {
  SetTexts(*this, "Shape Control", "Shape", "Shape object - Decorate panels");
}

TSPPicture::TSPPicture() {
  SetTexts(*this, "Picture", "Picture",
           "Piture object - use to put pictures in panels , like studio logo's or custom synth graphics .");
  // Pictures start at 128 by 128.
  Width = Height = 128;
}

void TSPPicture::DeclareStoredFields(TStoredFields& F) {
  TSPGuiControl::DeclareStoredFields(F);
  F.Add("Transparent", Transparent, "1.63").Add("DrawMode", DrawMode, "1.63");
}

bool TSPPicture::ReadDataFromStream(TDesignReader& R, const TFormatVersion& V) {
  const bool ok = TSPGuiControl::ReadDataFromStream(R, V);
  // Before 1.46, pictures with draw mode 0 take the size of their image, or 64 by 64 without one.
  // Transparent and DrawMode are stored only from 1.63.
  if (V < TFormatVersion("1.46") && DrawMode == 0) {
    const bool has = Picture.Image.Width > 0 && Picture.Image.Height > 0;
    Width = has ? Picture.Image.Width : 64;
    Height = has ? Picture.Image.Height : 64;
  }
  if (V >= TFormatVersion("1.63")) {
    Transparent = R.ReadByte();
    DrawMode = R.ReadInt16();
  }
  return ok && R.Ok();
}

void TSPPicture::WriteDataToStream(TDesignWriter& W, const TFormatVersion& V) {
  TSPGuiControl::WriteDataToStream(W, V);
  if (V >= TFormatVersion("1.63")) {
    W.WriteByte(Transparent);
    W.WriteInt16(DrawMode);
  }
}

void TSPPicture::AssignOldProperties(const std::vector<TSPStoredProperty>& P) {
  bool transparent = Transparent != 0;
  int32_t mode = DrawMode;
  TStoredFields f;
  f.Add("Transparent", transparent).Add("DrawMode", mode);
  AssignPropertiesToFields(P, f);
  Transparent = transparent;
  // Draw modes outside 0..2 are clamped into that range.
  DrawMode = static_cast<int16_t>(std::clamp(mode, 0, 2));
}

void TSPPicture::MakeOldProperties(std::vector<TSPStoredProperty>& P) {
  bool transparent = Transparent != 0;
  int32_t mode = DrawMode;
  TStoredFields f;
  f.Add("Transparent", transparent).Add("DrawMode", mode);
  FieldsToProperties(f, P);
}

// ============================================================================

void RegisterPanelControls(TProcessorFactory& Factory) {
  // Each class is entered under its id; the VU meter registers itself.
  Factory.Register<TSPFader>(kFaderId);
  Factory.Register<TSPSwitch>(kSwitchId);
  Factory.Register<TSPMultiSwitch>(kMultiSwitchId);
  Factory.Register<TSPLabel>(kLabelId);
  Factory.Register<TSPOutline>(kOutlineId);
  Factory.Register<TSPShape>(kShapeId);
  Factory.Register<TSPPicture>(kPictureId);
  RegisterVUMeter(Factory);
}

}  // namespace kestrel
