#pragma once
// Drives a processor of the global library through its three paths with a
// table of cases: the block run (audio-rate sources, one case per sample),
// the one-sample run (the element's sample entry at each index) and the
// control path (constants pushed through change propagation).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/factory.h"
#include "processors/maths/multi_op.h"
#include "tests/support/test_design.h"

namespace kestrel::test {

inline constexpr int kSignalId = 92;  // test-only audio-rate source

// Always at audio rate; sample i of every block is Values[i] (0 past the end).
class TSignalElement : public TDSPElement<TSignalElement> {
 public:
  void Process() override {}
  void ProcessBuffer() override {
    for (int32_t i = 0; i < Timing->BlockSize; ++i) OutBuffer[i] = i < int32_t(Values.size()) ? Values[size_t(i)] : 0.0f;
  }
  std::vector<float> Values;
};

class TSignal : public TSPAlwaysCritical {
 public:
  TSignal() { SetPortCounts(0, 1); }
  void CreateVoiceElement(int V) override {
    auto e = std::make_unique<TSignalElement>();
    e->Values = Values;
    Elements[V] = std::move(e);
  }
  std::vector<float> Values;
};

// The whole library plus the signal source.
inline TProcessorFactory& LibraryFactory() {
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    RegisterAllProcessors(t);
    t.Register<TSignal>(kSignalId);
    return t;
  }();
  return f;
}

struct TCase {
  std::vector<float> In;
  float Expected;
};

inline bool Close(float Got, float Expected, float Tol) {
  if (std::isnan(Expected)) return std::isnan(Got);
  if (std::isinf(Expected)) return Got == Expected;
  return std::fabs(Got - Expected) <= Tol * std::max(1.0f, std::fabs(Expected));
}

inline float* OutputBlock(TSPBAse* P) {
  float* b = nullptr;
  P->GetOutputPointer(b, 0, 0);
  return b;
}

// Audio marks the inputs fed by signals in the block path (empty: all);
// the others are constants holding the first case's values.
inline void CheckBlockAndSamplePaths(int TypeId, int Inputs, const std::vector<TCase>& Cases, float Tol,
                                     std::vector<bool> Audio = {}) {
  if (Audio.empty()) Audio.assign(size_t(Inputs), true);
  TTestDesign d(44100, &LibraryFactory());
  ASSERT_LE(int(Cases.size()), d.BlockSize());
  TSPBAse* p = d.Add(TypeId);
  ASSERT_NE(p, nullptr) << TypeId;
  for (int k = 0; k < Inputs; ++k) {
    if (Audio[size_t(k)]) {
      auto* s = d.Add<TSignal>(kSignalId);
      for (const auto& c : Cases) s->Values.push_back(c.In[size_t(k)]);
      TTestDesign::Connect(s, 0, p, k);
    } else {
      auto* c = d.Add<TSPConstant>(28);
      c->ConstantValue = Cases[0].In[size_t(k)];
      TTestDesign::Connect(c, 0, p, k);
    }
  }
  auto* out = d.AddOutput();
  TTestDesign::Connect(p, 0, out, 0);
  d.Compile();
  ASSERT_TRUE(p->InRunList);
  d.Run();
  const auto left = TTestDesign::Channel(out, 0);
  for (size_t i = 0; i < Cases.size(); ++i)
    EXPECT_PRED3(Close, left[i], Cases[i].Expected, Tol) << "block path, type " << TypeId << ", case " << i;

  auto* sp = dynamic_cast<TSignalProcessor*>(p);
  ASSERT_NE(sp, nullptr);
  float* block = OutputBlock(p);
  ASSERT_NE(block, nullptr);
  for (size_t i = 0; i < Cases.size(); ++i) {
    CurrentSampleIndex = int16_t(i);
    block[i] = -12345.0f;
    sp->Element(0)->SampleProc();
    EXPECT_PRED3(Close, block[i], Cases[i].Expected, Tol) << "sample path, type " << TypeId << ", case " << i;
  }
  CurrentSampleIndex = 0;
}

inline void CheckControlPath(int TypeId, int Inputs, const std::vector<TCase>& Cases, float Tol) {
  TTestDesign d(44100, &LibraryFactory());
  TSPBAse* p = d.Add(TypeId);
  ASSERT_NE(p, nullptr) << TypeId;
  std::vector<TSPConstant*> constants;
  for (int k = 0; k < Inputs; ++k) {
    constants.push_back(d.Add<TSPConstant>(28));
    TTestDesign::Connect(constants.back(), 0, p, k);
  }
  auto* out = d.AddOutput();
  TTestDesign::Connect(p, 0, out, 0);
  d.Compile();
  ASSERT_FALSE(p->InRunList);
  for (size_t i = 0; i < Cases.size(); ++i) {
    for (int k = 0; k < Inputs; ++k) {
      constants[size_t(k)]->ConstantValue = Cases[i].In[size_t(k)];
      constants[size_t(k)]->NonCriticalUpdate();
    }
    d.Run();
    const auto left = TTestDesign::Channel(out, 0);
    for (size_t s = 0; s < left.size(); ++s)
      ASSERT_PRED3(Close, left[s], Cases[i].Expected, Tol) << "control path, type " << TypeId << ", case " << i << ", sample " << s;
  }
}

inline void CheckAllPaths(int TypeId, int Inputs, const std::vector<TCase>& Cases, float Tol = 1e-6f) {
  CheckBlockAndSamplePaths(TypeId, Inputs, Cases, Tol);
  CheckControlPath(TypeId, Inputs, Cases, Tol);
}

}  // namespace kestrel::test
