#pragma once
// The editor's window inside the host's: a child of the window the host
// hands over (an X11 window id on Linux, an HWND on Windows) that shows
// images and reports the mouse. It never draws by itself: the client gives
// it the pixels (0x00RRGGBB, rows top down) to copy.
#include <cstdint>
#include <memory>
#include <string>

namespace kestrel {

struct TWindowMouse {
  enum TKind : uint8_t { Down, Up, Move, Wheel } Kind = Move;
  int32_t X = 0, Y = 0;
  uint8_t Button = 0;   // 1 left, 2 right, 3 middle
  int32_t Notches = 0;  // wheel, positive away from the user
};

class IWindowClient {
 public:
  virtual ~IWindowClient() = default;
  virtual void WindowMouse(const TWindowMouse& Event) = 0;
  // A part of the window must be shown again (Present it).
  virtual void WindowExposed(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) = 0;
  // The window's own timer (Windows) or thread (Linux) asks for the work of
  // an idle call the host has not made for a while.
  virtual void WindowService() = 0;
};

class TChildWindow {
 public:
  // Null with a reason in Error when the window cannot be made.
  static std::unique_ptr<TChildWindow> Create(void* Parent, int32_t Width, int32_t Height, IWindowClient& Client,
                                              std::string& Error);
  virtual ~TChildWindow() = default;

  // Copies the rectangle (Left, Top) - (Right, Bottom) of an image of
  // ImageWidth x ImageHeight pixels to the same place in the window.
  virtual void Present(const uint32_t* Pixels, int32_t ImageWidth, int32_t ImageHeight, int32_t Left, int32_t Top,
                       int32_t Right, int32_t Bottom) = 0;
  // Handles what arrived for the window (calls the client); called on the
  // host's idle calls and by WindowService.
  virtual void Pump() = 0;
  virtual void Resize(int32_t Width, int32_t Height) = 0;
  // The pointer over the window: hidden while a control is dragged, and put
  // back where the drag began (window coordinates).
  virtual void ShowPointer(bool Visible) = 0;
  virtual void MovePointer(int32_t X, int32_t Y) = 0;
  // The native handle (X11 window id, HWND).
  virtual uintptr_t Handle() const = 0;
};

}  // namespace kestrel
