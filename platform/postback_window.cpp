#include "platform/postback_window.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>

#include <random>
#include <string>

#include "platform/messages.h"
#endif

namespace kestrel {

#ifdef _WIN32

namespace {

constexpr UINT kMessage = 6023;
constexpr LPARAM kTag = 22221103;

std::atomic<HWND> gWindow{nullptr};
std::atomic<TPostBackWindowProc> gProc{nullptr};

LRESULT CALLBACK PostBackWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_DESTROY) gWindow.store(nullptr);
  if (Msg == WM_NCDESTROY) return 0;
  if (TPostBackWindowProc proc = gProc.load())
    if (proc(Msg, static_cast<uintptr_t>(WParam), static_cast<intptr_t>(LParam))) return 1;
  return DefWindowProcA(Wnd, Msg, WParam, LParam);
}

void Anchor() {}

}  // namespace

bool StartPostBackWindow(TPostBackWindowProc Proc) {
  gProc.store(Proc);
  if (gWindow.load()) return true;
  HMODULE instance = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&Anchor), &instance);
  // A class name of our own per procedure, thread and instance, so two
  // copies of the library in one host never share a class.
  std::minstd_rand random(GetTickCount());
  std::string name = "XPostBackMsgWnd" + std::to_string(reinterpret_cast<uintptr_t>(&PostBackWndProc)) +
                     std::to_string(GetCurrentThreadId());
  for (int i = 0; i < 3; ++i) name += std::to_string(random() % 1000);
  name += std::to_string(reinterpret_cast<uintptr_t>(instance));
  WNDCLASSA cls{};
  if (!GetClassInfoA(instance, name.c_str(), &cls)) {
    cls = WNDCLASSA{};
    cls.lpfnWndProc = PostBackWndProc;
    cls.hInstance = instance;
    cls.lpszClassName = name.c_str();
    if (!RegisterClassA(&cls)) {
      ShowErrorMessage("Error creating realtime postback window handle.");
      return false;
    }
  }
  // A message-only window: it needs no display, so hosts running without
  // one (and Wine without a display driver) still get their posts.
  HWND wnd = CreateWindowExA(0, name.c_str(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!wnd) {
    ShowErrorMessage("Error creating realtime postback window handle.");
    return false;
  }
  gWindow.store(wnd);
  return true;
}

void WakePostBackWindow(uint32_t Index) {
  if (HWND wnd = gWindow.load()) PostMessageA(wnd, kMessage, static_cast<WPARAM>(Index), kTag);
}

void DestroyPostBackWindow() {
  gProc.store(nullptr);
  if (HWND wnd = gWindow.exchange(nullptr)) DestroyWindow(wnd);
}

#else

bool StartPostBackWindow(TPostBackWindowProc) { return true; }
void WakePostBackWindow(uint32_t) {}
void DestroyPostBackWindow() {}

#endif

}  // namespace kestrel
