// Runs under Wine: posts made on another thread reach the hidden window's
// procedure on the thread that created it, a cancelled post never arrives,
// and our message with another tag is left to the default procedure.
// Exit code 0 when all holds; the failing check is printed otherwise.
#include <windows.h>

#include <cstdio>
#include <thread>

#include "engine/postback.h"
#include "platform/postback_window.h"

namespace {

DWORD gWindowThread = 0;
int gDelivered = 0;
bool gWrongThread = false;
int gCancelledTarget = 0;

void Handle(void*, const kestrel::TPostRecord& R) {
  if (GetCurrentThreadId() != gWindowThread) gWrongThread = true;
  gDelivered += R.Code;
}

int Fail(const char* What) {
  std::printf("postback probe: %s\n", What);
  return 1;
}

// Pumps the thread's messages until Done or about two seconds pass.
template <class F>
void Pump(F Done) {
  for (int i = 0; i < 200 && !Done(); ++i) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
}

}  // namespace

int main() {
  gWindowThread = GetCurrentThreadId();
  if (!kestrel::StartPostBackWindow(&kestrel::PostBackWindowMessage)) return Fail("no window");
  std::thread audio([] {
    for (int i = 0; i < 100; ++i) kestrel::PostBack(1, 0, 0, 0.0f, &Handle, nullptr);
  });
  audio.join();
  Pump([] { return gDelivered == 100; });
  if (gDelivered != 100) return Fail("posts from another thread did not all arrive");
  if (gWrongThread) return Fail("a handler ran off the window thread");

  kestrel::PostBack(1000, 0, 0, 0.0f, &Handle, &gCancelledTarget);
  kestrel::CancelPostBacks(&Handle, &gCancelledTarget);
  Pump([] { return false; });
  if (gDelivered != 100) return Fail("a cancelled post arrived");

  if (kestrel::PostBackWindowMessage(kestrel::kPostBackMessage, 0, 1234)) return Fail("a wrong tag was taken");
  kestrel::ShutDownPostBacks();
  if (kestrel::PostBack(1, 0, 0, 0.0f, &Handle, nullptr)) return Fail("posted after shut-down");
  std::printf("postback probe: ok\n");
  return 0;
}
