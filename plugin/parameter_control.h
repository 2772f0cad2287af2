#pragma once
// What the host parameter table needs from the panel control a parameter is
// bound to (a fader, a switch or a multi-switch of the design). The panel
// controls implement it; the table only holds a non-owning pointer, because
// the design owns its controls.
#include <cstdint>
#include <string>

namespace kestrel {

class IParameterControl {
 public:
  enum class TKind { Fader, Switch, MultiSwitch };

  // Codes of Notify.
  static constexpr int kNotifyValueChanged = 23;   // redraw and push the value into the engine
  static constexpr int kNotifySwitchPosition = 29;  // a switch moved: the design recompiles

  virtual ~IParameterControl() = default;

  virtual TKind Kind() const = 0;
  virtual int32_t ControlId() const = 0;  // the processor id presets refer to
  virtual float Value() const = 0;
  virtual void SetValue(float V) = 0;
  virtual float Min() const = 0;
  virtual float Max() const = 0;
  virtual void Notify(int Code) = 0;

  virtual std::string Caption() const = 0;      // the parameter's name
  virtual std::string Description() const = 0;  // the parameter's label
  virtual int32_t DisplayType() const = 0;
  // The text the panel shows for value V (the host shows it too).
  virtual std::string ValueText(float V) const = 0;
  virtual uint8_t MidiType() const = 0;   // 0xB0 controller, 20 RPN, 0xE0 pitch bend, else none
  virtual int16_t MidiNumber() const = 0;  // -1: assigned automatically
  // The control learns its host parameter number.
  virtual void SetParameterIndex(int32_t Index) = 0;
};

// How a host parameter (0..1) becomes the control's value: a fader spans
// its Min..Max, a switch counts positions up to Max. ParameterOfValue is the
// inverse, for tools that take values in the control's own range.
inline float ValueOfParameter(IParameterControl::TKind Kind, float Min, float Max, float Normalised) {
  return Kind == IParameterControl::TKind::Fader ? Min + Normalised * (Max - Min) : Normalised * Max;
}

inline float ParameterOfValue(IParameterControl::TKind Kind, float Min, float Max, float Value) {
  const float lo = Kind == IParameterControl::TKind::Fader ? Min : 0.0f;
  return Max == lo ? 0.0f : (Value - lo) / (Max - lo);
}

}  // namespace kestrel
