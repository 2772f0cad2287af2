// Multi-input sums and products, the constant source and the stored data
// declarations of the family.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "design/records.h"
#include "platform/messages.h"
#include "processors/maths/multi_op.h"
#include "tests/processors/maths/path_harness.h"

namespace kestrel {
namespace {

using test::TCase;

// Each row reaches the same result three ways: the compiled block run read from the output
// channel, the element's sample procedure at each case index, and a second design where constants
// feed the inputs. Every comparison is exact.
TEST(MultiOp, SumsAndProductsOnEveryPath) {
  // Two inputs (the general loops) and three (the dedicated routines).
  struct TRow {
    const char* What;
    int TypeId;
    int16_t Inputs;
    std::vector<TCase> Cases;
  };
  const std::vector<TRow> rows = {
      {"add 2", 30, 2, {{{1, 2}, 3}, {{-1.5f, 0.25f}, -1.25f}}},
      {"add 3", 30, 3, {{{1, 2, 4}, 7}, {{0.5f, -0.5f, 3}, 3}}},
      {"add 5", 30, 5, {{{1, 2, 3, 4, 5}, 15}}},
      {"multiply 2", 128, 2, {{{3, 4}, 12}, {{-2, 0.5f}, -1}}},
      {"multiply 3", 128, 3, {{{2, 3, 4}, 24}, {{0.5f, -2, 3}, -3}}},
      {"multiply 4", 128, 4, {{{1, 2, 3, 4}, 24}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.What);
    // The harness adds the processor fresh: widen it the way a stored count
    // would before connecting.
    test::TTestDesign d(44100, &test::LibraryFactory());
    // DesignLoaded resizes the ports to StoredInputCount. The ports that Connect uses beyond the
    // default count exist only after this call.
    auto* p = d.Add<TSPMultiOp>(r.TypeId);
    p->StoredInputCount = r.Inputs;
    p->DesignLoaded();
    ASSERT_EQ(p->InputCount, r.Inputs);
    std::vector<test::TSignal*> sources;
    for (int k = 0; k < r.Inputs; ++k) {
      sources.push_back(d.Add<test::TSignal>(test::kSignalId));
      // Source k carries column k of the cases, so sample i of every source belongs to case i; for
      // "add 3", source 0 holds 1 and then 0.5.
      for (const auto& c : r.Cases) sources.back()->Values.push_back(c.In[size_t(k)]);
      test::TTestDesign::Connect(sources.back(), 0, p, k);
    }
    auto* out = d.AddOutput();
    test::TTestDesign::Connect(p, 0, out, 0);
    d.Compile();
    d.Run();
    const auto left = test::TTestDesign::Channel(out, 0);
    // block is the processor's own voice-0 output buffer, the one SampleProc writes at
    // CurrentSampleIndex.
    float* block = test::OutputBlock(p);
    for (size_t i = 0; i < r.Cases.size(); ++i) {
      EXPECT_EQ(left[i], r.Cases[i].Expected) << "block " << i;
      CurrentSampleIndex = int16_t(i);
      // Slot i is overwritten with -1 first, so a passing check shows that the sample procedure
      // wrote the slot and not the earlier block run.
      block[i] = -1.0f;
      p->Element(0)->SampleProc();
      EXPECT_EQ(block[i], r.Cases[i].Expected) << "sample " << i;
    }
    CurrentSampleIndex = 0;

    // Control path: constants instead of signals.
    test::TTestDesign c(44100, &test::LibraryFactory());
    auto* q = c.Add<TSPMultiOp>(r.TypeId);
    q->StoredInputCount = r.Inputs;
    q->DesignLoaded();
    std::vector<TSPConstant*> ks;
    for (int k = 0; k < r.Inputs; ++k) {
      ks.push_back(c.Add<TSPConstant>(28));
      test::TTestDesign::Connect(ks.back(), 0, q, k);
    }
    auto* out2 = c.AddOutput();
    test::TTestDesign::Connect(q, 0, out2, 0);
    c.Compile();
    // Each case sets every constant and propagates it with NonCriticalUpdate before a single Run.
    // Because the inputs stay constant, every sample of the block must equal the expected value.
    for (const auto& cs : r.Cases) {
      for (int k = 0; k < r.Inputs; ++k) {
        ks[size_t(k)]->ConstantValue = cs.In[size_t(k)];
        ks[size_t(k)]->NonCriticalUpdate();
      }
      c.Run();
      for (float y : test::TTestDesign::Channel(out2, 0)) ASSERT_EQ(y, cs.Expected);
    }
  }
}

// Unconnected ports count as the neutral value: a sum (30) with nothing wired gives 0 and a
// product (128) gives 1, at each of 2, 3 and 4 inputs. Sample 3 stands for any sample of the
// block.
TEST(MultiOp, UnconnectedInputsAreNeutral) {
  for (auto [id, want] : {std::pair{30, 0.0f}, std::pair{128, 1.0f}}) {
    for (int16_t n : {2, 3, 4}) {
      test::TTestDesign d(44100, &test::LibraryFactory());
      auto* p = d.Add<TSPMultiOp>(id);
      p->StoredInputCount = n;
      p->DesignLoaded();
      auto* out = d.AddOutput();
      test::TTestDesign::Connect(p, 0, out, 0);
      d.Compile();
      d.Run();
      EXPECT_EQ(test::TTestDesign::Channel(out, 0)[3], want) << id << " with " << n << " inputs";
    }
  }
}

// The processor is created straight from the global factory, outside any design, and type 30
// starts with two inputs. Widening to five gives ports captioned X1 to X5, and the new fifth port
// carries the hint, minimum and step checked below.
TEST(MultiOp, DesignLoadedBringsThePortsToTheStoredCount) {
  auto p = TProcessorFactory::Global().Create(30);
  auto* m = dynamic_cast<TSPMultiOp*>(p.get());
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->InputCount, 2);
  m->StoredInputCount = 5;
  m->DesignLoaded();
  ASSERT_EQ(m->InputCount, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m->Input(i)->Caption, "X" + std::to_string(i + 1));
  EXPECT_EQ(m->Input(4)->Hint, "Input for a signal . Disconnected inputs are counted as zero .");
  EXPECT_EQ(m->Input(4)->MinValue, -32.0f);
  EXPECT_EQ(m->Input(4)->Step, 0.1f);
  EXPECT_TRUE(m->Input(4)->IsInput);

  // Shrinking disconnects and drops the surplus from the end.
  auto src = TProcessorFactory::Global().Create(28);
  ASSERT_TRUE(m->ConnectInput(4, 0, src.get()));
  m->StoredInputCount = 3;
  m->DesignLoaded();
  EXPECT_EQ(m->InputCount, 3);
  EXPECT_TRUE(src->Output(0)->Connections.empty());

  // A corrupt negative count leaves no inputs rather than failing.
  m->StoredInputCount = -7;
  m->DesignLoaded();
  EXPECT_EQ(m->InputCount, 0);
}

// Messages collects whatever the sink routes here. The test clears it first and resets the sink to
// nullptr afterwards, so nothing else lands in this vector.
std::vector<std::string> Messages;
void Collect(const std::string& S) { Messages.push_back(S); }

TEST(MultiOp, BadInputPointersAreReportedAndIgnored) {
  test::TTestDesign d(44100, &test::LibraryFactory());
  auto* m = d.Add<TSPMultiOp>(30);
  d.Compile();
  m->SetCaption("sum");
  Messages.clear();
  SetMessageSink(&Collect);
  float block[64] = {};
  m->SetInputPointer(block, 2, 0);   // only inputs 0 and 1 exist
  m->SetInputPointer(block, 0, 9);   // no element for voice 9
  SetMessageSink(nullptr);
  // There is one report per bad call, in call order, and each is followed on its own line by the
  // caption set above.
  ASSERT_EQ(Messages.size(), 2u);
  EXPECT_EQ(Messages[0], "Error connecting voice IO pointer (Multi-0P) : IPX not found .\r\nCaption : sum");
  EXPECT_EQ(Messages[1], "Error connecting voice IO pointer(Multi-OP) : Voice not assigned .\r\nCaption : sum");
}

// After DesignLoaded, the caption is the value in shortest decimal form, so 1.0 shows as 1 and the
// float nearest 0.1 shows as 0.1. GetOutputValue reports the same float the block holds.
TEST(Constant, FillsItsBlockAndShowsItsValueAsCaption) {
  struct TRow {
    float Value;
    const char* Caption;
  };
  for (const TRow& r : {TRow{1.0f, "1"}, TRow{0.25f, "0.25"}, TRow{-3.5f, "-3.5"}, TRow{0.1f, "0.1"}}) {
    test::TTestDesign d(44100, &test::LibraryFactory());
    auto* c = d.Add<TSPConstant>(28);
    c->ConstantValue = r.Value;
    auto* out = d.AddOutput();
    test::TTestDesign::Connect(c, 0, out, 0);
    d.Compile();
    d.Run();
    for (float y : test::TTestDesign::Channel(out, 0)) ASSERT_EQ(y, r.Value);
    c->DesignLoaded();
    EXPECT_EQ(c->Caption, r.Caption);
    TSPValueRequest req;
    c->GetOutputValue(req);
    EXPECT_EQ(req.Value, r.Value);
  }
}

struct TFieldRow {
  int TypeId;
  std::vector<std::pair<std::string, TFieldType>> Fields;
};

// Rows give each type's fields in stream order with their types. Types 27 and 33 declare none, so
// their inner loop never runs.
TEST(StoredData, DeclarationsListTheFieldsInStreamOrder) {
  const std::vector<TFieldRow> rows = {
      {28, {{"ConstantValue", TFieldType::Float32}}},
      {30, {{"InputCount", TFieldType::Int16}}},
      {128, {{"InputCount", TFieldType::Int16}}},
      {27, {}},
      {33, {}},
  };
  for (const auto& r : rows) {
    auto p = TProcessorFactory::Global().Create(r.TypeId);
    TStoredFields f;
    p->DeclareStoredFields(f);
    ASSERT_EQ(f.Fields().size(), r.Fields.size()) << r.TypeId;
    for (size_t i = 0; i < r.Fields.size(); ++i) {
      EXPECT_EQ(f.Fields()[i].Name, r.Fields[i].first);
      EXPECT_EQ(f.Fields()[i].Type, r.Fields[i].second);
      EXPECT_EQ(f.Fields()[i].Since, TFormatVersion("1.63")) << "older designs carry no data block";
    }
  }
  // Ptr points at the member of this very instance, so a loader writes straight into the object
  // that declared the field.
  TSPConstant c;
  TStoredFields f;
  c.DeclareStoredFields(f);
  EXPECT_EQ(f.Fields()[0].Ptr, &c.ConstantValue);
}

// Old properties are read by position. An empty list leaves ConstantValue at its default of 1.0,
// and the double 0.3 is narrowed to float.
TEST(StoredData, OldPropertiesFillTheFields) {
  TSPStoredProperty p;
  p.DoubleValue = 0.3;
  TSPConstant c;
  c.AssignOldProperties({});
  EXPECT_EQ(c.ConstantValue, 1.0f) << "no property keeps the default";
  c.AssignOldProperties({p});
  EXPECT_EQ(c.ConstantValue, 0.3f);

  TSPMultiAdd m;
  const int32_t count = 0x12340006;  // only the low 16 bits count
  std::memcpy(p.IntValue.data(), &count, 4);
  // The Int16 count takes the low half, 0x0006, so 6 is stored and the high half, 0x1234, is
  // dropped.
  m.AssignOldProperties({p});
  EXPECT_EQ(m.StoredInputCount, 6);
}

}  // namespace
}  // namespace kestrel
