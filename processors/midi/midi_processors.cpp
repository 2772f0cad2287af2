/*
 * Processors that turn host MIDI and timing state into a control output and take no inputs. The
 * base class writes one value into its own block through Publish and hands that block to every
 * voice. The note processors instead hold one TDSPControl element per voice. On each non-critical
 * update they ask VoiceValue about every voice whose note lies in the stored range, fill that
 * voice's buffer and propagate the change for it. The controller processors read a value from the
 * master, pass it with the stored output range to MapRange and publish it; DesignLoaded repairs a
 * stored range or number that does not fit. Host-value processors publish tempo, timing or sample
 * rate the same way, and RegisterMidiProcessors adds all twelve classes to the factory.
 */
#include "processors/midi/midi_processors.h"

#include <algorithm>
#include <cmath>

#include "design/old_properties.h"
#include "engine/factory.h"
#include "engine/master.h"
#include "engine/numeric.h"
#include "engine/voices.h"

namespace kestrel {

// Version that introduced the data blocks of this family.
static constexpr TFormatVersion kMidiDataSince{"1.63"};

// ============================================================================
// TSPMidiProcessor
// ============================================================================

TSPMidiProcessor::TSPMidiProcessor(const char* ClassName, const char* OutCaption, const char* Text) {
  Name = ClassName;
  Caption = ClassName;
  Description = Text;
  // Must come before the next line, which writes the caption of Outputs[0], the single output
  // requested here.
  SetPortCounts(0, 1);
  Outputs[0]->Caption = OutCaption;
  UsesElements = false;
  // Allocates the block that Publish fills and GetOutputPointer hands out; the voiced subclass
  // frees it again.
  AllocateOwnBlocks();
}

// With UsesElements set, the base looks up the per-voice buffer. Otherwise every Port and Voice
// receives the same OwnBlock1 data, and the call fails only when that block is not allocated.
bool TSPMidiProcessor::GetOutputPointer(float*& Buf, int Port, int Voice) {
  if (UsesElements) return TSignalProcessor::GetOutputPointer(Buf, Port, Voice);
  if (!OwnBlock1) return false;
  Buf = OwnBlock1.Data();
  return true;
}

void TSPMidiProcessor::Publish(float Value) {
  // Fills the padded length, not just the block size, so the padding also holds Value. When there
  // is no block the fill is skipped, but the change is still propagated.
  if (float* b = OwnBlock1.Data()) std::fill(b, b + Timing->PaddedBlock, Value);
  ChangeInfo.Value = Value;
  PropagateChangeAllVoices(ChangeInfo, 0);
}

// ============================================================================
// Note processors
// ============================================================================

TSPVoicedMidiProcessor::TSPVoicedMidiProcessor(const char* ClassName, const char* OutCaption, const char* Text)
    : TSPMidiProcessor(ClassName, OutCaption, Text) {
  UsesElements = true;
  Polyphonic = true;
  // Output now comes from the per-voice elements, so the shared block is released.
  OwnBlock1.Free();
}

void TSPVoicedMidiProcessor::CreateVoiceElement(int Voice) { Elements[Voice] = std::make_unique<TDSPControl>(); }

void TSPVoicedMidiProcessor::NonCriticalUpdate() {
  if (Disabled || !VoicePool) return;
  for (int v = 0; v < VoiceCount; ++v) {
    const TSPVoice& voice = (*VoicePool)[v];
    TDSPControl* e = Element(v);
    float value = 0.0f;
    // A voice is skipped, keeping its last buffer, when it has no element, when its note is
    // outside LowNote..HighNote inclusive, or when VoiceValue returns false. Because of the ||
    // order, VoiceValue runs only for voices that pass the earlier checks, which matters because
    // TSPGate's VoiceValue updates stored state. With LowNote 36 and HighNote 60, note 61 is
    // skipped.
    if (!e || voice.Note < LowNote || voice.Note > HighNote || !VoiceValue(v, value)) continue;
    ChangeInfo.Voice = static_cast<int8_t>(v);
    ChangeInfo.Value = value;
    // The voice's buffer is filled before the change is propagated for it.
    e->FillBuffer(e->OutBuffer, value);
    PropagateChange(ChangeInfo, 0);
  }
}

void TSPVoicedMidiProcessor::DeclareStoredFields(TStoredFields& F) {
  F.Add("LowNote", LowNote, kMidiDataSince).Add("HighNote", HighNote, kMidiDataSince);
}

TSPNotePitch::TSPNotePitch()
    : TSPVoicedMidiProcessor("NotePitch", "P", "Outputs the pitch of a note for a voice - normally between 0..127") {}

bool TSPNotePitch::VoiceValue(int Voice, float& Value) {
  Value = static_cast<float>((*VoicePool)[Voice].Note);
  return true;
}

TSPGate::TSPGate() : TSPVoicedMidiProcessor("NoteGate", "G", "Outputs 1 when a note is on , otherwise 0 .") {}

// Calls the base first, so the note range is declared ahead of UseVelocity.
void TSPGate::DeclareStoredFields(TStoredFields& F) {
  TSPVoicedMidiProcessor::DeclareStoredFields(F);
  F.Add("UseVelocity", UseVelocity, kMidiDataSince);
}

bool TSPGate::VoiceValue(int Voice, float& Value) {
  const TSPVoice& voice = (*VoicePool)[Voice];
  float& previous = Previous[Voice];
  // Only the released and held states change the stored value; any other state keeps the value
  // from the last update. With UseVelocity on, a held note of velocity 0.5 outputs 0.5, then 0
  // once released.
  if (voice.State == kVoiceReleased) previous = 0.0f;
  else if (voice.State == kVoiceHeld) previous = UseVelocity ? voice.Velocity : 1.0f;
  Value = previous;
  return true;
}

TSPNoteVelocity::TSPNoteVelocity()
    : TSPVoicedMidiProcessor("NoteVelocity", "V", "Midi velocity (0..127) , scaled to between 0 and 1") {}

void TSPNoteVelocity::DeclareStoredFields(TStoredFields& F) {
  TSPVoicedMidiProcessor::DeclareStoredFields(F);
  F.Add("OnNoteOn", OnNoteOn, kMidiDataSince)
      .Add("OnRelease", OnRelease, kMidiDataSince)
      .Add("ReleaseUsesNoteOnVelocity", ReleaseUsesNoteOnVelocity, kMidiDataSince);
}

bool TSPNoteVelocity::VoiceValue(int Voice, float& Value) {
  const TSPVoice& voice = (*VoicePool)[Voice];
  // A held voice always reports its velocity, but it is published only when OnNoteOn is set. Every
  // other state falls through to the release branch below.
  if (voice.State == kVoiceHeld) {
    Value = voice.Velocity;
    return OnNoteOn;
  }
  // Released: Velocity now holds the release velocity.
  Value = ReleaseUsesNoteOnVelocity ? voice.NoteOnVelocity : voice.Velocity;
  // The value is set even when OnRelease is false, but returning false keeps NonCriticalUpdate
  // from publishing it.
  return OnRelease;
}

// ============================================================================
// Controllers
// ============================================================================

TSPMidiControllerBase::TSPMidiControllerBase(const char* ClassName, const char* Text, float Max, float Min)
    : TSPMidiProcessor(ClassName, "O", Text), OutMax(Max), OutMin(Min), DefaultMax(Max), DefaultMin(Min) {}

void TSPMidiControllerBase::NonCriticalUpdate() {
  if (Disabled) return;
  // Publishes on every update, whether or not the value changed.
  LastValue = CurrentValue();
  Publish(LastValue);
}

void TSPMidiControllerBase::DesignLoaded() {
  // A stored range that is not a number at all gets the class's own.
  if (!std::isfinite(OutMax) || !std::isfinite(OutMin)) {
    // Both bounds are reset together, even when only one of them was not finite.
    OutMax = DefaultMax;
    OutMin = DefaultMin;
  }
  // Forces a positive width: stored OutMin 5 and OutMax 3 become 5 and 6. OutMax equal to OutMin
  // also fails this test.
  if (!(OutMax > OutMin)) OutMax = OutMin + 1.0f;
  // A width that is positive but under 0.001 is widened to 0.01, so OutMin 0 and OutMax 0.0005
  // become 0 and 0.01.
  if (OutMax - OutMin < 0.001f) OutMax = OutMin + 0.01f;
  // A negative HighestNumber skips this check; otherwise a Number outside 0..HighestNumber is
  // reset to 0.
  if (HighestNumber() >= 0 && (Number < 0 || Number > HighestNumber())) Number = 0;
}

void TSPMidiControllerBase::DeclareStoredFields(TStoredFields& F) {
  F.Add("Number", Number, kMidiDataSince).Add("OutMin", OutMin, kMidiDataSince).Add("OutMax", OutMax, kMidiDataSince);
}

TSPMidiController::TSPMidiController() : TSPMidiControllerBase("MidiController", "", 127.0f, 0.0f) {}

float TSPMidiController::CurrentValue() const {
  // A Number outside 0..127, or no Master, reads as 0 before mapping. Otherwise the controller
  // value goes to MapRange with the source scale 127 and 0.
  const float v = Master && Number >= 0 && Number <= 127 ? static_cast<float>(Master->ControllerValues[Number]) : 0.0f;
  return MapRange(OutMax, OutMin, 127.0f, 0.0f, v);
}

namespace {
// A 14-bit parameter's value; 0 while the master keeps no table.
float ParameterValue(const std::vector<int16_t>& Table, int32_t Number) {
  // Number is checked for being non-negative before the size_t cast, so a negative number cannot
  // wrap to a large index.
  return Number >= 0 && static_cast<size_t>(Number) < Table.size()
             ? static_cast<float>(Table[static_cast<size_t>(Number)])
             : 0.0f;
}
}  // namespace

TSPMidiRPN::TSPMidiRPN() : TSPMidiControllerBase("MidiRPN", "Registered Parameter Number", 16383.0f, 0.0f) {}

float TSPMidiRPN::CurrentValue() const {
  // RPN and NRPN share the 16383..0 source scale and differ only in which master table they read.
  return MapRange(OutMax, OutMin, 16383.0f, 0.0f, Master ? ParameterValue(Master->RPNValues, Number) : 0.0f);
}

TSPMidiNRPN::TSPMidiNRPN()
    : TSPMidiControllerBase("MidiNRPN",
                            "Non registered parameter Number - This can be used to synchronise to the fading of a "
                            "plugin connection volume",
                            16383.0f, 0.0f) {}

float TSPMidiNRPN::CurrentValue() const {
  return MapRange(OutMax, OutMin, 16383.0f, 0.0f, Master ? ParameterValue(Master->NRPNValues, Number) : 0.0f);
}

TSPPitchBend::TSPPitchBend()
    : TSPMidiControllerBase("Pitchbend",
                            "Pitchbend with adjustable range - The output is the Pitchbend amount for the plugin "
                            "hosting the design, scaled to a range that can be set in the properties",
                            2.0f, -2.0f) {}

void TSPPitchBend::AssignOldProperties(const std::vector<TSPStoredProperty>& Props) {
  // Number is fixed at 0, and only OutMin and OutMax are read from the old properties, through a
  // temporary field list bound to those two members.
  Number = 0;
  TStoredFields range;
  range.Add("OutMin", OutMin).Add("OutMax", OutMax);
  AssignPropertiesToFields(Props, range);
}

void TSPPitchBend::MakeOldProperties(std::vector<TSPStoredProperty>& Props) {
  TStoredFields range;
  range.Add("OutMin", OutMin).Add("OutMax", OutMax);
  // Writes the same two fields that AssignOldProperties reads, so the old-property form carries
  // only the range.
  FieldsToProperties(range, Props);
}

float TSPPitchBend::CurrentValue() const {
  // The raw bend is passed with the source scale 8191..-8192; with no Master the raw value is 0.
  return MapRange(OutMax, OutMin, 8191.0f, -8192.0f, Master ? Master->PitchBend : 0.0f);
}

// ============================================================================
// Host time and sample rate
// ============================================================================

void TSPHostValue::NonCriticalUpdate() {
  if (!Disabled) Publish(CurrentValue());
}

TSPTickLength::TSPTickLength()
    : TSPHostValue("TickLength", "O",
                   "The length, in milliseconds, of a midi tick at the current tempo for the current TPQN.") {}
// With no Master these processors publish fixed fallbacks: 5 for tick length, 4 for beats per
// measure and beat value, and 100 for tempo.
float TSPTickLength::CurrentValue() const { return Master ? Master->TickLength : 5.0f; }

TSPBeatsPerMeasure::TSPBeatsPerMeasure()
    : TSPHostValue("BeatsPerMeasure", "O", "Beats Per Measure at current position in song") {}
float TSPBeatsPerMeasure::CurrentValue() const { return Master ? Master->BeatsPerMeasure : 4.0f; }

TSPBeatValue::TSPBeatValue() : TSPHostValue("BeatValue", "O", "Beat Value at current position in song") {}
float TSPBeatValue::CurrentValue() const { return Master ? Master->BeatValue : 4.0f; }

TSPSampleRate::TSPSampleRate()
    : TSPHostValue("Samplerate", "O", "The Samplerate of the selected wave-out device for the synthesizer") {}
// Reads Timing rather than Master, so it needs no Master check.
float TSPSampleRate::CurrentValue() const { return static_cast<float>(Timing->SampleRate); }

TSPTempo::TSPTempo()
    : TSPHostValue("Tempo", "O",
                   "Tempo at current position in song with option to include tempo percentage modifier as well") {}

float TSPTempo::CurrentValue() const {
  if (!Master) return 100.0f;
  // Tempo 120 with TempoPercent 50 and WithPercentage set gives 120 * 0.5 = 60.
  return WithPercentage ? Master->Tempo * (Master->TempoPercent / 100.0f) : Master->Tempo;
}

void TSPTempo::DeclareStoredFields(TStoredFields& F) { F.Add("WithPercentage", WithPercentage, kMidiDataSince); }

void RegisterMidiProcessors(TProcessorFactory& Factory) {
  // Each class is keyed by its type_id constant, where the maths registration uses literal
  // numbers.
  Factory.Register<TSPGate>(type_id::Gate);
  Factory.Register<TSPNoteVelocity>(type_id::NoteVelocity);
  Factory.Register<TSPPitchBend>(type_id::PitchBend);
  Factory.Register<TSPMidiController>(type_id::MidiController);
  Factory.Register<TSPNotePitch>(type_id::NotePitch);
  Factory.Register<TSPMidiRPN>(type_id::MidiRPN);
  Factory.Register<TSPMidiNRPN>(type_id::MidiNRPN);
  Factory.Register<TSPTickLength>(type_id::TickLength);
  Factory.Register<TSPBeatsPerMeasure>(type_id::BeatsPerMeasure);
  Factory.Register<TSPBeatValue>(type_id::BeatValue);
  Factory.Register<TSPSampleRate>(type_id::SampleRate);
  Factory.Register<TSPTempo>(type_id::Tempo);
}

}  // namespace kestrel
