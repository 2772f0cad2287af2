#pragma once
// Times two workloads side by side: Group runs of one, then Group runs of
// the other, each group on the thread's CPU clock. Load from elsewhere on
// the machine then falls on both alike, and their ratio holds still where
// two separate benchmarks, run seconds apart, drift with the machine.
// The clock is a system call of a few hundred nanoseconds: a group is long
// enough that reading it does not flatter either side.
#include <benchmark/benchmark.h>

#include <ctime>

namespace kestrel::bench {

inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct TAlternateTimes {
  double First = 0.0;
  double Second = 0.0;
  double Ratio() const { return Second > 0.0 ? First / Second : 0.0; }
};

// Warms both up, then per benchmark iteration one timed group of each.
template <class A, class B>
TAlternateTimes TimeAlternately(benchmark::State& State, int Group, A&& First, B&& Second) {
  for (int i = 0; i < 20; ++i) First(), Second();
  TAlternateTimes t;
  for (auto _ : State) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < Group; ++b) First();
    const double t1 = ThreadSeconds();
    for (int b = 0; b < Group; ++b) Second();
    const double t2 = ThreadSeconds();
    t.First += t1 - t0;
    t.Second += t2 - t1;
    benchmark::ClobberMemory();
  }
  return t;
}

}  // namespace kestrel::bench
