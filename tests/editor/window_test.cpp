// The editor window under a real X server (Xvfb, started here): a host
// window opens the editor, the window shows exactly the panel the snapshot
// shows, a pointer drag made with XTest moves a knob (the parameter
// changes, the host hears of it, the knob redraws), meters refreshed while
// audio runs on another thread redraw on the window's thread, and the window
// closes, reopens and works without idle calls too.
#include <gtest/gtest.h>

#include "editor/fonts.h"
#include "editor/vu_meter.h"
#include "engine/postback.h"
#include "tests/editor/editor_support.h"

// X11 after the rest: its macros (None, Bool, ...) clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrel {
namespace {

struct THostCall {
  int32_t Opcode, Index;
};
std::vector<THostCall> Calls;

intptr_t KESTREL_VSTCALL RecordingHost(vst2::AEffect*, int32_t Opcode, int32_t Index, intptr_t, void*, float) {
  if (Opcode == vst2::audioMasterVersion) return 2400;
  if (Opcode == vst2::audioMasterAutomate || Opcode == vst2::audioMasterBeginEdit ||
      Opcode == vst2::audioMasterEndEdit)
    Calls.push_back({Opcode, Index});
  return 0;
}

// An X server of our own for the whole suite.
class XServer : public ::testing::Environment {
 public:
  void SetUp() override {
    // Another server starting at the same moment may take the display
    // number this one chose: then it is started again.
    for (int attempt = 0; attempt < 5 && DisplayName.empty(); ++attempt) Start();
    ASSERT_FALSE(DisplayName.empty()) << "Xvfb did not start (install xvfb): " << Why;
  }
  void Start() {
    int fds[2];
    if (pipe(fds) != 0) return;
    Pid = fork();
    if (Pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset",
             nullptr);
      _exit(127);
    }
    close(fds[1]);
    char buf[16] = {};
    // A signal may cut the wait short; closing the pipe then would leave
    // the server nowhere to write its display number.
    ssize_t n;
    do n = read(fds[0], buf, sizeof buf - 1);
    while (n < 0 && errno == EINTR);
    if (n <= 0) Why = n < 0 ? std::string("reading its display number: ") + std::strerror(errno) : "it exited";
    close(fds[0]);
    if (n > 0) {
      const std::string name = ":" + std::string(buf).substr(0, std::string(buf).find('\n'));
      setenv("DISPLAY", name.c_str(), 1);
      for (int i = 0; i < 20; ++i) {
        if (Display* d = XOpenDisplay(nullptr)) {
          XCloseDisplay(d);
          DisplayName = name;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      Why = "display " + name + " did not open";
    }
    TearDown();
  }
  void TearDown() override {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      waitpid(Pid, nullptr, 0);
      Pid = -1;
    }
  }
  pid_t Pid = -1;
  std::string DisplayName;
  std::string Why;
};

class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    Dpy = XOpenDisplay(nullptr);
    ASSERT_NE(Dpy, nullptr) << "no X server";
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(Dpy, &event, &error, &major, &minor));
    Host = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 0, 0, 640, 480, 0, 0, 0);
    XMapWindow(Dpy, Host);
    XSync(Dpy, False);
    Core = test::CoreOf(test::StreamOfJson(test::DesignPath("controls.json")), &RecordingHost);
    Effect = Core->getAeffect();
    Calls.clear();
  }
  void TearDown() override {
    Core.reset();
    if (Dpy) XCloseDisplay(Dpy);
  }

  intptr_t Dispatch(int32_t Op, void* Ptr = nullptr) { return Effect->dispatcher(Effect, Op, 0, 0, Ptr, 0); }
  // The host's idle calls for a while.
  void Idle(int Times = 5) {
    for (int i = 0; i < Times; ++i) {
      XSync(Dpy, False);
      Dispatch(vst2::effEditIdle);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  Window Child() {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(Dpy, Host, &root, &parent, &children, &n);
    const Window w = n > 0 ? children[0] : 0;
    if (children) XFree(children);
    return w;
  }
  // The window's pixels as the server has them.
  test::TSnapshot Shown(Window W) {
    XWindowAttributes a;
    XGetWindowAttributes(Dpy, W, &a);
    XImage* image = XGetImage(Dpy, W, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                              ZPixmap);
    test::TSnapshot s;
    if (!image) return s;
    s.Width = a.width, s.Height = a.height;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) s.Pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return s;
  }
  static int64_t Differing(const test::TSnapshot& A, const test::TSnapshot& B) {
    if (A.Width != B.Width || A.Height != B.Height) return -1;
    int64_t n = 0;
    for (size_t i = 0; i < A.Pixels.size(); ++i) n += (A.Pixels[i] & 0xFFFFFF) != (B.Pixels[i] & 0xFFFFFF);
    return n;
  }
  void Pointer(Window W, int X, int Y) {
    int rx, ry;
    Window dummy;
    XTranslateCoordinates(Dpy, W, DefaultRootWindow(Dpy), X, Y, &rx, &ry, &dummy);
    XTestFakeMotionEvent(Dpy, DefaultScreen(Dpy), rx, ry, CurrentTime);
    Idle(2);
  }
  int Count(int32_t Opcode) const {
    int n = 0;
    for (const auto& c : Calls) n += c.Opcode == Opcode && c.Index == 0;
    return n;
  }

  Display* Dpy = nullptr;
  Window Host = 0;
  std::unique_ptr<TKestrelVSTCore> Core;
  vst2::AEffect* Effect = nullptr;
};

TEST_F(EditorWindow, ShowsThePanelAndADragMovesTheKnob) {
  const test::TSnapshot before = test::Snapshot(*Core);  // pins the fonts
  ASSERT_GT(before.Width, 0);
  ASSERT_EQ(Dispatch(vst2::effEditOpen, reinterpret_cast<void*>(Host)), 1);
  Idle();
  const Window w = Child();
  ASSERT_NE(w, 0u) << "the editor made no child window";
  EXPECT_EQ(Differing(Shown(w), before), 0) << "the window shows the snapshot";

  // Drag the "Cutoff" knob (24, 50, 40 x 40) up by 60 pixels.
  const float start = Effect->getParameter(Effect, 0);
  Pointer(w, 44, 70);
  XTestFakeButtonEvent(Dpy, 1, True, CurrentTime);
  Idle(2);
  for (int y = 60; y >= 10; y -= 10) Pointer(w, 44, y);
  XTestFakeButtonEvent(Dpy, 1, False, CurrentTime);
  Idle();
  EXPECT_GT(Effect->getParameter(Effect, 0), start + 0.2f);
  EXPECT_EQ(Count(vst2::audioMasterBeginEdit), 1);
  EXPECT_GE(Count(vst2::audioMasterAutomate), 5);
  EXPECT_EQ(Count(vst2::audioMasterEndEdit), 1);
  // The pointer, hidden during the drag, is back where the button went down.
  Window root, child;
  int rx, ry, wx = -1, wy = -1;
  unsigned mask;
  XQueryPointer(Dpy, w, &root, &child, &rx, &ry, &wx, &wy, &mask);
  EXPECT_EQ(wx, 44);
  EXPECT_EQ(wy, 70);
  const test::TSnapshot after = test::Snapshot(*Core);
  const test::TSnapshot shown = Shown(w);
  EXPECT_GT(Differing(shown, before), 0) << "the knob redrew";
  EXPECT_EQ(Differing(shown, after), 0);

  EXPECT_EQ(Dispatch(vst2::effEditClose), 0);
  XSync(Dpy, False);
  EXPECT_EQ(Child(), 0u) << "closing removes the window";
  EXPECT_EQ(Dispatch(vst2::effEditClose), 0) << "closing twice is harmless";
}

TEST_F(EditorWindow, ReopensManyTimesAndWorksWithoutIdleCalls) {
  const test::TSnapshot panel = test::Snapshot(*Core);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(Dispatch(vst2::effEditOpen, reinterpret_cast<void*>(Host)), 1);
    ASSERT_EQ(Dispatch(vst2::effEditOpen, reinterpret_cast<void*>(Host)), 1) << "a second open keeps one window";
    Dispatch(vst2::effEditClose);
  }
  XSync(Dpy, False);
  EXPECT_EQ(Child(), 0u);
  // A host that never calls idle: the window's own thread shows the panel
  // and the host's parameter changes.
  ASSERT_EQ(Dispatch(vst2::effEditOpen, reinterpret_cast<void*>(Host)), 1);
  Effect->setParameter(Effect, 0, 1.0f);
  const test::TSnapshot want = test::Snapshot(*Core);
  XSync(Dpy, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const Window w = Child();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(Differing(Shown(w), want), 0);
  EXPECT_GT(Differing(want, panel), 0);
  // Destroyed with the window open: the core closes it.
  Core.reset();
  XSync(Dpy, False);
  EXPECT_EQ(Child(), 0u);
}

// Forwards to the plug-in's own meter sink and notes the thread of every
// meter refresh.
struct TThreadNotingSink : IMeterSink {
  explicit TThreadNotingSink(IMeterSink& I) : Inner(I) {}
  bool BindMeter(TSPBAse& M) override { return Inner.BindMeter(M); }
  bool PostRefresh(TSPMaster& M) override { return Inner.PostRefresh(M); }
  void UpdateMeter(TSPBAse& M) override {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Threads.push_back(std::this_thread::get_id());
    }
    Inner.UpdateMeter(M);
  }
  size_t Updates() {
    std::lock_guard<std::mutex> lock(Mutex);
    return Threads.size();
  }
  IMeterSink& Inner;
  std::mutex Mutex;
  std::vector<std::thread::id> Threads;
};

// Audio on a thread of its own, 200 ms of meter clock per block, so the
// meter tick posts a refresh on every other block or so.
class TAudioThread {
 public:
  TAudioThread(TKestrelVSTCore& Core, std::atomic<uint32_t>& Clock) : Ms(Clock) {
    Thread = std::thread([this, &Core] {
      Id = std::this_thread::get_id();
      Started = true;
      while (!Stop) {
        Ms += 200;
        test::RunAudio(Core, 512);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    while (!Started) std::this_thread::yield();
  }
  ~TAudioThread() {
    Stop = true;
    Thread.join();
  }
  std::thread::id Id;

 private:
  std::atomic<uint32_t>& Ms;
  std::atomic<bool> Started{false}, Stop{false};
  std::thread Thread;
};

// With the editor open and audio running on another thread, meter refreshes
// and their redraws happen on the window's thread and the window shows the
// meters' level; once the editor closes no refresh runs, and a refresh left
// pending when the plug-in dies is never delivered.
TEST_F(EditorWindow, MeterRefreshesRunOnTheWindowThreadWhileTheEditorIsOpen) {
  TFonts::Global().SetDirectory(KESTREL_TEST_FONTS);
  Core = test::CoreOf(test::StreamOfJson(test::DesignPath("meters.json")), &RecordingHost);
  Effect = Core->getAeffect();
  TThreadNotingSink sink(Core->MeterSink);
  Core->Master->SetMeterSink(&sink);
  std::atomic<uint32_t> ms{1000};
  Core->Master->SetClock([&ms] { return ms.load(); });
  ASSERT_EQ(Core->Master->Meters.size(), 4u);

  ASSERT_EQ(Dispatch(vst2::effEditOpen, reinterpret_cast<void*>(Host)), 1);
  Idle();
  const Window w = Child();
  ASSERT_NE(w, 0u);
  const test::TSnapshot silent = Shown(w);
  std::thread::id audio;
  {
    TAudioThread thread(*Core, ms);
    audio = thread.Id;
    for (int i = 0; i < 100 && sink.Updates() < 3 * Core->Master->Meters.size(); ++i) Idle(1);
  }
  Idle();
  const size_t updates = sink.Updates();
  ASSERT_GE(updates, 3 * Core->Master->Meters.size()) << "no meter refresh reached the window thread";
  for (std::thread::id t : sink.Threads) EXPECT_NE(t, audio) << "a meter refreshed on the audio thread";
  const test::TSnapshot shown = Shown(w);
  EXPECT_GT(Differing(shown, silent), 0) << "the meters did not redraw";
  EXPECT_EQ(Differing(shown, test::Snapshot(*Core)), 0) << "the window shows the meters at their level";

  EXPECT_EQ(Dispatch(vst2::effEditClose), 0);
  const size_t closed = sink.Updates();
  {
    TAudioThread thread(*Core, ms);
    for (int i = 0; i < 20; ++i) Idle(1);
  }
  EXPECT_EQ(sink.Updates(), closed) << "a meter refreshed with the editor closed";
  EXPECT_LE(PostBackStats().Pending, 1u + Core->Master->Meters.size()) << "posts piled up with the editor closed";
  Core->Master->SetMeterSink(&Core->MeterSink);
  Core.reset();
  EXPECT_EQ(DeliverPostBacks(), 0) << "a post of the dead plug-in was delivered";
  EXPECT_EQ(sink.Updates(), closed);
}

TEST_F(EditorWindow, AWindowThatIsNotOneFailsToOpen) {
  EXPECT_EQ(Dispatch(vst2::effEditOpen, reinterpret_cast<void*>(uintptr_t(0x7FFFFFF))), 0);
  EXPECT_EQ(Dispatch(vst2::effEditOpen, nullptr), 0);
  EXPECT_EQ(Dispatch(vst2::effEditClose), 0);
}

}  // namespace
}  // namespace kestrel

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new kestrel::XServer);
  return RUN_ALL_TESTS();
}
