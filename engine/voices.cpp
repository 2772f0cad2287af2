#include "engine/voices.h"

#include <algorithm>
#include <cstdint>

namespace kestrel {

TSPVoices::TSPVoices() {
  SharesTiming = true;
  for (auto& v : Voice) v = std::make_unique<TSPVoice>();
}

void TSPVoices::NoteOn(const TNoteEvent& Event) {
  const int n = std::clamp<int32_t>(ActiveVoices, 1, static_cast<int32_t>(Voice.size()));
  // The released voice that has aged longest. One released in this very
  // block (age 0) comes only after those, but still before any held voice
  // is stolen: a chord arriving before the first block finds every voice
  // at age 0 and must not pile onto voice 0.
  int chosen = -1;
  int32_t best = 0;
  for (int i = 0; i < n; ++i) {
    const TSPVoice& v = *Voice[static_cast<size_t>(i)];
    if (v.State == kVoiceReleased && (v.Age > best || (chosen < 0 && v.Age >= 0))) best = v.Age, chosen = i;
  }
  if (chosen < 0) {
    // Steal: the oldest of all; equal ages keep the lower index.
    chosen = 0;
    best = Voice[0]->Age;
    for (int i = 1; i < n; ++i)
      if (Voice[static_cast<size_t>(i)]->Age > best) best = Voice[static_cast<size_t>(i)]->Age, chosen = i;
  }
  TSPVoice& v = *Voice[static_cast<size_t>(chosen)];
  if (v.Note != Event.Note) v.NoteTime = 0;
  v.Note = Event.Note;
  v.Velocity = static_cast<float>(Event.Velocity) / 127.0f;
  v.NoteOnVelocity = v.Velocity;
  v.Extra = static_cast<int8_t>(Event.Extra);
  v.Age = 0;
  v.State = kVoiceHeld;
  v.Off = false;
}

void TSPVoices::NoteOff(const TNoteEvent& Event) {
  const int n = std::clamp<int32_t>(ActiveVoices, 1, static_cast<int32_t>(Voice.size()));
  for (int i = 0; i < n; ++i) {
    TSPVoice& v = *Voice[static_cast<size_t>(i)];
    if (v.Note == Event.Note && v.State == kVoiceHeld) {
      v.Velocity = static_cast<float>(Event.Velocity) / 127.0f;
      v.Age = 0;
      v.State = kVoiceReleased;
      return;
    }
  }
}

void TSPVoices::AllNotesOff(bool SetOff) {
  for (auto& v : Voice) {
    v->Velocity = 0.0f;
    v->NoteOnVelocity = 0.0f;
    v->State = kVoiceReleased;
    v->Age = 0;
    if (SetOff) v->Off = true;
  }
}

void TSPVoices::AdvanceAge(int32_t N) {
  // An age stops at the largest count rather than wrapping negative: a
  // voice left released for half a day at 48 kHz (three hours at 192 kHz)
  // would otherwise stop counting as free, and held notes would be stolen
  // in its place.
  const int n = std::clamp<int32_t>(MaxVoices, 0, static_cast<int32_t>(Voice.size()));
  const int32_t step = std::max<int32_t>(N, 0);
  for (int i = 0; i < n; ++i) {
    int32_t& age = Voice[static_cast<size_t>(i)]->Age;
    age = age > INT32_MAX - step ? INT32_MAX : age + step;
  }
}

void TSPVoices::SetMaxVoices(int32_t N) {
  N = std::clamp<int32_t>(N, 1, static_cast<int32_t>(Voice.size()));
  if (N == MaxVoices) return;
  MaxVoices = N;
  SetActiveVoices(N);
}

void TSPVoices::SetActiveVoices(int32_t N) {
  if (N == ActiveVoices) return;
  ActiveVoices = std::clamp<int32_t>(N, 1, MaxVoices);
  AllNotesOff(true);
}

void TSPVoices::SetTiming(TDSPTimingInfo* Info) {
  TDSPBaseControl::SetTiming(Info);
  for (auto& v : Voice) v->SetTiming(Info);
}

}  // namespace kestrel
