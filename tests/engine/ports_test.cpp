/*
 * Covers the ports and connections of signal processors: default port settings, the 32-character
 * cut of names and captions, and refusal of bad port numbers. It also checks that peer entries are
 * renumbered when ports are removed, and that per-voice elements are created and freed. Every
 * connection is recorded on both ends, as an entry on the consumer's input and one on the source's
 * output, so most tests check both sides.
 */
#include <gtest/gtest.h>

#include "engine/signal_processor.h"
#include "tests/support/test_processors.h"

namespace kestrel {
namespace {

using test::TTestAdd;
using test::TTestGain;

// One entry per consumer input wired to that output port of the source.
int OutputEntries(const TSPBAse& P, int Port) { return P.Output(Port)->ConnectionCount(); }

TEST(Ports, CreatedWithTheirDefaults) {
  TTestAdd p;
  ASSERT_EQ(p.InputCount, 2);
  ASSERT_EQ(p.OutputCount, 1);
  const TSPIOPort& in = *p.Input(0);
  EXPECT_TRUE(in.IsInput);
  EXPECT_EQ(in.Caption, "I");
  EXPECT_EQ(in.MinValue, -32.0f);
  EXPECT_EQ(in.MaxValue, 32.0f);
  EXPECT_EQ(in.Digits, 8);
  EXPECT_FLOAT_EQ(in.Step, 0.1f);
  EXPECT_TRUE(in.Visible);
  EXPECT_FALSE(p.Output(0)->IsInput);
  EXPECT_EQ(p.Output(0)->Caption, "O");
  EXPECT_EQ(p.VisibleInputCount(), 2);
}

TEST(Ports, PortTextsAreCutTo32Characters) {
  TSPIOPort port;
  port.SetName(std::string(40, 'n'));
  port.SetCaption(std::string(33, 'c'));
  EXPECT_EQ(port.Name.size(), 32u);
  EXPECT_EQ(port.Caption.size(), 32u);
}

// An input holds at most one connection: connecting it again replaces the old one and removes the
// entry from the old source's output.
TEST(Connections, ReconnectingAnInputReplacesTheOldConnectionOnBothEnds) {
  TTestGain a, b, c;
  ASSERT_TRUE(c.ConnectInput(0, 0, &a));
  ASSERT_TRUE(c.ConnectInput(0, 0, &b));
  EXPECT_EQ(c.Input(0)->ConnectionCount(), 1);
  EXPECT_EQ(c.Input(0)->Connections[0].Peer, &b);
  EXPECT_EQ(OutputEntries(a, 0), 0);
  EXPECT_EQ(OutputEntries(b, 0), 1);
}

// ConnectInput takes the input, the source's output, then the source. Input 5, input -1 and source
// output 3 are all refused with nothing recorded, and removing a connection that does not exist
// answers false.
TEST(Connections, OutOfRangePortsAreRefusedAndLeaveNothingBehind) {
  TTestGain a, b;
  EXPECT_FALSE(b.ConnectInput(5, 0, &a));
  EXPECT_FALSE(b.ConnectInput(-1, 0, &a));
  EXPECT_FALSE(b.ConnectInput(0, 3, &a));  // no such source output
  EXPECT_EQ(b.Input(0)->ConnectionCount(), 0);
  EXPECT_EQ(OutputEntries(a, 0), 0);
  EXPECT_FALSE(b.RemoveInputConnection(0, 0, &a));
}

// DisconnectAll on the middle processor clears its upstream and downstream links on both ends.
TEST(Connections, DisconnectAllDropsBothSides) {
  TTestGain src, mid, dst;
  mid.ConnectInput(0, 0, &src);
  dst.ConnectInput(0, 0, &mid);
  mid.DisconnectAll();
  EXPECT_EQ(OutputEntries(src, 0), 0);
  EXPECT_EQ(dst.Input(0)->ConnectionCount(), 0);
  EXPECT_EQ(mid.Input(0)->ConnectionCount(), 0);
  EXPECT_EQ(OutputEntries(mid, 0), 0);
}

// A processor whose port count can change, as nested designs do.
class TWide : public TSignalProcessor {
 public:
  TWide() { SetPortCounts(3, 3); }
};

// Removing input 0 drops s0's entry and moves the later inputs down one. The sources' output
// entries follow: s1 goes from port 1 to 0 and s2 from 2 to 1.
TEST(Connections, RemovingAnInputRenumbersTheSourcesEntries) {
  TTestGain s0, s1, s2;
  TWide w;
  w.ConnectInput(0, 0, &s0);
  w.ConnectInput(1, 0, &s1);
  w.ConnectInput(2, 0, &s2);
  ASSERT_TRUE(w.RemoveInputPort(0));
  EXPECT_EQ(w.InputCount, 2);
  EXPECT_EQ(OutputEntries(s0, 0), 0);
  EXPECT_EQ(w.Input(0)->Connections[0].Peer, &s1);
  EXPECT_EQ(s1.Output(0)->Connections[0].PeerPort, 0);
  EXPECT_EQ(s2.Output(0)->Connections[0].PeerPort, 1);
  // The renumbered entries still match for removal.
  w.DisconnectInput(1);
  EXPECT_EQ(OutputEntries(s2, 0), 0);
}

// Removing output 1 moves c2's entry from port 2 to 1 and leaves c0 on port 0. Port 7 does not
// exist and is refused.
TEST(Connections, RemovingAnOutputRenumbersTheConsumersEntries) {
  TWide w;
  TTestGain c0, c2;
  c0.ConnectInput(0, 0, &w);
  c2.ConnectInput(0, 2, &w);
  ASSERT_TRUE(w.RemoveOutputPort(1));
  EXPECT_EQ(c2.Input(0)->Connections[0].PeerPort, 1);
  EXPECT_EQ(c0.Input(0)->Connections[0].PeerPort, 0);
  EXPECT_FALSE(w.RemoveOutputPort(7));
}

// SetVoiceCount(3) makes elements 0..2, so Element(3) is null. A count of zero frees every
// element, after which GetBufferProc fails.
TEST(Elements, VoiceCountCreatesAndFreesElements) {
  TTestGain g;
  g.SetVoiceCount(3);
  EXPECT_NE(g.Element(2), nullptr);
  EXPECT_EQ(g.Element(3), nullptr);
  EXPECT_NE(g.Element(0)->OutBuffer, nullptr);  // processors buffer their elements
  g.SetVoiceCount(0);
  for (int v = 0; v < kMaxVoices; ++v) EXPECT_EQ(g.Element(v), nullptr);
  TProcEntry p;
  EXPECT_FALSE(g.GetBufferProc(p, 0));
}

// A non-polyphonic processor maps every voice to element 0. Once Polyphonic, voice v maps to
// element v, and voice 8, past the count, falls back to 0.
TEST(Elements, NonPolyphonicProcessorsUseElementZeroForEveryVoice) {
  TTestGain g;
  g.SetVoiceCount(8);
  EXPECT_EQ(g.ElementIndexFor(7), 0);
  g.Polyphonic = true;
  EXPECT_EQ(g.ElementIndexFor(7), 7);
  EXPECT_EQ(g.ElementIndexFor(8), 0);
}

}  // namespace
}  // namespace kestrel
