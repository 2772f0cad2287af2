#include <gtest/gtest.h>

#include "engine/voices.h"

namespace kestrel {
namespace {

TNoteEvent Note(int N, int Velocity = 100) { return {0, static_cast<int16_t>(N), static_cast<int16_t>(Velocity), 0}; }

TEST(VoicePool, OneActiveVoiceTakesEveryNote) {
  TSPVoices pool;
  for (int n : {60, 62, 64}) {
    pool.NoteOn(Note(n));
    EXPECT_EQ(pool[0].Note, n);
  }
}

TEST(VoicePool, NoteOffReleasesOnlyTheFirstMatchingHeldVoice) {
  TSPVoices pool;
  pool.SetMaxVoices(4);
  pool.AdvanceAge(10);  // every voice released long ago
  pool.NoteOn(Note(60));
  pool.AdvanceAge(5);
  pool.NoteOn(Note(60));
  const int first = pool[0].State == kVoiceHeld ? 0 : 1;
  ASSERT_EQ(pool[0].State, kVoiceHeld);
  pool.NoteOff(Note(60, 64));
  EXPECT_EQ(pool[first].State, kVoiceReleased);
  EXPECT_FLOAT_EQ(pool[first].Velocity, 64.0f / 127.0f);
  EXPECT_FLOAT_EQ(pool[first].NoteOnVelocity, 100.0f / 127.0f);
  int held = 0;
  for (int i = 0; i < 4; ++i) held += pool[i].State == kVoiceHeld;
  EXPECT_EQ(held, 1);
}

TEST(VoicePool, ReleasedInThisBlockDoesNotQualifySoTheOldestHeldIsStolen) {
  TSPVoices pool;
  pool.SetMaxVoices(2);
  pool.NoteOn(Note(60));  // voice 0
  pool.AdvanceAge(100);
  pool.NoteOn(Note(62));  // voice 1 (released, age 100)
  pool.AdvanceAge(10);
  pool.NoteOff(Note(62));  // voice 1 released with age 0
  pool.NoteOn(Note(64));
  EXPECT_EQ(pool[0].Note, 64) << "held voice 0 (age 110) is stolen";
  EXPECT_EQ(pool[1].Note, 62);
}

TEST(VoicePool, AllAgesZeroStealsVoiceZero) {
  TSPVoices pool;
  pool.SetMaxVoices(3);
  pool.NoteOn(Note(60));
  EXPECT_EQ(pool[0].Note, 60);
  EXPECT_FALSE(pool[0].Off);
}

TEST(VoicePool, ChangingActiveVoicesSilencesEverything) {
  TSPVoices pool;
  pool.SetMaxVoices(8);
  pool.AdvanceAge(1);
  pool.NoteOn(Note(60));
  pool.SetActiveVoices(3);
  EXPECT_EQ(pool.ActiveVoices, 3);
  EXPECT_TRUE(pool[0].Off);
  EXPECT_EQ(pool[0].State, kVoiceReleased);
  pool.SetActiveVoices(0);
  EXPECT_EQ(pool.ActiveVoices, 1);
  pool.SetActiveVoices(50);
  EXPECT_EQ(pool.ActiveVoices, 8);
}

}  // namespace
}  // namespace kestrel
