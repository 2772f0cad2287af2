// The editor window on Windows: a child window of the host's, painted from
// the client's image with a DIB. Mouse messages arrive through the host's
// own message loop; a timer of ours does the idle work when the host stops
// sending idle calls (it runs on the window's thread, like everything here).
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <string>

#include "platform/child_window.h"

namespace kestrel {

namespace {

// The timer fires every 30 ms but calls WindowService only once more than 100 ms have passed since
// the last Pump. While the host keeps making idle calls, the timer does nothing.
constexpr UINT_PTR kServiceTimer = 1;
constexpr UINT kServiceMs = 30;
constexpr DWORD kIdleGapMs = 100;

// Finds the module holding this code from the address of this function, so the window class
// belongs to that module. The reference count is left as it was, so nothing must be freed.
HINSTANCE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

class TWin32Window final : public TChildWindow {
 public:
  explicit TWin32Window(IWindowClient& C) : Client(C) {}
  ~TWin32Window() override {
    ShowPointer(true);
    if (Wnd) {
      KillTimer(Wnd, kServiceTimer);
      // Clearing the stored object first sends the messages that DestroyWindow raises to
      // DefWindowProcW, not to this object while it is being destroyed.
      SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
      DestroyWindow(Wnd);
    }
  }
  bool Open(HWND Parent, int32_t Width, int32_t Height, std::string& Error);

  void Present(const uint32_t* Pixels, int32_t IW, int32_t IH, int32_t Left, int32_t Top, int32_t Right,
               int32_t Bottom) override;
  // Messages come through the host's loop, so a pump only notes the time that the timer compares
  // against.
  void Pump() override { LastPump = GetTickCount(); }
  void Resize(int32_t Width, int32_t Height) override {
    SetWindowPos(Wnd, nullptr, 0, 0, Width, Height, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  uintptr_t Handle() const override { return reinterpret_cast<uintptr_t>(Wnd); }
  void ShowPointer(bool Visible) override {
    // The display count is shared by the thread: change it once each way.
    if (Visible == PointerShown) return;
    PointerShown = Visible;
    ShowCursor(Visible ? TRUE : FALSE);
  }
  void MovePointer(int32_t X, int32_t Y) override {
    POINT p{X, Y};
    if (ClientToScreen(Wnd, &p)) SetCursorPos(p.x, p.y);
  }

 private:
  static LRESULT CALLBACK Proc(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam);
  LRESULT OnMessage(UINT Msg, WPARAM WParam, LPARAM LParam);
  void Mouse(TWindowMouse::TKind Kind, uint8_t Button, LPARAM LParam);

  IWindowClient& Client;
  HWND Wnd = nullptr;
  HDC PaintDC = nullptr;  // set while WM_PAINT runs
  DWORD LastPump = 0;
  int ButtonsHeld = 0;
  bool PointerShown = true;
};

bool TWin32Window::Open(HWND Parent, int32_t Width, int32_t Height, std::string& Error) {
  const HINSTANCE module = OwnModule();
  static const wchar_t* kClass = L"KestrelPanelWindow";
  WNDCLASSW wc{};
  // The class is registered once per module; later windows find it and reuse it.
  if (!GetClassInfoW(module, kClass, &wc)) {
    wc = WNDCLASSW{};
    wc.lpfnWndProc = &TWin32Window::Proc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClass;
    if (!RegisterClassW(&wc)) {
      Error = "cannot register the editor's window class";
      return false;
    }
  }
  if (!IsWindow(Parent)) {
    Error = "the host's window is not a window";
    return false;
  }
  // this travels as the creation parameter and is stored by Proc on WM_NCCREATE.
  Wnd = CreateWindowExW(0, kClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, std::max(Width, 1),
                        std::max(Height, 1), Parent, nullptr, module, this);
  if (!Wnd) {
    Error = "cannot create the editor window";
    return false;
  }
  LastPump = GetTickCount();
  SetTimer(Wnd, kServiceTimer, kServiceMs, nullptr);
  return true;
}

LRESULT CALLBACK TWin32Window::Proc(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(LParam);
    SetWindowLongPtrW(W, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<TWin32Window*>(GetWindowLongPtrW(W, GWLP_USERDATA));
  // Messages that arrive before WM_NCCREATE find no object and go to DefWindowProcW.
  if (!self) return DefWindowProcW(W, Msg, WParam, LParam);
  // CreateWindowExW has not yet returned while its creation messages run, so Wnd is filled in here
  // for OnMessage.
  if (!self->Wnd) self->Wnd = W;
  return self->OnMessage(Msg, WParam, LParam);
}

void TWin32Window::Mouse(TWindowMouse::TKind Kind, uint8_t Button, LPARAM LParam) {
  TWindowMouse m;
  m.Kind = Kind;
  m.Button = Button;
  m.X = GET_X_LPARAM(LParam);
  m.Y = GET_Y_LPARAM(LParam);
  // Capture is taken on the first button down and released on the last up, so a drag that leaves
  // the window still reports. Pressing left, then right, then releasing left, then right counts 1,
  // 2, 1, 0 and releases capture at the last.
  if (Kind == TWindowMouse::Down && ButtonsHeld++ == 0) SetCapture(Wnd);
  if (Kind == TWindowMouse::Up && ButtonsHeld > 0 && --ButtonsHeld == 0) ReleaseCapture();
  Client.WindowMouse(m);
}

LRESULT TWin32Window::OnMessage(UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_ERASEBKGND: return 1;  // every pixel is painted
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // PaintDC lets a Present made from WindowExposed draw into the paint DC, within the region
      // that BeginPaint set.
      PaintDC = BeginPaint(Wnd, &ps);
      Client.WindowExposed(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
      EndPaint(Wnd, &ps);
      PaintDC = nullptr;
      return 0;
    }
    case WM_LBUTTONDOWN: Mouse(TWindowMouse::Down, 1, LParam); return 0;
    case WM_RBUTTONDOWN: Mouse(TWindowMouse::Down, 2, LParam); return 0;
    case WM_MBUTTONDOWN: Mouse(TWindowMouse::Down, 3, LParam); return 0;
    case WM_LBUTTONUP: Mouse(TWindowMouse::Up, 1, LParam); return 0;
    case WM_RBUTTONUP: Mouse(TWindowMouse::Up, 2, LParam); return 0;
    case WM_MBUTTONUP: Mouse(TWindowMouse::Up, 3, LParam); return 0;
    case WM_MOUSEMOVE: Mouse(TWindowMouse::Move, 0, LParam); return 0;
    // When capture is taken away, the count restarts so the next press captures again.
    case WM_CAPTURECHANGED: ButtonsHeld = 0; return 0;
    case WM_MOUSEWHEEL: {
      // Wheel positions come in screen coordinates.
      POINT p{GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)};
      ScreenToClient(Wnd, &p);
      TWindowMouse m;
      m.Kind = TWindowMouse::Wheel;
      m.X = p.x, m.Y = p.y;
      // Each notch is a delta of 120, so -240 gives -2 notches. A partial delta such as 60 gives 0
      // and is not reported.
      m.Notches = GET_WHEEL_DELTA_WPARAM(WParam) / WHEEL_DELTA;
      if (m.Notches != 0) Client.WindowMouse(m);
      return 0;
    }
    case WM_TIMER:
      // The unsigned subtraction still gives the right gap when the tick count wraps.
      if (WParam == kServiceTimer && GetTickCount() - LastPump > kIdleGapMs) Client.WindowService();
      return 0;
    default: return DefWindowProcW(Wnd, Msg, WParam, LParam);
  }
}

void TWin32Window::Present(const uint32_t* Pixels, int32_t IW, int32_t IH, int32_t Left, int32_t Top, int32_t Right,
                           int32_t Bottom) {
  if (!Wnd || !Pixels) return;
  // The rectangle is clipped to the image, not to the window.
  Left = std::max(Left, 0), Top = std::max(Top, 0);
  Right = std::min(Right, IW), Bottom = std::min(Bottom, IH);
  if (Right <= Left || Bottom <= Top) return;
  const int32_t w = Right - Left, h = Bottom - Top;
  // The rows Top .. Bottom as a top-down DIB of their own.
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = IW;
  // A negative height makes the DIB top-down. biWidth IW keeps the image's row stride, and the
  // pixel pointer starts at row Top, so source row 0 is image row Top. For a 400 x 300 image and
  // the rectangle (10, 20) - (110, 70), that is a 400 x 50 DIB copied from x 10.
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  // Outside WM_PAINT a window DC is borrowed and released after the copy.
  HDC dc = PaintDC ? PaintDC : GetDC(Wnd);
  if (!dc) return;
  StretchDIBits(dc, Left, Top, w, h, Left, 0, w, h, Pixels + static_cast<size_t>(Top) * static_cast<size_t>(IW), &bmi,
                DIB_RGB_COLORS, SRCCOPY);
  if (!PaintDC) ReleaseDC(Wnd, dc);
}

}  // namespace

std::unique_ptr<TChildWindow> TChildWindow::Create(void* Parent, int32_t Width, int32_t Height, IWindowClient& Client,
                                                   std::string& Error) {
  auto w = std::make_unique<TWin32Window>(Client);
  if (!Parent) {
    Error = "the host gave no window";
    return nullptr;
  }
  if (!w->Open(static_cast<HWND>(Parent), Width, Height, Error)) return nullptr;
  return w;
}

}  // namespace kestrel
