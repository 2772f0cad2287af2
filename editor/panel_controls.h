#pragma once
// Panel controls: processors that also sit on the design's panel. Faders,
// switches and multi-switches carry a value the user and the host can
// change (each may be a host parameter and answer a MIDI controller);
// labels, outlines, shapes and pictures decorate.
//
// A switch costs nothing at run time: when the compile asks it for the
// source of its output it answers the source of the selected input, so
// consumers read that source directly, and moving the switch recompiles.
// A multi-switch with run-time switching copies the selected inputs with its
// elements instead.
//
// The controls' data block changes layout with the format version, so it is
// read and written by the classes themselves; the declared fields give the
// readable design form its names.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "design/picture.h"
#include "processors/utility/switches.h"
#include "engine/signal_processor.h"
#include "plugin/parameter_control.h"

namespace kestrel {

class TProcessorFactory;
class TCanvas;
class TSPTheme;
struct TRect;

struct TControlRect {
  int32_t Left = -1, Top = -1, Right = -1, Bottom = -1;
  bool Unset() const { return Left == -1 && Top == -1 && Right == -1 && Bottom == -1; }
};

// Mouse buttons as the panel passes them.
enum class TMouseButton : uint8_t { Left = 1, Right = 2, Middle = 3 };

class TSPGuiControl : public TSignalProcessor {
 public:
  TSPGuiControl();

  bool IsPanelControl() const override { return true; }
  int ControlLayer() const override { return Layer; }
  int Notify(TSPList& L, int Code, intptr_t A = 0, intptr_t B = 0) override;
  void DeclareStoredFields(TStoredFields& F) override;
  bool ReadDataFromStream(TDesignReader& R, const TFormatVersion& V) override;
  void WriteDataToStream(TDesignWriter& W, const TFormatVersion& V) override;

  ~TSPGuiControl() override;

  virtual void ThemeChanged() {}
  // Asks for a redraw of this control alone. Safe from any thread: the
  // request travels through the postback and RedrawHook runs on the window
  // thread. One request is in flight at a time (RedrawArmed).
  void RequestRedraw();
  // The editor's single-control redraw; none while no editor exists.
  using TRedrawHook = void (*)(TSPGuiControl& Control);
  static inline std::atomic<TRedrawHook> RedrawHook{nullptr};
  // Called by the editor for a redraw its hook marked: answers whether one
  // was pending.
  bool TakeRedraw();

  // ---- the panel's side (editor thread). Painting draws the control at
  // (PanelX, PanelY) of its list with the theme in force (none: "No Theme
  // Control"), takes the drawn size, and records DrawnRect and ThumbRect.
  void Paint(TCanvas& C, const TSPTheme* Theme);
  // Positions in the coordinates of the control's panel.
  virtual void MouseDown(TMouseButton, int32_t, int32_t) {}
  virtual void MouseMove(TMouseButton, int32_t, int32_t) {}
  virtual void MouseUp(TMouseButton, int32_t, int32_t) {}
  // Wheel notches, positive away from the user.
  virtual void MouseWheel(int32_t) {}

  // Which parts of the shared data block this class stores.
  virtual bool StoresValueBlock() const { return false; }
  virtual bool StoresParameterBlock() const { return false; }
  // First version that stores the shared block at all.
  virtual TFormatVersion SharedBlockSince() const { return "1.45"; }

  bool Dragged = false;
  bool UiSetting = false;
  std::atomic<bool> RedrawArmed{true};
  std::atomic<bool> RedrawPending{false};
  int32_t LastY = 0, DownY = 0, DownX = 0;
  bool Dragging = false;
  bool ThumbGrabbed = false;
  float ThumbOffset = 0.0f;
  std::string Text;
  uint8_t AsValueEdit = 0;
  uint8_t DownButton = 0;
  float Value = 0.0f;
  float Min = 0.0f, Max = 1.0f, Step = 0.001f;
  int32_t ParamIndex = 0;
  uint8_t MidiType = 0;
  int32_t MidiNumber = 0;
  uint8_t IsParameter = 0;
  int32_t StyleIndex = 0;
  int32_t DisplayType = 0;
  uint8_t ShowCaption = 1, ShowValue = 1;
  uint8_t IsSlider = 0, Horizontal = 0;
  int32_t Layer = 0;
  int32_t DownCursor[2] = {0, 0};
  TControlRect ThumbRect, DrawnRect;
  int32_t Height = 32, Width = 32;
  int32_t GestureCount = 0;

 protected:
  // Draws the control into R (which it may resize to what it drew); answers
  // the drawn bounds and sets ThumbRect.
  virtual TRect PaintControl(TCanvas& C, const TSPTheme* Theme, TRect& R);
};

class TSPGuiController;

// A controller as the host parameter table sees it.
class TControlParameter : public IParameterControl {
 public:
  explicit TControlParameter(TSPGuiController& C) : Control(C) {}
  TKind Kind() const override;
  int32_t ControlId() const override;
  float Value() const override;
  void SetValue(float V) override;
  float Min() const override;
  float Max() const override;
  void Notify(int Code) override;
  std::string Caption() const override;
  std::string Description() const override;
  int32_t DisplayType() const override;
  std::string ValueText(float V) const override;
  uint8_t MidiType() const override;
  int16_t MidiNumber() const override;
  void SetParameterIndex(int32_t Index) override;

 private:
  TSPGuiController& Control;
};

// The three controls whose value is a host parameter.
class TSPGuiController : public TSPGuiControl {
 public:
  TSPGuiController();

  virtual IParameterControl::TKind Kind() const = 0;
  IParameterControl& Parameter() { return Binding; }
  // The single way a value changes (from the panel, the host or MIDI).
  void SetControlValue(float V);
  void BeginGesture();
  void EndGesture();
  bool IsParameterControl() const override { return true; }
  bool IsPublished() const override { return IsParameter != 0; }
  int32_t ParameterIndex() const override { return ParamIndex; }
  void SetParameterIndexValue(int32_t Index) override { ParamIndex = Index; }
  int32_t ControllerNumber() const override { return MidiNumber; }
  void SetControllerNumber(int32_t N) override { MidiNumber = N; }
  bool StoresValueBlock() const override { return true; }
  bool StoresParameterBlock() const override { return true; }
  void DesignLoaded() override;
  // Value text for the panel and the host.
  virtual std::string ValueText(float V) const = 0;

  void MouseDown(TMouseButton Button, int32_t X, int32_t Y) override;
  void MouseMove(TMouseButton Button, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, int32_t X, int32_t Y) override;
  void MouseWheel(int32_t Notches) override;
  // The value a drag of Pixels (upward positive) leads to from V.
  float DraggedValue(float V, int32_t Pixels) const;

  // The host parameter number the core gave the control (-1: none).
  int32_t HostParameter = -1;

 protected:
  friend class TControlParameter;
  // Switches recompile when they move.
  virtual bool RecompilesOnChange() const { return false; }
  // Keeps the MIDI binding within what its type allows.
  void CheckMidiBinding();
  // A click (button down and up without a drag) at control position Y.
  virtual void Clicked(TMouseButton Button, int32_t DownY, int32_t UpY) = 0;
  // One wheel notch: the value it leads to.
  virtual float WheelValue(int32_t Notches) const = 0;
  // A value set by the user's hand: it passes the drag guard.
  void SetByUser(float V);
  // The highest value the user's hand can set.
  virtual float UpperLimit() const { return TSPGuiControl::Max; }

 private:
  TControlParameter Binding{*this};
};

class TSPFader : public TSPGuiController {
 public:
  TSPFader();
  IParameterControl::TKind Kind() const override { return IParameterControl::TKind::Fader; }
  bool ReadDataFromStream(TDesignReader& R, const TFormatVersion& V) override;
  void AssignOldProperties(const std::vector<TSPStoredProperty>& Props) override;
  void MakeOldProperties(std::vector<TSPStoredProperty>& Props) override;
  void NonCriticalUpdate() override;
  void DesignLoaded() override;
  std::string ValueText(float V) const override;

 protected:
  TRect PaintControl(TCanvas& C, const TSPTheme* Theme, TRect& R) override;
  void Clicked(TMouseButton Button, int32_t DownY, int32_t UpY) override;
  float WheelValue(int32_t Notches) const override;
};

class TSPSwitchBase : public TSPGuiController {
 public:
  TSPSwitchBase();
  bool ReadDataFromStream(TDesignReader& R, const TFormatVersion& V) override;
  void WriteDataToStream(TDesignWriter& W, const TFormatVersion& V) override;
  void DeclareStoredFields(TStoredFields& F) override;
  TFormatVersion SharedBlockSince() const override { return "1.46"; }
  std::string ValueText(float V) const override;
  // The selected position, kept inside the inputs.
  int Position() const;

  uint8_t RunTimeSwitching = 0;

 protected:
  bool RecompilesOnChange() const override { return true; }
  TRect PaintControl(TCanvas& C, const TSPTheme* Theme, TRect& R) override;
  void Clicked(TMouseButton Button, int32_t DownY, int32_t UpY) override;
  float WheelValue(int32_t Notches) const override;
  float UpperLimit() const override { return static_cast<float>(Positions() - 1); }
  // Positions the panel shows, and the input captioning position P.
  virtual int Positions() const { return InputCount; }
  virtual const TSPIOPort* PositionInput(int P) const { return Input(P); }
  // Resolves through input InputIndex to the processor behind it.
  bool ResolveThrough(int InputIndex, TSPBAse*& Src, int& Port, int Voices, bool Critical);
  // Resizes the inputs, keeping existing ports and connections.
  void SetInputTotal(int Count, const char* Caption);
  // The stored number of positions (Max) brought to 2 .. kMaxSwitchGroups,
  // and so that positions times Sections inputs fit the 16-bit port
  // counts; answers it as a count.
  static int LimitPositions(float& Max, int Sections);
};

class TSPSwitch : public TSPSwitchBase {
 public:
  TSPSwitch();
  IParameterControl::TKind Kind() const override { return IParameterControl::TKind::Switch; }
  bool ReadDataFromStream(TDesignReader& R, const TFormatVersion& V) override;
  void AssignOldProperties(const std::vector<TSPStoredProperty>& Props) override;
  void MakeOldProperties(std::vector<TSPStoredProperty>& Props) override;
  bool ResolveSource(TSPBAse*& Src, int& Port, int Voices) override;
  bool ResolveCriticalSource(TSPBAse*& Src, int& Port, int Voices) override;
  void CreateVoiceElement(int V) override;
  void DesignLoaded() override;
  // Its inputs follow its positions at load.
  int RequiredInputs() const override { return 0; }
};

class TSPMultiSwitch : public TSPSwitchBase {
 public:
  TSPMultiSwitch();
  IParameterControl::TKind Kind() const override { return IParameterControl::TKind::MultiSwitch; }
  void AssignOldProperties(const std::vector<TSPStoredProperty>& Props) override;
  void MakeOldProperties(std::vector<TSPStoredProperty>& Props) override;
  bool ResolveSource(TSPBAse*& Src, int& Port, int Voices) override;
  bool ResolveCriticalSource(TSPBAse*& Src, int& Port, int Voices) override;
  void NonCriticalUpdate() override;
  void CreateVoiceElement(int V) override;
  void LinkElementInputs() override;
  bool GetOutputPointer(float*& Buf, int Port, int Voice) override;
  void DesignLoaded() override;
  // Its ports follow its positions and sections at load.
  int RequiredInputs() const override { return 0; }
  int RequiredOutputs() const override { return 0; }
  int Sections() const { return Step >= 1.0f ? static_cast<int>(std::min(Step, float(kMaxSwitchWidth))) : 1; }

 protected:
  bool RecompilesOnChange() const override { return RunTimeSwitching == 0; }
  int Positions() const override { return std::max(1, InputCount / Sections()); }
  const TSPIOPort* PositionInput(int P) const override { return Input(P * Sections()); }
};

// Decoration.
class TSPLabel : public TSPGuiControl {
 public:
  TSPLabel();

 protected:
  TRect PaintControl(TCanvas& C, const TSPTheme* Theme, TRect& R) override;
};

class TSPOutline : public TSPGuiControl {
 public:
  TSPOutline();
};

class TSPShape : public TSPGuiControl {
 public:
  TSPShape();
};

class TSPPicture : public TSPGuiControl {
 public:
  TSPPicture();
  TPictureSlot* PictureSlot() override { return &Picture; }
  TFormatVersion SharedBlockSince() const override { return "1.46"; }
  void DeclareStoredFields(TStoredFields& F) override;
  bool ReadDataFromStream(TDesignReader& R, const TFormatVersion& V) override;
  void WriteDataToStream(TDesignWriter& W, const TFormatVersion& V) override;
  void AssignOldProperties(const std::vector<TSPStoredProperty>& Props) override;
  void MakeOldProperties(std::vector<TSPStoredProperty>& Props) override;

  uint8_t Transparent = 0;
  int16_t DrawMode = 0;  // 0 actual size, 1 tiled, 2 stretched
  TPictureSlot Picture;

 protected:
  TRect PaintControl(TCanvas& C, const TSPTheme* Theme, TRect& R) override;
};

void RegisterPanelControls(TProcessorFactory& Factory);

}  // namespace kestrel
