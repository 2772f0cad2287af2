/*
 * Win32 side of THostWindow: Create builds a visible captioned window whose client area has the
 * requested size, and the caller polls Pump to run queued messages. Closing the window destroys
 * it, which Pump reports by returning false; the destructor destroys the window only if it still
 * exists.
 */
#include <windows.h>

#include "platform/host_window.h"

namespace kestrel {

namespace {

class TWin32HostWindow final : public THostWindow {
 public:
  ~TWin32HostWindow() override {
    if (Wnd && IsWindow(Wnd)) DestroyWindow(Wnd);
  }
  bool Open(const std::string& Title, int32_t W, int32_t H, std::string& Error) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = "KestrelHostWindow";
    RegisterClassA(&wc);  // fails harmlessly when already registered
    // Sizes of zero or below become 1; AdjustWindowRect then grows the rect so the client area,
    // not the outer frame, has the requested size.
    RECT r{0, 0, W > 0 ? W : 1, H > 0 ? H : 1};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
    AdjustWindowRect(&r, style, FALSE);
    Wnd = CreateWindowExA(0, wc.lpszClassName, Title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                          r.bottom - r.top, nullptr, nullptr, module, nullptr);
    if (!Wnd) {
      Error = "cannot create a window";
      return false;
    }
    return true;
  }
  void* Handle() const override { return Wnd; }
  bool Pump() override {
    MSG m;
    // Drains every message queued for this thread without blocking.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    return Wnd && IsWindow(Wnd);
  }

 private:
  static LRESULT CALLBACK Proc(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam) {
    // The window is destroyed at once on close, so the next Pump finds IsWindow false.
    if (Msg == WM_CLOSE) {
      DestroyWindow(W);
      return 0;
    }
    return DefWindowProcA(W, Msg, WParam, LParam);
  }
  HWND Wnd = nullptr;
};

}  // namespace

std::unique_ptr<THostWindow> THostWindow::Create(const std::string& Title, int32_t Width, int32_t Height,
                                                 std::string& Error) {
  auto w = std::make_unique<TWin32HostWindow>();
  if (!w->Open(Title, Width, Height, Error)) return nullptr;
  return w;
}

}  // namespace kestrel
