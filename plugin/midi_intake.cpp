/*
 * Turns host MIDI bytes into event records and hands them on. Decode masks the data bytes and
 * classifies the status. Assemble keeps state across calls (Waiting, NumberComplete, Pending,
 * Output) to join a number pair and a data pair into one RPN or NRPN event, and passes other
 * events straight to OnEvent. TMidiMaps binds controllers and parameter numbers to host parameter
 * indices, and HandOverToMaster stores non-note events in the master's tables before announcing
 * them.
 */
#include "plugin/midi_intake.h"

#include "engine/master.h"
#include "engine/voices.h"
#include "platform/engine_lock.h"

namespace kestrel {

TEventRecord TMidiMessageHandler::Decode(uint8_t Status, uint8_t Data1, uint8_t Data2) {
  const int32_t d1 = Data1 & 0x7F, d2 = Data2 & 0x7F;
  TEventRecord e;
  // Song position is a 14-bit value: data bytes 0x10 and 0x02 give 2 * 128 + 16 = 272.
  if (Status == 0xF2) {  // song position
    e.Kind = Status;
    e.Value = Combine14(d1, d2);
    return e;
  }
  if (Status >= 0xF8 && Status <= 0xFC) {
    e.Kind = Status;
    return e;
  }
  e.Kind = Status & 0xF0;
  e.Channel = Status & 0x0F;
  switch (e.Kind) {
    case 0x80:
    case 0x90:
      e.Number = d1;
      e.Value = d2;
      e.NoteFlag = kNoteFlag;
      if (e.Kind == 0x90 && e.Value == 0) e.Kind = 0x80;
      break;
    case 0xA0:
    case 0xB0:
    case 0xD0:
      e.Number = d1;
      e.Value = d2;
      break;
    case 0xC0:
      e.Number = d2;
      e.Value = d1;
      break;
    case 0xE0:
      // Pitch bend centres on zero: LSB 0 with MSB 64 gives 8192 - 8192 = 0, both at 127 give
      // 8191, and both at 0 give -8192.
      e.Value = (((d2 * 128) & 0x3FFF) | (d1 & 0x7F)) - 8192;
      break;
    default:  // system messages and stray data bytes pass through and change nothing
      break;
  }
  return e;
}

void TMidiMessageHandler::Assemble(const TEventRecord& Event) {
  const bool controller = Event.Kind == kKindController;
  // Whatever arrives after an MSB ends the wait. Only the expected LSB controller completes the
  // pair; any other event is passed on as it is, and the stored MSB is dropped.
  if (Waiting) {
    Waiting = false;
    NumberComplete = false;
    // Example: CC101 = 0 then CC100 = 2 make Output an RPN with number 0 * 128 + 2 = 2. A
    // following CC6 = 64 then CC38 = 0 sends value 64 * 128 + 0 = 8192.
    if (controller && Event.Number == ExpectedLsb) {
      if (ExpectedLsb == RpnLsbCC || ExpectedLsb == NrpnLsbCC) {
        Output = Pending;
        Output.Kind = ExpectedLsb == RpnLsbCC ? kKindRPN : kKindNRPN;
        Output.Number = Combine14(Event.Value, Pending.Value);
        NumberComplete = true;
      } else if (ExpectedLsb == DataLsbCC) {
        Output.Value = Combine14(Event.Value, Pending.Value);
        PassOn(Output);
      }
      return;
    }
    PassOn(Event);
    return;
  }
  if (controller && Enabled) {
    if (Event.Number == RpnMsbCC || Event.Number == NrpnMsbCC) {
      Pending = Event;
      ExpectedLsb = Event.Number == RpnMsbCC ? RpnLsbCC : NrpnLsbCC;
      Waiting = true;
      NumberComplete = false;
      return;
    }
    // A data MSB counts only right after a completed number; otherwise it is swallowed, not passed
    // on. NumberComplete is cleared either way, so each value needs its own number pair.
    if (Event.Number == DataMsbCC) {
      if (NumberComplete) {
        NumberComplete = false;
        Pending = Event;
        ExpectedLsb = DataLsbCC;
        Waiting = true;
      }
      return;
    }
  }
  // Any other event breaks the link between a number and its data.
  NumberComplete = false;
  PassOn(Event);
}

// ---- maps ----------------------------------------------------------------------------

void TMidiMaps::Clear() {
  CCMap.fill(-1);
  RPNMap.fill(-1);
}

// Parameters with an in-range MIDI number bind to it. The others take numbers from counters that
// advance for every parameter of that type, explicit or not. Example: controller parameters
// numbered 7 and -1 bind controllers 7 and 12. A later parameter on the same number replaces an
// earlier one.
void TMidiMaps::Build(const std::vector<TDSPPluginParamsInfo>& Params) {
  Clear();
  int32_t r = 0, c = kFirstAutoController;
  for (size_t k = 0; k < Params.size(); ++k) {
    const int32_t n = Params[k].MidiNumber;
    const auto index = static_cast<int16_t>(k);
    if (Params[k].MidiType == kKindRPN) {
      if (n >= 0 && n < kRPNCount) RPNMap[size_t(n)] = index;
      else if (r > 0 && r < kRPNCount) RPNMap[size_t(r)] = index;  // number 0 is never given automatically
      ++r;
    } else if (Params[k].MidiType == kKindController) {
      if (n >= 0 && n < kControllerCount) CCMap[size_t(n)] = index;
      else if (c < kControllerCount) CCMap[size_t(c)] = index;
      ++c;
    }
  }
}

int32_t TMidiMaps::ControllerParameter(int32_t Number) const {
  return Number >= 0 && Number < kControllerCount ? CCMap[size_t(Number)] : -1;
}

int32_t TMidiMaps::RPNParameter(int32_t Number) const {
  return Number >= 0 && Number < kRPNCount ? RPNMap[size_t(Number)] : -1;
}

// ---- hand-over ----------------------------------------------------------------------------

namespace {
TNoteEvent ToNote(const TPluginEvent& E) { return TNoteEvent{E.Kind, E.Number, E.Value, E.Channel}; }

// Stores V in a parameter-number table that exists only while the design
// listens to parameter numbers.
void Store(std::vector<int16_t>& Table, int32_t Number, int32_t V) {
  if (Number >= 0 && size_t(Number) < Table.size()) Table[size_t(Number)] = static_cast<int16_t>(V);
}
}  // namespace

void HandOverToMaster(TSPMaster& Master, const TPluginEvent& Event, int32_t PitchBend) {
  switch (static_cast<uint8_t>(Event.Kind)) {
    case kKindRPN:
      Store(Master.RPNValues, Event.Number, Event.Value);
      Master.RPNChanged(Event.Number);
      break;
    case kKindNRPN:
      Store(Master.NRPNValues, Event.Number, Event.Value);
      Master.NRPNChanged(Event.Number);
      break;
    case kKindController:
      // The controller table has 128 entries, so other numbers are ignored.
      if (Event.Number < 0 || Event.Number >= 128) break;
      Master.ControllerValues[Event.Number] = static_cast<uint8_t>(Event.Value);
      Master.ControllerChanged(Event.Number);
      break;
    case kKindPitchBend: Master.SetPitchBend(static_cast<float>(PitchBend)); break;
    default: break;
  }
}

void MasterNoteOn(TSPMaster& Master, const TPluginEvent& Event) {
  std::lock_guard<TEngineLock> lock(GlobalEngineLock());
  Master.NoteOn(ToNote(Event));
}

void MasterNoteOff(TSPMaster& Master, const TPluginEvent& Event) { Master.NoteOff(ToNote(Event)); }

}  // namespace kestrel
