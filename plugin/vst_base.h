#pragma once
// The plug-in level that takes MIDI from the host and answers the host's
// questions about names and pins. MIDI events are decoded under the global
// engine lock; controllers and registered parameter numbers bound to host
// parameters move those parameters, and every event is handed on to the
// master of the engine (when there is one).
#include <cstdint>
#include <memory>

#include "plugin/audio_effect.h"
#include "plugin/midi_intake.h"

namespace kestrel {

class TSPMaster;

class TDSPVSTBase : public AudioEffectX, public IMidiEventSink {
 public:
  TDSPVSTBase();
  ~TDSPVSTBase() override;

  // ---- names and pins
  bool getEffectName(char* Text) override;
  bool getProductString(char* Text) override;
  bool getVendorString(char* Text) override;
  int32_t getVendorVersion() override { return VendorVersion; }
  intptr_t canDo(const char* Text) override;
  bool getOutputProperties(int32_t Index, vst2::VstPinProperties* Props) override;

  // ---- MIDI
  intptr_t processEvents(vst2::VstEvents* Events) override;
  void MidiEvent(const TEventRecord& Event) override;
  virtual void HandlePluginEvent(const TPluginEvent& Event);
  virtual void NoteOn(const TPluginEvent& Event);
  virtual void NoteOff(const TPluginEvent& Event);
  // Rebuilds the controller and parameter-number maps from the parameter table.
  virtual void BuildMidiMap() { Maps.Build(Params); }
  // The engine that receives the events; none until the core has one.
  virtual TSPMaster* EngineMaster() { return nullptr; }

  bool Suspended = false;
  bool TimeInfoFetched = false;
  std::unique_ptr<TMidiMessageHandler> MidiHandler;
  TMidiMaps Maps;
  int32_t PitchBendValue = 0;  // -8192..8191
};

}  // namespace kestrel
