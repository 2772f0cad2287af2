/*
 * Declares the ten-voice pool and the note events it takes. NoteOn claims the released voice that
 * has aged longest, or else steals the oldest; NoteOff releases the held voice playing that note;
 * changing the voice counts turns every note off.
 */
#pragma once
// Voice pool: ten voice objects with note, velocity, state and age. Note
// events allocate and release voices; a voice that is Off costs nothing.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/dsp_control.h"

namespace kestrel {

// These are the MIDI note-on and note-off status bytes, and every voice starts released.
inline constexpr uint8_t kVoiceHeld = 0x90;
inline constexpr uint8_t kVoiceReleased = 0x80;

struct TNoteEvent {
  int16_t Unused = 0;
  int16_t Note = 0;
  int16_t Velocity = 0;  // 0..127
  int16_t Extra = 0;
};

class TSPVoice : public TDSPBaseControl {
 public:
  TSPVoice() { SharesTiming = true; }
  void SetTiming(TDSPTimingInfo* Info) override {
    TDSPBaseControl::SetTiming(Info);
    MsSamples = static_cast<int16_t>(Info->SamplesPerMs);
  }

  int32_t DefaultNote = 48;
  bool Off = true;
  int32_t NoteTime = 0;
  int16_t Note = 48;
  float Velocity = 0.0f;
  // AdvanceAge raises it, stopping at INT32_MAX, and both note on and note off reset it to 0.
  int32_t Age = 0;
  int8_t Extra = 0;
  uint8_t State = kVoiceReleased;
  int16_t MsSamples = 0;
  int16_t ReductionHits = 0;
  int16_t ReductionUsers = 0;
  float NoteOnVelocity = 0.0f;
};

class TSPVoices : public TDSPBaseControl {
 public:
  TSPVoices();
  void NoteOn(const TNoteEvent& Event);
  void NoteOff(const TNoteEvent& Event);
  void AllNotesOff(bool SetOff);
  void AdvanceAge(int32_t N);
  void SetMaxVoices(int32_t N);
  void SetActiveVoices(int32_t N);
  void SetTiming(TDSPTimingInfo* Info) override;

  TSPVoice& operator[](int I) { return *Voice[static_cast<size_t>(I)]; }

  // SetMaxVoices keeps MaxVoices in 1..10, and SetActiveVoices keeps ActiveVoices in 1..MaxVoices.
  int32_t MaxVoices = 1;
  int32_t ActiveVoices = 1;
  std::array<std::unique_ptr<TSPVoice>, 10> Voice;
};

}  // namespace kestrel
