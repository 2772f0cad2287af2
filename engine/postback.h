#pragma once
// The realtime postback: work that must not run on the audio thread (control
// redraws, meter refreshes) is posted from any thread and delivered later on
// the window thread.
//
// Posting never allocates and never waits: records come from a fixed pool and
// travel through a bounded lock-free queue. When the pool is exhausted (no
// window thread has delivered for a long time) the post is dropped and
// counted; every poster in this system re-posts on its next change, so a
// dropped post costs one missed redraw, never memory.
//
// Delivery runs on the window thread: on Windows the hidden message window's
// procedure, elsewhere whoever pumps DeliverPostBacks (the editor's idle and
// event handling). A record whose handler was cancelled before delivery is
// dropped; a cancel from another thread waits until a delivery already under
// way to that handler has returned, so a destroyed object is never called.
#include <cstdint>

namespace kestrel {

struct TPostRecord {
  int32_t Code = 0;
  int32_t A = 0;
  int32_t B = 0;
  float F = 0.0f;
};

// A handler and its object identify a post target, like a bound method.
using TPostHandler = void (*)(void* Object, const TPostRecord& Record);

// Window message and tag that carry a post to the hidden window.
inline constexpr uint32_t kPostBackMessage = 6023;
inline constexpr intptr_t kPostBackTag = 22221103;

// Any thread, audio included. False when nothing was posted (shut down, no
// handler, or the pool was exhausted).
bool PostBack(int32_t Code, int32_t A, int32_t B, float F, TPostHandler Handler, void* Object);

// Removes every pending post for Handler on Object. Call it before Object dies.
void CancelPostBacks(TPostHandler Handler, void* Object);

// On the window thread: runs the handlers of every pending post, in posting
// order. Answers how many ran.
int DeliverPostBacks();

// The hidden window's message procedure, platform-independent: answers true
// when the message was ours (and delivers), false when it belongs to the
// default procedure (another message, or our message with a wrong tag).
bool PostBackWindowMessage(uint32_t Message, uintptr_t WParam, intptr_t LParam);

// Module end: nothing is posted or delivered afterwards. Pending posts are
// discarded.
void ShutDownPostBacks();

// For tests and benchmarks.
struct TPostBackStats {
  uint32_t Pending = 0;
  uint32_t Free = 0;
  uint64_t Dropped = 0;
};
TPostBackStats PostBackStats();
inline constexpr uint32_t kPostBackPoolSize = 1024;

}  // namespace kestrel
