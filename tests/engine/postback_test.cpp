/*
 * Tests the post-back queue that carries records from posting threads to a delivering thread.
 * PostBack stores a record in a fixed pool without running its handler. DeliverPostBacks runs
 * pending handlers in posting order on the caller's thread and returns how many ran, and
 * CancelPostBacks drops pending records for one handler and object pair. The tests check the pool
 * limit without allocation, concurrent posting, cancel waiting for a running delivery, self-cancel
 * from a handler, the window-message entry and shutdown. Pending records are global, so each
 * fixture test drains them before and after.
 */
#include "engine/postback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/plugin/counting_allocator.h"

namespace kestrel {
namespace {

// Collects what reaches it, in order.
struct TSink {
  std::vector<TPostRecord> Got;
  // A static handler taking its target as void*, the form PostBack expects; it appends a copy of
  // each record.
  static void Handle(void* Object, const TPostRecord& R) { static_cast<TSink*>(Object)->Got.push_back(R); }
};

class PostBackTest : public ::testing::Test {
 protected:
  // Each test starts with nothing pending.
  void SetUp() override { DeliverPostBacks(); }
  // Draining after each test too means no record outlives the stack-allocated sink it points at.
  void TearDown() override { DeliverPostBacks(); }
};

TEST_F(PostBackTest, DeliversRecordsInPostingOrderOnTheCallingThread) {
  TSink sink;
  ASSERT_TRUE(PostBack(1000, 1, 2, 0.5f, &TSink::Handle, &sink));
  ASSERT_TRUE(PostBack(7, -3, 4, -1.25f, &TSink::Handle, &sink));
  EXPECT_TRUE(sink.Got.empty()) << "posting must not run the handler";
  // Delivery answers the number of handlers run, so a second call with nothing pending gives 0.
  EXPECT_EQ(DeliverPostBacks(), 2);
  ASSERT_EQ(sink.Got.size(), 2u);
  EXPECT_EQ(sink.Got[0].Code, 1000);
  EXPECT_EQ(sink.Got[0].A, 1);
  EXPECT_EQ(sink.Got[0].B, 2);
  EXPECT_EQ(sink.Got[0].F, 0.5f);
  EXPECT_EQ(sink.Got[1].Code, 7);
  EXPECT_EQ(sink.Got[1].F, -1.25f);
  EXPECT_EQ(DeliverPostBacks(), 0);
}

// Cancelling gone drops both of its records even though kept's record sits between them; kept's
// record is still delivered, and every pool slot comes back free.
TEST_F(PostBackTest, CancelledTargetGetsNothingOthersStillDo) {
  TSink gone, kept;
  PostBack(1, 0, 0, 0, &TSink::Handle, &gone);
  PostBack(2, 0, 0, 0, &TSink::Handle, &kept);
  PostBack(3, 0, 0, 0, &TSink::Handle, &gone);
  CancelPostBacks(&TSink::Handle, &gone);
  EXPECT_EQ(DeliverPostBacks(), 1);
  EXPECT_TRUE(gone.Got.empty());
  ASSERT_EQ(kept.Got.size(), 1u);
  EXPECT_EQ(kept.Got[0].Code, 2);
  // The cancelled slots are back in the pool.
  EXPECT_EQ(PostBackStats().Free, kPostBackPoolSize);
}

// PostBackWindowMessage delivers only when both the message number and the tag match. Either one
// wrong answers false and delivers nothing, so the sink holds 0, 0, then 1 record.
TEST_F(PostBackTest, WindowMessageDeliversOnlyWithOurTag) {
  TSink sink;
  PostBack(1, 0, 0, 0, &TSink::Handle, &sink);
  struct TCase {
    uint32_t Message;
    intptr_t Tag;
    bool Ours;
  };
  const TCase cases[] = {{kPostBackMessage, 12345, false}, {130, kPostBackTag, false}, {kPostBackMessage, kPostBackTag, true}};
  for (const TCase& c : cases) {
    EXPECT_EQ(PostBackWindowMessage(c.Message, 0, c.Tag), c.Ours) << c.Message << " " << c.Tag;
    EXPECT_EQ(sink.Got.size(), c.Ours ? 1u : 0u);
  }
}

TEST_F(PostBackTest, NullHandlerIsRefused) { EXPECT_FALSE(PostBack(1, 0, 0, 0, nullptr, nullptr)); }

// A flood with nobody delivering (no editor open) keeps to the pool: posts
// beyond it are dropped and counted, nothing is allocated.
TEST_F(PostBackTest, FloodWithoutDeliveryNeitherAllocatesNorGrows) {
  // Of 100000 posts, only kPostBackPoolSize are accepted and the rest add to Dropped. Delivery
  // then yields codes 0 through pool size minus one, in order.
  TSink sink;
  const uint64_t droppedBefore = PostBackStats().Dropped;
  // Allocations are counted only while gCounting is set, so only the posting loop is measured.
  test::gAllocations = 0;
  test::gCounting = true;
  int accepted = 0;
  for (int i = 0; i < 100000; ++i) accepted += PostBack(i, 0, 0, 0, &TSink::Handle, &sink) ? 1 : 0;
  test::gCounting = false;
  EXPECT_EQ(test::gAllocations.load(), 0);
  EXPECT_EQ(accepted, static_cast<int>(kPostBackPoolSize));
  EXPECT_EQ(PostBackStats().Pending, kPostBackPoolSize);
  EXPECT_EQ(PostBackStats().Dropped - droppedBefore, 100000u - kPostBackPoolSize);
  EXPECT_EQ(DeliverPostBacks(), static_cast<int>(kPostBackPoolSize));
  EXPECT_EQ(sink.Got.front().Code, 0);
  EXPECT_EQ(sink.Got.back().Code, static_cast<int>(kPostBackPoolSize) - 1);
  EXPECT_TRUE(PostBack(1, 0, 0, 0, &TSink::Handle, &sink)) << "delivery frees the pool again";
  EXPECT_EQ(DeliverPostBacks(), 1);
}

// Posts from two "audio" threads while the window thread delivers: every
// accepted post arrives exactly once.
TEST_F(PostBackTest, ConcurrentPostersAndDelivererLoseNothing) {
  // The count is atomic because the handler runs on the window thread.
  struct TCounter {
    std::atomic<int> N{0};
    static void Handle(void* O, const TPostRecord&) { static_cast<TCounter*>(O)->N.fetch_add(1); }
  } counter;
  std::atomic<int> accepted{0};
  std::atomic<bool> done{false};
  auto poster = [&] {
    for (int i = 0; i < 20000; ++i)
      if (PostBack(i, 0, 0, 0, &TCounter::Handle, &counter)) accepted.fetch_add(1);
  };
  std::thread a(poster), b(poster);
  // The window thread keeps delivering until both posters have joined. One final drain then
  // catches records posted after its last pass.
  std::thread window([&] {
    while (!done.load()) DeliverPostBacks();
    DeliverPostBacks();
  });
  a.join();
  b.join();
  done = true;
  window.join();
  // Equality fails if an accepted post was lost or delivered twice.
  EXPECT_EQ(counter.N.load(), accepted.load());
  EXPECT_GT(accepted.load(), 0);
}

// A cancel from another thread returns only after a delivery to the same
// target that is already running has finished, so the caller may then free
// the object.
TEST_F(PostBackTest, CancelWaitsForADeliveryUnderWay) {
  struct TSlow {
    std::atomic<bool> Entered{false}, Finished{false};
    static void Handle(void* O, const TPostRecord&) {
      auto* s = static_cast<TSlow*>(O);
      s->Entered = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      s->Finished = true;
    }
  } slow;
  // The handler sleeps 50 ms on the window thread. The main thread cancels only after the handler
  // has entered, so Finished must already be true when the cancel returns.
  PostBack(1, 0, 0, 0, &TSlow::Handle, &slow);
  std::thread window([] { DeliverPostBacks(); });
  while (!slow.Entered.load()) std::this_thread::yield();
  CancelPostBacks(&TSlow::Handle, &slow);
  EXPECT_TRUE(slow.Finished.load());
  window.join();
}

// A handler may cancel its own target (the object it serves is going away).
TEST_F(PostBackTest, HandlerMayCancelItsOwnTarget) {
  // The first handler cancels its own target, so the second record is never delivered and Calls
  // stays at 1.
  struct TSelf {
    int Calls = 0;
    static void Handle(void* O, const TPostRecord&) {
      auto* s = static_cast<TSelf*>(O);
      ++s->Calls;
      CancelPostBacks(&TSelf::Handle, s);
    }
  } self;
  PostBack(1, 0, 0, 0, &TSelf::Handle, &self);
  PostBack(2, 0, 0, 0, &TSelf::Handle, &self);
  DeliverPostBacks();
  EXPECT_EQ(self.Calls, 1);
}

TEST(PostBackShutDownTest, NothingIsPostedOrDeliveredAfterShutDown) {
  // Runs in a child process because shutdown is global and would affect later tests. Exit code 0
  // needs the post refused and nothing delivered, not even the record posted before shutdown.
  EXPECT_EXIT(
      {
        TSink sink;
        PostBack(1, 0, 0, 0, &TSink::Handle, &sink);
        ShutDownPostBacks();
        const bool posted = PostBack(2, 0, 0, 0, &TSink::Handle, &sink);
        const int delivered = DeliverPostBacks();
        std::exit(!posted && delivered == 0 && sink.Got.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kestrel
