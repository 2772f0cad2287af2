// The editor window on Linux: an X11 child of the host's window on a
// connection of our own, so nothing we do can disturb the host's. Images go
// over shared memory where the server offers it (a local server), else
// through the connection.
//
// Events are taken on the host's idle calls. A host may call idle rarely or
// not at all while its window is open, so a small thread of ours wakes on
// the connection's descriptor or every 30 ms and, when no idle call came for
// 100 ms, asks the client to do the idle work itself (under the client's
// lock, so the two never run at once).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/child_window.h"

namespace kestrel {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// X reports errors through one process-wide handler, and Xlib's default one
// ends the process. While we talk to the server our handler is in place: it
// notes errors on our connection and passes the others on.
std::recursive_mutex GuardLock;
Display* GuardedDisplay = nullptr;
int (*PreviousHandler)(Display*, XErrorEvent*) = nullptr;
int GuardDepth = 0;
bool ErrorSeen = false;

int NoteError(Display* D, XErrorEvent* E) {
  if (D == GuardedDisplay) {
    ErrorSeen = true;
    return 0;
  }
  return PreviousHandler ? PreviousHandler(D, E) : 0;
}

// Guards nest (a pump calls the client, which presents): the handler is
// swapped by the outermost one only.
class TErrorGuard {
 public:
  explicit TErrorGuard(Display* D) : Lock(GuardLock), Dpy(D) {
    if (GuardDepth++ > 0) return;
    GuardedDisplay = D;
    ErrorSeen = false;
    PreviousHandler = XSetErrorHandler(&NoteError);
  }
  // Waits for the server's answers; true when none was an error.
  bool Sync() {
    XSync(Dpy, False);
    return !ErrorSeen;
  }
  ~TErrorGuard() {
    if (--GuardDepth > 0) return;
    XSync(Dpy, False);
    XSetErrorHandler(PreviousHandler);
    GuardedDisplay = nullptr;
  }

 private:
  std::lock_guard<std::recursive_mutex> Lock;
  Display* Dpy;
};

class TX11Window final : public TChildWindow {
 public:
  TX11Window(IWindowClient& C) : Client(C) {}
  ~TX11Window() override;
  bool Open(Window Parent, int32_t Width, int32_t Height, std::string& Error);

  void Present(const uint32_t* Pixels, int32_t ImageWidth, int32_t ImageHeight, int32_t Left, int32_t Top,
               int32_t Right, int32_t Bottom) override;
  void Pump() override;
  void Resize(int32_t Width, int32_t Height) override;
  void ShowPointer(bool Visible) override;
  void MovePointer(int32_t X, int32_t Y) override;
  uintptr_t Handle() const override { return Win; }

 private:
  bool MakeImage();
  void DropImage();
  void Watch();

  IWindowClient& Client;
  Display* Dpy = nullptr;
  Window Win = 0;
  GC Gc = nullptr;
  Visual* Vis = nullptr;
  int Depth = 0;
  int32_t W = 0, H = 0;
  XImage* Image = nullptr;
  XShmSegmentInfo Shm{};
  bool ShmAttached = false;
  bool Gone = false;  // the server destroyed the window (its parent went)
  Cursor Blank = 0;   // an empty cursor: the pointer hidden
  std::atomic<bool> Stop{false};
  std::atomic<int64_t> LastPump{0};
  std::thread Watcher;
};

bool TX11Window::Open(Window Parent, int32_t Width, int32_t Height, std::string& Error) {
  Dpy = XOpenDisplay(nullptr);
  if (!Dpy) {
    Error = "cannot open the X display";
    return false;
  }
  const int screen = DefaultScreen(Dpy);
  Vis = DefaultVisual(Dpy, screen);
  Depth = DefaultDepth(Dpy, screen);
  if ((Depth != 24 && Depth != 32) || Vis->red_mask != 0xFF0000 || Vis->blue_mask != 0xFF) {
    Error = "the X display has no 24-bit true colour visual";
    return false;
  }
  W = std::max(Width, 1);
  H = std::max(Height, 1);
  TErrorGuard guard(Dpy);
  XSetWindowAttributes a{};
  a.background_pixmap = None;  // we paint every pixel; no flash of a background
  a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
  Win = XCreateWindow(Dpy, Parent, 0, 0, static_cast<unsigned>(W), static_cast<unsigned>(H), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &a);
  if (!guard.Sync() || !Win) {
    Error = "the host's window is not a window of this X display";
    Win = 0;
    return false;
  }
  Gc = XCreateGC(Dpy, Win, 0, nullptr);
  XMapWindow(Dpy, Win);
  if (!guard.Sync() || !MakeImage()) {
    Error = "cannot make the window's image";
    return false;
  }
  LastPump = NowMs();
  Watcher = std::thread([this] { Watch(); });
  return true;
}

TX11Window::~TX11Window() {
  Stop = true;
  if (Watcher.joinable()) Watcher.join();
  if (!Dpy) return;
  {
    TErrorGuard guard(Dpy);
    DropImage();
    if (Blank) XFreeCursor(Dpy, Blank);
    if (Gc) XFreeGC(Dpy, Gc);
    if (Win && !Gone) XDestroyWindow(Dpy, Win);
  }
  XCloseDisplay(Dpy);
}

bool TX11Window::MakeImage() {
  DropImage();
  if (XShmQueryExtension(Dpy)) {
    Image = XShmCreateImage(Dpy, Vis, static_cast<unsigned>(Depth), ZPixmap, nullptr, &Shm, static_cast<unsigned>(W),
                            static_cast<unsigned>(H));
    if (Image) {
      Shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(Image->bytes_per_line) * static_cast<size_t>(H),
                         IPC_CREAT | 0600);
      void* addr = Shm.shmid >= 0 ? shmat(Shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      if (addr != reinterpret_cast<void*>(-1)) {
        Shm.shmaddr = Image->data = static_cast<char*>(addr);
        Shm.readOnly = False;
        ErrorSeen = false;
        ShmAttached = XShmAttach(Dpy, &Shm) && (XSync(Dpy, False), !ErrorSeen);
      }
      // Marked for removal now: it goes when both sides have let go.
      if (Shm.shmid >= 0) shmctl(Shm.shmid, IPC_RMID, nullptr);
      if (ShmAttached) return true;
      // A remote server cannot see our memory: plain images instead.
      if (addr != reinterpret_cast<void*>(-1)) shmdt(addr);
      Image->data = nullptr;
      XDestroyImage(Image);
      Image = nullptr;
    }
  }
  Image = XCreateImage(Dpy, Vis, static_cast<unsigned>(Depth), ZPixmap, 0, nullptr, static_cast<unsigned>(W),
                       static_cast<unsigned>(H), 32, 0);
  if (!Image) return false;
  Image->data = static_cast<char*>(std::calloc(static_cast<size_t>(Image->bytes_per_line), static_cast<size_t>(H)));
  return Image->data != nullptr;
}

void TX11Window::DropImage() {
  if (!Image) return;
  if (ShmAttached) {
    XShmDetach(Dpy, &Shm);
    XSync(Dpy, False);
    shmdt(Shm.shmaddr);
    Image->data = nullptr;
    ShmAttached = false;
  }
  XDestroyImage(Image);  // frees plain image data too
  Image = nullptr;
}

void TX11Window::Present(const uint32_t* Pixels, int32_t IW, int32_t IH, int32_t Left, int32_t Top, int32_t Right,
                         int32_t Bottom) {
  if (!Image || Gone || !Pixels) return;
  Left = std::max(Left, 0), Top = std::max(Top, 0);
  Right = std::min({Right, IW, W}), Bottom = std::min({Bottom, IH, H});
  if (Right <= Left || Bottom <= Top) return;
  for (int32_t y = Top; y < Bottom; ++y)
    std::memcpy(Image->data + static_cast<size_t>(y) * static_cast<size_t>(Image->bytes_per_line) + 4u * size_t(Left),
                Pixels + static_cast<size_t>(y) * size_t(IW) + size_t(Left), 4u * size_t(Right - Left));
  TErrorGuard guard(Dpy);
  const unsigned w = static_cast<unsigned>(Right - Left), h = static_cast<unsigned>(Bottom - Top);
  if (ShmAttached) XShmPutImage(Dpy, Win, Gc, Image, Left, Top, Left, Top, w, h, False);
  else XPutImage(Dpy, Win, Gc, Image, Left, Top, Left, Top, w, h);
}

void TX11Window::Pump() {
  LastPump = NowMs();
  if (Gone) return;
  TErrorGuard guard(Dpy);
  while (XPending(Dpy) > 0) {
    XEvent e;
    XNextEvent(Dpy, &e);
    TWindowMouse m;
    switch (e.type) {
      case Expose:
        Client.WindowExposed(e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                             e.xexpose.y + e.xexpose.height);
        continue;
      case DestroyNotify:
        if (e.xdestroywindow.window == Win) Gone = true;
        continue;
      case ButtonPress:
      case ButtonRelease: {
        const unsigned b = e.xbutton.button;
        m.X = e.xbutton.x, m.Y = e.xbutton.y;
        if (b == Button4 || b == Button5) {
          if (e.type == ButtonRelease) continue;
          m.Kind = TWindowMouse::Wheel;
          m.Notches = b == Button4 ? 1 : -1;
        } else if (b >= Button1 && b <= Button3) {
          m.Kind = e.type == ButtonPress ? TWindowMouse::Down : TWindowMouse::Up;
          m.Button = b == Button1 ? 1 : b == Button3 ? 2 : 3;
        } else {
          continue;
        }
        break;
      }
      case MotionNotify:
        m.Kind = TWindowMouse::Move;
        m.X = e.xmotion.x, m.Y = e.xmotion.y;
        break;
      default: continue;
    }
    Client.WindowMouse(m);
    if (Gone) break;
  }
}

void TX11Window::Resize(int32_t Width, int32_t Height) {
  if (Gone) return;
  W = std::max(Width, 1), H = std::max(Height, 1);
  TErrorGuard guard(Dpy);
  XResizeWindow(Dpy, Win, static_cast<unsigned>(W), static_cast<unsigned>(H));
  MakeImage();
}

void TX11Window::ShowPointer(bool Visible) {
  if (Gone) return;
  TErrorGuard guard(Dpy);
  if (Visible) {
    XUndefineCursor(Dpy, Win);
    return;
  }
  if (!Blank) {
    static const char kNone[1] = {0};
    const Pixmap p = XCreateBitmapFromData(Dpy, Win, kNone, 1, 1);
    XColor black{};
    Blank = XCreatePixmapCursor(Dpy, p, p, &black, &black, 0, 0);
    XFreePixmap(Dpy, p);
  }
  XDefineCursor(Dpy, Win, Blank);
}

void TX11Window::MovePointer(int32_t X, int32_t Y) {
  if (Gone) return;
  TErrorGuard guard(Dpy);
  XWarpPointer(Dpy, None, Win, 0, 0, 0, 0, X, Y);
}

void TX11Window::Watch() {
  pollfd fd{ConnectionNumber(Dpy), POLLIN, 0};
  while (!Stop) {
    poll(&fd, 1, 30);
    if (!Stop && NowMs() - LastPump > 100) Client.WindowService();
  }
}

}  // namespace

std::unique_ptr<TChildWindow> TChildWindow::Create(void* Parent, int32_t Width, int32_t Height, IWindowClient& Client,
                                                   std::string& Error) {
  auto w = std::make_unique<TX11Window>(Client);
  if (!Parent) {
    Error = "the host gave no window";
    return nullptr;
  }
  if (!w->Open(static_cast<Window>(reinterpret_cast<uintptr_t>(Parent)), Width, Height, Error)) return nullptr;
  return w;
}

}  // namespace kestrel
