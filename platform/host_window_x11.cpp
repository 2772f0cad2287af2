/*
 * X11 side of THostWindow: Open connects to the display named by DISPLAY, maps a simple window and
 * asks the window manager to send WM_DELETE_WINDOW on close. Pump reads only events already
 * pending, so it never blocks, and latches Closed on a delete request or a destroy notice. The
 * destructor destroys the window and closes the connection.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/host_window.h"

namespace kestrel {

namespace {

class TX11HostWindow final : public THostWindow {
 public:
  ~TX11HostWindow() override {
    if (!Dpy) return;
    if (Win) XDestroyWindow(Dpy, Win);
    XCloseDisplay(Dpy);
  }
  bool Open(const std::string& Title, int32_t W, int32_t H, std::string& Error) {
    Dpy = XOpenDisplay(nullptr);
    if (!Dpy) {
      Error = "cannot open the X display (is DISPLAY set?)";
      return false;
    }
    Win = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 0, 0, static_cast<unsigned>(W > 0 ? W : 1),
                              static_cast<unsigned>(H > 0 ? H : 1), 0, 0, 0);
    XStoreName(Dpy, Win, Title.c_str());
    Delete = XInternAtom(Dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(Dpy, Win, &Delete, 1);
    // StructureNotifyMask is what delivers DestroyNotify to Pump.
    XSelectInput(Dpy, Win, StructureNotifyMask);
    XMapWindow(Dpy, Win);
    // The plug-in talks to the server over a connection of its own: the
    // window must exist there before it is handed over.
    XSync(Dpy, False);
    return true;
  }
  // The X window id is an integer, passed through uintptr_t to fit the void* handle.
  void* Handle() const override { return reinterpret_cast<void*>(static_cast<uintptr_t>(Win)); }
  bool Pump() override {
    while (!Closed && XPending(Dpy) > 0) {
      XEvent e;
      XNextEvent(Dpy, &e);
      // Client messages need no input mask; the atom check picks out the window manager's close
      // request.
      if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == Delete) Closed = true;
      if (e.type == DestroyNotify) Closed = true;
    }
    return !Closed;
  }

 private:
  Display* Dpy = nullptr;
  Window Win = 0;
  Atom Delete = 0;
  bool Closed = false;
};

}  // namespace

std::unique_ptr<THostWindow> THostWindow::Create(const std::string& Title, int32_t Width, int32_t Height,
                                                 std::string& Error) {
  auto w = std::make_unique<TX11HostWindow>();
  if (!w->Open(Title, Width, Height, Error)) return nullptr;
  return w;
}

}  // namespace kestrel
