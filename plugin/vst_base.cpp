/*
 * Answers the host's name, capability and pin queries, and routes host MIDI into the plug-in.
 * processEvents feeds each MIDI event's bytes to the owned handler, which calls back MidiEvent
 * with decoded or assembled events. HandlePluginEvent then moves bound parameters, dispatches
 * notes, and hands each event to the master.
 */
#include "plugin/vst_base.h"

#include <cstring>
#include <mutex>
#include <string>

#include "engine/numeric.h"
#include "platform/engine_lock.h"

namespace kestrel {

using namespace vst2;

// The handler reports to this object, so its events return through MidiEvent.
TDSPVSTBase::TDSPVSTBase() : MidiHandler(std::make_unique<TMidiMessageHandler>(this)) {}
TDSPVSTBase::~TDSPVSTBase() = default;

bool TDSPVSTBase::getEffectName(char* Text) {
  CopyHostText(Text, EffectName);
  return true;
}

bool TDSPVSTBase::getProductString(char* Text) {
  CopyHostText(Text, EffectName);
  return true;
}

bool TDSPVSTBase::getVendorString(char* Text) {
  CopyHostText(Text, VendorName);
  return true;
}

// Only the two MIDI capabilities answer 1; anything else, null included, answers -1.
intptr_t TDSPVSTBase::canDo(const char* Text) {
  if (!Text) return -1;
  return std::strcmp(Text, "receiveVstEvents") == 0 || std::strcmp(Text, "receiveVstMidiEvent") == 0 ? 1 : -1;
}

bool TDSPVSTBase::getOutputProperties(int32_t Index, VstPinProperties* Props) {
  if (!Props || Index < 0 || Index >= Effect.numOutputs) return false;
  CopyHostText(Props->label, "IO " + std::to_string(Index + 1));
  Props->flags = kVstPinIsActive | (Index < 2 ? kVstPinIsStereo : 0);
  return true;
}

intptr_t TDSPVSTBase::processEvents(VstEvents* Events) {
  if (!Events) return 1;
  std::lock_guard<TEngineLock> lock(GlobalEngineLock());
  for (int32_t i = 0; i < Events->numEvents; ++i) {
    // The list holds numEvents pointers, more than the two declared.
    const VstEvent* e = *(Events->events + i);
    if (!e || e->type != kVstMidiType) continue;
    const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
    MidiHandler->HandleBytes(static_cast<uint8_t>(m->midiData[0]), static_cast<uint8_t>(m->midiData[1]),
                             static_cast<uint8_t>(m->midiData[2]));
  }
  return 1;
}

void TDSPVSTBase::MidiEvent(const TEventRecord& E) {
  // Narrowing to int16 loses nothing, since numbers and values reach at most 16383 and pitch bend
  // spans -8192..8191.
  HandlePluginEvent(TPluginEvent{static_cast<int16_t>(E.Kind), static_cast<int16_t>(E.Number),
                                 static_cast<int16_t>(E.Value), E.Channel});
}

void TDSPVSTBase::HandlePluginEvent(const TPluginEvent& Event) {
  // A parameter counts only when it lies inside the table and is bound to this same MIDI type.
  const auto bound = [&](int32_t P, uint8_t Type) {
    return P >= 0 && P < ParamCount && size_t(P) < Params.size() && Params[size_t(P)].MidiType == Type;
  };
  switch (static_cast<uint8_t>(Event.Kind)) {
    case kKindRPN: {
      const int32_t p = Maps.RPNParameter(Event.Number);
      if (!bound(p, kKindRPN)) break;
      const TDSPPluginParamsInfo& info = Params[size_t(p)];
      // The 14-bit value spans Min..Max and is rounded: with Min 0 and Max 10, value 8192 gives
      // 5.0003, sent as 5.
      const float v = info.Min + static_cast<float>(Event.Value) / 16383.0f * (info.Max - info.Min);
      setParameter(p, static_cast<float>(RoundInt(v)));
      break;
    }
    case kKindNoteOff: NoteOff(Event); break;
    case kKindNoteOn:
      if (Event.Value != 0) NoteOn(Event);
      else NoteOff(TPluginEvent{kKindNoteOff, Event.Number, Event.Value, Event.Channel});
      break;
    case kKindController: {
      const int32_t p = Maps.ControllerParameter(Event.Number);
      // 0.007874016 is 1/127, so 127 sends 1.0 and 64 sends about 0.504.
      if (bound(p, kKindController)) setParameter(p, static_cast<float>(Event.Value) * 0.007874016f);
      break;
    }
    case kKindPitchBend: PitchBendValue = Event.Value; break;
    default: break;
  }
  // Every event, notes included, also reaches the master, together with the last pitch bend.
  if (TSPMaster* m = EngineMaster()) HandOverToMaster(*m, Event, PitchBendValue);
}

void TDSPVSTBase::NoteOn(const TPluginEvent& Event) {
  // Clearing IdleBlocks keeps the engine from counting toward sleep while notes arrive.
  IdleBlocks = 0;
  if (TSPMaster* m = EngineMaster()) MasterNoteOn(*m, Event);
}

void TDSPVSTBase::NoteOff(const TPluginEvent& Event) {
  if (TSPMaster* m = EngineMaster()) MasterNoteOff(*m, Event);
  IdleBlocks = 0;
}

}  // namespace kestrel
