#pragma once
// A design file turned into a playing plug-in core, driven as a host does:
// MIDI through the event entry, audio through processReplacing in host
// blocks. The render tests and the peer benchmarks share it, so both
// measure the same path.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "design/design_json.h"
#include "design/design_writer.h"
#include "engine/factory.h"
#include "engine/sp_list.h"
#include "plugin/kestrel_core.h"

namespace kestrel::test {

inline intptr_t KESTREL_VSTCALL SilentHost(vst2::AEffect*, int32_t Opcode, int32_t, intptr_t, void*, float) {
  return Opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// The design stream of a readable design; throws with the reader's
// message, so a missing or broken design fails the caller loudly.
inline std::vector<uint8_t> StreamFromDesignText(const std::string& Text, const std::string& Name) {
  TSPList list(nullptr, nullptr, &TProcessorFactory::Global());
  list.SetIsTopLevel(true);
  TFormatVersion version;
  std::string error;
  if (!DesignFromJson(Text, list, version, error)) throw std::runtime_error(Name + ": " + error);
  return SaveDesign(list, version);
}

inline std::vector<uint8_t> StreamFromDesignFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot open " + Path);
  std::stringstream text;
  text << f.rdbuf();
  return StreamFromDesignText(text.str(), Path);
}

// An effect of Stages gains in a row on the left channel (each multiplies
// by a constant 0.999), the right channel passed straight through.
inline std::vector<uint8_t> GainChainStream(int Stages) {
  std::string procs = R"({"id": 1, "type": "TInputChannelSum"}, {"id": 2, "type": "TOutPutChannelSum"},)"
                      R"({"id": 3, "type": "TSPConstant", "fields": {"ConstantValue": 0.999}})";
  std::string links = R"({"from": [1, 1], "to": [2, 1]})";
  int prev = 1;
  for (int i = 0; i < Stages; ++i) {
    const std::string id = std::to_string(10 + i);
    procs += R"(, {"id": )" + id + R"(, "type": "TSPMultiply2"})";
    links += R"(, {"from": [)" + std::to_string(prev) + R"(, 0], "to": [)" + id + R"(, 0]})";
    links += R"(, {"from": [3, 0], "to": [)" + id + R"(, 1]})";
    prev = 10 + i;
  }
  links += R"(, {"from": [)" + std::to_string(prev) + R"(, 0], "to": [2, 0]})";
  return StreamFromDesignText(R"({"format": "1.67", "processors": [)" + procs + R"(], "connections": [)" + links + "]}",
                              "gain chain");
}

class TCoreDriver {
 public:
  TCoreDriver(const std::vector<uint8_t>& Stream, int SampleRate, int HostBlock)
      : Core(std::make_unique<TKestrelVSTCore>()), Block(HostBlock) {
    Core->SetupFromStream(&SilentHost, Stream);
    // The master's ticks (voice reduction, meters) follow the audio
    // rendered, not the wall clock: a render comes out the same however
    // fast the machine runs it.
    Core->Master->SetClock([this] { return static_cast<uint32_t>(RenderedMs); });
    Dispatch(vst2::effSetSampleRate, 0, 0, static_cast<float>(SampleRate));
    Dispatch(vst2::effSetBlockSize, HostBlock, 0.0f);
    Dispatch(vst2::effMainsChanged, 1, 0.0f);
    In.assign(static_cast<size_t>(Core->Effect.numInputs), std::vector<float>(static_cast<size_t>(HostBlock)));
    Out.assign(static_cast<size_t>(Core->Effect.numOutputs), std::vector<float>(static_cast<size_t>(HostBlock)));
    for (auto& c : In) InPtr.push_back(c.data());
    for (auto& c : Out) OutPtr.push_back(c.data());
  }

  intptr_t Dispatch(int32_t Opcode, intptr_t Value, float Opt) { return Dispatch(Opcode, 0, Value, Opt); }
  intptr_t Dispatch(int32_t Opcode, int32_t Index, intptr_t Value, float Opt) {
    return Core->Effect.dispatcher(&Core->Effect, Opcode, Index, Value, nullptr, Opt);
  }

  // One three-byte message through the host's event entry, ahead of the
  // next block.
  void Midi(uint8_t Status, uint8_t D1, uint8_t D2) {
    vst2::VstMidiEvent m{};
    m.type = vst2::kVstMidiType;
    m.byteSize = sizeof(vst2::VstMidiEvent);
    m.midiData[0] = static_cast<char>(Status);
    m.midiData[1] = static_cast<char>(D1);
    m.midiData[2] = static_cast<char>(D2);
    vst2::VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<vst2::VstEvent*>(&m);
    Core->Effect.dispatcher(&Core->Effect, vst2::effProcessEvents, 0, 0, &events, 0.0f);
  }
  void NoteOn(int Note, int Velocity = 100) { Midi(0x90, static_cast<uint8_t>(Note), static_cast<uint8_t>(Velocity)); }
  void NoteOff(int Note) { Midi(0x80, static_cast<uint8_t>(Note), 0); }

  // One host block: In holds the input the caller prepared, Out the result.
  void Process() {
    Core->Effect.processReplacing(&Core->Effect, InPtr.data(), OutPtr.data(), Block);
    Rendered += Block;
    RenderedMs = Rendered * 1000 / std::max(1, Core->Timing->SampleRate);
  }

  std::unique_ptr<TKestrelVSTCore> Core;
  int Block;
  std::vector<std::vector<float>> In, Out;
  std::vector<float*> InPtr, OutPtr;
  int64_t Rendered = 0, RenderedMs = 0;
};

}  // namespace kestrel::test
