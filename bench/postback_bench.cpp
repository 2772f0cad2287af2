// The post path the audio thread takes for redraws and meter refreshes: a
// post with a window thread that keeps up, a post into a full pool (no
// editor delivering), and one delivery of a batch on the window thread.
#include <benchmark/benchmark.h>

#include "engine/postback.h"

namespace {

using kestrel::DeliverPostBacks;
using kestrel::PostBack;
using kestrel::TPostRecord;

int gSeen = 0;
void Count(void*, const TPostRecord&) { ++gSeen; }

void BM_PostThenDeliver(benchmark::State& State) {
  DeliverPostBacks();
  for (auto _ : State) {
    benchmark::DoNotOptimize(PostBack(1000, 0, 0, 0.0f, &Count, nullptr));
    DeliverPostBacks();
  }
}
BENCHMARK(BM_PostThenDeliver);

// The audio side alone: posts accumulate, and the pool is refilled by a
// delivery outside the timed region every pool's worth.
void BM_Post(benchmark::State& State) {
  DeliverPostBacks();
  uint32_t posted = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(PostBack(1000, 0, 0, 0.0f, &Count, nullptr));
    if (++posted == kestrel::kPostBackPoolSize) {
      State.PauseTiming();
      DeliverPostBacks();
      posted = 0;
      State.ResumeTiming();
    }
  }
}
BENCHMARK(BM_Post);

// Nobody delivers: every post is refused at once.
void BM_PostIntoFullPool(benchmark::State& State) {
  while (PostBack(1000, 0, 0, 0.0f, &Count, nullptr)) {
  }
  for (auto _ : State) benchmark::DoNotOptimize(PostBack(1000, 0, 0, 0.0f, &Count, nullptr));
  DeliverPostBacks();
}
BENCHMARK(BM_PostIntoFullPool);

void BM_DeliverBatch(benchmark::State& State) {
  const auto n = static_cast<int>(State.range(0));
  for (auto _ : State) {
    State.PauseTiming();
    for (int i = 0; i < n; ++i) PostBack(1000, 0, 0, 0.0f, &Count, nullptr);
    State.ResumeTiming();
    benchmark::DoNotOptimize(DeliverPostBacks());
  }
  State.SetItemsProcessed(State.iterations() * n);
}
BENCHMARK(BM_DeliverBatch)->Arg(16)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
