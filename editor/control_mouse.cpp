// What the mouse does to faders and switches: a vertical drag moves the
// value (the whole range in 255 pixels, upward increasing, at least one step
// per movement), a click steps a fader or picks a switch position, the wheel
// moves one step per notch. Every change the user makes is a gesture the
// host hears of (begin edit, automated values, end edit).
#include <algorithm>
#include <cmath>

#include "editor/panel_controls.h"
#include "engine/numeric.h"

namespace kestrel {

void TSPGuiController::SetByUser(float V) {
  UiSetting = true;
  SetControlValue(V);
  UiSetting = false;
}

float TSPGuiController::DraggedValue(float V, int32_t Pixels) const {
  const float min = TSPGuiControl::Min, max = std::max(min, UpperLimit());
  const float step = Step > 0.0f ? Step : 0.1f;
  if (Pixels == 0) return V;
  float d = (TSPGuiControl::Max - min) / step / 255.0f * static_cast<float>(Pixels) * step;
  if (step == std::floor(step)) d = static_cast<float>(RoundInt(d));
  const int32_t now = RoundInt(V / step);
  int32_t n = RoundInt((V + d) / step);
  // A movement never leaves the value where it was.
  if (n == now) n = now + (Pixels > 0 ? 1 : -1);
  return std::clamp(step * static_cast<float>(n), min, max);
}

void TSPGuiController::MouseDown(TMouseButton Button, int32_t X, int32_t Y) {
  if (Dragging) return;  // a second button changes nothing until both are up
  Dragged = false;
  DownButton = static_cast<uint8_t>(Button);
  DownX = X - PanelX;
  DownY = Y - PanelY;
  LastY = DownY;
  Dragging = true;
  while (GestureCount > 0) EndGesture();  // a gesture left open ends first
  BeginGesture();
  const TControlRect& t = ThumbRect;
  if (IsSlider && !t.Unset() && X >= t.Left && X < t.Right && Y >= t.Top && Y < t.Bottom) {
    ThumbGrabbed = true;
    ThumbOffset = static_cast<float>(Horizontal ? X - t.Left : Y - t.Top);
  }
}

void TSPGuiController::MouseMove(TMouseButton, int32_t, int32_t Y) {
  if (!Dragging || DownButton == static_cast<uint8_t>(TMouseButton::Right)) return;
  const int32_t y = Y - PanelY;
  if (y == LastY) return;
  Dragged = true;
  SetByUser(DraggedValue(TSPGuiControl::Value, LastY - y));
  LastY = y;
}

void TSPGuiController::MouseUp(TMouseButton Button, int32_t, int32_t Y) {
  if (!Dragging || static_cast<uint8_t>(Button) != DownButton) return;
  if (!Dragged) Clicked(Button, DownY, Y - PanelY);
  EndGesture();
  Dragging = false;
  ThumbGrabbed = false;
}

void TSPGuiController::MouseWheel(int32_t Notches) {
  if (Notches == 0 || Dragging) return;
  BeginGesture();
  SetByUser(WheelValue(Notches));
  EndGesture();
}

void TSPFader::Clicked(TMouseButton Button, int32_t, int32_t) {
  const float v = TSPGuiControl::Value;
  if (Button == TMouseButton::Left) SetByUser(std::min(v + Step, UpperLimit()));
  else if (Button == TMouseButton::Right) SetByUser(std::max(v - Step, TSPGuiControl::Min));
}

float TSPFader::WheelValue(int32_t Notches) const {
  return std::clamp(TSPGuiControl::Value + Step * static_cast<float>(Notches), TSPGuiControl::Min, UpperLimit());
}

void TSPSwitchBase::Clicked(TMouseButton Button, int32_t DownYPos, int32_t UpY) {
  if (Button == TMouseButton::Middle) return;
  if (Horizontal && TSPGuiControl::Max < 2.5f) {
    SetByUser(TSPGuiControl::Value >= 0.5f ? 0.0f : 1.0f);
    return;
  }
  // Each position owns a band of the control's height.
  const int positions = Positions();
  if (Height <= 0 || positions <= 0) return;
  const float band = static_cast<float>(Height) / std::max(TSPGuiControl::Max, 1.0f);
  const int down = static_cast<int>(std::floor(static_cast<float>(DownYPos) / band));
  const int up = static_cast<int>(std::floor(static_cast<float>(UpY) / band));
  if (down == up && down >= 0 && down < positions) SetByUser(static_cast<float>(down));
}

float TSPSwitchBase::WheelValue(int32_t Notches) const {
  return std::clamp(static_cast<float>(Position() + Notches), 0.0f, UpperLimit());
}

}  // namespace kestrel
