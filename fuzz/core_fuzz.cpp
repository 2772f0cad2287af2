// libFuzzer target: what a host runs. The bytes are a design stream, packed
// as the packer appends it, found again as the core finds it, and set up
// through the core; then the design is compiled, plays a few blocks with
// notes, controllers and input, hands out its bank chunk and takes it back,
// switches program, and closes, all through the host entry points.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "design/payload.h"
#include "plugin/kestrel_core.h"

namespace {

using namespace kestrel;

intptr_t KESTREL_VSTCALL Host(vst2::AEffect*, int32_t Opcode, int32_t, intptr_t, void*, float) {
  return Opcode == vst2::audioMasterVersion ? 2400 : 0;
}

intptr_t Dispatch(vst2::AEffect* E, int32_t Opcode, int32_t Index = 0, intptr_t Value = 0, void* Ptr = nullptr,
                  float Opt = 0.0f) {
  return E->dispatcher(E, Opcode, Index, Value, Ptr, Opt);
}

// Note on and off, a controller, pitch bend and a few bytes out of range
// (status without its data, data above 127, a channel message on 16).
void SendMidi(vst2::AEffect* E, int Block) {
  static constexpr std::array<std::array<uint8_t, 3>, 8> kMessages = {{{0x90, 60, 100},
                                                                        {0x90, 67, 80},
                                                                        {0xB0, 1, 64},
                                                                        {0xE0, 0, 96},
                                                                        {0x80, 60, 0},
                                                                        {0x9F, 200, 255},
                                                                        {0xB0, 121, 0},
                                                                        {0x80, 67, 0}}};
  std::array<vst2::VstMidiEvent, 2> events{};
  vst2::VstEvents list{};
  list.numEvents = 2;
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& m = kMessages[(static_cast<size_t>(Block) * 2 + i) % kMessages.size()];
    events[i].type = vst2::kVstMidiType;
    events[i].byteSize = sizeof events[i];
    events[i].deltaFrames = static_cast<int32_t>(i) * 17;
    for (size_t k = 0; k < m.size(); ++k) events[i].midiData[k] = static_cast<char>(m[k]);
    list.events[i] = reinterpret_cast<vst2::VstEvent*>(&events[i]);
  }
  Dispatch(E, vst2::effProcessEvents, 0, 0, &list);
}

void Play(vst2::AEffect* E, int Blocks, int Frames) {
  const int ins = std::max(E->numInputs, 0), outs = std::max(E->numOutputs, 0);
  std::vector<std::vector<float>> in(static_cast<size_t>(ins), std::vector<float>(static_cast<size_t>(Frames)));
  std::vector<std::vector<float>> out(static_cast<size_t>(outs), std::vector<float>(static_cast<size_t>(Frames)));
  std::vector<float*> ip, op;
  for (auto& c : in) ip.push_back(c.data());
  for (auto& c : out) op.push_back(c.data());
  for (int b = 0; b < Blocks; ++b) {
    for (auto& c : in)
      for (size_t k = 0; k < c.size(); ++k) c[k] = (k % 32 < 16 ? 0.5f : -0.5f) / static_cast<float>(b + 1);
    SendMidi(E, b);
    E->processReplacing(E, ip.data(), op.data(), Frames);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // As the packer appends the design to a library image (empty here) and
  // the core reads it back from its own file.
  const std::vector<uint8_t> library = PackPayload(std::span<const uint8_t>(Data, Size));
  const TPayloadResult payload = ExtractPayload(library);
  if (!payload.Ok()) return 0;

  auto* core = new TKestrelVSTCore();
  core->SetupFromStream(&Host, payload.Design);
  vst2::AEffect* e = &core->Effect;
  Dispatch(e, vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
  Dispatch(e, vst2::effSetBlockSize, 0, 256);
  Dispatch(e, vst2::effMainsChanged, 0, 1);
  Play(e, 6, 100);

  // The bank out and back in, as a host saves and restores a session.
  void* chunk = nullptr;
  const intptr_t size = Dispatch(e, vst2::effGetChunk, 0, 0, &chunk);
  if (size > 0 && chunk) {
    const auto* bytes = static_cast<const uint8_t*>(chunk);
    const std::vector<uint8_t> bank(bytes, bytes + size);
    Dispatch(e, vst2::effSetChunk, 0, size, const_cast<uint8_t*>(bank.data()));
  }
  Dispatch(e, vst2::effSetProgram, 0, 1);
  if (e->numParams > 0) e->setParameter(e, 0, 0.75f);
  Play(e, 2, 64);

  Dispatch(e, vst2::effMainsChanged, 0, 0);
  Dispatch(e, vst2::effClose);  // deletes the core
  return 0;
}
