/*
 * Tests nested designs, in which a box processor holds an inner list whose custom input and custom
 * output processors stand for the box's ports. The compile follows connections through box, inner
 * input and inner output without giving any of them a run list entry. Control changes cross the
 * box boundary through the same input and output pairs in both directions.
 */
#include <gtest/gtest.h>

#include "tests/design/design_fixture.h"

namespace kestrel::test {
namespace {

// Each processor added through the fixture takes the next id, starting at 1, so ids never repeat
// within a test.
class Nested : public ::testing::Test {
 protected:
  TTestDesign D{44100, &DesignTestFactory()};
  TSPBAse* Add(TSPList& L, int Type) { return AddTo(L, Type, NextId++); }
  int NextId = 1;
};

TEST_F(Nested, DesignThroughTwoLevelsPlaysLikeTheFlatDesign) {
  // Flat: ramp -> gain -> output left.  Nested: ramp -> box1[box2[gain]] -> output right.
  auto* out = static_cast<TOutPutChannelSum*>(Add(D.List(), 1));
  auto* ramp = Add(D.List(), kRampId);
  auto* gain = Add(D.List(), kGainId);
  gain->ConnectInput(0, 0, ramp);
  out->ConnectInput(0, 0, gain);

  auto* box1 = Add(D.List(), type_id::Custom);
  TSPList& l1 = *box1->InnerList();
  auto* in1 = Add(l1, type_id::CustomInput);
  auto* box2 = Add(l1, type_id::Custom);
  auto* out1 = Add(l1, type_id::CustomOutput);
  TSPList& l2 = *box2->InnerList();
  auto* in2 = Add(l2, type_id::CustomInput);
  auto* innerGain = Add(l2, kGainId);
  auto* out2 = Add(l2, type_id::CustomOutput);
  innerGain->ConnectInput(0, 0, in2);
  out2->ConnectInput(0, 0, innerGain);
  box2->ConnectInput(0, 0, in1);
  out1->ConnectInput(0, 0, box2);
  box1->ConnectInput(0, 0, ramp);
  out->ConnectInput(1, 0, box1);

  D.Compile();
  D.Run(2);
  const auto left = TTestDesign::Channel(out, 0);
  const auto right = TTestDesign::Channel(out, 1);
  // Second block of a ramp counting from 1, doubled by the gain.
  for (int k = 0; k < D.BlockSize(); ++k) EXPECT_EQ(left[static_cast<size_t>(k)], 2.0f * static_cast<float>(D.BlockSize() + k + 1));
  EXPECT_EQ(left, right);
  // The pass-throughs never enter a run list.
  for (const auto& e : out->OwnRunList) {
    EXPECT_NE(e.Processor, box1);
    EXPECT_NE(e.Processor, in2);
    EXPECT_NE(e.Processor, out1);
  }
}

// Box input leads to the inner input, then the inner output, then the box output and back to the
// box input. Resolving this cycle has to stop, and the channel then reads only zeros.
TEST_F(Nested, PassThroughLoopResolvesNothingInsteadOfRecursing) {
  auto* out = static_cast<TOutPutChannelSum*>(Add(D.List(), 1));
  auto* box = Add(D.List(), type_id::Custom);
  auto* in = Add(*box->InnerList(), type_id::CustomInput);
  auto* o = Add(*box->InnerList(), type_id::CustomOutput);
  o->ConnectInput(0, 0, in);
  box->ConnectInput(0, 0, box);  // the box's output feeds its own input
  out->ConnectInput(0, 0, box);
  D.Compile();
  D.Run();
  for (float v : TTestDesign::Channel(out, 0)) EXPECT_EQ(v, 0.0f);
}

TEST_F(Nested, EveryInnerInputAddsABoxInputNamedAfterIt) {
  auto* box = static_cast<TCustomSignalProcessor*>(Add(D.List(), type_id::Custom));
  auto* a = Add(*box->InnerList(), type_id::CustomInput);
  auto* b = Add(*box->InnerList(), type_id::CustomInput);
  b->Name = "Second";
  b->Description = "second input";
  // After Notify on the inner list, the box has one input per custom input, in list order. Each
  // input takes its name and description as name and hint, and with no custom output the box has
  // no outputs.
  box->Notify(*box->InnerList(), 6, 1);
  ASSERT_EQ(box->InputCount, 2);
  EXPECT_EQ(box->Inputs[1]->Name, "Second");
  EXPECT_EQ(box->Inputs[1]->Hint, "second input");
  EXPECT_EQ(box->InnerInputs[0], a);
  EXPECT_EQ(box->InnerInputs[1], b);
  EXPECT_EQ(box->OutputCount, 0);
}

TEST_F(Nested, ControlChangesCrossTheBoundaryBothWays) {
  // A change at the box's input reaches the inner consumer through the
  // custom input, and an inner change leaves through the matching output.
  auto* box = static_cast<TCustomSignalProcessor*>(Add(D.List(), type_id::Custom));
  auto* in = static_cast<TSPCustomInput*>(Add(*box->InnerList(), type_id::CustomInput));
  auto* out = static_cast<TSPCustomOutput*>(Add(*box->InnerList(), type_id::CustomOutput));
  struct TProbe : TSPBAse {
    void InputChanged(TSPChangeInfo& Info) override { Seen.push_back(Info.Value); }
    std::vector<float> Seen;
  };
  TProbe inner, outer;
  // The custom input needs a voice element so that the last check can read the value it passed on.
  in->SetVoiceCount(1);
  in->Consumers.push_back({&inner, 0, 0});
  box->Consumers.push_back({&outer, 0, 0});
  TSPChangeInfo info;
  info.Value = 0.25f;
  info.Port = 0;
  box->InputChanged(info);
  info.Value = 0.75f;
  out->InputChanged(info);
  EXPECT_EQ(inner.Seen, std::vector<float>{0.25f});
  EXPECT_EQ(outer.Seen, std::vector<float>{0.75f});
  EXPECT_EQ(in->Element(0)->Output, 0.25f);
}

}  // namespace
}  // namespace kestrel::test
