// Twin filters in a run list: two filters of one class that do not depend
// on each other run as one interleaved call, and write exactly what each
// writes alone; filters that depend on each other, or differ, stay apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "processors/filters/filter_processors.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using namespace test;

TProcessorFactory& PairFactory() {
  static TProcessorFactory f = [] {
    TProcessorFactory t = FamilyFactory(RegisterFilterProcessors);
    t.Register<TTestGain>(kGainId);
    return t;
  }();
  return f;
}

// A design fed from the host input pair, two different signals.
struct TRig {
  TTestDesign D{44100, &PairFactory()};
  TInputChannelSum* In = D.AddInput();
  TOutPutChannelSum* Out = D.AddOutput();
  int Pos = 0;

  TSPBAse* Filter(int TypeId, float Cutoff) {
    TSPBAse* f = D.Add(TypeId);
    auto* c = D.Add<TTestConstant>(kConstantId);
    c->Value = Cutoff;
    TTestDesign::Connect(c, 0, f, 1);
    return f;
  }
  TSPBAse* Gain() { return D.Add(kGainId); }
  // One block; answers the left and right outputs one after the other.
  std::vector<float> Block() {
    for (int k = 0; k < D.BlockSize(); ++k, ++Pos) {
      In->LeftIn()[k] = 0.6f * std::sin(0.031f * float(Pos)) + 0.3f * std::sin(0.57f * float(Pos));
      In->RightIn()[k] = 0.8f * std::sin(0.0173f * float(Pos) + 1.0f) - 0.1f * std::sin(1.9f * float(Pos));
    }
    D.Run();
    std::vector<float> v = TTestDesign::Channel(Out, 0);
    const std::vector<float> r = TTestDesign::Channel(Out, 1);
    v.insert(v.end(), r.begin(), r.end());
    return v;
  }
  size_t Entries() const { return Out->OwnRunList.size(); }
};

TEST(FilterPairs, TwinsOnTwoChannelsRunAsOneCallAndWriteWhatEachWouldAlone) {
  // A plain biquad, one whose block loop reads its controls first, and a
  // cascade with a longer state.
  for (int type : {144, 142, 109}) {
    SCOPED_TRACE(type);
    TRig both;
    TSPBAse* l = both.Filter(type, 900);
    TSPBAse* r = both.Filter(type, 3000);
    TTestDesign::Connect(both.In, 0, l, 0);
    TTestDesign::Connect(both.In, 1, r, 0);
    TTestDesign::Connect(l, 0, both.Out, 0);
    TTestDesign::Connect(r, 0, both.Out, 1);
    both.D.Compile();
    EXPECT_EQ(both.Entries(), 2u) << "the pair's call and the output";

    // The same filters, each in a design of its own.
    TRig left, right;
    TSPBAse* lo = left.Filter(type, 900);
    TSPBAse* ro = right.Filter(type, 3000);
    TTestDesign::Connect(left.In, 0, lo, 0);
    TTestDesign::Connect(lo, 0, left.Out, 0);
    TTestDesign::Connect(right.In, 1, ro, 0);
    TTestDesign::Connect(ro, 0, right.Out, 1);
    left.D.Compile();
    right.D.Compile();
    const size_t n = static_cast<size_t>(both.D.BlockSize());
    for (int b = 0; b < 20; ++b) {
      const auto got = both.Block(), wantL = left.Block(), wantR = right.Block();
      for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(got[i], wantL[i]) << "block " << b << " left " << i;
        ASSERT_EQ(got[n + i], wantR[n + i]) << "block " << b << " right " << i;
      }
    }
  }
}

TEST(FilterPairs, FiltersThatDependOnEachOtherOrDifferStayApart) {
  // Wiring between the input pair (I), the output pair (O), filter a (a
  // low-pass at 900 Hz), filter b (of type B at 3000 Hz, or with an
  // audio-rate cutoff from the ramp r) and a gain g.
  struct TLink {
    char From;
    int FromPort;
    char To;
    int ToPort;
  };
  struct TCase {
    std::string Name;
    int TypeB;
    std::vector<TLink> Links;
    size_t Entries;
  };
  const std::vector<TCase> cases = {
      {"in series", 144, {{'I', 0, 'a', 0}, {'a', 0, 'b', 0}, {'b', 0, 'O', 0}}, 3},
      {"the twin reads an element that runs between them",
       144,
       {{'I', 0, 'a', 0}, {'a', 0, 'O', 0}, {'I', 1, 'g', 0}, {'g', 0, 'b', 0}, {'b', 0, 'O', 1}},
       4},
      {"the twin sits in a feedback loop with an element between them",
       144,
       {{'I', 0, 'a', 0}, {'a', 0, 'O', 0}, {'b', 0, 'g', 0}, {'g', 0, 'b', 0}, {'b', 0, 'O', 1}},
       4},
      {"different classes", 145, {{'I', 0, 'a', 0}, {'I', 1, 'b', 0}, {'a', 0, 'O', 0}, {'b', 0, 'O', 1}}, 3},
      {"one follows an audio-rate cutoff",
       144,
       {{'I', 0, 'a', 0}, {'I', 1, 'b', 0}, {'r', 0, 'b', 1}, {'a', 0, 'O', 0}, {'b', 0, 'O', 1}},
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRig r;
    const bool rampCutoff = std::any_of(c.Links.begin(), c.Links.end(), [](const TLink& L) { return L.From == 'r'; });
    TSPBAse* a = r.Filter(144, 900);
    TSPBAse* b = rampCutoff ? r.D.Add(c.TypeB) : r.Filter(c.TypeB, 3000);
    TSPBAse* g = nullptr;
    TSPBAse* ramp = nullptr;
    auto node = [&](char Name) -> TSPBAse* {
      switch (Name) {
        case 'I': return r.In;
        case 'O': return r.Out;
        case 'a': return a;
        case 'b': return b;
        case 'g': return g ? g : g = r.Gain();
        default: return ramp ? ramp : ramp = r.D.Add(kRampId);
      }
    };
    for (const TLink& l : c.Links) TTestDesign::Connect(node(l.From), l.FromPort, node(l.To), l.ToPort);
    r.D.Compile();
    EXPECT_EQ(r.Entries(), c.Entries);
    for (int blk = 0; blk < 3; ++blk)
      for (float v : r.Block()) ASSERT_TRUE(std::isfinite(v));
  }
}

}  // namespace
}  // namespace kestrel
