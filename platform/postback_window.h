#pragma once
// The hidden window that carries posts to the window thread on Windows.
// Elsewhere there is no such window: the editor pumps the posts itself, and
// these calls do nothing.
#include <cstdint>

namespace kestrel {

// The window procedure's answer for our messages: true when handled.
using TPostBackWindowProc = bool (*)(uint32_t Message, uintptr_t WParam, intptr_t LParam);

// Creates the window on the calling thread, which becomes the window thread;
// later calls do nothing. False (after telling the user) when it cannot be
// created.
bool StartPostBackWindow(TPostBackWindowProc Proc);
// Any thread: posts message 6023 with Index and the tag. Never waits.
void WakePostBackWindow(uint32_t Index);
void DestroyPostBackWindow();

}  // namespace kestrel
