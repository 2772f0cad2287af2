#include <gtest/gtest.h>

#include <vector>

#include "tools/kestrel-host/midi_file.h"

namespace kestrel::tools {
namespace {

std::vector<uint8_t> Smf(uint16_t Format, uint16_t Division, const std::vector<std::vector<uint8_t>>& Tracks) {
  std::vector<uint8_t> d = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(Format), 0, uint8_t(Tracks.size()),
                            uint8_t(Division >> 8), uint8_t(Division & 0xFF)};
  for (const auto& t : Tracks) {
    const auto n = t.size();
    d.insert(d.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    d.insert(d.end(), t.begin(), t.end());
  }
  return d;
}

TEST(MidiFile, TimesFollowDivisionTempoAndRunningStatus) {
  // 96 ticks per quarter; at 120 BPM a quarter is 0.5 s; tempo halves at tick 96.
  const auto data = Smf(1, 96,
                        {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,   // 500000 us
                          0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,   // tick 96: 1000000 us
                          0x00, 0xFF, 0x2F, 0x00},
                         {0x00, 0x90, 60, 100,          // tick 0
                          0x60, 62, 100,                // tick 96, running status
                          0x60, 0x80, 60, 0,            // tick 192
                          0x00, 0xC0, 5,                // one data byte
                          0x00, 0xFF, 0x2F, 0x00}});
  std::vector<TTimedMidi> ev;
  std::string error;
  ASSERT_TRUE(ParseMidiFile(data, ev, error)) << error;
  ASSERT_EQ(ev.size(), 4u);
  const struct {
    double Seconds;
    uint8_t Status, Data1;
  } want[] = {{0.0, 0x90, 60}, {0.5, 0x90, 62}, {1.5, 0x80, 60}, {1.5, 0xC0, 5}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(ev[i].Seconds, want[i].Seconds) << i;
    EXPECT_EQ(ev[i].Bytes[0], want[i].Status) << i;
    EXPECT_EQ(ev[i].Bytes[1], want[i].Data1) << i;
  }
}

TEST(MidiFile, SmpteDivisionCountsFramesAndTicks) {
  // 25 frames per second, 40 ticks per frame: one tick is 1 ms.
  const uint16_t division = uint16_t((uint8_t)(-25) << 8 | 40);
  const auto data = Smf(0, division, {{0x87, 0x68, 0x90, 64, 1, 0x00, 0xFF, 0x2F, 0x00}});  // delta 1000
  std::vector<TTimedMidi> ev;
  std::string error;
  ASSERT_TRUE(ParseMidiFile(data, ev, error)) << error;
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_NEAR(ev[0].Seconds, 1.0, 1e-12);
}

TEST(MidiFile, BadInputGetsAnAnswerNotACrash) {
  std::vector<TTimedMidi> ev;
  std::string error;
  EXPECT_FALSE(ParseMidiFile({}, ev, error));
  EXPECT_FALSE(ParseMidiFile({'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, ev, error));
  // A track cut in the middle of a message keeps what came before.
  auto data = Smf(0, 96, {{0x00, 0x90, 60, 100, 0x10, 0x90, 61}});
  ASSERT_TRUE(ParseMidiFile(data, ev, error));
  EXPECT_EQ(ev.size(), 1u);
  // A track length beyond the file, a five-byte delta and a stray data byte.
  for (std::vector<uint8_t> track : {std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 1, 1},
                                     std::vector<uint8_t>{0x00, 0x40, 0x40}}) {
    data = Smf(0, 96, {track});
    EXPECT_TRUE(ParseMidiFile(data, ev, error));
    EXPECT_TRUE(ev.empty());
  }
  data = Smf(0, 96, {{0x00, 0x90, 60, 100}});
  data[21] = 0xFF;  // claimed track length far past the end
  EXPECT_TRUE(ParseMidiFile(data, ev, error));
}

TEST(MidiFile, DemoPhraseIsOrderedAndBalanced) {
  const auto phrase = DemoPhrase();
  int held = 0;
  double last = 0;
  for (const auto& e : phrase) {
    EXPECT_GE(e.Seconds, last);
    last = e.Seconds;
    held += (e.Bytes[0] & 0xF0) == 0x90 ? 1 : -1;
  }
  EXPECT_EQ(held, 0);
}

}  // namespace
}  // namespace kestrel::tools
