// A stored record can leave a processor with fewer ports than its class
// reaches by number (a corrupt or truncated design). Such a processor is
// disconnected and skipped by the compile and the run; the rest of the
// design still plays, and it stays in the design.
#include <gtest/gtest.h>

#include <string>

#include "engine/factory.h"
#include "engine/master.h"
#include "tests/support/test_design.h"

namespace kestrel {
namespace {

using namespace test;

// The input feeds P's ports, P feeds the output; the design is then
// loaded, played with a note and recompiled.
struct TChain {
  TTestDesign D;
  TInputChannelSum* In = D.AddInput();
  TOutPutChannelSum* Out = D.AddOutput();
  TSPBAse* P;

  explicit TChain(int TypeId) : P(D.Add(TypeId)) {
    for (int i = 0; P && i < P->InputCount; ++i) TTestDesign::Connect(In, i % 2, P, i);
    if (P && P->OutputCount > 0) TTestDesign::Connect(P, 0, Out, 0);
    TTestDesign::Connect(In, 1, Out, 1);
  }
  void LoadAndPlay() {
    D.Master.DesignLoaded();
    TNoteEvent note;
    note.Note = 60;
    note.Velocity = 100;
    D.Master.NoteOn(note);
    D.Run(50);
    D.Master.NoteOff(note);
    D.Master.Compile();
    D.Run(50);
  }
  // Whether any port of the other processors still names P.
  bool PeersNameP() const {
    for (TSPBAse* other : {static_cast<TSPBAse*>(In), static_cast<TSPBAse*>(Out)})
      for (const auto* ports : {&other->Inputs, &other->Outputs})
        for (const auto& port : *ports)
          for (const auto& c : port->Connections)
            if (c.Peer == P) return true;
    return false;
  }
};

// Every class the factory builds, with all its ports cut away as a record
// with zero port counts would leave it.
TEST(IncompletePorts, EveryClassWithoutItsPortsIsSkippedAndTheRestPlays) {
  const TProcessorFactory& factory = TProcessorFactory::Global();
  for (int32_t type = 0; type <= kMaxTypeId; ++type) {
    if (!factory.HasClass(type) || type == type_id::InputChannel || type == type_id::OutputChannel) continue;
    const std::string name(factory.ClassName(type));
    TChain whole(type);
    ASSERT_NE(whole.P, nullptr) << name;
    whole.LoadAndPlay();
    EXPECT_FALSE(whole.P->Skipped) << name << " as built";

    TChain cut(type);
    const bool hasPorts = cut.P->RequiredInputs() > 0 || cut.P->RequiredOutputs() > 0;
    cut.P->DisconnectAll();
    cut.P->SetPortCounts(0, 0);
    TTestDesign::Connect(cut.In, 0, cut.Out, 0);
    cut.LoadAndPlay();
    EXPECT_EQ(cut.P->Skipped, hasPorts) << name;
    EXPECT_FALSE(cut.PeersNameP()) << name;
    EXPECT_NE(cut.D.List().FindById(cut.P->Id), nullptr) << name << " stays in the design";
    // The straight path from the input still reaches the output.
    ASSERT_EQ(cut.Out->Input(0)->Connections.size(), 1u) << name;
    EXPECT_EQ(cut.Out->Input(0)->Connections.front().Peer, cut.In) << name;
  }
}

TEST(IncompletePorts, ProcessorWithOnlySomeInputsIsSkippedWithItsConnections) {
  // Ports dropped without their connections: the source still names the
  // voice reduction, which no longer has the input it names.
  TChain c(type_id::VoiceReduction);
  c.P->SetPortCounts(0, 0);
  auto* osc = c.D.Add(TProcessorFactory::Global().TypeIdOf("TSPSineOscillator"));
  ASSERT_NE(osc, nullptr);
  ASSERT_GT(osc->InputCount, 1);
  TTestDesign::Connect(c.In, 0, osc, 0);
  TTestDesign::Connect(osc, 0, c.Out, 0);
  // A stored record with one port fewer than the class reaches: the ports
  // that remain had connections, which go with it.
  osc->Inputs.pop_back();
  --osc->InputCount;
  c.LoadAndPlay();
  EXPECT_TRUE(c.P->Skipped);
  EXPECT_TRUE(osc->Skipped);
  EXPECT_TRUE(osc->Input(0)->Connections.empty());
  EXPECT_TRUE(osc->Output(0)->Connections.empty());
  EXPECT_FALSE(c.PeersNameP());
  for (const auto& conn : c.In->Output(0)->Connections) EXPECT_NE(conn.Peer, osc);
}

// Classes that size their ports from stored counts at load are not short of
// ports when the record holds fewer than they were built with.
TEST(IncompletePorts, ClassesThatSizeTheirPortsAtLoadAreNotSkipped) {
  for (const char* cls : {"TSPMultiAdd", "TSPSwitch", "TSPMultiSwitch", "TSPMultiRelay", "TSPMixer"}) {
    TChain c(TProcessorFactory::Global().TypeIdOf(cls));
    ASSERT_NE(c.P, nullptr) << cls;
    c.P->DisconnectAll();
    c.P->SetPortCounts(0, c.P->RequiredOutputs());
    c.LoadAndPlay();
    EXPECT_FALSE(c.P->Skipped) << cls;
    EXPECT_TRUE(c.P->PortsComplete()) << cls;
  }
}

}  // namespace
}  // namespace kestrel
