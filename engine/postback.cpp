#include "engine/postback.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <thread>

#include "platform/postback_window.h"

namespace kestrel {
namespace {

// Bounded multi-producer multi-consumer queue of pool indices. Each cell
// carries a sequence number that says whose turn it is, so neither side ever
// waits for the other and a slow reader cannot be overtaken.
template <size_t N>
class TIndexQueue {
  static_assert((N & (N - 1)) == 0, "power of two");

 public:
  TIndexQueue() {
    for (size_t i = 0; i < N; ++i) Cells[i].Seq.store(i, std::memory_order_relaxed);
  }

  bool Push(uint32_t Value) {
    size_t pos = Tail.load(std::memory_order_relaxed);
    for (;;) {
      TCell& c = Cells[pos & (N - 1)];
      const size_t seq = c.Seq.load(std::memory_order_acquire);
      const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
      if (diff == 0) {
        if (Tail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          c.Value = Value;
          c.Seq.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;  // full
      } else {
        pos = Tail.load(std::memory_order_relaxed);
      }
    }
  }

  bool Pop(uint32_t& Value) {
    size_t pos = Head.load(std::memory_order_relaxed);
    for (;;) {
      TCell& c = Cells[pos & (N - 1)];
      const size_t seq = c.Seq.load(std::memory_order_acquire);
      const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1);
      if (diff == 0) {
        if (Head.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          Value = c.Value;
          c.Seq.store(pos + N, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;  // empty
      } else {
        pos = Head.load(std::memory_order_relaxed);
      }
    }
  }

  uint32_t Size() const {
    const size_t t = Tail.load(std::memory_order_relaxed), h = Head.load(std::memory_order_relaxed);
    return t > h ? static_cast<uint32_t>(t - h) : 0;
  }

 private:
  struct TCell {
    std::atomic<size_t> Seq{0};
    uint32_t Value = 0;
  };
  std::array<TCell, N> Cells;
  alignas(64) std::atomic<size_t> Head{0};
  alignas(64) std::atomic<size_t> Tail{0};
};

// A slot's state word: a generation count above two kind bits. The generation
// grows each time the slot is freed, so a cancel that read a slot's target
// cannot mark a later post that reuses the slot.
enum : uint32_t { kFree = 0, kPending = 1, kCancelled = 2, kDelivering = 3 };
constexpr uint32_t Kind(uint32_t State) { return State & 3u; }
constexpr uint32_t Make(uint32_t State, uint32_t NewKind) { return (State & ~3u) | NewKind; }
constexpr uint32_t NextGeneration(uint32_t State) { return (State & ~3u) + 4u; }

struct TSlot {
  std::atomic<uint32_t> State{kFree};
  std::atomic<TPostHandler> Handler{nullptr};
  std::atomic<void*> Object{nullptr};
  TPostRecord Record;
};

class TPostBackQueue {
 public:
  TPostBackQueue() {
    for (uint32_t i = 0; i < kPostBackPoolSize; ++i) FreeSlots.Push(i);
  }
  ~TPostBackQueue() { ShutDown(); }

  bool Post(const TPostRecord& R, TPostHandler Handler, void* Object) {
    if (!Handler || ShuttingDown.load(std::memory_order_acquire)) return false;
    uint32_t index = 0;
    if (!FreeSlots.Pop(index)) {
      Dropped.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    TSlot& s = Slots[index];
    s.Handler.store(Handler, std::memory_order_relaxed);
    s.Object.store(Object, std::memory_order_relaxed);
    s.Record = R;
    s.State.store(Make(s.State.load(std::memory_order_relaxed), kPending), std::memory_order_release);
    PendingSlots.Push(index);  // never full: it holds at most the pool's slots
    WakePostBackWindow(index);
    return true;
  }

  void Cancel(TPostHandler Handler, void* Object) {
    for (TSlot& s : Slots) {
      uint32_t state = s.State.load(std::memory_order_acquire);
      if (Kind(state) != kPending) continue;
      const bool match = s.Handler.load(std::memory_order_relaxed) == Handler &&
                         s.Object.load(std::memory_order_relaxed) == Object;
      // Fails when the slot was delivered or reused meanwhile: then it is
      // not the post that was read.
      if (match) s.State.compare_exchange_strong(state, Make(state, kCancelled), std::memory_order_acq_rel);
    }
    // A delivery to this target may be running on the window thread right
    // now; wait for it unless this is that thread (a handler cancelling).
    if (DeliveringThread.load(std::memory_order_acquire) == std::this_thread::get_id()) return;
    while (InFlightHandler.load(std::memory_order_acquire) == Handler &&
           InFlightObject.load(std::memory_order_acquire) == Object)
      std::this_thread::yield();
  }

  int Deliver() {
    int delivered = 0;
    uint32_t index = 0;
    // Only what was pending on entry: a handler that posts again is served
    // by the next delivery, so a delivery always ends.
    for (uint32_t n = PendingSlots.Size(); n > 0 && !ShuttingDown.load(std::memory_order_acquire) &&
                                           PendingSlots.Pop(index);
         --n) {
      TSlot& s = Slots[index];
      uint32_t state = s.State.load(std::memory_order_acquire);
      // Announce the target before taking the slot: a cancel that finds the
      // slot taken then also finds the delivery it has to wait for.
      const TPostHandler handler = s.Handler.load(std::memory_order_relaxed);
      void* const object = s.Object.load(std::memory_order_relaxed);
      DeliveringThread.store(std::this_thread::get_id(), std::memory_order_release);
      InFlightObject.store(object, std::memory_order_release);
      InFlightHandler.store(handler, std::memory_order_release);
      if (Kind(state) == kPending &&
          s.State.compare_exchange_strong(state, Make(state, kDelivering), std::memory_order_acq_rel)) {
        const TPostRecord record = s.Record;
        Release(s, index);
        handler(object, record);
        ++delivered;
      } else {
        Release(s, index);  // cancelled
      }
      InFlightHandler.store(nullptr, std::memory_order_release);
      InFlightObject.store(nullptr, std::memory_order_release);
      DeliveringThread.store(std::thread::id(), std::memory_order_release);
    }
    return delivered;
  }

  void ShutDown() {
    ShuttingDown.store(true, std::memory_order_release);
    DestroyPostBackWindow();
  }

  TPostBackStats Stats() const {
    return {PendingSlots.Size(), FreeSlots.Size(), Dropped.load(std::memory_order_relaxed)};
  }

 private:
  void Release(TSlot& S, uint32_t Index) {
    S.State.store(NextGeneration(S.State.load(std::memory_order_relaxed)), std::memory_order_release);
    FreeSlots.Push(Index);
  }

  std::array<TSlot, kPostBackPoolSize> Slots;
  TIndexQueue<kPostBackPoolSize> FreeSlots;
  TIndexQueue<kPostBackPoolSize> PendingSlots;
  std::atomic<bool> ShuttingDown{false};
  std::atomic<uint64_t> Dropped{0};
  std::atomic<TPostHandler> InFlightHandler{nullptr};
  std::atomic<void*> InFlightObject{nullptr};
  std::atomic<std::thread::id> DeliveringThread{};
};

TPostBackQueue& Queue() {
  static TPostBackQueue Instance;
  return Instance;
}

}  // namespace

bool PostBack(int32_t Code, int32_t A, int32_t B, float F, TPostHandler Handler, void* Object) {
  return Queue().Post(TPostRecord{Code, A, B, F}, Handler, Object);
}

void CancelPostBacks(TPostHandler Handler, void* Object) { Queue().Cancel(Handler, Object); }

int DeliverPostBacks() { return Queue().Deliver(); }

bool PostBackWindowMessage(uint32_t Message, uintptr_t, intptr_t LParam) {
  if (Message != kPostBackMessage || LParam != kPostBackTag) return false;
  DeliverPostBacks();
  return true;
}

void ShutDownPostBacks() { Queue().ShutDown(); }

TPostBackStats PostBackStats() { return Queue().Stats(); }

}  // namespace kestrel
