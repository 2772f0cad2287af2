#pragma once
// A small VST 2 host: loads any plug-in library, answers its requests with a
// fixed transport (120 BPM, 4/4, playing) and renders audio block by block
// with MIDI events placed at their frames.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/shared_library.h"
#include "platform/vst2/aeffect.h"

namespace kestrel::tools {

// A MIDI message at a frame of the whole render.
struct TFrameEvent {
  int64_t Frame = 0;
  uint8_t Bytes[3] = {};
};

class TVstHost {
 public:
  // Loads the library, calls its entry ("VSTPluginMain", else "main") and
  // opens the plug-in. Null with a reason in Error.
  static std::unique_ptr<TVstHost> Load(const std::string& Path, std::string& Error);
  ~TVstHost();

  vst2::AEffect& Effect() const { return *Plugin; }
  intptr_t Dispatch(int32_t Opcode, int32_t Index = 0, intptr_t Value = 0, void* Ptr = nullptr, float Opt = 0.0f) const;

  // Sample rate and block size, then switched on; Stop switches it off.
  void Start(double SampleRate, int BlockSize);
  void Stop();

  std::string EffectName() const;
  std::string VendorString() const;
  std::string ProductString() const;
  int32_t VendorVersion() const;
  std::string UniqueIdText() const;  // four characters, or the number when not printable
  bool IsSynth() const { return (Plugin->flags & vst2::effFlagsIsSynth) != 0; }
  bool ProgramsAreChunks() const { return (Plugin->flags & vst2::effFlagsProgramChunks) != 0; }

  std::string ParamName(int Index) const;
  std::string ParamDisplay(int Index) const;
  std::string ParamLabel(int Index) const;
  float GetParam(int Index) const { return Plugin->getParameter(Plugin, Index); }
  void SetParam(int Index, float Value) const { Plugin->setParameter(Plugin, Index, Value); }

  int Program() const { return static_cast<int>(Dispatch(vst2::effGetProgram)); }
  void SetProgram(int Index) const { Dispatch(vst2::effSetProgram, 0, Index); }
  std::string ProgramName(int Index) const;

  // Program (true) or bank chunk; empty when the plug-in has none.
  std::vector<uint8_t> GetChunk(bool Program) const;
  bool SetChunk(bool Program, std::vector<uint8_t> Data) const;

  // Renders Frames frames. Inputs: one vector per plug-in input (missing
  // ones read silence); Outputs are resized to the plug-in's outputs.
  // Replacing false uses the accumulating call over zeroed buffers.
  void Render(const std::vector<TFrameEvent>& Events, const std::vector<std::vector<float>>& Inputs,
              std::vector<std::vector<float>>& Outputs, int64_t Frames, bool Replacing = true,
              const std::function<void(double)>& Progress = {});

  // Host state the callback answers from.
  double SampleRate = 44100.0;
  int BlockSize = 512;
  vst2::VstTimeInfo Time{};
  bool WantsMidi = false;
  std::vector<int32_t> Automated;  // parameters the plug-in reported as automated

 private:
  TVstHost() = default;
  static intptr_t KESTREL_VSTCALL Callback(vst2::AEffect* Effect, int32_t Opcode, int32_t Index, intptr_t Value,
                                           void* Ptr, float Opt);
  std::string TextOf(int32_t Opcode, int32_t Index = 0) const;

  std::unique_ptr<TSharedLibrary> Library;
  vst2::AEffect* Plugin = nullptr;
  bool Running = false;
  // Chunk data handed to the plug-in must outlive the call.
  mutable std::vector<uint8_t> ChunkKeep;
};

}  // namespace kestrel::tools
