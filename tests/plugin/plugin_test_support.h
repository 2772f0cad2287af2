/*
 * Test doubles for the plug-in frame. TFakeHost records every call made through its static
 * Callback and answers a few opcodes with fields a test can set. It finds itself only after Attach
 * has stored its address in the AEffect, so a plug-in must be initialised with Callback before
 * Attach. TFakeControl implements IParameterControl through public fields and counts writes and
 * notifications. TTestPlugin owns its fader controls, registers them as parameters and resets the
 * programs. Dispatch drives everything through the dispatcher, as a host does.
 */
#pragma once
// A fake host that records every callback, a fake panel control, and a test
// plug-in built on the frame.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "editor/value_format.h"
#include "platform/vst2/aeffect.h"
#include "plugin/parameter_control.h"
#include "plugin/vst_base.h"

namespace kestrel::test {

// One recorded host callback; the pointer argument is not kept.
struct THostCall {
  int32_t Opcode;
  int32_t Index;
  intptr_t Value;
  float Opt;
};

// Finds itself through the AEffect's host-owned word, as real hosts do.
class TFakeHost {
 public:
  void Attach(vst2::AEffect* E) { E->resvd1 = reinterpret_cast<intptr_t>(this); }

  static intptr_t KESTREL_VSTCALL Callback(vst2::AEffect* E, int32_t Opcode, int32_t Index, intptr_t Value,
                                           void*, float Opt) {
    // A null effect, or one not yet attached, gets 0 and leaves no record.
    auto* host = E ? reinterpret_cast<TFakeHost*>(E->resvd1) : nullptr;
    if (!host) return 0;
    host->Calls.push_back({Opcode, Index, Value, Opt});
    switch (Opcode) {
      case vst2::audioMasterVersion: return host->Version;
      // The plug-in receives the address of Time, which stays valid only while this host lives.
      case vst2::audioMasterGetTime: return reinterpret_cast<intptr_t>(&host->Time);
      case vst2::audioMasterPinConnected: return host->PinAnswer;
      case vst2::audioMasterGetSampleRate: return host->SampleRate;
      default: return 0;
    }
  }

  std::vector<THostCall> Calls;
  intptr_t Version = 2400;
  intptr_t PinAnswer = 0;
  intptr_t SampleRate = 0;
  vst2::VstTimeInfo Time{};
};

class TFakeControl : public IParameterControl {
 public:
  TFakeControl(TKind K, float MinV, float MaxV, float V, int32_t Id = 1) : K(K), MinV(MinV), MaxV(MaxV), V(V), Id(Id) {}
  TKind Kind() const override { return K; }
  int32_t ControlId() const override { return Id; }
  float Value() const override { return V; }
  // Writes counts every SetValue, so a test can prove the plug-in did not write a value back.
  void SetValue(float X) override {
    V = X;
    ++Writes;
  }
  float Min() const override { return MinV; }
  float Max() const override { return MaxV; }
  // Codes are recorded in arrival order, so a test can check the sequence as well as the set.
  void Notify(int Code) override { Notes.push_back(Code); }
  std::string Caption() const override { return Name; }
  std::string Description() const override { return Text; }
  int32_t DisplayType() const override { return Display; }
  // FormatValue takes the maximum before the minimum, matching the order it is given here.
  std::string ValueText(float X) const override { return FormatValue(Display, MaxV, MinV, X); }
  uint8_t MidiType() const override { return Midi; }
  int16_t MidiNumber() const override { return MidiNo; }
  void SetParameterIndex(int32_t I) override { ParameterIndex = I; }

  TKind K;
  float MinV, MaxV, V;
  int32_t Id;
  std::string Name = "Fader", Text = "A fader";
  int32_t Display = 0;
  uint8_t Midi = 0;
  // Number -1 asks the maps for an automatic number; MidiType 0 means no binding.
  int16_t MidiNo = -1;
  int32_t ParameterIndex = -1;
  int Writes = 0;
  std::vector<int> Notes;
};

// The frame with a parameter table of ParamCount bound faders (0..1) and
// 128 programs; counts what the engine side receives.
class TTestPlugin : public TDSPVSTBase {
 public:
  // Init gets no host callback. Each control is heap-owned so its address stays fixed when
  // Controls grows, and control i has id 100+i. Programs are reset only after all parameters
  // exist, and then numPrograms is set to ProgramCount.
  explicit TTestPlugin(int Params = 0, TSPMaster* Master = nullptr) : Engine(Master) {
    Init(nullptr, 0, 0);
    for (int i = 0; i < Params; ++i) {
      Controls.push_back(std::make_unique<TFakeControl>(IParameterControl::TKind::Fader, 0.0f, 1.0f, 0.0f, 100 + i));
      AddParameter(*Controls.back());
    }
    ResetPrograms();
    Effect.numPrograms = ProgramCount;
  }
  void SetTiming(TDSPTimingInfo* Info) override {
    TDSPVSTBase::SetTiming(Info);
    // Counts SetTiming calls after the frame has handled them.
    ++TimingChanges;
  }
  // The master passed at construction, which may be null.
  TSPMaster* EngineMaster() override { return Engine; }

  std::vector<std::unique_ptr<TFakeControl>> Controls;
  TSPMaster* Engine;
  int TimingChanges = 0;
};

// Calls through the AEffect record, as a host does.
inline intptr_t Dispatch(vst2::AEffect* E, int32_t Opcode, int32_t Index = 0, intptr_t Value = 0,
                         void* Ptr = nullptr, float Opt = 0.0f) {
  return E->dispatcher(E, Opcode, Index, Value, Ptr, Opt);
}

}  // namespace kestrel::test
