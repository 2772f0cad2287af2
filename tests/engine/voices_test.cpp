/*
 * Drives the voice pool through NoteOn, NoteOff, AdvanceAge and SetActiveVoices, then reads each
 * voice back through indexing to check allocation, release and stealing. Every test builds its own
 * pool, so voice ages and states never carry over between tests. SetMaxVoices comes first wherever
 * more than one voice is wanted. AdvanceAge moves the ages the allocator compares when it picks a
 * free voice or a voice to steal.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/voices.h"

namespace kestrel {
namespace {

// Builds a note event with zero in the first and last fields; the default velocity of 100 is what
// the release test later expects as 100/127 in NoteOnVelocity.
TNoteEvent Note(int N, int Velocity = 100) { return {0, static_cast<int16_t>(N), static_cast<int16_t>(Velocity), 0}; }

// A pool left at its construction settings routes every note to voice 0, replacing whatever that
// voice held.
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
  // first names the voice that took the earlier note 60; the assertion below requires it to be
  // voice 0, so the second note 60 went to another voice.
  const int first = pool[0].State == kVoiceHeld ? 0 : 1;
  ASSERT_EQ(pool[0].State, kVoiceHeld);
  // The release velocity is stored scaled by 127, here 64/127, while the note-on velocity of 100
  // is kept apart as 100/127.
  pool.NoteOff(Note(60, 64));
  EXPECT_EQ(pool[first].State, kVoiceReleased);
  EXPECT_FLOAT_EQ(pool[first].Velocity, 64.0f / 127.0f);
  EXPECT_FLOAT_EQ(pool[first].NoteOnVelocity, 100.0f / 127.0f);
  int held = 0;
  // Both voices held note 60, so exactly one of them must still be held after a single note off.
  for (int i = 0; i < 4; ++i) held += pool[i].State == kVoiceHeld;
  EXPECT_EQ(held, 1);
}

// A free voice is taken before a held one is stolen; among free voices the
// longest released wins, one released in this block (age 0) last.
TEST(VoicePool, FreeVoicesAreTakenBeforeAnyIsStolen) {
  struct TStep {
    char Kind;  // 'n' note on, 'f' note off, 'a' advance ages
    int Value;
  };
  // Case two, traced: note 60 takes voice 0, which then ages by 10, notes 64, 67 and 72 fill
  // voices 1 to 3, and note 76 steals voice 0 as the oldest held. In case three, voice 1 is
  // released after the last advance, so its age is 0, yet it is still taken for note 64 before
  // held voice 0 is stolen. Voices never given a note read 48.
  const struct {
    const char* Name;
    int Voices;
    std::vector<TStep> Steps;
    std::vector<int> Notes;  // per voice afterwards
  } cases[] = {
      {"a chord before the first block spreads over the voices", 4,
       {{'n', 60}, {'n', 64}, {'n', 67}, {'n', 72}}, {60, 64, 67, 72}},
      {"a fifth note on four held voices steals the oldest", 4,
       {{'n', 60}, {'a', 10}, {'n', 64}, {'n', 67}, {'n', 72}, {'n', 76}}, {76, 64, 67, 72}},
      {"released in this block is taken before a held voice is stolen", 2,
       {{'n', 60}, {'a', 100}, {'n', 62}, {'a', 10}, {'f', 62}, {'n', 64}}, {60, 64}},
      {"the longest released wins over one released just now", 3,
       {{'n', 60}, {'n', 62}, {'n', 63}, {'f', 62}, {'a', 50}, {'f', 63}, {'n', 64}}, {60, 64, 63}},
      {"all voices fresh: voice 0 first", 3, {{'n', 60}}, {60, 48, 48}},
      {"a voice released for days still counts as free", 3,
       {{'n', 60}, {'n', 62}, {'f', 62}, {'a', 2000000000}, {'a', 2000000000}, {'n', 64}}, {60, 64, 48}},
  };
  // A fresh pool per case keeps one case's steps out of the next, and SCOPED_TRACE names the case
  // that failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSPVoices pool;
    pool.SetMaxVoices(c.Voices);
    for (const TStep& s : c.Steps) {
      if (s.Kind == 'n') pool.NoteOn(Note(s.Value));
      if (s.Kind == 'f') pool.NoteOff(Note(s.Value));
      if (s.Kind == 'a') pool.AdvanceAge(s.Value);
    }
    for (int i = 0; i < c.Voices; ++i) EXPECT_EQ(pool[i].Note, c.Notes[static_cast<size_t>(i)]) << "voice " << i;
  }
}

// After one held note, a new active count leaves every voice released with Off set. The count is
// clamped to between 1 and the maximum, so 0 becomes 1 and 50 becomes 8.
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
