#pragma once
// MIDI intake: the decoder that turns the three bytes of a host MIDI event
// into an event record, the assembler that joins the four-controller
// sequences of registered and non-registered parameter numbers (101/100 or
// 99/98 for the number, then 6/38 for the value) into one parameter event,
// the maps from controllers and parameter numbers to host parameters, and
// the hand-over of decoded events to the engine's master.
//
// The assembly state survives across host blocks, so a sequence may be split
// over several event lists. Out-of-range data bytes (bit 7 set) are masked to
// seven bits, so every number that leaves the decoder is a valid MIDI number.
#include <array>
#include <cstdint>
#include <vector>

#include "plugin/base_plugin.h"

namespace kestrel {

class TSPMaster;

// Kinds of events beside the channel-message statuses.
inline constexpr uint8_t kKindRPN = 20;
inline constexpr uint8_t kKindNRPN = 21;
inline constexpr uint8_t kKindNoteOff = 0x80;
inline constexpr uint8_t kKindNoteOn = 0x90;
inline constexpr uint8_t kKindController = 0xB0;
inline constexpr uint8_t kKindPitchBend = 0xE0;
inline constexpr int32_t kNoteFlag = 29;

constexpr int32_t Combine14(int32_t Lsb, int32_t Msb) { return Msb * 128 + Lsb; }

// One decoded MIDI message.
struct TEventRecord {
  uint8_t Kind = 0;  // status without channel, a system status, or kKindRPN / kKindNRPN
  int32_t Number = 0;
  int32_t Value = 0;
  int32_t NoteFlag = 0;
  int16_t Channel = 0;
};

// The form the plug-in's event handler receives.
struct TPluginEvent {
  int16_t Kind = 0;
  int16_t Number = 0;
  int16_t Value = 0;
  int16_t Channel = 0;
};

class IMidiEventSink {
 public:
  virtual ~IMidiEventSink() = default;
  virtual void MidiEvent(const TEventRecord& Event) = 0;
};

class TMidiMessageHandler {
 public:
  explicit TMidiMessageHandler(IMidiEventSink* Client = nullptr) : OnEvent(Client) {}

  void HandleBytes(uint8_t Status, uint8_t Data1, uint8_t Data2) { Assemble(Decode(Status, Data1, Data2)); }
  static TEventRecord Decode(uint8_t Status, uint8_t Data1, uint8_t Data2);
  // Passes Event (or the parameter event it completes) on to OnEvent, or
  // keeps it as part of a parameter-number sequence.
  void Assemble(const TEventRecord& Event);

  bool NumberComplete = false;
  bool Waiting = false;
  uint8_t ExpectedLsb = 0;
  bool Enabled = true;
  uint8_t RpnMsbCC = 101;
  uint8_t RpnLsbCC = 100;
  uint8_t NrpnMsbCC = 99;
  uint8_t NrpnLsbCC = 98;
  uint8_t DataMsbCC = 6;
  uint8_t DataLsbCC = 38;
  IMidiEventSink* OnEvent = nullptr;
  TEventRecord Output;
  TEventRecord Pending;

 private:
  void PassOn(const TEventRecord& E) {
    if (OnEvent) OnEvent->MidiEvent(E);
  }
};

// Which host parameter a controller or registered parameter number moves.
struct TMidiMaps {
  static constexpr int32_t kControllerCount = 128;
  static constexpr int32_t kRPNCount = 1300;
  // Controllers from this number on take the parameters without their own.
  static constexpr int32_t kFirstAutoController = 11;

  TMidiMaps() { Clear(); }
  void Clear();
  void Build(const std::vector<TDSPPluginParamsInfo>& Params);
  // The bound parameter index, or -1.
  int32_t ControllerParameter(int32_t Number) const;
  int32_t RPNParameter(int32_t Number) const;

  std::array<int16_t, kControllerCount> CCMap;
  std::array<int16_t, kRPNCount> RPNMap;
};

// Hands a decoded event to the master: parameter numbers, controllers and
// pitch bend (PitchBend: the last pitch-bend value, -8192..8191) are stored
// and announced. Notes go through MasterNoteOn / MasterNoteOff.
void HandOverToMaster(TSPMaster& Master, const TPluginEvent& Event, int32_t PitchBend);
void MasterNoteOn(TSPMaster& Master, const TPluginEvent& Event);
void MasterNoteOff(TSPMaster& Master, const TPluginEvent& Event);

}  // namespace kestrel
