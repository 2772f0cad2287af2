#pragma once
// MIDI and host-time values as control signals. None of these runs at audio
// rate: the master calls NonCriticalUpdate when the value a processor shows
// may have changed (a note, a controller, a tempo change), the processor
// fills its output block and tells its consumers.
//
// Old designs' property lists map by position onto the declared stored
// fields (the engine's default), except for the pitch bend.
//
// The note processors (pitch, gate, velocity) keep one element per voice
// whose output block is that voice's value; every other processor keeps one
// block of its own that all voices read.
#include <cstdint>
#include <vector>

#include "engine/factory.h"
#include "engine/signal_processor.h"

namespace kestrel {


class TSPMidiProcessor : public TSPNeverCritical {
 public:
  TSPMidiProcessor(const char* ClassName, const char* OutCaption, const char* Text);
  bool GetOutputPointer(float*& Buf, int Port, int Voice) override;

 protected:
  // Own block: the value for every voice, then the consumers of every voice.
  void Publish(float Value);
};

// ---- per voice --------------------------------------------------------------

class TSPVoicedMidiProcessor : public TSPMidiProcessor {
 public:
  TSPVoicedMidiProcessor(const char* ClassName, const char* OutCaption, const char* Text);
  void CreateVoiceElement(int Voice) override;
  void NonCriticalUpdate() override;
  void DeclareStoredFields(TStoredFields& F) override;

  int16_t LowNote = -24;  // a voice is served only while its note lies in LowNote..HighNote
  int16_t HighNote = 127;

 protected:
  // The value voice V shows now; false sends nothing for it.
  virtual bool VoiceValue(int Voice, float& Value) = 0;
};

class TSPNotePitch : public TSPVoicedMidiProcessor {
 public:
  TSPNotePitch();

 protected:
  bool VoiceValue(int Voice, float& Value) override;
};

class TSPGate : public TSPVoicedMidiProcessor {
 public:
  TSPGate();
  void DeclareStoredFields(TStoredFields& F) override;

  bool UseVelocity = true;

 protected:
  bool VoiceValue(int Voice, float& Value) override;

 private:
  float Previous[kMaxVoices] = {};
};

class TSPNoteVelocity : public TSPVoicedMidiProcessor {
 public:
  TSPNoteVelocity();
  void DeclareStoredFields(TStoredFields& F) override;

  bool OnNoteOn = true;
  bool OnRelease = false;
  bool ReleaseUsesNoteOnVelocity = true;

 protected:
  bool VoiceValue(int Voice, float& Value) override;
};

// ---- controllers ------------------------------------------------------------

class TSPMidiControllerBase : public TSPMidiProcessor {
 public:
  TSPMidiControllerBase(const char* ClassName, const char* Text, float Max, float Min);
  void NonCriticalUpdate() override;
  void DesignLoaded() override;
  void DeclareStoredFields(TStoredFields& F) override;

  int32_t FollowedNumber() const override { return Number; }

  int32_t Number = 0;  // controller, RPN or NRPN number
  float OutMax;
  float OutMin;
  float LastValue = 0.0f;

 protected:
  virtual float CurrentValue() const = 0;
  // Numbers outside 0..HighestNumber are reset to 0 after loading; -1
  // leaves the number alone.
  virtual int32_t HighestNumber() const = 0;

 private:
  float DefaultMax, DefaultMin;
};

class TSPMidiController : public TSPMidiControllerBase {
 public:
  TSPMidiController();

 protected:
  float CurrentValue() const override;
  int32_t HighestNumber() const override { return 127; }
};

class TSPMidiRPN : public TSPMidiControllerBase {
 public:
  TSPMidiRPN();

 protected:
  float CurrentValue() const override;
  int32_t HighestNumber() const override { return 16383; }
};

class TSPMidiNRPN : public TSPMidiControllerBase {
 public:
  TSPMidiNRPN();

 protected:
  float CurrentValue() const override;
  int32_t HighestNumber() const override { return 16383; }
};

class TSPPitchBend : public TSPMidiControllerBase {
 public:
  TSPPitchBend();
  // Old designs store only the range for a pitch bend: properties 0 and 1
  // are OutMin and OutMax.
  void AssignOldProperties(const std::vector<TSPStoredProperty>& Props) override;
  void MakeOldProperties(std::vector<TSPStoredProperty>& Props) override;

 protected:
  float CurrentValue() const override;
  int32_t HighestNumber() const override { return -1; }
};

// ---- host time and sample rate ----------------------------------------------

class TSPHostValue : public TSPMidiProcessor {
 public:
  using TSPMidiProcessor::TSPMidiProcessor;
  void NonCriticalUpdate() override;

 protected:
  virtual float CurrentValue() const = 0;
};

class TSPTickLength : public TSPHostValue {
 public:
  TSPTickLength();

 protected:
  float CurrentValue() const override;
};

class TSPBeatsPerMeasure : public TSPHostValue {
 public:
  TSPBeatsPerMeasure();

 protected:
  float CurrentValue() const override;
};

class TSPBeatValue : public TSPHostValue {
 public:
  TSPBeatValue();

 protected:
  float CurrentValue() const override;
};

class TSPSampleRate : public TSPHostValue {
 public:
  TSPSampleRate();

 protected:
  float CurrentValue() const override;
};

class TSPTempo : public TSPHostValue {
 public:
  TSPTempo();
  void DeclareStoredFields(TStoredFields& F) override;

  bool WithPercentage = true;

 protected:
  float CurrentValue() const override;
};

void RegisterMidiProcessors(TProcessorFactory& Factory);

}  // namespace kestrel
